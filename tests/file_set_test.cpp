// Files written whole: temporaries beside the target, renamed into place in
// staging order, removed when not committed or when a signal ends the process;
// links at the target not followed, targets that are not regular files refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_set.h"
#include "tests/test_files.h"

using namespace spurgear;

namespace {

std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

bool is_temporary(const std::string &name) { return name.rfind(".spurgear-partial-", 0) == 0; }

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

TEST_F(FileSetTest, CommitPutsFilesInPlaceInStagingOrderAndStopsAtTheFirstThatCannotMove)
{
    std::vector<std::string> written;
    {
        FileSet files;
        ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.json"), "{}").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.step"), "step").message, "");
        // The summary's temporary is gone (removed by someone else): it cannot be moved.
        ASSERT_EQ(unlink(files.staged[1].temporary.c_str()), 0);
        const Error problem = commit_files(&files, &written);
        EXPECT_EQ(problem.kind, ErrorKind::WRITE);
        EXPECT_NE(problem.message.find("gear.json"), std::string::npos) << problem.message;
        EXPECT_NE(problem.message.find(std::strerror(ENOENT)), std::string::npos) << problem.message;
    }
    EXPECT_EQ(written, std::vector<std::string>{scratch.file("gear.png")});
    // The files after the one that could not move never appear, and no temporary is left.
    EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"gear.png"}));
    EXPECT_EQ(slurp(scratch.file("gear.png")), "picture");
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
    ASSERT_EQ(symlink("/dev/null", scratch.file("link to device").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/fd/0", scratch.file("link to fd 0").c_str()), 0);
    struct Case {
        std::string path;
        const char *refusal;  // empty: may be written
    } cases[] = {
        {scratch.file("missing"), ""},
        {scratch.file("regular"), ""},
        {scratch.file("link to regular"), ""},
        {scratch.file("dangling link"), ""},
        {scratch.file("fifo"), "it is a FIFO, not a regular file"},
        {scratch.file("folder"), "it is a folder, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"},
        {"/dev/full", "it is a character device, not a regular file"},
        {scratch.file("link to device"), "it is a link to a character device"},
        {"", "no name"},
        {scratch.file("regular/below a file"), std::strerror(ENOTDIR)},
    };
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

TEST_F(FileSetTest, NonRegularTargetRefusesTheCommitBeforeAnyFileMoves)
{
    ASSERT_EQ(mkfifo(scratch.file("gear.json").c_str(), 0600), 0);
    std::vector<std::string> written;
    {
        FileSet files;
        ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.json"), "{}").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.step"), "step").message, "");
        const Error problem = commit_files(&files, &written);
        EXPECT_EQ(problem.kind, ErrorKind::WRITE);
        EXPECT_NE(problem.message.find("gear.json: it is a FIFO"), std::string::npos) << problem.message;
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"gear.json"});
    struct stat info;
    ASSERT_EQ(lstat(scratch.file("gear.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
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
// still staged, and ends with the status it was given for that signal.
TEST_F(FileSetTest, SignalRemovesEveryStagedTemporaryAndEndsWithItsStatus)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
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
            raise(signal_number);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 100 + signal_number);
        EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"calls.jsonl"});
        unlink(scratch.file("calls.jsonl").c_str());
    }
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

// The published test vectors of SHA-256 (FIPS 180-2, appendix B).
TEST(Sha256, MatchesThePublishedTestVectors)
{
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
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
