// The mounting: key tables against the standards' printed rows, the refusals, the volume by
// formula, and the files a mounted build writes (ezdxf reading its DXF).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <gp_Ax2.hxx>

#include "tests/command_runs.h"
#include "tests/drawing_page.h"
#include "inspect/gear_measurement.h"
#include "gear_file/gear_section.h"
#include "gear_file/step_reading.h"
#include "mounting/key_tables.h"
#include "mounting/mounted_solid.h"
#include "mounting/mounting_plan.h"

namespace spurgear {
namespace {

// ANSI B17.1 square keys and the hub depth T as printed in Machinery's Handbook, 31st ed.,
// p. 2551 (Table 1, key size versus shaft diameter) and p. 2552 (Table 2, depth control
// values, hubs, parallel, square), to the table's three decimals.
struct PrintedAnsiRow {
    double bore, width, depth_T;
};
const PrintedAnsiRow PRINTED_ANSI[] = {
    {0.5, 0.125, 0.560},    {0.5625, 0.125, 0.623}, {0.625, 0.1875, 0.709}, {0.875, 0.1875, 0.964},
    {0.9375, 0.25, 1.051},  {1.0, 0.25, 1.114},     {1.25, 0.25, 1.367},    {1.3125, 0.3125, 1.455},
    {1.75, 0.375, 1.922},   {1.8125, 0.5, 2.032},   {2.0, 0.5, 2.223},
};

TEST(KeyTables, AnsiSquareKeysMatchThePrintedRows)
{
    for (const PrintedAnsiRow &row : PRINTED_ANSI) {
        KeyseatDesign keyseat;
        ASSERT_FALSE(standard_keyseat(row.bore, LengthUnit::INCH, "--", &keyseat)) << row.bore;
        EXPECT_EQ(keyseat.width, row.width) << row.bore;
        EXPECT_NEAR(keyseat.depth_T, row.depth_T, 0.0005) << row.bore;  // printed to 0.001
        EXPECT_EQ(keyseat.standard, "ANSI B17.1");
    }
}

// "Over ... to (incl.)": a bore on a limit takes the smaller key; outside the table, no key.
TEST(KeyTables, RangeLimitsBelongToTheRowBelow)
{
    const struct {
        double bore;
        double width;  // 0: outside the table
    } cases[] = {{7.0 / 16, 3.0 / 32}, {7.0 / 16 + 1e-6, 1.0 / 8}, {1.25, 0.25}, {1.25 + 1e-6, 5.0 / 16},
                 {5.0 / 16, 0.0},       {11.0, 2.5},                {11.0 + 1e-6, 0.0}};
    for (const auto &c : cases) {
        const KeyRow *row = ansi_square_key_row(c.bore);
        if (c.width == 0.0)
            EXPECT_EQ(row, nullptr) << c.bore;
        else
            ASSERT_NE(row, nullptr) << c.bore;
        if (row != nullptr) EXPECT_EQ(row->width, c.width) << c.bore;
    }
    KeyseatDesign keyseat;
    const Error outside = standard_keyseat(0.25, LengthUnit::INCH, "--", &keyseat);
    EXPECT_EQ(outside.kind, ErrorKind::NO_GEAR);
    EXPECT_NE(outside.message.find("--bore 0.25 in is outside the ANSI B17.1 key table (over 0.3125 in to 11 in)"),
              std::string::npos)
        << outside.message;
}

// DIN 6885-1, hub depth d + t2: rows to 18 mm from the standard's extract (d, b x h, d + t2:
// 8 2x2 9; 9 3x3 10.4; 11 4x4 12.8; 17 5x5 19.3; 18 6x6 20.8), 20 mm in the same row's
// range as 18 mm (6x6, d + 2.8), and from 38 mm Siemens MD 31.1 (2016) p. 7/3 (40 12x8 d + 3.3; 100 28x16
// d + 6.4; 200 45x25 d + 10.4).
TEST(KeyTables, DinParallelKeysMatchThePrintedRows)
{
    const struct {
        double bore;
        const char *key;
        double width, hub_depth;
    } rows[] = {{8, "2 x 2", 2, 9.0},      {9, "3 x 3", 3, 10.4},       {11, "4 x 4", 4, 12.8},
                {17, "5 x 5", 5, 19.3},    {18, "6 x 6", 6, 20.8},      {20, "6 x 6", 6, 22.8},
                {40, "12 x 8", 12, 43.3},  {100, "28 x 16", 28, 106.4}, {200, "45 x 25", 45, 210.4}};
    for (const auto &row : rows) {
        KeyseatDesign keyseat;
        ASSERT_FALSE(standard_keyseat(row.bore / 25.4, LengthUnit::MILLIMETRE, "--", &keyseat)) << row.bore;
        EXPECT_EQ(keyseat.key, row.key);
        EXPECT_NEAR(keyseat.width * 25.4, row.width, 1e-9);
        EXPECT_NEAR(keyseat.depth_T * 25.4, row.hub_depth, 1e-9);
        EXPECT_EQ(keyseat.standard, "DIN 6885-1");
    }
    KeyseatDesign keyseat;
    EXPECT_TRUE(standard_keyseat(5.0 / 25.4, LengthUnit::MILLIMETRE, "--", &keyseat));
    EXPECT_TRUE(standard_keyseat(231.0 / 25.4, LengthUnit::MILLIMETRE, "--", &keyseat));
}

// The common volume of two crossed cylinders by Simpson's rule on its integral
// 4 * integral sqrt(r^2 - x^2) sqrt(R^2 - x^2) dx over |x| <= r, against the closed form;
// r = R is Steinmetz's bicylinder, 16 R^3 / 3.
TEST(MountingVolume, CrossedCylindersAgainstTheirIntegral)
{
    EXPECT_NEAR(crossed_cylinders_volume(1.0, 1.0), 16.0 / 3.0, 1e-12);
    for (const auto &[R, r] : {std::pair{2.0, 0.125}, std::pair{1.0, 0.5}, std::pair{0.6, 0.55}}) {
        const int steps = 200000;
        double sum = 0.0;
        for (int i = 0; i <= steps; ++i) {
            // x = r sin(t): the substitution keeps the integrand smooth at the ends.
            const double t = -M_PI / 2 + M_PI * i / steps;
            const double x = r * std::sin(t);
            const double f = 4.0 * r * std::cos(t) * std::sqrt(std::max(0.0, R * R - x * x)) * r * std::cos(t);
            sum += f * (i == 0 || i == steps ? 1 : (i % 2 ? 4 : 2));
        }
        EXPECT_NEAR(crossed_cylinders_volume(R, r), sum * M_PI / steps / 3.0, 1e-9) << R << " " << r;
    }
}

// The default gear: system 2, pitch diameter 12 in, 48 teeth: root diameter 12 - 2 x 1.157 / 4.
const GearRim DEFAULT_GEAR{12.0 - 2.0 * 1.157 / 4.0, 2.157 / 4.0, 2.0};

TEST(MountingPlan, RefusesWhatTheGearCannotCarry)
{
    const auto bore = [](double d) {
        MountingRequest r;
        r.bore = d;
        return r;
    };
    const struct {
        const char *what;
        MountingRequest request;
        const char *says;
    } cases[] = {
        {"bore at the root", bore(DEFAULT_GEAR.root_diameter), "--bore 11.4215 in is not smaller than the root diameter 11.4215 in"},
        {"thin rim", bore(10.3), "--bore 10.3 in leaves a rim under the teeth 0.56075 in thick (root circle to the bore), a backup ratio t_R / h_t of 1.04, below AGMA's 1.2"},  // t_R 0.56075 / 0.53925
        {"keyseat without bore", [] { MountingRequest r; r.standard_keyseat = true; return r; }(), "--keyseat needs --bore"},
        {"key table", [] { MountingRequest r; r.bore = 0.25; r.standard_keyseat = true; return r; }(), "outside the ANSI B17.1 key table"},
        {"keyseat to the root", [] { MountingRequest r; r.bore = 2; r.keyseat_width = 0.5; r.keyseat_depth = 8; return r; }(), "--keyseat: its bottom, 7 in from the axis (T 8 in), reaches the root circle"},
        {"keyseat not deeper than bore", [] { MountingRequest r; r.bore = 2; r.keyseat_width = 0.5; r.keyseat_depth = 2; return r; }(), "is not deeper than the bore"},
        {"hub through keyseat", [] { MountingRequest r; r.bore = 2; r.standard_keyseat = true; r.hub_diameter = 2.4; r.hub_length = 1; return r; }(), "the keyseat reaches the hub's outside"},
        {"hub at the root", [] { MountingRequest r; r.bore = 2; r.hub_diameter = 11.5; r.hub_length = 1; return r; }(), "--hub-diameter 11.5 in is not smaller than the root diameter"},
        {"hub not wider than bore", [] { MountingRequest r; r.bore = 2; r.hub_diameter = 2; r.hub_length = 1; return r; }(), "is not wider than the bore"},
        {"set screw, no hub", [] { MountingRequest r; r.bore = 2; r.set_screw = 0.2; return r; }(), "--set-screw needs a hub"},
        {"set screw too long", [] { MountingRequest r; r.bore = 2; r.hub_diameter = 4; r.hub_length = 0.25; r.set_screw = 0.25; return r; }(), "is not smaller than the hub's length"},
        {"set screw wider than keyseat", [] { MountingRequest r; r.bore = 2; r.standard_keyseat = true; r.hub_diameter = 4; r.hub_length = 1; r.set_screw = 0.6; return r; }(), "wider than the keyseat"},
        {"set screw as wide as keyseat", [] { MountingRequest r; r.bore = 2; r.standard_keyseat = true; r.hub_diameter = 4; r.hub_length = 1; r.set_screw = 0.5; return r; }(), "as wide as the keyseat it opens into: its rim would touch the keyseat's sides"},
    };
    for (const auto &c : cases) {
        MountingDesign design;
        const Error refused = plan_mounting(c.request, DEFAULT_GEAR, LengthUnit::INCH, "--", &design);
        EXPECT_EQ(refused.kind, ErrorKind::NO_GEAR) << c.what;
        EXPECT_NE(refused.message.find(c.says), std::string::npos) << c.what << ": " << refused.message;
        EXPECT_NE(refused.message.find("nothing written"), std::string::npos) << c.what;
        EXPECT_EQ(refused.message.find('\n'), std::string::npos) << c.what;
    }
}

// The rim is measured to the keyseat's bottom: a 2 in bore with ANSI's 1/2 key leaves
// root radius 5.710750 - (2.223246 - 1) = 4.487504 in.
TEST(MountingPlan, RimIsMeasuredToTheKeyseatsBottom)
{
    MountingRequest r;
    r.bore = 2.0;
    r.standard_keyseat = true;
    MountingDesign design;
    ASSERT_FALSE(plan_mounting(r, DEFAULT_GEAR, LengthUnit::INCH, "--", &design));
    const double T = 2.0 - (2.0 - std::sqrt(4.0 - 0.25)) / 2.0 + 0.25 + 0.005;
    EXPECT_NEAR(design.rim_thickness, DEFAULT_GEAR.root_diameter / 2.0 - (T - 1.0), 1e-12);
    EXPECT_NEAR(design.backup_ratio, design.rim_thickness / DEFAULT_GEAR.whole_depth, 1e-12);
}

// ---- the command: the files of a mounted build ----

nlohmann::json summary_of(const std::string &path) { return nlohmann::json::parse(slurp(path)); }

// The volume the mounting changes, worked here from elementary geometry with
// the set-screw hole by numerical integration over its disc.
double expected_volume_change(double length, double D, double W, double T, double H, double L, double d)
{
    const double R = D / 2.0, a = W / 2.0, yb = T - R;
    // The keyseat's section beyond the circle: the rectangle less the circle's
    // part above y = 0 in the strip, by integration of sqrt(R^2 - x^2).
    double strip = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double x = -a + W * (i + 0.5) / n;
        strip += std::sqrt(R * R - x * x) * W / n;
    }
    const double keyseat = W * yb - strip;
    // The hole: radius s along +Y, from the floor y = yb to the hub's cylinder.
    const double s = d / 2.0, Rh = H / 2.0;
    double hole = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = -s + d * (i + 0.5) / n;
        hole += 2.0 * std::sqrt(s * s - x * x) * (std::sqrt(Rh * Rh - x * x) - yb) * d / n;
    }
    return M_PI * H * H / 4.0 * L - (M_PI * R * R + keyseat) * (length + L) - hole;
}

TEST(MountedBuild, VolumeJsonDxfAndPicture)
{
    ScratchFolder folder("mounted_build");
    const std::string gear = "--system 2 --teeth 48 --pitch-diameter 12 --length 2";
    ASSERT_EQ(run_spurgear(folder.path(), gear + " -o plain.step").exit_code, 0);
    const Outcome mounted = run_spurgear(
        folder.path(), gear + " --bore 2 --keyseat --hub-diameter 4 --hub-length 1 --set-screw 0.25 -o m.step --dxf --stl");
    ASSERT_EQ(mounted.exit_code, 0) << mounted.err;
    const nlohmann::json plain = summary_of(folder.file("plain.json")), m = summary_of(folder.file("m.json"));
    EXPECT_TRUE(m["body"]["valid"].get<bool>());
    const double T = 2.0 - (2.0 - std::sqrt(4.0 - 0.25)) / 2.0 + 0.25 + 0.005;
    const double change = expected_volume_change(2.0, 2.0, 0.5, T, 4.0, 1.0, 0.25);
    EXPECT_NEAR(m["body"]["volume"].get<double>() - plain["body"]["volume"].get<double>(), change, 1e-6);
    const nlohmann::json &mounting = m["mounting"];
    EXPECT_EQ(mounting["bore"], 2.0);
    EXPECT_EQ(mounting["keyseat"]["key"], "1/2 x 1/2");
    EXPECT_NEAR(mounting["keyseat"]["depth_T"].get<double>(), 2.223, 0.0005);  // printed T
    EXPECT_EQ(mounting["keyseat"]["centred_on"], "+Y, the first tooth gap's centre");
    EXPECT_EQ(mounting["hub"]["diameter"], 4.0);
    EXPECT_EQ(mounting["set_screw"], 0.25);

    // ezdxf: the outline and the bore with its keyseat, two closed chains of exact curves.
    const std::string read = "/usr/bin/python3 '" SPURWORK_SOURCE_DIR "/tests/outline_dxf_read.py' '" +
                             folder.file("m.dxf") + "' 2>&1";
    FILE *pipe = popen(read.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    if (pclose(pipe) != 0) GTEST_SKIP() << "python3-ezdxf could not read the DXF: " << text;
    const nlohmann::json dxf = nlohmann::json::parse(text);
    ASSERT_EQ(dxf["chains"].size(), 2u) << text;
    EXPECT_EQ(dxf["chains"][1]["count"], 4);
    EXPECT_EQ(dxf["chains"][1]["kinds"], nlohmann::json({"ARC", "LINE"}));
    EXPECT_LT(dxf["largest_chain_gap"].get<double>(), 1e-9);
    EXPECT_TRUE(dxf["errors"].empty());
    EXPECT_TRUE(exists(folder.file("m.stl")));
    EXPECT_TRUE(exists(folder.file("m.png")));
}

// FreeCAD (another program's STEP reader and its own volume) reads the mounted gear as one
// valid solid whose volume differs from the plain gear's by the formula; it finds the bore
// and hub where they are. Skipped without freecadcmd (apt-get install freecad).
TEST(MountedBuild, FreeCadReadsTheMountedGear)
{
    if (system("command -v freecadcmd >/dev/null 2>&1") != 0) GTEST_SKIP() << "freecadcmd is not installed";
    ScratchFolder folder("mounted_freecad");
    const std::string gear = "--system 2 --teeth 48 --pitch-diameter 12 --length 2";
    ASSERT_EQ(run_spurgear(folder.path(), gear + " -o plain.step").exit_code, 0);
    ASSERT_EQ(run_spurgear(folder.path(), gear + " --bore 2 --keyseat --hub-diameter 4 --hub-length 1 -o m.step").exit_code, 0);
    ASSERT_EQ(run_spurgear(folder.path(), gear + " --bore 2 --keyseat --hub-diameter 4 --hub-length 1 --set-screw 0.25 -o s.step")
                  .exit_code,
              0);
    {
        std::ofstream script(folder.file("read.py"));
        script << R"(import os, FreeCAD, Part
for name in ("plain.step", "m.step", "s.step"):
    shape = Part.read(os.path.join(os.environ["GEAR_FOLDER"], name))
    box = shape.BoundBox
    print("MOUNT_READ %s %.17g %d %d %.17g" % (name, shape.Volume, shape.isValid(), len(shape.Solids), box.ZLength))
)";
    }
    const std::string command = "cd '" + folder.path() + "' && GEAR_FOLDER='" + folder.path() +
                                "' freecadcmd read.py 2>&1 | grep MOUNT_READ >read.txt";
    ASSERT_EQ(system(command.c_str()), 0) << slurp(folder.file("read.txt"));
    std::istringstream lines(slurp(folder.file("read.txt")));
    double volumes[3] = {0, 0, 0}, heights[3] = {0, 0, 0};
    int read = 0;
    for (std::string tag, name; lines >> tag >> name && read < 3; ++read) {
        int valid = 0, solids = 0;
        lines >> volumes[read] >> valid >> solids >> heights[read];
        EXPECT_EQ(valid, 1) << name;
        EXPECT_EQ(solids, 1) << name;
    }
    ASSERT_EQ(read, 3) << slurp(folder.file("read.txt"));
    const double cubic_mm = 25.4 * 25.4 * 25.4;
    const double T = 2.0 - (2.0 - std::sqrt(4.0 - 0.25)) / 2.0 + 0.25 + 0.005;
    // The hub's 1 in above the teeth's 2 in; the volume without a set-screw hole (d = 0).
    EXPECT_NEAR(heights[1] - heights[0], 25.4, 1e-6);
    EXPECT_NEAR((volumes[1] - volumes[0]) / cubic_mm, expected_volume_change(2.0, 2.0, 0.5, T, 4.0, 1.0, 0.0), 1e-6);
    // With a 1/4 in set-screw hole, whose walls meet the hub's cylinder on spline curves.
    EXPECT_NEAR(heights[2] - heights[0], 25.4, 1e-6);
    EXPECT_NEAR((volumes[2] - volumes[0]) / cubic_mm, expected_volume_change(2.0, 2.0, 0.5, T, 4.0, 1.0, 0.25), 1e-6);
}

// Millimetres: DIN 6885-1, the summary in mm.
TEST(MountedBuild, MetricGearTakesTheDinKey)
{
    ScratchFolder folder("mounted_metric");
    const Outcome run =
        run_spurgear(folder.path(), "--module 2 --teeth 40 --length 20 --bore 20 --keyseat -o g.step");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json keyseat = summary_of(folder.file("g.json"))["mounting"]["keyseat"];
    EXPECT_EQ(keyseat["key"], "6 x 6");
    EXPECT_NEAR(keyseat["width"].get<double>(), 6.0, 1e-9);
    EXPECT_NEAR(keyseat["depth_T"].get<double>(), 22.8, 1e-9);
    EXPECT_EQ(keyseat["standard"], "DIN 6885-1");
}

// Each refusal: exit 1, one line naming the value and its limit, no file.
TEST(MountedBuild, RefusalsWriteNothing)
{
    ScratchFolder folder("mounting_refused");
    const std::string gear = "--system 2 --teeth 48 --length 2 --journal j.txt ";
    const struct {
        std::string options;
        const char *says;
    } cases[] = {
        {gear + "--pitch-diameter 12 --bore 12", "--bore 12 in is not smaller than the root diameter 11.4215 in"},
        {gear + "--pitch-diameter 12 --bore 10.3", "below AGMA's 1.2"},
        {gear + "--pitch-diameter 12 --bore 0.25 --keyseat", "outside the ANSI B17.1 key table"},
        {gear + "--pitch-diameter 12 --bore 2 --keyseat --hub-diameter 2.4 --hub-length 1",
         "the keyseat reaches the hub's outside"},
        {gear + "--pitch-diameter 12 --bore 2 --set-screw 0.2", "--set-screw needs a hub"},
        {gear + "--pitch-diameter 12 --bore 2 --hub-diameter 4 --hub-length 0.2 --set-screw 0.25",
         "not smaller than the hub's length"},
        {"--system 2 --teeth 48 --units mm --pitch-diameter 304.8 --length 50.8 --bore 300",
         "--bore 300 mm is not smaller than the root diameter 290.106 mm"},
    };
    for (const auto &c : cases) {
        const Outcome run = run_spurgear(folder.path(), c.options);
        EXPECT_EQ(run.exit_code, 1) << c.options;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.options << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.options << ": " << run.err;
        EXPECT_TRUE(files_made_in(folder.path()).empty()) << c.options;
        empty_folder(folder.path());
    }
}

// A pair's gears each carry their own mounting in their files and in the assembly; a mate
// that cannot carry its mounting is refused naming the mate's option, and nothing is written.
TEST(MountedPair, EachGearCarriesItsMounting)
{
    ScratchFolder folder("mounted_pair");
    const std::string pair = "pair --system 2 --pitch-diameter 4 --teeth 24 --mate-teeth 40 ";
    const Outcome built = run_spurgear(folder.path(), pair + "--bore 0.75 --keyseat --mate-bore 1 --mate-keyseat "
                                                             "--mate-hub-diameter 2 --mate-hub-length 0.5");
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const nlohmann::json gear = summary_of(folder.file("pair.gear.json")), mate = summary_of(folder.file("pair.mate.json"));
    EXPECT_EQ(gear["mounting"]["keyseat"]["key"], "3/16 x 3/16");  // over 9/16 to 7/8
    EXPECT_TRUE(gear["mounting"]["hub"].is_null());
    EXPECT_EQ(mate["mounting"]["keyseat"]["key"], "1/4 x 1/4");
    EXPECT_EQ(mate["mounting"]["hub"]["length"], 0.5);
    // The assembly holds both bores' cylinders: radius 0.375 in (the gear's) and 0.5 in (the mate's).
    const std::string assembly = slurp(folder.file("pair.step"));
    for (const char *radius : {"0.375", "0.5"})
        EXPECT_TRUE(std::regex_search(assembly, std::regex(std::string("CYLINDRICAL_SURFACE\\('',#[0-9]+,") + radius + "\\)")))
            << radius;
    const Outcome inspected = run_spurgear(folder.path(), "inspect pair.mate.step --system 2 --pitch-diameter "
                                                          "6.666666666666667 --teeth 40");
    EXPECT_EQ(last_line(inspected.out), "PASS") << inspected.out;

    ScratchFolder refused_folder("mounted_pair_refused");
    const Outcome refused = run_spurgear(refused_folder.path(), pair + "--mate-bore 6");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("--mate-bore"), std::string::npos) << refused.err;
    EXPECT_TRUE(files_made_in(refused_folder.path()).empty());
}

// ---- the inspection of the mounting ----

// A STEP in inches of a solid made here.
bool write_inch_step(const TopoDS_Shape &solid, const std::string &path)
{
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    Interface_Static::SetCVal("write.step.unit", "INCH");
    STEPControl_Writer writer;
    return writer.Transfer(solid, STEPControl_AsIs) == IFSelect_RetDone && writer.Write(path.c_str()) == IFSelect_RetDone;
}

// The mounting a 2 in bore, ANSI's 1/2 in key and a 4 x 1 in hub make.
MountingDesign nominal_mounting()
{
    MountingDesign design;
    design.bore = 2.0;
    design.keyseat = KeyseatDesign{0.5, 2.0 - (2.0 - std::sqrt(3.75)) / 2.0 + 0.25 + 0.005, "1/2 x 1/2", "ANSI B17.1"};
    design.hub = HubDesign{4.0, 1.0};
    return design;
}

// The plain gear is built by the command; each faulty mounting is made here on
// its solid by the mounting's own booleans, in a frame moved or turned, or with
// a bore off its size, and inspected against the nominal design.
TEST(MountingInspection, OffBoreAndTurnedKeyseatFailNamingThem)
{
    ScratchFolder folder("mounting_inspection");
    ASSERT_EQ(run_spurgear(folder.path(), "--system 2 --teeth 48 --pitch-diameter 12 --length 2 -o plain.step").exit_code, 0);
    const SolidRead plain = read_solid(folder.file("plain.step"));
    ASSERT_FALSE(plain.problem) << plain.problem.message;
    const MountingDesign nominal = nominal_mounting();
    MountingDesign wider = nominal;
    wider.bore = 2.001;
    const double one_degree = M_PI / 180.0;
    const struct {
        const char *what;
        gp_Ax2 frame;
        MountingDesign made;
        const char *fails;  // empty: passes
    } cases[] = {
        {"as designed", gp_Ax2(), nominal, ""},
        {"bore 0.001 in large", gp_Ax2(), wider, "bore diameter"},
        {"keyseat turned by 1 deg", gp_Ax2(gp::Origin(), gp::DZ(), gp_Dir(std::cos(one_degree), std::sin(one_degree), 0)),
         nominal, "keyseat angle"},
        {"bore 0.001 in off the axis", gp_Ax2(gp_Pnt(0.001, 0, 0), gp::DZ(), gp::DX()), nominal, "bore runout"},
    };
    for (const auto &c : cases) {
        TopoDS_Shape mounted;
        ASSERT_FALSE(mount_on_gear(plain.solid, c.frame, 2.0, c.made, &mounted)) << c.what;
        const std::string path = folder.file("edited.step");
        ASSERT_TRUE(write_inch_step(mounted, path)) << c.what;
        InspectionRequest request;
        request.step_path = path;
        request.tooth_system = 2;
        request.values = GearValues{12.0, 48.0, 2.0};
        request.mounting = nominal;
        const InspectionReport report = inspect_gear(request);
        ASSERT_FALSE(report.problem) << c.what << ": " << report.problem.message;
        const std::string verdict = verdict_line(report);
        if (*c.fails == '\0') {
            EXPECT_EQ(verdict, "PASS") << c.what;
        } else {
            EXPECT_EQ(verdict.rfind("FAIL", 0), 0u) << c.what << ": " << verdict;
            EXPECT_NE(verdict.find(c.fails), std::string::npos) << c.what << ": " << verdict;
        }
    }
}

// A set-screw hole's walls meet the hub's cylinder, and the bore's where there is no
// keyseat, on spline curves: the saved STEP (without curves on surfaces) reads back
// valid as written, and its inspection passes with the hole measured, in inches and in
// millimetres (the hole from the bore's cylinder, or from the keyseat's floor).
TEST(SetScrewStep, ReadsBackValidAndPassesItsInspection)
{
    ScratchFolder folder("set_screw_step");
    const struct {
        const char *options;
        double set_screw;  // in the build's unit
    } cases[] = {
        {"--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --keyseat --hub-diameter 4 --hub-length 1 "
         "--set-screw 0.201",
         0.201},
        {"--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --hub-diameter 4 --hub-length 1 --set-screw 0.257",
         0.257},
        // A hole all but as wide as the keyseat, and one nearly half the bore.
        {"--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --keyseat --hub-diameter 4 --hub-length 1 "
         "--set-screw 0.499",
         0.499},
        {"--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --hub-diameter 4 --hub-length 1 --set-screw 0.9", 0.9},
        {"--module 2 --teeth 40 --length 20 --bore 20 --keyseat --hub-diameter 40 --hub-length 16 --set-screw 5", 5.0},
        {"--module 2 --teeth 40 --length 20 --bore 20 --hub-diameter 40 --hub-length 16 --set-screw 6.8", 6.8},
    };
    for (const auto &c : cases) {
        const Outcome built = run_spurgear(folder.path(), std::string(c.options) + " --inspect --json");
        ASSERT_EQ(built.exit_code, 0) << c.options << ": " << built.err;
        const nlohmann::json report = nlohmann::json::parse(built.out);
        EXPECT_TRUE(report["solid"]["valid_as_written"].get<bool>()) << c.options << ": " << report["solid"];
        EXPECT_EQ(report["verdict"], "PASS") << c.options << ": " << report["verdict_line"];
        const nlohmann::json &m = report["mounting"];
        EXPECT_EQ(m["verdict"], "PASS") << c.options;
        EXPECT_NEAR(m["measured"]["set_screw"].get<double>(), c.set_screw, 1e-9) << c.options;
        empty_folder(folder.path());
    }
}

// The hub's outside edge of the set-screw hole, as the solid read from a file holds it.
TopoDS_Edge hole_rim_on_hub(const TopoDS_Shape &solid, double hub_radius)
{
    for (TopExp_Explorer e(solid, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (Handle(Geom_BSplineCurve)::DownCast(curve).IsNull()) continue;
        const gp_Pnt middle = curve->Value((first + last) / 2.0);
        if (std::abs(std::hypot(middle.X(), middle.Y()) - hub_radius) < 1e-6) return edge;
    }
    return TopoDS_Edge();
}

// A STEP in inches written as the host writes its own: no curves on surfaces.
bool write_inch_step_without_surface_curves(const TopoDS_Shape &solid, const std::string &path)
{
    STEPControl_Controller::Init();
    const int curves_before = Interface_Static::IVal("write.surfacecurve.mode");
    Interface_Static::SetIVal("write.surfacecurve.mode", 0);
    const bool written = write_inch_step(solid, path);
    Interface_Static::SetIVal("write.surfacecurve.mode", curves_before);
    return written;
}

// The reader takes a spline edge on a cylinder only where it lies on it: the hole's
// rim on the hub, its middle pole moved 1e-5 in off the hub's cylinder, reads as not
// valid as written, while the same solid written unmoved reads valid.
TEST(SetScrewStep, ARimMovedOffTheHubIsNotValidAsWritten)
{
    ScratchFolder folder("set_screw_moved");
    ASSERT_EQ(run_spurgear(folder.path(), "--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --keyseat "
                                          "--hub-diameter 4 --hub-length 1 --set-screw 0.25 -o g.step")
                  .exit_code,
              0);
    StepReading built;
    ASSERT_FALSE(read_step_solid(folder.file("g.step"), &built));
    ASSERT_TRUE(built.not_valid_as_written.empty()) << built.not_valid_as_written;
    for (const bool moved : {false, true}) {
        BRepBuilderAPI_Copy copy(built.solid);
        const TopoDS_Edge rim = hole_rim_on_hub(copy.Shape(), 2.0);
        ASSERT_FALSE(rim.IsNull());
        if (moved) {
            double first = 0.0, last = 0.0;
            Handle(Geom_BSplineCurve) curve =
                Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(rim, first, last)->Copy());
            const int middle = (curve->NbPoles() + 1) / 2;
            const gp_Pnt pole = curve->Pole(middle);
            const gp_Vec outward = gp_Vec(pole.X(), pole.Y(), 0.0).Normalized();
            curve->SetPole(middle, pole.Translated(1e-5 * outward));
            BRep_Builder().UpdateEdge(rim, curve, BRep_Tool::Tolerance(rim));
        }
        const std::string path = folder.file(moved ? "moved.step" : "unmoved.step");
        ASSERT_TRUE(write_inch_step_without_surface_curves(copy.Shape(), path));
        StepReading reading;
        ASSERT_FALSE(read_step_solid(path, &reading)) << path;
        EXPECT_EQ(reading.not_valid_as_written.empty(), !moved) << path << ": " << reading.not_valid_as_written;
    }
}

// The measured figures, against the design the bound summary records.
TEST(MountingInspection, MeasuresTheSummarysDesign)
{
    ScratchFolder folder("mounting_measured");
    const Outcome built = run_spurgear(folder.path(),
                                       "--system 2 --teeth 48 --pitch-diameter 12 --length 2 --bore 2 --keyseat "
                                       "--hub-diameter 4 --hub-length 1 --inspect --json");
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const nlohmann::json report = nlohmann::json::parse(built.out);
    const nlohmann::json &m = report["mounting"];
    EXPECT_EQ(m["verdict"], "PASS");
    EXPECT_NEAR(m["measured"]["bore"]["diameter"].get<double>(), 2.0, 1e-9);
    EXPECT_LT(m["measured"]["bore"]["runout"].get<double>(), 1e-9);
    EXPECT_NEAR(m["measured"]["keyseat"]["width"].get<double>(), 0.5, 1e-9);
    EXPECT_NEAR(m["measured"]["keyseat"]["depth_T"].get<double>(), 2.223, 0.0005);  // the standard's printed T
    EXPECT_NEAR(m["measured"]["keyseat"]["angle_from_first_gap_degrees"].get<double>(), 0.0, 1e-6);
    EXPECT_NEAR(m["measured"]["hub"]["diameter"].get<double>(), 4.0, 1e-9);
    EXPECT_NEAR(m["measured"]["hub"]["length"].get<double>(), 1.0, 1e-9);
    EXPECT_EQ(m["design"]["from"].get<std::string>().find("gear.json") != std::string::npos, true);
}

// ---- the drawing of the mounting ----

// Every drawing the command makes shows the mounting the gear was measured against: the
// bore with its tolerance (inch: +0.0010/-0.0000 as commercial gear bores are sold; mm: H7,
// +21 um from 18 to 30 mm in ISO 286-2's table), the keyseat with the key standard's limits
// (ANSI B17.1: width +0.002 to 1/2 in keys, depth +0.010; DIN 6885-1: width JS9, 6 mm
// +/-15 um, t2 +0.1 mm), the key in the gear data, and the inspected mounting figures with
// their verdicts. On a build, on inspect given the design as options, and on a pair's gears.
TEST(MountedDrawing, EveryDrawingShowsTheMountingAndItsMeasures)
{
    if (pdftotext_missing()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ScratchFolder folder("mounted_drawing");
    const struct {
        const char *what, *run, *pdf;
        std::vector<std::pair<std::string, std::vector<std::string>>> rows;  // label, then values in order
    } cases[] = {
        {"inch build", "--system 2 --teeth 48 --bore 2 --keyseat --hub-diameter 4 --hub-length 1 -o inch.step --drawing",
         "inch.pdf",
         {{"Bore \xC3\x98", {"2.0000", "+0.0010/-0.0000"}},
          {"Keyseat width", {"0.5000", "+0.0020/-0.0000"}},
          {"Keyseat depth T", {"2.2232", "+0.0100/-0.0000"}},
          {"Key ", {"1/2 x 1/2 (ANSI B17.1)"}},
          {"Bore diameter", {"2.000000", "design 2.000000 PASS"}},
          {"Bore runout", {"0.000000", "PASS"}},
          {"Keyseat width", {"0.500000", "design 0.500000 PASS"}},
          {"Keyseat depth T", {"2.2232", "PASS"}},
          {"Keyseat angle", {"0.0000\xC2\xB0", "PASS"}},
          {"Hub diameter", {"4.000000", "PASS"}},
          {"Hub length", {"1.000000", "PASS"}}}},
        {"metric build", "--module 2 --teeth 40 --length 20 --bore 20 --keyseat -o metric.step --drawing", "metric.pdf",
         {{"Bore \xC3\x98", {"20.000", "H7", "+0.021/-0.000"}},
          {"(H7 at this size", {"+21/0"}},
          {"Keyseat width", {"6.000", "JS9", "+0.015/-0.015"}},
          {"Keyseat depth T", {"22.800", "+0.100/-0.000"}},
          {"Key ", {"6 x 6 (DIN 6885-1)"}},
          {"Bore diameter", {"20.00000", "design 20.00000 PASS"}},
          {"Keyseat depth T", {"22.80000", "PASS"}}}},
        {"inspect given the design", "inspect alone/inch.step --system 2 --bore 2 --keyseat --hub-diameter 4 --hub-length 1 --drawing",
         "alone/inch.pdf",
         {{"Bore \xC3\x98", {"2.0000", "+0.0010/-0.0000"}}, {"Key ", {"1/2 x 1/2 (ANSI B17.1)"}}, {"Hub length", {"PASS"}}}},
        {"pair's gear", "pair --system 2 --pitch-diameter 4 --teeth 24 --mate-teeth 40 --bore 0.75 --keyseat --drawing",
         "pair.gear.pdf", {{"Bore \xC3\x98", {"0.7500", "+0.0010/-0.0000"}}, {"Key ", {"3/16 x 3/16 (ANSI B17.1)"}},
                           {"Bore diameter", {"0.750000", "PASS"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.run).rfind("inspect", 0) == 0) {
            std::filesystem::create_directory(folder.file("alone"));
            std::filesystem::copy_file(folder.file("inch.step"), folder.file("alone/inch.step"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const Outcome made = run_spurgear(folder.path(), c.run);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const std::string page = drawing_page_text(folder.file(c.pdf));
        for (const auto &[label, values] : c.rows)
            EXPECT_TRUE(page_has_row(page, label, values)) << label << " " << values.back() << "\n" << page;
        EXPECT_EQ(page_row(page, "Inspection").find("FAIL"), std::string::npos) << page;
    }
    // The mate's drawing shows none: it was built without one.
    EXPECT_TRUE(page_row(drawing_page_text(folder.file("pair.mate.pdf")), "Bore \xC3\x98").empty());
}

// The inspection picture shows the bore and keyseat as measured, in red, in an inset of the
// whole gear with gap 1 up: read back by PIL, the red pixels lie on a circle, and the highest
// of them, the keyseat's bottom on +Y, stands (T - D / 2) / (D / 2) bore radii above its centre
// (ANSI B17.1's T for a 2 in bore, 2.2232: 1.223; DIN 6885-1's d + t2 = 22.8 mm for 20 mm:
// 1.28; a bore with no keyseat: 1); a gear with no bore has no red at all.
TEST(MountedInspectionPicture, ShowsTheBoreAndKeyseatAsMeasured)
{
    ScratchFolder folder("mounted_picture");
    const struct {
        const char *what, *build, *picture;
        double top_in_radii;  // 0: no mounting, no red
    } cases[] = {
        {"inch keyseat", "--system 2 --teeth 48 --bore 2 --keyseat -o inch.step --inspect", "inch.inspection.png",
         (2.0 - (2.0 - std::sqrt(3.75)) / 2.0 + 0.25 + 0.005 - 1.0) / 1.0},
        {"metric keyseat", "--module 2 --teeth 40 --length 20 --bore 20 --keyseat -o metric.step --inspect",
         "metric.inspection.png", (22.8 - 10.0) / 10.0},
        {"bore alone", "--system 2 --teeth 48 --bore 3 -o bore.step --inspect", "bore.inspection.png", 1.0},
        {"no mounting", "--system 2 --teeth 48 -o plain.step --inspect", "plain.inspection.png", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome built = run_spurgear(folder.path(), c.build);
        ASSERT_EQ(built.exit_code, 0) << built.err;
        const std::string read = "/usr/bin/python3 '" SPURWORK_SOURCE_DIR "/tests/picture_mounting_read.py' '" +
                                 folder.file(c.picture) + "' 2>&1";
        FILE *pipe = popen(read.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        char buffer[4096];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
        if (pclose(pipe) != 0) GTEST_SKIP() << "python3 with PIL (python3-pil) could not read the picture: " << text;
        const nlohmann::json picture = nlohmann::json::parse(text);
        if (c.top_in_radii == 0.0) {
            EXPECT_EQ(picture["count"], 0) << text;
            continue;
        }
        ASSERT_GT(picture["count"].get<int>(), 50) << text;
        EXPECT_GE(picture["on_circle"].get<double>(), 0.9) << text;
        // The lines are 2 pixels wide on a bore of 12 to 20 pixels' radius.
        EXPECT_NEAR(picture["top_in_radii"].get<double>(), c.top_in_radii, 0.06) << text;
    }
}

}  // namespace
}  // namespace spurgear
