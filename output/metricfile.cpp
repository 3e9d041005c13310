// PLACEHOLDER(build)
#include "output/metricfile.h"

#include "core/errors.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/scanner.h"
#include "pool_ids.h"

namespace ql {

int16_t hdr_byte[101];

void init_metric_data() {
    for (int j = 1; j <= 100; ++j) hdr_byte[j] = -1;
}
void exec_metric_command(int32_t) {
    start_error_message(S_NOT_YET_METRICS);
    set_help({S_HELP_NOT_YET});
    report_error();
    next_expanded_token();
    while (tok_cmd < CMD_SEMI) {
        if (tok_cmd >= CMD_TYPE && tok_cmd <= CMD_PLUS_MINUS) {
            parse_expression();
            drop_acc(0);
        } else {
            next_expanded_token();
        }
    }
}
void write_metric_file() {}
Fixed16 clustered_width(uint8_t) {
    return 0;
}
int32_t fixword_of(Fixed16) {
    return 0;
}

}  // namespace ql
