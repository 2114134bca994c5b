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

std::string reason() { return std::strerror(errno); }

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
// A temporary is made with the signals blocked in the thread making it; a
// handler running in another thread meanwhile waits for it to be in a slot.
std::atomic<int> temporaries_being_made{0};
// Set by the handler: no new temporary is made once it has started.
std::atomic<bool> process_ending{false};
int (*exit_status_after_signal)(int) = nullptr;

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t cleanup_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

// While it lives, this thread takes none of the cleanup signals and a handler
// elsewhere waits; if a handler has already begun, the process is ending and
// this thread waits for it to end rather than make a file it would not remove.
class TemporaryBeingMade {
public:
    TemporaryBeingMade()
    {
        const sigset_t blocked = cleanup_signal_set();
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
        temporaries_being_made.fetch_add(1);
        if (process_ending.load()) {
            temporaries_being_made.fetch_sub(1);
            for (;;) pause();
        }
    }
    ~TemporaryBeingMade()
    {
        temporaries_being_made.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    TemporaryBeingMade(const TemporaryBeingMade &) = delete;
    TemporaryBeingMade &operator=(const TemporaryBeingMade &) = delete;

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

void remove_temporaries_and_exit(int signal_number)
{
    process_ending.store(true);
    const struct timespec moment = {0, 1000000};
    while (temporaries_being_made.load() != 0) nanosleep(&moment, nullptr);
    for (LiveTemporary &slot : live_temporaries)
        if (slot.state.load() == SLOT_LIVE) unlink(slot.path);
    _exit(exit_status_after_signal(signal_number));
}

// A new, empty file in path's folder, named so it cannot clash with anything
// already there and known to the signal handler from the moment it exists;
// permissions as a plain new file would get under the umask.
Error make_temporary(const std::string &path, std::string *temporary, int *fd)
{
    const std::string pattern = folder_of(path) + "/" + TEMPORARY_PREFIX + "XXXXXX";
    if (pattern.size() >= PATH_MAX) return cannot_write(path, ENAMETOOLONG);
    const TemporaryBeingMade making;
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
        if (!file.temporary.empty())
            if (Error problem = check_target(file.path)) return problem;
    for (StagedFile &file : set->staged) {
        if (file.temporary.empty()) continue;
        if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0)
            return error(ErrorKind::WRITE, "cannot move the new file into place as \"" + file.path + "\": " + reason());
        forget_temporary(file.temporary);
        file.temporary.clear();
        if (written != nullptr) written->push_back(file.path);
    }
    return {};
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
    action.sa_handler = remove_temporaries_and_exit;
    action.sa_mask = cleanup_signal_set();
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction previous {};
        // A signal the process was started with ignored (nohup, a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

std::string sha256_hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
    static const char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(HEX_DIGITS[digest[i] >> 4]);
        hex.push_back(HEX_DIGITS[digest[i] & 0x0f]);
    }
    return hex;
}

}  // namespace spurgear
