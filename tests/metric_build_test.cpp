// The build in millimetres and by module: its options, what the plug-in is handed, and the files in mm.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_runs.h"
#include "tests/test_files.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// 25.4 mm to the inch, exactly (the international inch, 1959).
constexpr double MM_PER_INCH = 25.4;

// The gear of the metric checks: module 2, 30 teeth, 20 mm long. Its pitch
// diameter is 30 x 2 = 60 mm and its outside diameter 60 + 2 x 1 m = 64 mm
// (addendum 1 m in the coarse-pitch system, ISO 53 profile B's).
const char *const MODULE_GEAR = "--module 2 --teeth 30 --length 20";
const double MODULE_PITCH_DIAMETER_MM = 60.0, MODULE_OUTSIDE_DIAMETER_MM = 64.0, MODULE_LENGTH_MM = 20.0;

// The same gear as another program reads it back: the plug-in writes its
// sizes with six decimals in inches (up to 5e-7 in = 1.3e-5 mm off), and its
// flanks are a degree-5 fit of the involute (on this gear about 1e-7 in).
const double READ_BACK_TOLERANCE_MM = 1e-4;
// Two builds of one gear whose only difference is the file unit: the solids
// are the same to the modeller's arithmetic.
const double SAME_GEAR_VOLUME_RELATIVE = 1e-9;
// A figure computed in inches and converted against the same figure's formula
// in mm: the two differ only by the rounding of a few dozen operations.
const double FORMULA_TOLERANCE_MM = 1e-9;
// Module terms are the table's decimal factors (1.5 x 0.157 for the fillet).
const double TERM_TOLERANCE = 1e-12;
// A ratio of two figures converted from the same inches: the conversion's rounding.
const double CONVERSION_RELATIVE = 1e-12;

class MetricBuild : public testing::Test {
protected:
    ScratchFolder scratch{"metric_build"};
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()) << "no scratch folder under TMPDIR"; }
    Outcome run(const std::string &arguments) { return run_spurgear(scratch.path(), arguments); }
    std::string file(const std::string &name) const { return scratch.file(name); }
    nlohmann::json summary(const std::string &name) const { return nlohmann::json::parse(slurp(file(name))); }
};

// A double written so that reading it back gives the same bits.
std::string exact_text(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

TEST_F(MetricBuild, UnitsAndModuleOptionsAndTheirContradictions)
{
    struct Case {
        const char *arguments;
        int exit_code;
        const char *said;  // in standard error
    } cases[] = {
        {"--system 2 --units cm", 2, "\"cm\" is not a unit"},
        {"--system 2 --units MM", 2, "is not a unit"},
        {"--module 2 --units in", 2, "--module is in millimetres: it contradicts --units in"},
        {"--module 2 --units inch", 2, "contradicts --units inch"},
        {"--module 2 --pitch-diameter 60", 2, "excludes"},
        {"--module 0", 2, "not a positive number"},
        {"--module -1", 2, "not a positive number"},
        {"--module 2 --cancel-data", 2, "excludes"},
        {"--module 2 --cancel-menu", 2, "excludes"},
        {"--module 3000 --teeth 1000", 2, "longer than this host models (at most 2.54e+06 mm)"},
        {"--units mm --inspect", 2, "--inspect requires --system"},
        {"--units mm --drawing", 2, "--drawing requires --system"},
        // A module brings its tooth system: the inspection then has one.
        {"--module 2 --teeth 30 --inspect", 0, "PASS"},
        {"--module 2 --teeth 30 --units mm --system 2", 0, "wrote"},
        {"--system 2 --units mm --pitch-diameter 100 --teeth 25", 0, "mm^3"},
        // The plug-in's six-decimal inch text of a size asked in mm: both named.
        {"--module 2 --teeth 30 --length 0.0001", 0, "tooth length 0.0001 mm = 3.93700787401575e-06 in is written 0.000004 in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        empty_folder(scratch.path());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
        EXPECT_NE((outcome.err + outcome.out).find(c.said), std::string::npos) << outcome.err;
        if (c.exit_code == 2) EXPECT_TRUE(files_made_in(scratch.path()).empty());
    }
}

// The plug-in runs in inches: it is handed D / 25.4 and the length / 25.4,
// each the double nearest the quotient (no rounding on the way), as the
// journal's data dialog and the summary's plugin_given show.
TEST_F(MetricBuild, ThePluginIsHandedTheMillimetresOver25_4)
{
    struct Case {
        const char *arguments;
        double pitch_diameter_mm, teeth, length_mm;
    } cases[] = {
        {MODULE_GEAR, MODULE_PITCH_DIAMETER_MM, 30, MODULE_LENGTH_MM},
        {"--module 1.25 --length 7.3", 48 * 1.25, 48, 7.3},  // the dialog's 48 teeth
        {"--system 2 --units mm --pitch-diameter 77.7 --teeth 37 --length 12.5", 77.7, 37, 12.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        empty_folder(scratch.path());
        const Outcome outcome = run(std::string(c.arguments) + " --journal run.jsonl");
        ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
        const double handed[3] = {c.pitch_diameter_mm / MM_PER_INCH, c.teeth, c.length_mm / MM_PER_INCH};
        std::ifstream journal(file("run.jsonl"));
        nlohmann::json dialog;
        for (std::string line; std::getline(journal, line);)
            if (nlohmann::json call = nlohmann::json::parse(line); call["call"] == "uc1609") dialog = call;
        ASSERT_TRUE(dialog.is_object());
        const nlohmann::json s = summary("gear.json");
        const nlohmann::json &given = s["plugin_given"];
        const char *names[3] = {"pitch_diameter", "teeth", "length"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(same_bits(dialog["out"][i].get<double>(), handed[i])) << i << ": " << dialog["out"][i];
            EXPECT_TRUE(same_bits(given[names[i]].get<double>(), handed[i])) << names[i];
        }
        EXPECT_EQ(s["units"], "mm");
        EXPECT_EQ(s["plugin_units"], "in");
        // The record of the plug-in's calls stays in its inches.
        EXPECT_TRUE(same_bits(s["dialogs"]["data_values"][0].get<double>(), handed[0]));
        EXPECT_NE(slurp(file("gear.step")).find("SI_UNIT(.MILLI.,.METRE.)"), std::string::npos);
    }
}

// The STEP's own text, read without any CAD reader: its length unit is the
// millimetre, and its circles are module 2 x 30 teeth in the coarse-pitch
// (ISO 53 profile B) proportions: the root circle 60 / 2 - 1.25 m = 27.5 mm,
// the root fillets 0.3 m = 0.6 mm, the blank 64 / 2 = 32 mm (to the plug-in's
// six decimals in inches); the points reach 32 mm from the axis and 20 mm along it.
TEST_F(MetricBuild, TheStepTextIsInMillimetres)
{
    ASSERT_EQ(run(MODULE_GEAR).exit_code, 0);
    const std::string step = slurp(file("gear.step"));
    EXPECT_NE(step.find("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )"), std::string::npos);
    EXPECT_EQ(step.find("INCH"), std::string::npos);
    const std::regex circle(R"(CIRCLE\('[^']*',#\d+,([^)]+)\))");
    std::set<double> radii;
    for (auto m = std::sregex_iterator(step.begin(), step.end(), circle); m != std::sregex_iterator(); ++m)
        radii.insert(std::stod((*m)[1]));
    const auto has_radius = [&radii](double radius) {
        return std::any_of(radii.begin(), radii.end(),
                           [radius](double r) { return std::abs(r - radius) <= READ_BACK_TOLERANCE_MM; });
    };
    EXPECT_TRUE(has_radius(MODULE_PITCH_DIAMETER_MM / 2 - 1.25 * 2));
    EXPECT_TRUE(has_radius(0.3 * 2));
    EXPECT_TRUE(has_radius(MODULE_OUTSIDE_DIAMETER_MM / 2));
    const std::regex point(R"(CARTESIAN_POINT\('[^']*',\(([^,]+),([^,]+),([^)]+)\)\))");
    double farthest = 0, highest = 0;
    for (auto m = std::sregex_iterator(step.begin(), step.end(), point); m != std::sregex_iterator(); ++m) {
        farthest = std::max(farthest, std::hypot(std::stod((*m)[1]), std::stod((*m)[2])));
        highest = std::max(highest, std::stod((*m)[3]));
    }
    EXPECT_NEAR(farthest, MODULE_OUTSIDE_DIAMETER_MM / 2, READ_BACK_TOLERANCE_MM);
    EXPECT_NEAR(highest, MODULE_LENGTH_MM, READ_BACK_TOLERANCE_MM);
}

// --brep writes the solid as OpenCASCADE's BREP text in millimetres whatever the run's unit (a BREP
// carries none): read back by OpenCASCADE's own reader it is one valid solid of the summary's volume.
// The BREP's name is the STEP's sibling, so an -o naming a .brep is the STEP and the BREP at once.
TEST_F(MetricBuild, TheBrepIsTheSolidInMillimetresWhateverTheUnit)
{
    struct Case {
        const char *arguments;
        double volume_to_mm3;  // the summary's volume unit in mm^3
    };
    const Case cases[] = {
        {"--units in --system 2 --teeth 30 --pitch-diameter 2.5 --length 0.75", MM_PER_INCH * MM_PER_INCH * MM_PER_INCH},
        {"--units mm --system 2 --teeth 30 --pitch-diameter 63.5 --length 19.05", 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        empty_folder(scratch.path());
        const Outcome built = run(std::string(c.arguments) + " --brep");
        ASSERT_EQ(built.exit_code, 0) << built.err;
        EXPECT_NE(built.err.find("gear.brep"), std::string::npos) << built.err;
        TopoDS_Shape shape;
        BRep_Builder builder;
        ASSERT_TRUE(BRepTools::Read(shape, file("gear.brep").c_str(), builder));
        int solids = 0;
        for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) ++solids;
        EXPECT_EQ(solids, 1);
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        GProp_GProps mass;
        BRepGProp::VolumeProperties(shape, mass);
        const double volume_mm3 = summary("gear.json")["body"]["volume"].get<double>() * c.volume_to_mm3;
        EXPECT_NEAR(mass.Mass() / volume_mm3, 1.0, SAME_GEAR_VOLUME_RELATIVE);
    }
    empty_folder(scratch.path());
    const Outcome clash = run("--system 2 --teeth 30 --brep -o gear.brep");
    EXPECT_EQ(clash.exit_code, 2) << clash.err;
    EXPECT_TRUE(files_made_in(scratch.path()).empty());
}

// A SHA-256 as coreutils' sha256sum gives it: another program's digest of the file.
std::string sha256sum_of(const std::string &path)
{
    const std::string command = "sha256sum '" + path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char digest[65] = {0};
    const bool read = std::fscanf(pipe, "%64s", digest) == 1;
    pclose(pipe);
    return read ? digest : "";
}

// --brep-only writes the BREP and the summary alone (no STEP, no picture), the summary naming
// the BREP's size and SHA-256 instead of a STEP's; its text BREP is the one a whole run writes
// beside its STEP. --brep-binary writes the same solid as FreeCAD's binary shape, <stem>.bin.
TEST_F(MetricBuild, BrepOnlyWritesTheSolidAndItsSummaryAlone)
{
    const std::string gear = "--units mm --system 2 --teeth 30 --pitch-diameter 63.5 --length 19.05";
    ASSERT_EQ(run(gear + " --brep -o whole.step").exit_code, 0);
    const std::string whole_brep = slurp(file("whole.brep"));
    const double whole_volume = summary("whole.json")["body"]["volume"].get<double>();
    struct Case {
        const char *options;
        std::set<std::string> files;
        const char *solid_file;  // the file the summary names
    } cases[] = {
        {"--brep-only", {"gear.brep", "gear.json"}, "gear.brep"},
        {"--brep-only --brep-binary", {"gear.bin", "gear.json"}, "gear.bin"},
        // -o may name the BREP itself: no STEP is written to clash with it.
        {"--brep-only -o gear.brep", {"gear.brep", "gear.json"}, "gear.brep"},
        {"--brep --brep-binary", {"gear.step", "gear.png", "gear.json", "gear.bin"}, "gear.step"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        for (const std::string &name : files_made_in(scratch.path()))
            if (name.rfind("gear.", 0) == 0) std::remove(file(name).c_str());
        const Outcome built = run(gear + " " + c.options);
        ASSERT_EQ(built.exit_code, 0) << built.err;
        std::set<std::string> made = files_made_in(scratch.path());
        for (const char *kept : {"whole.step", "whole.png", "whole.json", "whole.brep"}) made.erase(kept);
        EXPECT_EQ(made, c.files);
        const nlohmann::json written = summary("gear.json");
        const bool brep_only = std::string(c.options).find("--brep-only") != std::string::npos;
        const nlohmann::json &named = written[brep_only ? "brep" : "step"];
        EXPECT_FALSE(written.contains(brep_only ? "step" : "brep"));
        EXPECT_EQ(named["file"], c.solid_file);
        EXPECT_EQ(named["bytes"].get<size_t>(), slurp(file(c.solid_file)).size());
        EXPECT_EQ(named["sha256"], sha256sum_of(file(c.solid_file)));
        EXPECT_NEAR(written["body"]["volume"].get<double>() / whole_volume, 1.0, SAME_GEAR_VOLUME_RELATIVE);
        if (made.count("gear.brep") != 0) EXPECT_TRUE(slurp(file("gear.brep")) == whole_brep);
    }
    // Refused before anything is written: a binary form of no BREP, and the checks that read the STEP.
    for (const char *refused : {"--brep-binary", "--brep-only --inspect", "--brep-only --drawing"}) {
        SCOPED_TRACE(refused);
        empty_folder(scratch.path());
        const Outcome outcome = run(gear + " " + refused);
        EXPECT_EQ(outcome.exit_code, 2) << outcome.err;
        EXPECT_TRUE(files_made_in(scratch.path()).empty());
    }
}

// The systems in module terms against ISO 53's
// basic rack profile B (addendum 1 m, dedendum 1.25 m, root fillet radius
// 0.3 m at 20 deg); the full-depth 20 deg system is 1 / 1.157 / 0.2355 m.
TEST_F(MetricBuild, TheSummaryGivesTheToothSystemInModuleTerms)
{
    struct Case {
        const char *arguments;
        int system;
        double addendum, dedendum, fillet, pressure_angle;
    } cases[] = {
        {"--module 2 --teeth 30", 4, 1.0, 1.25, 0.3, 20.0},  // the module's default system
        {"--module 2 --teeth 30 --system 2", 2, 1.0, 1.157, 0.2355, 20.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        empty_folder(scratch.path());
        ASSERT_EQ(run(c.arguments).exit_code, 0);
        const nlohmann::json system = summary("gear.json")["tooth_system"];
        EXPECT_EQ(system["number"], c.system);
        const nlohmann::json &terms = system["module_terms"];
        EXPECT_NEAR(terms["addendum"].get<double>(), c.addendum, TERM_TOLERANCE);
        EXPECT_NEAR(terms["dedendum"].get<double>(), c.dedendum, TERM_TOLERANCE);
        EXPECT_NEAR(terms["fillet_radius"].get<double>(), c.fillet, TERM_TOLERANCE);
        EXPECT_EQ(terms["pressure_angle"], c.pressure_angle);
    }
    const Outcome help = run("--help");
    EXPECT_NE(help.out.find("ISO 53"), std::string::npos);
}

// The same gear built in inches and in millimetres: the summaries' volumes
// are in the ratio 25.4^3, and the shop figures in the ratio 25.4.
TEST_F(MetricBuild, TheSameGearInInchesAndMillimetresDiffersOnlyByTheUnit)
{
    ASSERT_EQ(run(std::string(MODULE_GEAR) + " -o mm.step").exit_code, 0);
    const std::string inch_gear = "--system 4 --teeth 30 --pitch-diameter " +
                                  exact_text(MODULE_PITCH_DIAMETER_MM / MM_PER_INCH) + " --length " +
                                  exact_text(MODULE_LENGTH_MM / MM_PER_INCH) + " -o in.step";
    ASSERT_EQ(run(inch_gear).exit_code, 0);
    const nlohmann::json mm = summary("mm.json"), in = summary("in.json");
    EXPECT_EQ(in["units"], "in");
    const double ratio = mm["body"]["volume"].get<double>() / in["body"]["volume"].get<double>();
    EXPECT_NEAR(ratio / std::pow(MM_PER_INCH, 3), 1.0, SAME_GEAR_VOLUME_RELATIVE);
    const double pins = mm["shop_figures"]["over_pins"]["ideal"].get<double>() /
                        in["shop_figures"]["over_pins"]["ideal"].get<double>();
    EXPECT_NEAR(pins / MM_PER_INCH, 1.0, CONVERSION_RELATIVE);
    // The record of the plug-in's calls is the same, in inches, in both.
    EXPECT_EQ(mm["plugin_given"], in["plugin_given"]);
    EXPECT_EQ(mm["expressions"], in["expressions"]);
}

// The summary's shop figures of module 2 x 30 teeth in mm, against the
// formulas for a standard spur gear written in module terms (as gear
// references in millimetres give them, e.g. KHK's technical reference):
// span over k teeth W = m cos a [pi (k - 0.5) + z inv a]; over two pins d_p
// in opposite gaps (z even) M = m z cos a / cos f + d_p, with
// inv f = d_p / (m z cos a) - pi / (2 z) + inv a; chordal thickness
// m z sin(90 deg / z) and chordal addendum m + m z / 2 (1 - cos(90 deg / z)).
TEST_F(MetricBuild, ShopFiguresAreInMillimetresAsTheModuleFormulasGiveThem)
{
    ASSERT_EQ(run(std::string(MODULE_GEAR) + " --pin-diameter 3.5 --span-teeth 4").exit_code, 0);
    const nlohmann::json shop = summary("gear.json")["shop_figures"];
    const double m = 2, z = 30, a = 20 * M_PI / 180, d_p = 3.5, k = 4;
    const auto inv = [](double angle) { return std::tan(angle) - angle; };
    const double span = m * std::cos(a) * (M_PI * (k - 0.5) + z * inv(a));
    const double inv_f = d_p / (m * z * std::cos(a)) - M_PI / (2 * z) + inv(a);
    double f = a;  // Newton's method on inv f, from the pressure angle up
    for (int i = 0; i < 50; ++i) f -= (inv(f) - inv_f) / (std::tan(f) * std::tan(f));
    const double over_pins = m * z * std::cos(a) / std::cos(f) + d_p;
    const double half_tooth = M_PI / 2 / z;
    EXPECT_NEAR(shop["span"]["ideal"].get<double>(), span, FORMULA_TOLERANCE_MM);
    EXPECT_EQ(shop["span"]["teeth"], 4);
    EXPECT_NEAR(shop["over_pins"]["ideal"].get<double>(), over_pins, FORMULA_TOLERANCE_MM);
    EXPECT_NEAR(shop["over_pins"]["pin_diameter"].get<double>(), d_p, FORMULA_TOLERANCE_MM);
    EXPECT_NEAR(shop["chordal_thickness"]["ideal"].get<double>(), m * z * std::sin(half_tooth), FORMULA_TOLERANCE_MM);
    EXPECT_NEAR(shop["chordal_addendum"]["ideal"].get<double>(), m + m * z / 2 * (1 - std::cos(half_tooth)), FORMULA_TOLERANCE_MM);
}

// FreeCAD reads the millimetre STEP of module 2 x 30 teeth as the module's
// figures: 64 mm outside, 60 mm on the pitch circle (the circle on which tooth
// and space are equal: half of it lies in material), and the same volume as
// the same gear's inch STEP. Skipped without freecadcmd (apt-get install freecad).
TEST_F(MetricBuild, FreeCadReadsTheModuleGearInMillimetres)
{
    if (system("command -v freecadcmd >/dev/null 2>&1") != 0) GTEST_SKIP() << "freecadcmd is not installed";
    ASSERT_EQ(run(std::string(MODULE_GEAR) + " -o mm.step").exit_code, 0);
    const std::string inch_gear = "--system 4 --teeth 30 --pitch-diameter " +
                                  exact_text(MODULE_PITCH_DIAMETER_MM / MM_PER_INCH) + " --length " +
                                  exact_text(MODULE_LENGTH_MM / MM_PER_INCH) + " -o in.step";
    ASSERT_EQ(run(inch_gear).exit_code, 0);
    {
        std::ofstream script(file("read.py"));
        script << R"(import os, math, FreeCAD, Part
def pitch_diameter(shape):
    box = shape.BoundBox
    z = (box.ZMin + box.ZMax) / 2
    face = Part.Face(Part.Wire(shape.slice(FreeCAD.Vector(0, 0, 1), z)[0]))
    def in_material(r):
        inside = face.common(Part.makeCircle(r, FreeCAD.Vector(0, 0, z)))
        return sum(e.Length for e in inside.Edges) / (2 * math.pi * r)
    lo, hi = 0.45 * box.XLength, 0.5 * box.XLength
    for _ in range(50):
        mid = (lo + hi) / 2
        if in_material(mid) > 0.5: lo = mid
        else: hi = mid
    return 2 * lo
for name in ("mm.step", "in.step"):
    shape = Part.read(os.path.join(os.environ["GEAR_FOLDER"], name))
    outside = 2 * max(math.hypot(v.X, v.Y) for v in shape.Vertexes)
    print("METRIC_READ %s %.17g %.17g %.17g %.17g %d" % (name, outside, pitch_diameter(shape), shape.BoundBox.ZLength,
                                                       shape.Volume, shape.isValid()))
)";
    }
    const std::string command = "cd '" + scratch.path() + "' && GEAR_FOLDER='" + scratch.path() +
                                "' freecadcmd read.py 2>&1 | grep METRIC_READ >read.txt";
    ASSERT_EQ(system(command.c_str()), 0) << slurp(file("read.txt"));
    std::istringstream lines(slurp(file("read.txt")));
    double volumes[2] = {0, 0};
    int read = 0;
    for (std::string tag, name; lines >> tag >> name;) {
        double outside = 0, pitch = 0, length = 0, volume = 0;
        int valid = 0;
        lines >> outside >> pitch >> length >> volume >> valid;
        SCOPED_TRACE(name);
        EXPECT_NEAR(outside, MODULE_OUTSIDE_DIAMETER_MM, READ_BACK_TOLERANCE_MM);
        EXPECT_NEAR(pitch, MODULE_PITCH_DIAMETER_MM, READ_BACK_TOLERANCE_MM);
        EXPECT_NEAR(length, MODULE_LENGTH_MM, READ_BACK_TOLERANCE_MM);
        EXPECT_EQ(valid, 1);
        volumes[read++ % 2] = volume;
    }
    ASSERT_EQ(read, 2) << slurp(file("read.txt"));
    EXPECT_NEAR(volumes[0] / volumes[1], 1.0, SAME_GEAR_VOLUME_RELATIVE);
}

// At a terminal (script(1)) with --units mm every length prompt names mm and
// shows the plug-in's inches converted; what is typed is taken as mm, and
// Enter keeps the plug-in's own value (12 in, not 304.8 mm converted back,
// which is 12.000000000000002 in; 12 x 25.4 / 25.4 is 11.999999999999998).
TEST_F(MetricBuild, TerminalPromptsNameTheUnitAndTakeItsValues)
{
    if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    const char *const mm_prompts[3] = {"Pitch Diameter (mm)  [304.8]: ", "No of Teeth          [48]: ",
                                       "Tooth length (mm)    [50.8]: "};
    const char *const inch_prompts[3] = {"Pitch Diameter (in)  [12]: ", "No of Teeth          [48]: ",
                                         "Tooth length (in)    [2]: "};
    struct Case {
        const char *units, *typed;
        const char *const *prompts;
        double pitch_diameter_in, length_in;  // handed to the plug-in
    } cases[] = {
        {"mm", "4\\n60\\n30\\n20\\n", mm_prompts, 60 / MM_PER_INCH, 20 / MM_PER_INCH},
        {"mm", "4\\n\\n30\\n\\n", mm_prompts, 12, 2},
        {"in", "4\\n6\\n30\\n1.5\\n", inch_prompts, 6, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.typed);
        empty_folder(scratch.path());
        const std::string command = "cd '" + scratch.path() + "' && printf '" + c.typed + "' | script -qec \"'" +
                                    SPURGEAR_PATH + "' --units " + c.units + "\" /dev/null >transcript.txt 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << slurp(file("transcript.txt"));
        const std::string transcript = slurp(file("transcript.txt"));
        for (int i = 0; i < 3; ++i) EXPECT_NE(transcript.find(c.prompts[i]), std::string::npos) << transcript;
        const nlohmann::json given = summary("gear.json")["plugin_given"];
        EXPECT_TRUE(same_bits(given["pitch_diameter"].get<double>(), c.pitch_diameter_in)) << given;
        EXPECT_EQ(given["teeth"], 30.0);
        EXPECT_TRUE(same_bits(given["length"].get<double>(), c.length_in)) << given;
    }
}

}  // namespace
