// Failure codes of the OpenCASCADE host and their fixed texts.
#include "calls/host_codes.h"

namespace spurgear {

const char *host_code_text(int code)
{
    switch (code) {
    case HOST_NOT_INITIALIZED: return "The host API is not initialized (UF_initialize not called, or UF_terminate called)";
    case HOST_NULL_ARGUMENT: return "A required argument is a null pointer";
    case HOST_UNKNOWN_TAG: return "The tag names no object of the part (never made, or deleted)";
    case HOST_WRONG_OBJECT_KIND: return "The tag names an object of the wrong kind for this call";
    case HOST_BAD_LENGTH_TEXT: return "A length text is neither a number, NAME=number nor a known expression NAME";
    case HOST_BAD_SPLINE: return "Invalid B-spline data (counts, knots, poles or weights)";
    case HOST_DEGENERATE_CURVE: return "The curve would be degenerate (coincident or collinear points)";
    case HOST_FILLET_FAILED: return "No fillet of this radius fits between the two curves";
    case HOST_BAD_LIST: return "The object list is not a live list of this host";
    case HOST_LIST_INDEX: return "The list index is out of range";
    case HOST_OPEN_LOOP: return "The curves do not form one closed loop";
    case HOST_SELF_INTERSECTING_LOOP: return "The loop of curves intersects itself";
    case HOST_NOT_PLANAR: return "The curves do not lie in one plane";
    case HOST_BAD_EXTRUSION: return "Invalid extrusion (direction, limits, sign or target)";
    case HOST_BAD_PATTERN: return "Invalid circular pattern (method, axis, count, angle or features)";
    case HOST_BAD_ARGUMENT: return "An argument is out of its valid range";
    case HOST_DIALOG_UNANSWERED: return "The dialog could not be answered";
    case HOST_MODELLING_FAILED: return "The modeller could not build the geometry";
    default: return nullptr;
    }
}

}  // namespace spurgear
