// Files written whole: temporaries beside the target, renamed into place in
// staging order, removed when not committed or when a signal ends the process;
// links at the target not followed, targets that are not regular files refused.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_set.h"
#include "tests/test_files.h"

using namespace spurgear;

// A fault at the system call that moves a file into place: the first rename
// onto a path ending in rename_fault.target fails with rename_fault.error, or
// raises rename_fault.signal and goes on. The file set's library calls these
// through the program's own definitions.
struct RenameFault {
    std::string target;
    int error = 0;
    int signal = 0;
};
static RenameFault rename_fault;

static bool fault_at(const char *new_path)
{
    const std::string path = new_path;
    const std::string &target = rename_fault.target;
    if (target.empty() || path.size() < target.size() || path.compare(path.size() - target.size(), target.size(), target) != 0)
        return false;
    rename_fault.target.clear();
    if (rename_fault.signal != 0) {
        raise(rename_fault.signal);
        return false;
    }
    errno = rename_fault.error;
    return true;
}

extern "C" int renameat2(int old_folder, const char *old_path, int new_folder, const char *new_path, unsigned flags)
{
    using Renameat2 = int (*)(int, const char *, int, const char *, unsigned);
    static const auto real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
    if (fault_at(new_path)) return -1;
    return real(old_folder, old_path, new_folder, new_path, flags);
}

extern "C" int rename(const char *old_path, const char *new_path)
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (fault_at(new_path)) return -1;
    return real(old_path, new_path);
}

namespace {

// The signals that end a run with its temporaries removed.
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU};

std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

bool is_temporary(const std::string &name) { return name.rfind(".spurgear-partial-", 0) == 0; }

void empty_folder(const std::string &folder)
{
    for (const auto &entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// A folder whose files can be made, then no longer renamed: a mode without
// write permission, or for root (whom modes do not stop) a tmpfs mounted
// there and made read-only. Undone when the object goes.
class FolderLocked {
public:
    explicit FolderLocked(const std::string &path) : path_(path)
    {
        mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FolderLocked()
    {
        chmod(path_.c_str(), 0700);
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    FolderLocked(const FolderLocked &) = delete;
    FolderLocked &operator=(const FolderLocked &) = delete;
    // False when the folder cannot be locked here (root, with no mount allowed).
    bool lock()
    {
        if (mounted_) return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
        return geteuid() != 0 && chmod(path_.c_str(), 0500) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

class FileSetTest : public testing::Test {
protected:
    ScratchFolder scratch{"file_set"};
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()) << "no scratch folder under TMPDIR"; }
};

TEST_F(FileSetTest, ExistingTargetIsReplacedWhole)
{
    { std::ofstream(scratch.file("gear.json")) << "an earlier summary, longer than the new one"; }
    ASSERT_EQ(write_file_atomically(scratch.file("gear.json"), "{}\n").message, "");
    EXPECT_EQ(slurp(scratch.file("gear.json")), "{}\n");
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"gear.json"});
    // A new file gets the permissions a plain new file would, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(scratch.file("gear.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FileSetTest, SetNotCommittedLeavesNothing)
{
    {
        FileSet files;
        ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
        std::string temporary;
        ASSERT_EQ(stage_file_name(&files, scratch.file("gear.stl"), &temporary).message, "");
        // Staged files wait under temporary names in the target's folder, the targets not yet there.
        const std::set<std::string> staged = names_in(scratch.path());
        EXPECT_EQ(staged.size(), 2u);
        for (const std::string &name : staged) EXPECT_TRUE(is_temporary(name)) << name;
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::path(scratch.path()));
    }
    EXPECT_TRUE(names_in(scratch.path()).empty());
}

TEST_F(FileSetTest, CommitPutsFilesInPlaceInStagingOrder)
{
    std::vector<std::string> written;
    {
        FileSet files;
        ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.json"), "{}").message, "");
        ASSERT_EQ(commit_files(&files, &written).message, "");
    }
    EXPECT_EQ(written, (std::vector<std::string>{scratch.file("gear.png"), scratch.file("gear.json")}));
    EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"gear.png", "gear.json"}));
}

// A rename that fails once others of the set have moved: those are put back,
// each earlier file where it was (a link as the link it was) and each name
// that was free free again, so the set is in place whole or not at all.
TEST_F(FileSetTest, RenameThatFailsPutsBackTheFilesAlreadyMoved)
{
    struct Case {
        const char *fault;
        bool remove_step_temporary;  // someone else removes the STEP's temporary
        int rename_error;            // else the STEP's rename fails so
    } cases[] = {
        {"the STEP's temporary removed", true, 0},
        {"the STEP's rename not permitted (an immutable target)", false, EPERM},
        {"the STEP's folder read-only by then", false, EROFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        empty_folder(scratch.path());
        { std::ofstream(scratch.file("gear.png")) << "earlier picture"; }
        { std::ofstream(scratch.file("elsewhere.step")) << "not ours"; }
        ASSERT_EQ(symlink("elsewhere.step", scratch.file("gear.step").c_str()), 0);
        std::vector<std::string> written;
        {
            FileSet files;
            ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
            ASSERT_EQ(stage_file(&files, scratch.file("gear.json"), "{}").message, "");
            ASSERT_EQ(stage_file(&files, scratch.file("gear.step"), "step").message, "");
            if (c.remove_step_temporary) ASSERT_EQ(unlink(files.staged[2].temporary.c_str()), 0);
            rename_fault = RenameFault{c.remove_step_temporary ? "" : "/gear.step", c.rename_error, 0};
            const Error problem = commit_files(&files, &written);
            rename_fault = RenameFault{};
            EXPECT_EQ(problem.kind, ErrorKind::WRITE);
            EXPECT_NE(problem.message.find("gear.step\": " +
                                           std::string(std::strerror(c.remove_step_temporary ? ENOENT : c.rename_error))),
                      std::string::npos)
                << problem.message;
            EXPECT_NE(problem.message.find("already moved were put back"), std::string::npos) << problem.message;
        }
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"gear.png", "gear.step", "elsewhere.step"}));
        EXPECT_EQ(slurp(scratch.file("gear.png")), "earlier picture");
        EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("gear.step")));
        EXPECT_EQ(slurp(scratch.file("gear.step")), "not ours");
    }
}

// What may stand at a target: nothing, or a regular file (through a link or
// not). Anything else is refused, and says what it is.
TEST_F(FileSetTest, OnlyAMissingOrRegularTargetMayBeWritten)
{
    { std::ofstream(scratch.file("regular")) << "x"; }
    ASSERT_EQ(symlink("regular", scratch.file("link to regular").c_str()), 0);
    ASSERT_EQ(symlink("nothing here", scratch.file("dangling link").c_str()), 0);
    ASSERT_EQ(mkfifo(scratch.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(scratch.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/proc/self/fd/0", scratch.file("link to fd 0").c_str()), 0);
    struct Case {
        std::string path;
        const char *refusal;  // empty: may be written
    };
    // Character devices of the test's own (the null and full devices' numbers),
    // where the system lets it make them (root): never the machine's /dev.
    std::vector<Case> devices;
    if (mknod(scratch.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
        mknod(scratch.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        ASSERT_EQ(symlink("null", scratch.file("link to device").c_str()), 0);
        devices = {{scratch.file("null"), "it is a character device, not a regular file"},
                   {scratch.file("full"), "it is a character device, not a regular file"},
                   {scratch.file("link to device"), "it is a link to a character device"}};
    }
    std::vector<Case> cases = {
        {scratch.file("missing"), ""},
        {scratch.file("regular"), ""},
        {scratch.file("link to regular"), ""},
        {scratch.file("dangling link"), ""},
        {scratch.file("fifo"), "it is a FIFO, not a regular file"},
        {scratch.file("folder"), "it is a folder, not a regular file"},
        {"", "no name"},
        {scratch.file("regular/below a file"), std::strerror(ENOTDIR)},
    };
    cases.insert(cases.end(), devices.begin(), devices.end());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Error problem = check_target(c.path);
        if (*c.refusal == '\0') {
            EXPECT_EQ(problem.message, "");
            continue;
        }
        EXPECT_EQ(problem.kind, ErrorKind::WRITE);
        EXPECT_NE(problem.message.find(c.refusal), std::string::npos) << problem.message;
    }
    // Standard input here is whatever the test runner gave: refused unless a regular file.
    struct stat input;
    ASSERT_EQ(fstat(STDIN_FILENO, &input), 0);
    EXPECT_EQ(check_target(scratch.file("link to fd 0")).kind == ErrorKind::NONE, S_ISREG(input.st_mode));
}

// A target that may not be written, or a folder that takes no rename by the
// time of the commit, refuses the whole set before any file moves.
TEST_F(FileSetTest, TargetThatCannotBeReplacedRefusesTheCommitBeforeAnyFileMoves)
{
    ASSERT_EQ(mkdir(scratch.file("locked").c_str(), 0700), 0);
    struct Case {
        const char *json, *step;  // where the summary and the STEP go, beside the picture in the scratch folder
        bool fifo_at_json, lock_folder;
        const char *refusal;
    } cases[] = {
        {"gear.json", "gear.step", true, false, "gear.json: it is a FIFO"},
        {"gear.json", "locked/gear.step", false, true, "locked/gear.step: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        if (c.fifo_at_json) ASSERT_EQ(mkfifo(scratch.file(c.json).c_str(), 0600), 0);
        FolderLocked locked(scratch.file("locked"));
        std::vector<std::string> written;
        {
            FileSet files;
            ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
            ASSERT_EQ(stage_file(&files, scratch.file(c.json), "{}").message, "");
            ASSERT_EQ(stage_file(&files, scratch.file(c.step), "step").message, "");
            if (c.lock_folder && !locked.lock()) GTEST_SKIP() << "no folder can be made read-only here";
            const Error problem = commit_files(&files, &written);
            EXPECT_EQ(problem.kind, ErrorKind::WRITE);
            EXPECT_NE(problem.message.find(c.refusal), std::string::npos) << problem.message;
        }
        EXPECT_TRUE(written.empty());
        const std::set<std::string> left = c.fifo_at_json ? std::set<std::string>{"gear.json", "locked"}
                                                          : std::set<std::string>{"locked"};
        EXPECT_EQ(names_in(scratch.path()), left);
        if (c.fifo_at_json) {
            struct stat info;
            ASSERT_EQ(lstat(scratch.file("gear.json").c_str(), &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
            unlink(scratch.file("gear.json").c_str());
        }
    }
}

TEST_F(FileSetTest, SameFileByInodeWhenBothExistElseByNormalisedPath)
{
    ASSERT_EQ(mkdir(scratch.file("sub").c_str(), 0700), 0);
    { std::ofstream(scratch.file("gear.step")) << "step"; }
    { std::ofstream(scratch.file("other.step")) << "step"; }
    ASSERT_EQ(link(scratch.file("gear.step").c_str(), scratch.file("hard link").c_str()), 0);
    ASSERT_EQ(symlink("gear.step", scratch.file("soft link").c_str()), 0);
    ASSERT_EQ(symlink("missing.step", scratch.file("dangling link").c_str()), 0);
    ASSERT_EQ(symlink("sub", scratch.file("sub link").c_str()), 0);
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {scratch.file("gear.step"), scratch.file("gear.step"), true},
        {scratch.file("gear.step"), scratch.file("sub/../gear.step"), true},
        {scratch.file("gear.step"), scratch.file("hard link"), true},
        {scratch.file("gear.step"), scratch.file("soft link"), true},
        {scratch.file("gear.step"), scratch.file("other.step"), false},
        {scratch.file("missing.step"), scratch.file("./sub/../missing.step"), true},
        {scratch.file("sub link/missing.step"), scratch.file("sub/missing.step"), true},
        {scratch.file("missing.step"), scratch.file("missing.json"), false},
        // The new file replaces a dangling link; what it points at is another name.
        {scratch.file("dangling link"), scratch.file("missing.step"), false},
        {"", "", false},
    };
    for (const Case &c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " and " << c.b;
}

// A stream's writes land in the temporary; one whose writes fail (a full
// disk) says so with the system's reason, whatever wrote through it ignored.
TEST_F(FileSetTest, StreamIsCommittedWholeOrReportsTheFirstWriteThatFailed)
{
    {
        FileSet files;
        StagedStream stream;
        ASSERT_EQ(open_staged_stream(&files, scratch.file("calls.jsonl"), &stream).message, "");
        std::fprintf(stream.file, "{\"call\":\"UF_initialize\"}\n");
        EXPECT_EQ(names_in(scratch.path()).count("calls.jsonl"), 0u);
        ASSERT_EQ(close_staged_stream(&stream).message, "");
        ASSERT_EQ(commit_files(&files, nullptr).message, "");
    }
    EXPECT_EQ(slurp(scratch.file("calls.jsonl")), "{\"call\":\"UF_initialize\"}\n");

    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        FileSet files;
        StagedStream stream;
        ASSERT_EQ(open_staged_stream(&files, scratch.file("calls.jsonl"), &stream).message, "");
        ASSERT_GE(dup2(full, stream.fd), 0);  // every write from now on finds the disk full
        const std::string line(10000, 'x');
        std::fprintf(stream.file, "%s\n", line.c_str());
        const Error problem = close_staged_stream(&stream);
        EXPECT_EQ(problem.kind, ErrorKind::WRITE);
        EXPECT_NE(problem.message.find("calls.jsonl"), std::string::npos) << problem.message;
        EXPECT_NE(problem.message.find(std::strerror(ENOSPC)), std::string::npos) << problem.message;
    }
    close(full);
    // The earlier file stands, and the failed one's temporary is gone.
    EXPECT_EQ(slurp(scratch.file("calls.jsonl")), "{\"call\":\"UF_initialize\"}\n");
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"calls.jsonl"});
}

// A process ended by a cleanup signal removes the temporaries of every set
// still staged, and ends with the status it was given for that signal; its
// own write to a pipe no one reads only fails.
TEST_F(FileSetTest, SignalRemovesEveryStagedTemporaryAndEndsWithItsStatus)
{
    for (int signal_number : CLEANUP_SIGNALS) {
        SCOPED_TRACE(strsignal(signal_number));
        const pid_t child = fork();
        if (child == 0) {
            signal(signal_number, SIG_DFL);
            remove_temporaries_on_signals([](int received) { return 100 + received; });
            FileSet first, second;
            std::string temporary;
            StagedStream stream;
            if (stage_file(&first, scratch.file("gear.png"), "picture") ||
                stage_file_name(&first, scratch.file("gear.stl"), &temporary) ||
                open_staged_stream(&second, scratch.file("calls.jsonl"), &stream) ||
                commit_files(&second, nullptr) || stage_file(&second, scratch.file("gear.step"), "step"))
                _exit(1);
            if (names_in(scratch.path()).size() != 4) _exit(2);  // three temporaries and the journal in place
            int pipe_ends[2];
            if (pipe(pipe_ends) != 0 || close(pipe_ends[0]) != 0) _exit(3);
            if (write(pipe_ends[1], "x", 1) != -1 || errno != EPIPE) _exit(4);
            raise(signal_number);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 100 + signal_number);
        EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"calls.jsonl"});
        unlink(scratch.file("calls.jsonl").c_str());
    }
}

// A signal that comes while a set is being renamed into place ends the
// process only once the set is whole: every new file in place, no earlier
// one left under a temporary name.
TEST_F(FileSetTest, SignalBetweenRenamesWaitsUntilTheSetIsInPlace)
{
    for (int signal_number : {SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal_number));
        empty_folder(scratch.path());
        { std::ofstream(scratch.file("gear.step")) << "earlier step"; }
        const pid_t child = fork();
        if (child == 0) {
            signal(signal_number, SIG_DFL);
            remove_temporaries_on_signals([](int received) { return 100 + received; });
            FileSet files;
            if (stage_file(&files, scratch.file("gear.png"), "picture") || stage_file(&files, scratch.file("gear.json"), "{}") ||
                stage_file(&files, scratch.file("gear.step"), "step"))
                _exit(1);
            // The signal comes once the picture is in place, before the summary moves.
            rename_fault = RenameFault{"/gear.json", 0, signal_number};
            commit_files(&files, nullptr);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 100 + signal_number);
        EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"gear.png", "gear.json", "gear.step"}));
        EXPECT_EQ(slurp(scratch.file("gear.step")), "step");
    }
}

// Past the file-size limit a write fails with the system's reason (EFBIG),
// for whole files and for a stream alike, and nothing is left; the process
// is not ended by SIGXFSZ.
TEST_F(FileSetTest, WritePastTheFileSizeLimitFailsAndLeavesNothing)
{
    { std::ofstream(scratch.file("calls.jsonl")) << "earlier journal"; }
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        remove_temporaries_on_signals([](int received) { return 100 + received; });
        const rlim_t limit = 4096;
        const struct rlimit size_limit = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) _exit(1);
        const Error whole = write_file_atomically(scratch.file("gear.step"), std::string(2 * limit, 's'));
        if (whole.kind != ErrorKind::WRITE || whole.message.find(std::strerror(EFBIG)) == std::string::npos) _exit(2);
        Error streamed;
        {
            FileSet files;
            StagedStream stream;
            if (open_staged_stream(&files, scratch.file("calls.jsonl"), &stream)) _exit(3);
            const std::string line(1000, 'x');
            for (int i = 0; i < 10; ++i) std::fprintf(stream.file, "%s\n", line.c_str());
            streamed = close_staged_stream(&stream);
        }
        if (streamed.kind != ErrorKind::WRITE || streamed.message.find(std::strerror(EFBIG)) == std::string::npos) _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"calls.jsonl"});
    EXPECT_EQ(slurp(scratch.file("calls.jsonl")), "earlier journal");
}

TEST_F(FileSetTest, TooManyTemporariesAtOnceIsAWriteError)
{
    std::vector<std::unique_ptr<FileSet>> sets;
    Error problem;
    for (int i = 0; i < 100 && !problem; ++i) {
        sets.push_back(std::make_unique<FileSet>());
        problem = stage_file(sets.back().get(), scratch.file("gear" + std::to_string(i) + ".png"), "picture");
    }
    EXPECT_EQ(problem.kind, ErrorKind::WRITE);
    EXPECT_NE(problem.message.find("files are being written at once"), std::string::npos) << problem.message;
    sets.clear();
    EXPECT_TRUE(names_in(scratch.path()).empty());
    // Slots come free again with their sets.
    EXPECT_EQ(write_file_atomically(scratch.file("gear.png"), "picture").message, "");
}

TEST_F(FileSetTest, MissingFolderIsAWriteErrorWithTheSystemsReason)
{
    const std::string path = scratch.file("no such folder/gear.step");
    const Error problem = write_file_atomically(path, "step");
    EXPECT_EQ(problem.kind, ErrorKind::WRITE);
    EXPECT_NE(problem.message.find(path), std::string::npos) << problem.message;
    EXPECT_NE(problem.message.find(std::strerror(ENOENT)), std::string::npos) << problem.message;
    FileSet files;
    std::string temporary;
    EXPECT_EQ(stage_file_name(&files, path, &temporary).kind, ErrorKind::WRITE);
    EXPECT_TRUE(files.staged.empty());
}

TEST_F(FileSetTest, LinkAtTheTargetIsReplacedNotFollowed)
{
    { std::ofstream(scratch.file("elsewhere.txt")) << "not ours to write"; }
    ASSERT_EQ(symlink(scratch.file("elsewhere.txt").c_str(), scratch.file("gear.step").c_str()), 0);
    ASSERT_EQ(write_file_atomically(scratch.file("gear.step"), "step").message, "");
    EXPECT_FALSE(std::filesystem::is_symlink(scratch.file("gear.step")));
    EXPECT_EQ(slurp(scratch.file("gear.step")), "step");
    EXPECT_EQ(slurp(scratch.file("elsewhere.txt")), "not ours to write");
}

// The published test vectors of SHA-256 (FIPS 180-2, appendix B; the empty
// text's from NIST's examples), of bytes held whole and of a stream.
TEST(Sha256, MatchesThePublishedTestVectors)
{
    const struct {
        std::string text;
        const char *digest;
    } vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE(v.text.substr(0, 10));
        EXPECT_EQ(sha256_hex(v.text), v.digest);
        std::istringstream stream(v.text);
        EXPECT_EQ(sha256_hex_of_stream(stream), v.digest);
    }
}

TEST(SiblingPath, ReplacesTheExtensionOfTheFileNotOfItsFolder)
{
    struct Case {
        const char *path, *extension, *sibling;
    } cases[] = {
        {"gear.step", ".png", "gear.png"},
        {"out/gear.step", ".inspection.png", "out/gear.inspection.png"},
        {"gear", ".json", "gear.json"},
        {"v1.2/gear", ".json", "v1.2/gear.json"},
        {"./gear.v2.step", ".stl", "./gear.v2.stl"},
    };
    for (const Case &c : cases) EXPECT_EQ(sibling_path(c.path, c.extension), c.sibling) << c.path;
}

}  // namespace
