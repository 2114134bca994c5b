// Files written whole: mkstemp temporaries in the target's folder, flushed, then renamed into place;
// the temporaries still staged are removed when the process is interrupted.
#include "files/file_set.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <vector>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace spurgear {

namespace {

// What every temporary's name starts with, so that one left by a crash is recognised as ours.
const char TEMPORARY_PREFIX[] = ".spurgear-partial-";

std::string folder_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Error cannot_write(const std::string &path, int error_number)
{
    return error(ErrorKind::WRITE, "cannot write " + path + ": " + std::strerror(error_number));
}

// ---- the temporaries alive in the process, as a signal handler sees them ----

// The most temporaries staged at once: a part's STEP, PNG, JSON and STL, the
// run's journal and the inspection's picture, with room to spare.
constexpr int MAX_LIVE_TEMPORARIES = 16;

// A slot is filled (its path written) before it is marked live, and freed
// after its temporary is renamed or removed, so a handler reading a live
// slot reads a whole path.
enum SlotState : int { SLOT_FREE, SLOT_FILLING, SLOT_LIVE };

struct LiveTemporary {
    std::atomic<int> state{SLOT_FREE};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots without locks");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler sets the ending flag without locks");

LiveTemporary live_temporaries[MAX_LIVE_TEMPORARIES];
// A temporary is made, and a set is put in place, with the signals blocked in
// the thread doing it; a handler running in another thread meanwhile waits
// for the temporary to be in a slot, or for the set to be whole (all in place,
// or all put back).
std::atomic<int> files_changing{0};
// Set by the handler: no new temporary is made once it has started.
std::atomic<bool> process_ending{false};
// How deep this thread is in making a temporary or putting a set in place:
// a process ended from this thread cannot wait for it. (Initial-exec: the
// library is loaded with the program, and a signal handler reads it.)
__attribute__((tls_model("initial-exec"))) thread_local int files_changing_here = 0;
int (*exit_status_after_signal)(int) = nullptr;

// The signals that end the process by default and may come from outside:
// the terminal's and kill's, the user's own two, a timer's, a pipe's and a
// CPU-time limit's. Each removes the temporaries before the process ends.
// (SIGXFSZ is ignored instead, so that a write past a file-size limit fails
// with EFBIG and is reported like a full disk.)
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU};

sigset_t cleanup_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

// While it lives, this thread takes none of the cleanup signals and a handler
// elsewhere waits; if a handler has already begun, the process is ending and
// this thread waits for it to end rather than make a file it would not remove
// or begin a set it would leave half in place.
class FilesChanging {
public:
    FilesChanging()
    {
        const sigset_t blocked = cleanup_signal_set();
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
        files_changing.fetch_add(1);
        if (process_ending.load()) {
            files_changing.fetch_sub(1);
            for (;;) pause();
        }
        ++files_changing_here;
    }
    ~FilesChanging()
    {
        --files_changing_here;
        files_changing.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FilesChanging(const FilesChanging &) = delete;
    FilesChanging &operator=(const FilesChanging &) = delete;

private:
    sigset_t previous_;
};

// A free slot, reserved; null when all are taken.
LiveTemporary *reserve_slot()
{
    for (LiveTemporary &slot : live_temporaries) {
        int expected = SLOT_FREE;
        if (slot.state.compare_exchange_strong(expected, SLOT_FILLING)) return &slot;
    }
    return nullptr;
}

// The temporary is renamed or removed: the handler no longer removes it.
void forget_temporary(const std::string &temporary)
{
    for (LiveTemporary &slot : live_temporaries)
        if (slot.state.load() == SLOT_LIVE && temporary == slot.path) {
            slot.state.store(SLOT_FREE);
            return;
        }
}

}  // namespace

void remove_temporaries_now()
{
    process_ending.store(true);
    const struct timespec moment = {0, 1000000};
    // This thread cannot be interrupted in making a file (the signals are
    // blocked there), only end the process from inside it on an exception:
    // then a set half in place is left as it is, its earlier files unharmed.
    if (files_changing_here != 0) return;
    while (files_changing.load() != 0) nanosleep(&moment, nullptr);
    for (LiveTemporary &slot : live_temporaries)
        if (slot.state.load() == SLOT_LIVE) unlink(slot.path);
}

namespace {

void remove_temporaries_and_exit(int signal_number, siginfo_t *info, void *)
{
    // A write to a pipe no one reads raises SIGPIPE in the writing process
    // itself (SI_USER from its own pid): that write then fails with EPIPE
    // and its caller says so. Only a SIGPIPE sent from outside ends the run.
    if (signal_number == SIGPIPE && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
    remove_temporaries_now();
    _exit(exit_status_after_signal(signal_number));
}

// A new, empty file in path's folder, named so it cannot clash with anything
// already there and known to the signal handler from the moment it exists;
// permissions as a plain new file would get under the umask.
Error make_temporary(const std::string &path, std::string *temporary, int *fd)
{
    const std::string pattern = folder_of(path) + "/" + TEMPORARY_PREFIX + "XXXXXX";
    if (pattern.size() >= PATH_MAX) return cannot_write(path, ENAMETOOLONG);
    const FilesChanging making;
    LiveTemporary *slot = reserve_slot();
    if (slot == nullptr)
        return error(ErrorKind::WRITE, "cannot write " + path + ": more than " + std::to_string(MAX_LIVE_TEMPORARIES) +
                                           " files are being written at once");
    std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
    *fd = mkstemp(slot->path);
    if (*fd < 0) {
        const int why = errno;
        slot->state.store(SLOT_FREE);
        return cannot_write(path, why);
    }
    slot->state.store(SLOT_LIVE);
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(*fd, 0666 & ~mask);
    *temporary = slot->path;
    return {};
}

std::string kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// ---- putting a set in place, and back ----

// Whether a rename into path's folder can be made now: the folder takes new
// names, and a sticky folder (/tmp) lets this user replace the file there.
Error check_renameable(const std::string &path)
{
    const std::string folder = folder_of(path);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return cannot_write(path, errno);
    struct stat folder_info, target;
    if (stat(folder.c_str(), &folder_info) == 0 && (folder_info.st_mode & S_ISVTX) != 0 &&
        lstat(path.c_str(), &target) == 0) {
        const uid_t user = geteuid();
        if (user != 0 && target.st_uid != user && folder_info.st_uid != user) return cannot_write(path, EPERM);
    }
    return {};
}

// Where the file a new one replaced waits until the whole set is in place.
enum class Earlier {
    NONE,             // nothing was at the target
    UNDER_TEMPORARY,  // swapped with the new file: it has the temporary's name
    LINKED,           // a second name for it, made before a plain rename replaced it
    LOST,             // replaced by a plain rename where no second name could be made
};

// A file of a set being put in place. Filled without allocating, so that
// nothing between the first rename and the last can throw.
struct PlacedFile {
    StagedFile *file = nullptr;
    Earlier earlier = Earlier::NONE;
    char earlier_link[PATH_MAX] = {};  // for LINKED
    dev_t device = 0;                  // the new file, to know it is still ours when putting it back
    ino_t inode = 0;
    bool stays_new = false;            // could not be put back
    std::string earlier_kept_as;       // the name the earlier file is left under, when it stays new
};

bool rename_flags_unsupported(int error_number)
{
    return error_number == EINVAL || error_number == ENOSYS || error_number == EOPNOTSUPP;
}

// Renames done's temporary onto its path, keeping any file there under
// another name; 0, or the errno of the rename that failed. A file at the
// path is swapped with the new one (RENAME_EXCHANGE), so that the path never
// lacks a file and the earlier one can be swapped back; where the file system
// cannot swap, the earlier file gets a second name first.
int put_in_place(PlacedFile *done)
{
    const char *from = done->file->temporary.c_str();
    const char *to = done->file->path.c_str();
    struct stat staged;
    if (lstat(from, &staged) != 0) return errno;
    done->device = staged.st_dev;
    done->inode = staged.st_ino;
    // A writer beside this one may put a file at the path, or take it away, between two tries.
    const int tries = 8;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            done->earlier = Earlier::NONE;
            return 0;
        }
        if (rename_flags_unsupported(errno)) break;
        if (errno != EEXIST) return errno;
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            done->earlier = Earlier::UNDER_TEMPORARY;
            return 0;
        }
        if (rename_flags_unsupported(errno)) break;
        if (errno != ENOENT || lstat(from, &staged) != 0) return errno;
    }
    done->earlier = Earlier::NONE;
    struct stat target;
    if (lstat(to, &target) == 0) {
        const int length = std::snprintf(done->earlier_link, sizeof done->earlier_link, "%s.earlier", from);
        done->earlier = length > 0 && length < PATH_MAX && link(to, done->earlier_link) == 0 ? Earlier::LINKED
                                                                                              : Earlier::LOST;
    }
    if (std::rename(from, to) == 0) return 0;
    const int why = errno;
    if (done->earlier == Earlier::LINKED) unlink(done->earlier_link);
    done->earlier = Earlier::NONE;
    return why;
}

// Whether the file at path is still the one this set put there (no writer beside this one replaced it since).
bool still_ours(const PlacedFile &done)
{
    struct stat target;
    return lstat(done.file->path.c_str(), &target) == 0 && target.st_dev == done.device && target.st_ino == done.inode;
}

// Undoes the renames of placed, the last first: each earlier file back at its
// path, each new one back under its temporary name (removed with its set). A
// path another writer has replaced since is left to that writer. One that
// cannot be put back is marked to stay new, and an earlier file still under
// the temporary's name is kept there rather than removed with the set.
void put_back(std::vector<PlacedFile> *placed)
{
    for (auto done = placed->rbegin(); done != placed->rend(); ++done) {
        const char *temporary = done->file->temporary.c_str();
        const char *path = done->file->path.c_str();
        bool back = true;
        if (!still_ours(*done)) {
            if (done->earlier == Earlier::LINKED) unlink(done->earlier_link);
        } else if (done->earlier == Earlier::UNDER_TEMPORARY) {
            back = renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_EXCHANGE) == 0;
        } else if (done->earlier == Earlier::LINKED) {
            back = link(path, temporary) == 0 && std::rename(done->earlier_link, path) == 0;
        } else {
            back = done->earlier == Earlier::NONE && std::rename(path, temporary) == 0;
        }
        if (back) continue;
        done->stays_new = true;
        if (done->earlier == Earlier::UNDER_TEMPORARY) {
            forget_temporary(done->file->temporary);
            done->earlier_kept_as.swap(done->file->temporary);
        }
    }
}

// ---- the stream of a staged file ----

ssize_t write_stream(void *cookie, const char *data, size_t size)
{
    auto *stream = static_cast<StagedStream *>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(stream->fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (stream->write_errno == 0) stream->write_errno = wrote < 0 ? errno : EIO;
            return 0;  // stdio's sign of a failed write
        }
        done += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(size);
}

int close_stream(void *cookie)
{
    auto *stream = static_cast<StagedStream *>(cookie);
    const int closed = close(stream->fd);
    if (closed != 0 && stream->write_errno == 0) stream->write_errno = errno;
    stream->fd = -1;
    return closed;
}

}  // namespace

FileSet::~FileSet()
{
    for (const StagedFile &file : staged)
        if (!file.temporary.empty()) {
            unlink(file.temporary.c_str());
            forget_temporary(file.temporary);
        }
}

std::string sibling_path(const std::string &path, const char *extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

Error check_target(const std::string &path)
{
    if (path.empty()) return error(ErrorKind::WRITE, "cannot write a file of no name");
    struct stat target;
    if (stat(path.c_str(), &target) != 0) {
        // Nothing there (or a link to nothing, which the new file replaces).
        if (errno == ENOENT) return {};
        return cannot_write(path, errno);
    }
    if (S_ISREG(target.st_mode)) return {};
    struct stat name;
    const bool is_link = lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode);
    return error(ErrorKind::WRITE, "cannot write " + path + ": it is " + (is_link ? "a link to " : "") +
                                       kind_of_file(target.st_mode) + ", not a regular file, and is left as it is");
}

Error check_targets(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths)
        if (Error problem = check_target(path)) return problem;
    return {};
}

bool same_file(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty()) return false;
    struct stat file_a, file_b;
    if (stat(a.c_str(), &file_a) == 0 && stat(b.c_str(), &file_b) == 0)
        return file_a.st_dev == file_b.st_dev && file_a.st_ino == file_b.st_ino;
    std::error_code ignored;
    const std::filesystem::path path_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ignored), ignored);
    const std::filesystem::path path_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ignored), ignored);
    return path_a == path_b;
}

Error stage_file_name(FileSet *set, const std::string &path, std::string *temporary)
{
    int fd = -1;
    if (Error problem = make_temporary(path, temporary, &fd)) return problem;
    close(fd);
    set->staged.push_back({path, *temporary});
    return {};
}

Error stage_file(FileSet *set, const std::string &path, const std::string &data)
{
    std::string temporary;
    int fd = -1;
    if (Error problem = make_temporary(path, &temporary, &fd)) return problem;
    set->staged.push_back({path, temporary});
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int why = wrote < 0 ? errno : EIO;
            close(fd);
            return cannot_write(path, why);
        }
        done += static_cast<size_t>(wrote);
    }
    if (fsync(fd) != 0 && errno != EINVAL) {
        const int why = errno;
        close(fd);
        return cannot_write(path, why);
    }
    if (close(fd) != 0) return cannot_write(path, errno);
    return {};
}

StagedStream::~StagedStream()
{
    if (file != nullptr) std::fclose(file);
}

Error open_staged_stream(FileSet *set, const std::string &path, StagedStream *stream)
{
    std::string temporary;
    int fd = -1;
    if (Error problem = make_temporary(path, &temporary, &fd)) return problem;
    set->staged.push_back({path, temporary});
    stream->fd = fd;
    stream->path = path;
    stream->write_errno = 0;
    cookie_io_functions_t functions{};
    functions.write = write_stream;
    functions.close = close_stream;
    stream->file = fopencookie(stream, "w", functions);
    if (stream->file == nullptr) {
        const int why = errno;
        close(fd);
        stream->fd = -1;
        return cannot_write(path, why);
    }
    return {};
}

Error close_staged_stream(StagedStream *stream)
{
    if (stream->file == nullptr) return {};
    const bool flushed = std::fflush(stream->file) == 0 && !std::ferror(stream->file);
    if (flushed && fsync(stream->fd) != 0 && errno != EINVAL && stream->write_errno == 0) stream->write_errno = errno;
    std::fclose(stream->file);
    stream->file = nullptr;
    if (stream->write_errno != 0) return cannot_write(stream->path, stream->write_errno);
    if (!flushed) return cannot_write(stream->path, EIO);
    return {};
}

Error commit_files(FileSet *set, std::vector<std::string> *written)
{
    // Every target is looked at before any file moves, so a refused one leaves all as they were.
    for (const StagedFile &file : set->staged)
        if (!file.temporary.empty()) {
            if (Error problem = check_target(file.path)) return problem;
            if (Error problem = check_renameable(file.path)) return problem;
        }
    // Room made first: nothing between the first rename and the last can fail to allocate.
    std::vector<PlacedFile> placed;
    placed.reserve(set->staged.size());
    if (written != nullptr) written->reserve(written->size() + set->staged.size());
    StagedFile *refused = nullptr;
    int why = 0;
    {
        // No signal ends the process between two renames: the set goes in whole or not at all.
        const FilesChanging committing;
        for (StagedFile &file : set->staged) {
            if (file.temporary.empty()) continue;
            placed.emplace_back();
            placed.back().file = &file;
            why = put_in_place(&placed.back());
            if (why != 0) {
                refused = &file;
                placed.pop_back();
                put_back(&placed);
                break;
            }
        }
        if (refused == nullptr)
            // Whole: the earlier files kept for undoing go.
            for (const PlacedFile &done : placed) {
                if (done.earlier == Earlier::UNDER_TEMPORARY) unlink(done.file->temporary.c_str());
                if (done.earlier == Earlier::LINKED) unlink(done.earlier_link);
                forget_temporary(done.file->temporary);
                done.file->temporary.clear();
                if (written != nullptr) written->push_back(done.file->path);
            }
    }
    if (refused == nullptr) return {};
    std::string undone;
    for (const PlacedFile &done : placed)
        if (done.stays_new) {
            undone += (undone.empty() ? "" : ", ") + done.file->path;
            if (!done.earlier_kept_as.empty()) undone += " (the earlier file is kept as " + done.earlier_kept_as + ")";
        }
    std::string outcome;
    if (!undone.empty())
        outcome = "; the files already moved could not all be put back, these stay new: " + undone;
    else if (!placed.empty())
        outcome = "; the files of the set already moved were put back";
    return error(ErrorKind::WRITE, "cannot move the new file into place as \"" + refused->path + "\": " +
                                       std::strerror(why) + outcome);
}

Error write_file_atomically(const std::string &path, const std::string &data)
{
    FileSet set;
    if (Error problem = stage_file(&set, path, data)) return problem;
    return commit_files(&set, nullptr);
}

void remove_temporaries_on_signals(int (*exit_status)(int signal))
{
    exit_status_after_signal = exit_status;
    struct sigaction action {};
    action.sa_sigaction = remove_temporaries_and_exit;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = cleanup_signal_set();
    // Past a file-size limit the write itself fails (EFBIG) rather than the process dying with its temporaries.
    signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction previous {};
        // A signal the process was started with ignored (nohup, a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

namespace {

// A digest's bytes as lower-case hexadecimal.
std::string hex_of_digest(const unsigned char *digest, unsigned int length)
{
    static const char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(HEX_DIGITS[digest[i] >> 4]);
        hex.push_back(HEX_DIGITS[digest[i] & 0x0f]);
    }
    return hex;
}

// How much of a stream is hashed at a time: large enough that the reads cost
// nothing beside the hashing, small enough to stay in the cache.
const size_t DIGEST_BLOCK_BYTES = 1u << 20;

}  // namespace

std::string sha256_hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
    return hex_of_digest(digest, length);
}

std::string sha256_hex_of_stream(std::istream &in)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return "";
    std::vector<char> block(DIGEST_BLOCK_BYTES);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(got)) != 1) return "";
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return "";
    return hex_of_digest(digest, length);
}

}  // namespace spurgear
