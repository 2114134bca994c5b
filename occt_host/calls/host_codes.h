// Failure codes of the OpenCASCADE host and their texts for UF_get_fail_message.
#ifndef SPURGEAR_HOST_CODES_H
#define SPURGEAR_HOST_CODES_H

#include <string>

namespace spurgear {

enum HostCode {
    HOST_OK = 0,
    HOST_NOT_INITIALIZED = 1001,
    HOST_NULL_ARGUMENT = 1002,
    HOST_UNKNOWN_TAG = 1003,
    HOST_WRONG_OBJECT_KIND = 1004,
    HOST_BAD_LENGTH_TEXT = 1005,
    HOST_BAD_SPLINE = 1006,
    HOST_DEGENERATE_CURVE = 1007,
    HOST_FILLET_FAILED = 1008,
    HOST_BAD_LIST = 1009,
    HOST_LIST_INDEX = 1010,
    HOST_OPEN_LOOP = 1011,
    HOST_SELF_INTERSECTING_LOOP = 1012,
    HOST_NOT_PLANAR = 1013,
    HOST_BAD_EXTRUSION = 1014,
    HOST_BAD_PATTERN = 1015,
    HOST_BAD_ARGUMENT = 1016,
    HOST_DIALOG_UNANSWERED = 1017,
    HOST_MODELLING_FAILED = 1018,
};

// The fixed text of a code, or nullptr for a code the host does not know.
const char *host_code_text(int code);

// The longest failure text the host hands out (the caller's buffer holds 136 bytes).
const int MAX_FAIL_TEXT = 135;

}  // namespace spurgear

#endif
