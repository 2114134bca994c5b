// Writing files whole: each file goes to a new temporary in its own folder and is renamed into place.
// May use: the standard library, POSIX, Cairo (for PNG bytes), OpenSSL's libcrypto (digests) and common/.
#ifndef SPURGEAR_FILE_SET_H
#define SPURGEAR_FILE_SET_H

#include <cairo.h>

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "common/address_space.h"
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
    FileSet() = default;
    FileSet(const FileSet &) = delete;
    FileSet &operator=(const FileSet &) = delete;
    ~FileSet();  // removes every temporary not yet in place
};

// The file beside path with its extension replaced ("gear.step", ".png" -> "gear.png").
std::string sibling_path(const std::string &path, const char *extension);

// Whether a new file may be put in place at path: nothing is there yet, or a
// regular file is (or a link to one; the new file then replaces the link and
// leaves its target alone). A device, a FIFO, a folder or a socket there, or
// behind a link, is never replaced: a WRITE error saying what is there.
Error check_target(const std::string &path);

// check_target for each path, stopping at the first refused.
Error check_targets(const std::vector<std::string> &paths);

// Whether two paths name one file: the same device and inode when both exist,
// else the same absolute path once "." , ".." and the links of existing
// folders are resolved.
bool same_file(const std::string &a, const std::string &b);

// Creates an empty temporary for path, for writers that want a file name; the
// caller fills it. WRITE error when the folder cannot take a new file.
Error stage_file_name(FileSet *set, const std::string &path, std::string *temporary);

// Writes data to a new temporary for path, flushed to disk.
Error stage_file(FileSet *set, const std::string &path, const std::string &data);

// A staged file written bit by bit through a FILE* (the journal). The stream
// keeps the first write's failure with the system's reason, since the code
// writing through it looks at no result. Stays where it is made: the stream
// refers to it.
struct StagedStream {
    FILE *file = nullptr;
    int fd = -1;
    std::string path;
    int write_errno = 0;  // the reason of the first write that failed
    StagedStream() = default;
    StagedStream(const StagedStream &) = delete;
    StagedStream &operator=(const StagedStream &) = delete;
    ~StagedStream();  // closes a stream not yet closed
};

// Opens a new temporary for path as a stream, staged in set.
Error open_staged_stream(FileSet *set, const std::string &path, StagedStream *stream);

// Flushes, syncs and closes the stream: a WRITE error with the system's reason
// when any write through it failed (the file then must not be committed).
Error close_staged_stream(StagedStream *stream);

// Renames every staged file into place, in staging order, once every target
// has passed check_target and its folder takes a rename (writable, and a
// sticky folder's file this user's to replace). The set goes in whole or not
// at all: the cleanup signals wait until it is done, each earlier file is
// kept under another name until the last rename, and when a rename fails the
// files already moved are put back (the earlier ones in place, the new ones
// removed with the set); a path another writer has replaced meanwhile is
// left to it.
Error commit_files(FileSet *set, std::vector<std::string> *written);

// One file, whole or not at all.
Error write_file_atomically(const std::string &path, const std::string &data);

// On SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, or a
// SIGPIPE sent by another process (unless the process was started with it
// ignored), removes every temporary still staged, in any file set, and ends
// the process with exit_status(signal). exit_status must be safe to call in
// a signal handler. A SIGPIPE raised by the process's own write to a pipe
// no one reads leaves that write to fail with EPIPE; SIGXFSZ is ignored, so
// that a write past the file-size limit fails with EFBIG.
void remove_temporaries_on_signals(int (*exit_status)(int signal));

// Removes every temporary still staged, in any file set, once no other
// thread is making one or putting a set in place; none is made, and no set
// begun, afterwards. For a process about to end without unwinding (a
// signal, an exception no frame catches); safe in a signal handler.
void remove_temporaries_now();

// The pixels of an RGB24 Cairo surface as PNG bytes (libpng, no row filter,
// zlib level 1); empty when they could not be encoded.
std::vector<unsigned char> encode_png(cairo_surface_t *surface);

// Loads the fonts the pictures' texts are drawn in (fontconfig's configuration
// and the sans-serif face), once per process. Fontconfig reads its
// configuration at the first text drawn, and when memory runs out while it
// parses (an address-space limit reached by the modeller's work) it crashes
// instead of failing: loaded before that work, the texts later draw from it.
void load_picture_fonts();

// Loads the pictures' fonts as load_picture_fonts does, on a thread of its own
// so that it goes on beside the work that follows (fontconfig takes some 5 ms,
// about the plug-in's run on a small gear); await_picture_fonts waits for it.
// Under an address-space limit, or where no thread can be had, they are loaded
// here and now: the modeller's work beside it could exhaust the memory while
// fontconfig parses.
void start_loading_picture_fonts();

// Returns once the fonts start_loading_picture_fonts began to load are
// loaded; at once when it was not called. Call it before the first picture.
void await_picture_fonts();


// The SHA-256 digest of bytes in lower-case hexadecimal; empty when libcrypto could not compute it.
std::string sha256_hex(const std::string &bytes);
// The same of everything in (a file's stream) from where it stands to its
// end, read a block at a time rather than held whole.
std::string sha256_hex_of_stream(std::istream &in);

}  // namespace spurgear

#endif
