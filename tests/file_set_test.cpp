// Files written whole: temporaries beside the target, renamed into place in
// staging order, removed when not committed; links at the target not followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    // A non-empty folder of the target's name cannot be replaced by a file.
    std::filesystem::create_directory(scratch.file("gear.json"));
    { std::ofstream(scratch.file("gear.json/kept")) << "x"; }
    std::vector<std::string> written;
    {
        FileSet files;
        ASSERT_EQ(stage_file(&files, scratch.file("gear.png"), "picture").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.json"), "{}").message, "");
        ASSERT_EQ(stage_file(&files, scratch.file("gear.step"), "step").message, "");
        const Error problem = commit_files(&files, &written);
        EXPECT_EQ(problem.kind, ErrorKind::WRITE);
        EXPECT_NE(problem.message.find("gear.json"), std::string::npos) << problem.message;
    }
    EXPECT_EQ(written, std::vector<std::string>{scratch.file("gear.png")});
    // The files after the one that could not move never appear, and no temporary is left.
    EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"gear.png", "gear.json"}));
    EXPECT_EQ(slurp(scratch.file("gear.png")), "picture");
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
