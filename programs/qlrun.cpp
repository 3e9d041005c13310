// qlrun: the production program; it always starts from a base file.
#include "core/driver.h"

int main(int argc, char** argv) {
    ql::initialising_variant = false;
    ql::ini_features = nullptr;
    return ql::run_program(argc, argv);
}
