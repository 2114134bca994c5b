// Writing files whole: each file goes to a new temporary in its own folder and is renamed into place.
// May use: the standard library, POSIX, Cairo (for PNG bytes) and common/.
#ifndef SPURGEAR_FILE_SET_H
#define SPURGEAR_FILE_SET_H

#include <cairo.h>

#include <string>
#include <vector>

#include "common/error.h"

namespace spurgear {

// A file written under a temporary name beside its final path, not yet in place.
struct StagedFile {
    std::string path;       // where it goes
    std::string temporary;  // where it is now (a new name made by mkstemp)
};

// A set of files that appear together: staged one by one, then put in place
// in staging order, or all removed. Nothing is ever written through a name
// that already exists, so a planted link or a stale file is never followed.
struct FileSet {
    std::vector<StagedFile> staged;
    ~FileSet();  // removes every temporary not yet in place
};

// The file beside path with its extension replaced ("gear.step", ".png" -> "gear.png").
std::string sibling_path(const std::string &path, const char *extension);

// Creates an empty temporary for path, for writers that want a file name; the
// caller fills it. WRITE error when the folder cannot take a new file.
Error stage_file_name(FileSet *set, const std::string &path, std::string *temporary);

// Writes data to a new temporary for path, flushed to disk.
Error stage_file(FileSet *set, const std::string &path, const std::string &data);

// Renames every staged file into place, in staging order; stops at the first
// that cannot be moved (the rest stay temporaries, removed with the set).
Error commit_files(FileSet *set, std::vector<std::string> *written);

// One file, whole or not at all.
Error write_file_atomically(const std::string &path, const std::string &data);

// The surface's pixels as PNG bytes; empty when Cairo could not encode them.
std::vector<unsigned char> encode_png(cairo_surface_t *surface);

}  // namespace spurgear

#endif
