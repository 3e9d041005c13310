// qlini: the initialising program; it builds its tables from the pool file and the
// primitive list, and can dump them into a base file.
#include "core/driver.h"
#include "core/initial.h"

int main(int argc, char** argv) {
    ql::initialising_variant = true;
    ql::ini_features = &ql::INI_FEATURES;
    return ql::run_program(argc, argv);
}
