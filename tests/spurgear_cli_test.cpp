// The spurgear command end to end: files, exit codes, messages, the journal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"

#include "tests/test_files.h"

namespace {

struct Outcome {
    int exit_code;
    std::string out, err;
};

class SpurgearCommand : public testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        folder = testing::TempDir() + "spurgear_cli_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
    }
    // Runs spurgear in the test's folder with stdin from /dev/null.
    Outcome run(const std::string &arguments, const std::string &environment = "")
    {
        const std::string command = "cd '" + folder + "' && " + environment + " '" SPURGEAR_PATH "' " + arguments +
                                    " </dev/null >out.txt 2>err.txt";
        const int status = system(command.c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder + "/out.txt"),
                       slurp(folder + "/err.txt")};
    }
    std::string file(const std::string &name) const { return folder + "/" + name; }
};

TEST_F(SpurgearCommand, DefaultGearWritesStepPictureAndSummary)
{
    const Outcome outcome = run("--system 2");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");  // standard output is the plug-in's, and it had nothing to report
    const std::string step = slurp(file("gear.step"));
    EXPECT_NE(step.find("CONVERSION_BASED_UNIT('INCH'"), std::string::npos);
    EXPECT_NE(step.find("PRODUCT('spur_gear"), std::string::npos);
    EXPECT_EQ(slurp(file("gear.png")).compare(1, 3, "PNG"), 0);
    const nlohmann::json summary = nlohmann::json::parse(slurp(file("gear.json")));
    EXPECT_EQ(summary["body"]["valid"], true);
    EXPECT_EQ(summary["body"]["tooth_gaps"], 48);
    EXPECT_EQ(summary["body"]["faces"], 290);
    EXPECT_EQ(summary["expressions"]["TOOTH_LENGTH1"], 2.0);
    ASSERT_EQ(summary["feature_sets"].size(), 1u);
    EXPECT_EQ(summary["feature_sets"][0]["name"], "Teeth_set");
    EXPECT_EQ(summary["feature_sets"][0]["members"].size(), 48u);
    // Features in creation order: blank, gap cut, pattern and its instances, set.
    EXPECT_EQ(summary["features"][0]["kind"], "cylinder");
    EXPECT_EQ(summary["features"][1]["kind"], "extrusion");
    EXPECT_EQ(summary["features"][2]["kind"], "circular_instance_set");
    EXPECT_EQ(summary["features"].back()["kind"], "feature_set");
    for (const auto &curve : summary["curves"]) EXPECT_EQ(curve["hidden"], true);
    EXPECT_FALSE(exists(file("gear.stl")));
}

TEST_F(SpurgearCommand, OptionsReplaceTheDialogValuesAndStlOnRequest)
{
    const Outcome outcome = run("--system 6 --teeth 30 --pitch-diameter 5 --length 0.5 --stl -o sub.step");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const nlohmann::json summary = nlohmann::json::parse(slurp(file("sub.json")));
    EXPECT_EQ(summary["body"]["tooth_gaps"], 30);
    EXPECT_EQ(summary["expressions"]["TOOTH_LENGTH1"], 0.5);
    EXPECT_NEAR(summary["features"][0]["diameter"].get<double>(), 5.0 + 2.0 * 5.0 / 30.0, 1e-6);
    EXPECT_GT(slurp(file("sub.stl")).size(), 84u);
}

TEST_F(SpurgearCommand, NoGearMeansNoFilesAndANonZeroExit)
{
    // An existing file of the output's name survives a run that saves nothing.
    { std::ofstream(file("gear.step")) << "earlier gear"; }
    struct Case {
        const char *arguments;
        const char *environment;
        int exit_code;
        const char *message;  // in standard error
    } cases[] = {
        {"--cancel-menu", "", 1, "menu was cancelled"},
        {"--system 1 --teeth 0.5", "", 1, "no gear solid was built"},
        {"", "", 2, "no terminal"},
        {"--system 9", "", 2, "--system"},
        {"--system 1 --plugin /nonexistent/libspurwork.so", "", 3, "cannot load the plug-in"},
        {"--system 1", "SPURGEAR_FAIL=UF_MODL_create_circular_iset:1:1015", 1, "host call(s) failed"},
        {"--system 1", "SPURGEAR_FAIL=nonsense", 2, "SPURGEAR_FAIL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = run(c.arguments, c.environment);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(slurp(file("gear.step")), "earlier gear");
        EXPECT_FALSE(exists(file("gear.json")));
        EXPECT_FALSE(exists(file("gear.png")));
    }
    // The plug-in's own line for refused values is on standard output.
    EXPECT_EQ(run("--system 1 --teeth 0.5").out,
              "spurwork: no gear built: number of teeth 0.5 must be at least 1 and below 2147483648\n");
    // A plug-in without the exports is refused.
    EXPECT_EQ(run("--system 1 --plugin /lib/x86_64-linux-gnu/libm.so.6").exit_code, 3);
}

TEST_F(SpurgearCommand, CancelledDataDialogBuildsTheDefaults)
{
    const Outcome outcome = run("--system 3 --teeth 20 --cancel-data");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const nlohmann::json summary = nlohmann::json::parse(slurp(file("gear.json")));
    EXPECT_EQ(summary["body"]["tooth_gaps"], 48);
    EXPECT_NEAR(summary["features"][0]["diameter"].get<double>(), 12.4, 1e-12);
}

TEST_F(SpurgearCommand, JournalHasEveryCallWithBitExactNumbers)
{
    const Outcome outcome = run("--system 2 --journal calls.jsonl");
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    std::ifstream journal(file("calls.jsonl"));
    std::vector<nlohmann::json> calls;
    for (std::string line; std::getline(journal, line);) calls.push_back(nlohmann::json::parse(line));
    ASSERT_GT(calls.size(), 60u);
    EXPECT_EQ(calls.front()["call"], "UF_initialize");
    EXPECT_EQ(calls.back()["call"], "UF_terminate");
    for (const auto &call : calls) {
        EXPECT_TRUE(call.contains("args") && call.contains("out") && call.contains("rc"));
        if (call["call"] != "uc1603" && call["call"] != "uc1609") {
            EXPECT_EQ(call["rc"], 0) << call.dump();
        }
    }
    // The first spline's poles read back to the very bits the plug-in computed.
    GearDimensions d;
    compute_gear_dimensions(2, GearInput{12.0, 48.0, 2.0}, &d);
    FlankPoles lh, rh;
    gear_flank_poles(d, 48.0, &lh, &rh);
    for (const auto &call : calls) {
        if (call["call"] != "UF_MODL_create_spline") continue;
        const auto poles = call["args"][3].get<std::vector<double>>();
        ASSERT_EQ(poles.size(), 24u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(std::memcmp(&poles[4 * i], &lh.pole[i].x, sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(&poles[4 * i + 1], &lh.pole[i].y, sizeof(double)), 0);
        }
        break;
    }
}

// The dialogs at a terminal (a pseudo-terminal made by script(1)): a bad
// answer is said plainly and asked again, Enter keeps the value shown.
TEST_F(SpurgearCommand, TerminalDialogsAskAgainAndKeepValuesOnEnter)
{
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    const std::string command = "cd '" + folder + "' && printf '7\\n5\\n\\nabc\\n30\\n\\n' | script -qec \"'" SPURGEAR_PATH
                                "' -o tty.step\" /dev/null >transcript.txt 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << slurp(file("transcript.txt"));
    const std::string transcript = slurp(file("transcript.txt"));
    EXPECT_NE(transcript.find("Standard Imperial Involute Gear Systems to ANSI & AGMA"), std::string::npos);
    EXPECT_NE(transcript.find("\"7\" is not one of the items"), std::string::npos);
    EXPECT_NE(transcript.find("\"abc\" is not a number"), std::string::npos);
    const nlohmann::json summary = nlohmann::json::parse(slurp(file("tty.json")));
    EXPECT_EQ(summary["body"]["tooth_gaps"], 30);                     // typed
    EXPECT_EQ(summary["expressions"]["TOOTH_LENGTH1"], 2.0);          // kept with Enter
    EXPECT_NEAR(summary["features"][0]["diameter"].get<double>(), 12.8, 1e-12);  // system 5, pitch diameter kept
}

TEST_F(SpurgearCommand, HelpNamesTheOptionsAndExitCodes)
{
    const Outcome outcome = run("--help");
    EXPECT_EQ(outcome.exit_code, 0);
    for (const char *word : {"--system", "--pitch-diameter", "--teeth", "--length", "--cancel-menu", "--journal",
                             "--stl", "Exit codes", "SPURGEAR_FAIL"})
        EXPECT_NE(outcome.out.find(word), std::string::npos) << word;
}

}  // namespace
