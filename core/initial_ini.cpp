// Start-up work that only the initialising variant does.
#include "core/initial.h"

#include "core/alloc.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/variables.h"
#include "geometry/pictures.h"
#include "frontend/primitives.h"
#include "output/basefile.h"

namespace ql {

namespace {

// Fills the initial tables in a fixed order, with the node areas first and the primitives last,
// and then sets the boundary character's value.
void build_initial_tables() {
    init_node_areas();
    init_value_nodes();
    init_picture_nodes();
    init_special_symbols();
    install_primitives();
    iq_value[IQ_BOUNDARY_CHAR] = -65536;
}

}  // namespace

// The table qlini points ini_features at; the pool loader and the base dumper come from other
// modules.
const IniFeatures INI_FEATURES = {load_pool_file, build_initial_tables, dump_base};

}  // namespace ql
