// Host calls made to fail through the real host: the plug-in's reports, the
// run going on to its end, and nothing saved; and a host killed while saving.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/checked_calls.h"
#include "tests/test_files.h"

namespace {

class HostFaults : public testing::Test {
protected:
    // Removed with everything in it when the test ends, pass or fail.
    const ScratchFolder scratch{"host_faults"};
    const std::string folder = scratch.path();
    void SetUp() override { ASSERT_FALSE(folder.empty()); }
    int run(const std::string &arguments, const std::string &failure)
    {
        const std::string command = "cd '" + folder + "' && rm -f out.txt calls.jsonl gear.* && SPURGEAR_FAIL='" + failure +
                                    "' '" SPURGEAR_PATH "' " + arguments +
                                    " --journal calls.jsonl </dev/null >out.txt 2>err.txt";
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> journal_calls()
    {
        std::vector<std::string> calls;
        std::ifstream journal(folder + "/calls.jsonl");
        for (std::string line; std::getline(journal, line);) calls.push_back(nlohmann::json::parse(line)["call"]);
        return calls;
    }
};

TEST_F(HostFaults, EachCheckedCallFailingIsReportedAndTheRunEnds)
{
    // 1016 has a host text; 4242 has none, and the report gives the bare code.
    for (int code : {1016, 4242}) {
        for (const CheckedCallCase &c : CHECKED_CALLS) {
            SCOPED_TRACE(testing::Message() << c.text << " code " << code);
            const int exit_code = run("--system " + std::to_string(c.tooth_system),
                                      std::string(c.call) + ":" + std::to_string(c.nth) + ":" + std::to_string(code));
            EXPECT_EQ(exit_code, 1);  // a failed host call: nothing saved
            EXPECT_FALSE(exists(folder + "/gear.step"));
            const std::string out = slurp(folder + "/out.txt");
            const int line = reported_line(out, c);
            ASSERT_GT(line, 0) << out;
            // The report names the line that holds the call and its text.
            EXPECT_TRUE(holds_the_checked_call(source_line(c.file, line), c)) << source_line(c.file, line);
            const std::string report =
                report_of(c, line, code == 1016 ? "    returned error 1016:  An argument is out of its valid range"
                                                : "    returned a 4242");
            // Later checked calls may fail in turn on what this one did not make; its own report comes first.
            EXPECT_EQ(out.compare(0, report.size(), report), 0) << out;
            const std::vector<std::string> calls = journal_calls();
            ASSERT_FALSE(calls.empty());
            if (std::string(c.call) == "UF_initialize") {
                EXPECT_EQ(out, report);
                EXPECT_EQ(calls, std::vector<std::string>{"UF_initialize"});
                continue;
            }
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[calls.size() - 2], "UF_VIEW_fit_view");
            EXPECT_EQ(calls.back(), "UF_terminate");
        }
    }
}

TEST_F(HostFaults, UncheckedCallsFailingAreSilentAndSaveNothing)
{
    const std::string gear = "--system " + std::to_string(UNCHECKED_CALLS_TOOTH_SYSTEM) + " --teeth " +
                             std::to_string(static_cast<int>(UNCHECKED_CALLS_TEETH));
    for (const char *call : UNCHECKED_CALLS) {
        SCOPED_TRACE(call);
        EXPECT_EQ(run(gear, std::string(call) + ":1:1016"), 1);
        EXPECT_EQ(slurp(folder + "/out.txt").find(call), std::string::npos);  // the plug-in says nothing of it
        EXPECT_NE(slurp(folder + "/err.txt").find("host call(s) failed"), std::string::npos);
        EXPECT_FALSE(exists(folder + "/gear.step"));
        EXPECT_EQ(journal_calls().back(), "UF_terminate");
    }
}

bool whole_step(const std::string &text) { return text.size() > 100 && text.find("END-ISO-10303-21;") != std::string::npos; }
bool whole_png(const std::string &data) { return data.size() > 12 && data.compare(data.size() - 8, 4, "IEND") == 0; }

bool has_partial_file(const std::string &folder)
{
    return system(("ls -A '" + folder + "' 2>/dev/null | grep -q partial").c_str()) == 0;
}

// Starts spurgear and kills it with SIGKILL: after the delay, or (delay < 0)
// once it has a file under a temporary name.
void run_and_kill(const std::string &folder, const std::string &pause, int kill_after_ms)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(99);
        if (!pause.empty()) setenv("SPURGEAR_PAUSE_BEFORE_RENAME", pause.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(97);
        execl(SPURGEAR_PATH, SPURGEAR_PATH, "--system", "2", "--teeth", "96", "--pitch-diameter", "24", "--stl",
              static_cast<char *>(nullptr));
        _exit(98);
    }
    if (kill_after_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms));
    } else {
        for (int waited = 0; waited < 120000 && !has_partial_file(folder); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

TEST_F(HostFaults, KilledWhileSavingLeavesNoTruncatedFile)
{
    const char *names[] = {"gear.step", "gear.stl", "gear.json", "gear.png"};
    // Killed with the files written under their temporary names: the earlier files stand.
    for (const char *name : names) std::ofstream(folder + "/" + name) << "earlier " << name;
    run_and_kill(folder, "60000", /*kill_after_ms=*/-1);
    EXPECT_TRUE(has_partial_file(folder));
    for (const char *name : names) EXPECT_EQ(slurp(folder + "/" + name), std::string("earlier ") + name);

    // Killed at any moment of a run: each file is the earlier one or a whole new one.
    for (int after = 0; after <= 1200; after += 100) {
        SCOPED_TRACE(after);
        run_and_kill(folder, "", after);
        const std::string step = slurp(folder + "/gear.step"), png = slurp(folder + "/gear.png");
        const std::string json = slurp(folder + "/gear.json");
        EXPECT_TRUE(step == "earlier gear.step" || whole_step(step));
        EXPECT_TRUE(png == "earlier gear.png" || whole_png(png));
        EXPECT_TRUE(json == "earlier gear.json" || nlohmann::json::accept(json));
    }
}

}  // namespace
