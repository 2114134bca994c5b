// The host side's error value: what kind of thing went wrong, and a sentence saying what.
// Every role returns one; only the command turns a kind into an exit code. Standard library only.
#ifndef SPURGEAR_ERROR_H
#define SPURGEAR_ERROR_H

#include <string>

namespace spurgear {

enum class ErrorKind {
    NONE,               // no error
    USAGE,              // the command line, the environment or the terminal could not be used
    NO_GEAR,            // the run built no complete, valid gear (cancelled, refused, a host call failed)
    PLUGIN,             // the plug-in could not be loaded or run
    WRITE,              // a file could not be written or moved into place
    UNREADABLE,         // a file to read is missing, not a STEP, or holds no gear
    INSPECTION_FAILED,  // the gear was measured and is out of tolerance
    MESH_FAILED,        // the pair was checked and interferes or overlaps (its files are written)
};

struct Error {
    ErrorKind kind = ErrorKind::NONE;
    std::string message;
    explicit operator bool() const { return kind != ErrorKind::NONE; }
};

inline Error error(ErrorKind kind, const std::string &message) { return Error{kind, message}; }

}  // namespace spurgear

#endif
