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

#include "tests/test_files.h"

namespace {

std::string source_line(const std::string &file, int line)
{
    std::ifstream source(std::string(SPURWORK_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int i = 0; i < line && std::getline(source, text); ++i) {
    }
    return text;
}

class HostFaults : public testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        folder = testing::TempDir() + "host_faults_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
    }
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

struct CheckedCall {
    int tooth_system;  // 1 builds the radial lines, 2 the root above the base circle
    const char *call;
    int nth;
    const char *file;
    const char *text;
};

const CheckedCall CHECKED_CALLS[] = {
    {2, "UF_initialize", 1, "host/entry.cpp", "UF_initialize()"},
    {2, "UF_terminate", 1, "host/entry.cpp", "UF_terminate()"},
    {2, "UF_MODL_create_spline", 1, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &lh_spline, &k_fixup,&p_fixup)"},
    {2, "UF_MODL_create_spline", 2, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &rh_spline, &k_fixup,&p_fixup)"},
    {1, "UF_CURVE_create_line", 1, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&lh_base_spline)"},
    {1, "UF_CURVE_create_line", 2, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&rh_base_spline)"},
    {1, "UF_MODL_create_list", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_create_list(&loop_list)"},
    {1, "UF_MODL_put_list_item", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, od_arc_tag)"},
    {1, "UF_MODL_put_list_item", 2, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_spline)"},
    {1, "UF_MODL_put_list_item", 3, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_base_spline)"},
    {1, "UF_MODL_put_list_item", 4, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_fillet)"},
    {1, "UF_MODL_put_list_item", 5, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, root_arc_tag)"},
    {1, "UF_MODL_put_list_item", 6, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_fillet)"},
    {1, "UF_MODL_put_list_item", 7, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_base_spline)"},
    {1, "UF_MODL_put_list_item", 8, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_spline)"},
    {1, "UF_MODL_ask_list_item", 1, "solid/blank_and_pattern.cpp", "UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)"},
    {1, "UF_MODL_create_list", 2, "solid/blank_and_pattern.cpp", "UF_MODL_create_list(&loop_list)"},
    {1, "UF_MODL_put_list_item", 9, "solid/blank_and_pattern.cpp", "UF_MODL_put_list_item(loop_list, tooth_gap_tag)"},
    {2, "UF_MODL_ask_list_count", 1, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_count(instances_feature_list,&num_instances)"},
    {2, "UF_MODL_ask_list_item", 7, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_item(instances_feature_list,i,&temp_tag)"},
    {2, "UF_VIEW_fit_view", 1, "solid/blank_and_pattern.cpp", "UF_VIEW_fit_view(NULL_TAG, 1.0)"},
};

TEST_F(HostFaults, EachCheckedCallFailingIsReportedAndTheRunEnds)
{
    // 1016 has a host text; 4242 has none, and the report gives the bare code.
    for (int code : {1016, 4242}) {
        for (const CheckedCall &c : CHECKED_CALLS) {
            SCOPED_TRACE(testing::Message() << c.text << " code " << code);
            const int exit_code = run("--system " + std::to_string(c.tooth_system),
                                      std::string(c.call) + ":" + std::to_string(c.nth) + ":" + std::to_string(code));
            EXPECT_EQ(exit_code, 1);  // a failed host call: nothing saved
            EXPECT_FALSE(exists(folder + "/gear.step"));
            const std::string out = slurp(folder + "/out.txt");
            const std::string prefix = std::string(c.file) + ", line ";
            ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
            const int line = std::atoi(out.c_str() + prefix.size());
            EXPECT_NE(source_line(c.file, line).find(c.text), std::string::npos);
            const std::string report = prefix + std::to_string(line) + ":  " + c.text + "\n" +
                                       (code == 1016 ? "    returned error 1016:  An argument is out of its valid range\n"
                                                     : "    returned a 4242\n");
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
    const char *unchecked[] = {"UF_MODL_create_cyl1",          "UF_CURVE_create_arc_thru_3pts",
                               "UF_MODL_ask_curve_props",      "UF_VEC3_angle_between",
                               "UF_VEC3_distance",             "UF_CURVE_create_fillet",
                               "UF_MODL_create_extruded1",     "UF_MODL_delete_list",
                               "UF_OBJ_set_blank_status",      "UF_OBJ_delete_object",
                               "UF_MODL_create_circular_iset", "UF_MODL_ask_instance",
                               "UF_MODL_create_set_of_feature"};
    for (const char *call : unchecked) {
        SCOPED_TRACE(call);
        // System 1 with 60 teeth drops its radial lines: every kind of call is made.
        EXPECT_EQ(run("--system 1 --teeth 60", std::string(call) + ":1:1016"), 1);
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
