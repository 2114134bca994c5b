// A plug-in that ends the process during its run, through the spurgear command: an exit is a
// plug-in error (exit 3) and a crash kills the command with its own signal, each said in one line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace {

class PluginEnding : public testing::Test {
protected:
    const ScratchFolder scratch{"plugin_ending"};
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()) << "no scratch folder under TMPDIR"; }

    // Runs spurgear --system 2 with the plug-in, in the scratch folder, its
    // output in out.txt and err.txt; the wait status, not the shell's view of it.
    int run_with_plugin(const std::string &plugin)
    {
        const std::vector<std::string> arguments = {SPURGEAR_PATH, "--system", "2", "--plugin", plugin};
        const pid_t child = fork();
        if (child == 0) {
            // No core file is left behind by the crashing plug-ins.
            const struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (chdir(scratch.path().c_str()) != 0) _exit(120);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
            std::vector<char *> argv;
            for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(122);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) ADD_FAILURE() << "spurgear could not be run";
        return status;
    }
    std::string err() const { return slurp(scratch.file("err.txt")); }
    std::string out() const { return slurp(scratch.file("out.txt")); }
    std::set<std::string> gear_files() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(scratch.path()))
            if (entry.path().stem() == "gear") names.insert(entry.path().filename());
        return names;
    }
};

TEST_F(PluginEnding, AnExitIsAPluginErrorAndACrashDiesOfItsSignal)
{
    struct Case {
        const char *plugin;
        int exit_code;  // -1: killed by the signal
        int signal_number;
        std::string report;  // the whole of standard error
    } cases[] = {
        {EXITING_PLUGIN_PATH, 3, 0,
         std::string("spurgear: the plug-in ") + EXITING_PLUGIN_PATH + " ended the process during its run\n"},
        {NULL_STORING_PLUGIN_PATH, -1, SIGSEGV,
         std::string("spurgear: the plug-in ") + NULL_STORING_PLUGIN_PATH +
             " crashed during its run: SIGSEGV (invalid memory access)\n"},
        {ABORTING_PLUGIN_PATH, -1, SIGABRT,
         std::string("spurgear: the plug-in ") + ABORTING_PLUGIN_PATH + " crashed during its run: SIGABRT (aborted)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugin);
        const int status = run_with_plugin(c.plugin);
        if (c.exit_code >= 0) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal_number);
        }
        EXPECT_EQ(err(), c.report);
        EXPECT_EQ(out(), "");
        EXPECT_TRUE(gear_files().empty());
    }
}

// The watch is gone once the plug-in returns: the real plug-in's run ends as
// always, and its gear is saved, with no word of an ending plug-in.
TEST_F(PluginEnding, APluginThatReturnsIsUnaffected)
{
    const int status = run_with_plugin(SPURWORK_PLUGIN_PATH);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err();
    EXPECT_EQ(err().find("the plug-in"), std::string::npos) << err();
    // Standard error is no terminal here: no progress line, not even a return.
    EXPECT_EQ(err().find('\r'), std::string::npos);
    EXPECT_EQ(gear_files(), (std::set<std::string>{"gear.step", "gear.png", "gear.json"}));
}

}  // namespace
