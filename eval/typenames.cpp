#include "eval/typenames.h"

#include "core/print.h"
#include "eval/values.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Indexed by the type code; the declarable types share their string with the type word,
// so a declaration and a message about it use one spelling.
constexpr StringId TYPE_NAMES[] = {
    S_TYPE_UNDEFINED,       S_TYPE_VOID,           S_TYPE_BOOLEAN,      S_TYPE_BOOLEAN_UNKNOWN,
    S_TYPE_STRING,          S_TYPE_STRING_UNKNOWN, S_TYPE_PEN,          S_TYPE_PEN_UNKNOWN,
    S_TYPE_PEN_PENDING,     S_TYPE_PATH,           S_TYPE_PATH_UNKNOWN, S_TYPE_PICTURE,
    S_TYPE_PICTURE_UNKNOWN, S_TYPE_TRANSFORM,      S_TYPE_PAIR,         S_TYPE_NUMERIC_NEW,
    S_TYPE_KNOWN_NUMERIC,   S_TYPE_LINEAR_DEP,     S_TYPE_SCALED_DEP,   S_TYPE_INDEP_VAR,
    S_TYPE_TOKENS,          S_TYPE_COMPOUND,       S_TYPE_MACRO_PLAIN,  S_TYPE_MACRO_SUFFIXED,
};

static_assert(sizeof TYPE_NAMES / sizeof TYPE_NAMES[0] == VT_MACRO_SUFFIXED + 1);

}  // namespace

StringId type_name(int32_t t) {
    if (t < 0 || t > VT_MACRO_SUFFIXED) t = VT_UNDEFINED;
    return TYPE_NAMES[t];
}

void put_type_name(int32_t t) {
    put_string(type_name(t));
}

}  // namespace ql
