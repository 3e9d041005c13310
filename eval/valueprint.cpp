// Printing variables and values for traces, the show commands and error messages.
#include <cstdint>

#include "core/alloc.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/typenames.h"
#include "eval/variables.h"
#include "eval/internals.h"
#include "geometry/pictures.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "frontend/commands.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

namespace {

void show_shape(uint8_t t, NodeRef v);

// Indexed by name kind minus NK_PART_X. Codes below 256 stand for one-character strings, as the
// test in show_bad_value also assumes.
constexpr StringId PART_NAMES[] = {
    'x', 'y', S_PART_NAME_XX, S_PART_NAME_XY, S_PART_NAME_YX, S_PART_NAME_YY};

// A one-word token holding symbol (or collective subscript) s, put in front of list t.
NodeRef prepend_symbol(uint16_t s, NodeRef t) {
    NodeRef q = take_word();
    set_token_info(q, s);
    set_node_link(q, t);
    return q;
}

}  // namespace

void put_variable_name(NodeRef p) {
    // Walks outward: each part prints its name and the joining word, then moves on to its owner,
    // which may itself be a part. Parts lie two words apart, so the yx part (k = 4) sits at
    // block+8, and p-8 is the block start.
    while (name_kind(p) >= NK_PART_X && name_kind(p) <= NK_PART_YY) {
        int32_t k = name_kind(p) - NK_PART_X;
        put_string(PART_NAMES[k]);
        put_string(S_PART_OF);
        // The owner is named by the link of the first part of the block.
        p = node_link(static_cast<NodeRef>(p - 2 * k));
    }
    // A capsule has no name, so it is shown by a mark and its node number.
    if (name_kind(p) == NK_CAPSULE) {
        put_string(S_CAPSULE_MARK);
        put_int(p);
        return;
    }
    // Climb to the root, collecting the suffixes in front of each other.
    NodeRef t = NULL_REF;
    // The climb stops at an ordinary or saved root. Each step prepends one suffix token, so the
    // list comes out in reading order.
    while (name_kind(p) > NK_ROOT_SAVED) {
        switch (name_kind(p)) {
            case NK_COMPOUND_ROOT:
                // Its link is the collective attribute, whose parent is the compound.
                p = attr_parent(node_link(p));
                break;
            // The subscript becomes a number token. The walk then passes the sibling subscripts to
            // the collective attribute that ends the chain, whose parent is the compound.
            case NK_SUBSCRIPT: {
                NodeRef q = make_number_token(subscript_of(p));
                set_node_link(q, t);
                t = q;
                do p = node_link(p);
                while (name_kind(p) == NK_SUBSCRIPT);
                p = attr_parent(p);
                break;
            }
            case NK_ATTRIBUTE:
                t = prepend_symbol(attr_symbol(p), t);
                p = attr_parent(p);
                break;
            default:
                // The partial list is freed before the internal confusion.
                free_token_list(t);
                internal_confusion(S_WHERE_NAME);
        }
    }
    // The link of a root holds its symbol, which heads the printed name.
    t = prepend_symbol(node_link(p), t);
    if (name_kind(p) == NK_ROOT_SAVED) put_string(S_SAVED_MARK);
    put_token_list(t, NULL_REF, INT32_MAX, output_tally);
    free_token_list(t);
}

void put_linear_form(uint8_t kind, NodeRef list, int32_t verbosity) {
    // One term means the first entry has a variable and the next is the closing constant term.
    // Only such a list, or any list when verbosity is above 0, is printed in full; otherwise the
    // short placeholder is used.
    bool one_term = term_var(list) != NULL_REF && term_var(term_next(list)) == NULL_REF;
    if (one_term || verbosity > 0)
        print_dep_list(list, kind);
    else
        put_string(S_LINEAR_FORM);
}

namespace {

void put_node_value(NodeRef p, int32_t verbosity) {
    uint8_t t = value_type(p);
    switch (t) {
        case VT_VOID:
            put_type_name(t);
            break;
        case VT_BOOLEAN:
            // A truth value is stored as TRUE_CODE or FALSE_CODE, which are operation codes, so it
            // prints as an operation name.
            put_op_name(value_field(p));
            break;
        case VT_BOOLEAN_UNKNOWN:
        case VT_STRING_UNKNOWN:
        case VT_PEN_UNKNOWN:
        case VT_PATH_UNKNOWN:
        case VT_PICTURE_UNKNOWN:
        case VT_NUMERIC_NEW: {
            put_type_name(t);
            // The value field links a ring of equal unknowns. Capsules are skipped, and the walk
            // stops on returning to p, which is then named itself.
            NodeRef v = static_cast<NodeRef>(value_field(p));
            if (v != NULL_REF) {
                put_char(' ');
                // Name the ring by a member that is a variable, if it has one.
                while (name_kind(v) == NK_CAPSULE && v != p)
                    v = static_cast<NodeRef>(value_field(v));
                put_variable_name(v);
            }
            break;
        }
        case VT_STRING:
            put_char('"');
            put_string(value_field(p));
            put_char('"');
            break;
        case VT_PEN:
        case VT_PEN_PENDING:
        case VT_PATH:
        case VT_PICTURE:
            // show_bad_value uses verbosity 1, so error messages give only the type of a shape.
            if (verbosity <= 1) {
                put_type_name(t);
                break;
            }
            show_shape(t, static_cast<NodeRef>(value_field(p)));
            break;
        case VT_TRANSFORM:
        case VT_PAIR: {
            NodeRef block = value_node(p);
            // A value field of 0, such as a freshly declared or reassigned variable has, means
            // there is no part block yet.
            if (block == NULL_REF) {
                put_type_name(t);
                break;
            }
            put_char('(');
            int32_t size = parts_size(t);
            // Parts are two words apart: a pair has 2 and a transform has 6, printed as a tuple.
            for (int32_t k = 0; k < size; k += 2) {
                NodeRef part = static_cast<NodeRef>(block + k);
                if (k > 0) put_char(',');
                if (value_type(part) == VT_KNOWN_NUMERIC)
                    put_fixed(value_field(part));
                else if (value_type(part) == VT_INDEP_VAR)
                    put_variable_name(part);
                else
                    put_linear_form(value_type(part), dep_list(part), verbosity);
            }
            put_char(')');
            break;
        }
        case VT_KNOWN_NUMERIC:
            put_fixed(value_field(p));
            break;
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
            put_linear_form(t, dep_list(p), verbosity);
            break;
        case VT_INDEP_VAR:
            put_variable_name(p);
            break;
        default:
            // Undefined values, token lists, compounds and macros have no display.
            internal_confusion(S_WHERE_DISPLAY);
    }
}

}  // namespace

namespace {

// The full display of a pen, path or picture goes into the transcript; a terminal that
// does not see diagnostics gets the type and a pointer to the transcript.
void show_shape(uint8_t t, NodeRef v) {
    if (output_target == TO_BOTH && iq_value[IQ_TRACE_ONLINE] <= 0) {
        output_target = TO_TERMINAL;
        put_type_name(t);
        put_string(S_SEE_TRANSCRIPT_NOTE);
        output_target = TO_BOTH;
    }
    switch (t) {
        case VT_PEN_PENDING:
            show_path(v, S_PENDING_PEN_SUFFIX, false);
            break;
        case VT_PATH:
            show_path(v, S_EMPTY, false);
            break;
        case VT_PICTURE: {
            // show_picture displays current_picture, so the shown picture is swapped in, and the
            // picture being built is put back afterwards.
            NodeRef saved = current_picture;
            current_picture = v;
            show_picture(S_EMPTY, false, 0, 0);
            current_picture = saved;
            break;
        }
        default:
            show_pen(v, S_EMPTY, false);
            break;
    }
}

}  // namespace

// NULL_REF means the accumulator. It is stashed so the node printer can serve it, then unstashed,
// which frees any capsule the stash made.
void put_value(NodeRef p, int32_t verbosity) {
    if (p != NULL_REF) {
        put_node_value(p, verbosity);
        return;
    }
    p = stash_value();
    put_node_value(p, verbosity);
    unstash_value(p);
}

void show_bad_value(NodeRef p, StringId text) {
    put_fresh_string(S_BAD_VALUE_PREFIX);
    put_value(p, 1);
    // A code below 256 is a single character and is never empty. A pool string counts as empty
    // only when its length is 0, and then no error message is started.
    bool empty = text == S_EMPTY || (text >= 256 && string_length(text) == 0);
    if (!empty) start_error_message(text);
}

}  // namespace ql
