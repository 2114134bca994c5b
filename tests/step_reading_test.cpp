// The STEP reader against damaged files: each is refused with a plain
// message (or read whole), never a crash, a hang or a word on standard output.
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <OSD.hxx>
#include <Standard_Failure.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPEdit.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepFile_Read.hxx>
#include <Interface_Check.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "gear_file/step_loading.h"
#include "gear_file/step_reading.h"
#include "gear_file/step_text.h"
#include "model/workers.h"
#include "tests/test_files.h"

namespace {

using spurgear::ErrorKind;
using spurgear::LengthUnit;
using spurgear::StepReading;

double volume_of(const TopoDS_Shape &shape)
{
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume);
    return volume.Mass();
}

// A small gear saved by the command: 8 teeth on pitch diameter 2, system 2.
class StepReading_ : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder("step_reading");
        const std::string command = "cd '" + folder->path() + "' && '" SPURGEAR_PATH
                                    "' --system 2 --teeth 8 --pitch-diameter 2 -o gear.step >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0);
        gear = new std::string(slurp(folder->file("gear.step")));
    }
    static void TearDownTestSuite()
    {
        delete gear;
        delete folder;
    }
    static std::string write(const std::string &name, const std::string &text)
    {
        std::ofstream(folder->file(name), std::ios::binary) << text;
        return folder->file(name);
    }
    static ScratchFolder *folder;
    static std::string *gear;
};
ScratchFolder *StepReading_::folder = nullptr;
std::string *StepReading_::gear = nullptr;

// The text with the first statement of the given entity type removed or changed.
std::string without_first(const std::string &text, const std::string &type)
{
    const size_t at = text.find("= " + type + "(");
    const size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at) + 1;
    return text.substr(0, start) + text.substr(end);
}

std::string with_first_coordinate(const std::string &text, const std::string &value)
{
    const std::regex coordinate(R"(CARTESIAN_POINT\('',\(([-0-9.E+]+))");
    std::smatch match;
    std::regex_search(text, match, coordinate);
    const size_t at = static_cast<size_t>(match.position(1));
    return text.substr(0, at) + value + text.substr(at + static_cast<size_t>(match.length(1)));
}

// The text with the first statement of the given entity type changed by edit (given the statement, without its end).
template <typename Edit>
std::string with_first_changed(const std::string &text, const std::string &type, Edit edit)
{
    const size_t at = text.find("= " + type + "(");
    const size_t start = text.rfind('\n', at) + 1, end = text.find(";\n", at);
    return text.substr(0, start) + edit(text.substr(start, end - start)) + text.substr(end);
}

// The first circle's radius replaced.
std::string with_first_radius(const std::string &text, const std::string &radius)
{
    return with_first_changed(text, "CIRCLE", [&](const std::string &statement) {
        return statement.substr(0, statement.rfind(',') + 1) + radius + ")";
    });
}

// The z of the point that places the first circle (its centre) replaced.
std::string with_first_circle_centre_z(const std::string &text, const std::string &z)
{
    std::smatch match;
    std::regex_search(text, match, std::regex(R"(= CIRCLE\('',#(\d+),)"));
    std::regex_search(text, match, std::regex("#" + match[1].str() + R"( = AXIS2_PLACEMENT_3D\('',#(\d+),)"));
    const std::regex centre("(#" + match[1].str() + R"( = CARTESIAN_POINT\('',\([^,]+,[^,]+,)[^)]+\))");
    return std::regex_replace(text, centre, "$1" + z + ")", std::regex_constants::format_first_only);
}

// The first B-spline curve made rational, its first weight the one given and the others 1.
std::string with_first_spline_rational(const std::string &text, const std::string &first_weight)
{
    return with_first_changed(text, "B_SPLINE_CURVE_WITH_KNOTS", [&](const std::string &statement) {
        // #n = B_SPLINE_CURVE_WITH_KNOTS('',degree,(poles),form,closed,self,(mults),(knots),knot_form)
        std::smatch m;
        const std::regex parts(R"((#\d+) = B_SPLINE_CURVE_WITH_KNOTS\('',(\d+),(\([^)]*\)),\s*([.A-Z_]+),([.A-Z]+),([.A-Z]+),(\([^)]*\)),(\([^)]*\)),([.A-Z_]+)\))");
        if (!std::regex_match(statement, m, parts)) return statement;
        const size_t poles = static_cast<size_t>(std::count(m[3].first, m[3].second, '#'));
        std::string weights = "(" + first_weight;
        for (size_t i = 1; i < poles; ++i) weights += ",1.";
        weights += ")";
        return m[1].str() + " = ( BOUNDED_CURVE() B_SPLINE_CURVE(" + m[2].str() + "," + m[3].str() + "," + m[4].str() + "," +
               m[5].str() + "," + m[6].str() + ") B_SPLINE_CURVE_WITH_KNOTS(" + m[7].str() + "," + m[8].str() + "," +
               m[9].str() + ") CURVE() GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_CURVE(" + weights +
               ") REPRESENTATION_ITEM('') )";
    });
}

// The first coordinate replaced by a list nested the given number of levels deep.
std::string with_first_coordinate_nested(const std::string &text, size_t levels)
{
    return with_first_coordinate(text, std::string(levels, '(') + "0." + std::string(levels, ')'));
}

// The data section ended by an entity of one list of the given number of empty lists.
std::string with_entity_of_empty_lists(const std::string &text, size_t lists)
{
    std::string entity = "#999999 = REPRESENTATION_ITEM((";
    for (size_t i = 0; i < lists; ++i) entity += i == 0 ? "()" : ",()";
    entity += "));\n";
    const size_t end = text.rfind("ENDSEC;");
    return text.substr(0, end) + entity + text.substr(end);
}

// The first face's sense, or some of the oriented edges' senses, turned over.
std::string with_first_face_turned(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"((= ADVANCED_FACE\('',\(#\d+\),#\d+,)\.T\.)"), "$1.F.",
                              std::regex_constants::format_first_only);
}

std::string with_edges_turned(const std::string &text, double share)
{
    std::mt19937 random(16);
    std::bernoulli_distribution turned(share);
    const std::regex sense(R"((ORIENTED_EDGE\('',\*,\*,#\d+,)\.([TF])\.)");
    std::string out;
    auto from = text.cbegin();
    for (std::sregex_iterator m(text.begin(), text.end(), sense), end; m != end; ++m) {
        out.append(from, (*m)[0].first);
        out += (*m)[1].str() + (turned(random) ? ((*m)[2] == "T" ? ".F." : ".T.") : "." + (*m)[2].str() + ".");
        from = (*m)[0].second;
    }
    return out.append(from, text.cend());
}

// The first oriented edge made to name itself as its edge.
std::string with_self_referencing_edge(const std::string &text)
{
    const std::regex oriented(R"(#(\d+) = ORIENTED_EDGE\('',\*,\*,#(\d+))");
    std::smatch match;
    std::regex_search(text, match, oriented);
    const size_t at = static_cast<size_t>(match.position(2));
    return text.substr(0, at) + match[1].str() + text.substr(at + static_cast<size_t>(match.length(2)));
}

TEST_F(StepReading_, TheSavedGearReadsAsOneSolid)
{
    StepReading reading;
    ASSERT_FALSE(spurgear::read_step_solid(folder->file("gear.step"), &reading)) << "the command's own file";
    GProp_GProps volume;
    BRepGProp::VolumeProperties(reading.solid, volume);
    // The command printed 6.01968478 in^3 for this gear (integrated on the built solid).
    EXPECT_NEAR(volume.Mass(), 6.01968478, 1e-7);
    EXPECT_FALSE(reading.abandoned);
}

TEST_F(StepReading_, DamagedFilesAreRefusedWithTheirReason)
{
    const struct {
        const char *name;
        std::string text;
        const char *reason;
    } cases[] = {
        {"a point deleted", without_first(*gear, "CARTESIAN_POINT"), "Unresolved Reference"},
        {"a coordinate beyond the doubles", with_first_coordinate(*gear, "1.E400"), "1.E400, which is not finite"},
        {"a coordinate NaN", with_first_coordinate(*gear, "NaN"), "the STEP loader"},
        {"an edge that is its own edge", with_self_referencing_edge(*gear), "refers back to itself"},
        {"the text cut in half", gear->substr(0, gear->size() / 2), "the STEP loader"},
        {"no STEP at all", "solid gear\n", "it is not a STEP file"},
        {"an empty file", "", "it is not a STEP file"},
        // Finite but far beyond a gear: the modeller's sums overflow (crashes, heap corruption, hangs).
        {"a circle's radius 1.E300", with_first_radius(*gear, "1.E300"), "1.E300, beyond 1e+07 in magnitude"},
        {"a coordinate 1.E308", with_first_coordinate(*gear, "1.E308"), "1.E308, beyond 1e+07"},
        {"a fillet centre at z -1.E308", with_first_circle_centre_z(*gear, "-1.E308"), "1.E308, beyond 1e+07"},
        {"a spline weight 1.E300", with_first_spline_rational(*gear, "1.E300"), "1.E300, beyond 1e+07"},
        {"a spline weight 1.E-300", with_first_spline_rational(*gear, "1.E-300"), "1.E-300, nearer zero than 1e-60"},
        {"a weight nearer zero than the doubles", with_first_spline_rational(*gear, "1.E-400"), "nearer zero"},
        // Malformed numbers.
        {"a coordinate 1.2.3", with_first_coordinate(*gear, "1.2.3"), "the malformed number 1.2.3"},
        {"an exponent without digits", with_first_coordinate(*gear, "1.E+"), "the malformed number 1.E+"},
        {"a number run into a name", with_first_coordinate(*gear, "1.5X"), "the malformed number 1.5X"},
        {"a real without its first digit, huge", with_first_coordinate(*gear, "-.5E300"), "the malformed number -.5E300"},
        {"a small e for the exponent", with_first_coordinate(*gear, "1.5e3"), "the malformed number 1.5e"},
        // A name the loader reads over two lines, a quote inside it: what follows it is still checked.
        {"a list nested 100,000 deep after a name of two lines",
         with_first_changed(*gear, "CARTESIAN_POINT",
                            [](const std::string &statement) {
                                return std::regex_replace(statement, std::regex(R"(CARTESIAN_POINT\('',\(([^,]+))"),
                                                          "CARTESIAN_POINT('it's\n',(" + std::string(100000, '(') + "$1" +
                                                              std::string(100000, ')'));
                            }),
         "nest deeper than 16 levels"},
        {"a quoted text that never ends",
         gear->substr(0, gear->rfind("ENDSEC;")) + "#99 = REPRESENTATION_ITEM('gear);\n" + gear->substr(gear->rfind("ENDSEC;")),
         "a quoted text in it never ends"},
        // Nesting and lists the loader spends its stack or minutes on.
        {"a coordinate nested 100,000 deep", with_first_coordinate_nested(*gear, 100000), "nest deeper than 16 levels"},
        {"a length measure nested 100,000 deep",
         std::regex_replace(*gear, std::regex(R"(LENGTH_MEASURE\(([^)]*)\))"),
                            "LENGTH_MEASURE(" + std::string(100000, '(') + "$1" + std::string(100000, ')') + ")"),
         "nest deeper than 16 levels"},
        {"1.2 million empty lists", with_entity_of_empty_lists(*gear, 1200000), "more than 12000 items"},
        // The end of the file, and the text's size.
        {"data after the end", *gear + "#99 = CARTESIAN_POINT('',(0.,0.,0.));\n", "text after its END-ISO-10303-21;"},
        {"a comment that never ends", with_first_coordinate(*gear, "0. /* and so on"), "a comment in it never ends"},
        {"a file larger than any gear's", *gear + std::string(32u * 1000u * 1000u, ' '), "more than the 32000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(write("damaged.step", c.text), &reading);
        EXPECT_EQ(problem.kind, ErrorKind::UNREADABLE);
        EXPECT_EQ(problem.message.rfind("not a readable STEP", 0), 0u) << problem.message;
        EXPECT_NE(problem.message.find(c.reason), std::string::npos) << problem.message;
        EXPECT_TRUE(reading.solid.IsNull());
    }
}

// A text read ahead is the read's only while the file is the one read: a
// file written anew in between is read anew (a gear over damage and damage
// over a gear), and a read ahead of one file is no other file's text.
TEST_F(StepReading_, ATextReadAheadIsUsedOnlyForTheFileAsItWas)
{
    const double gear_volume = 6.01968478;  // the command printed it for this gear
    const std::string damaged = "not a STEP file at all, and longer than the magic";
    struct Case {
        const char *name;
        std::string read_ahead, read;
        bool solid;
    };
    const std::vector<Case> cases = {
        {"the same file unchanged", *gear, *gear, true},
        {"a gear written over the damaged text", damaged, *gear, true},
        {"damage written over the gear", *gear, damaged, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("ahead.step", c.read_ahead);
        spurgear::read_step_text_ahead(path);
        if (c.read != c.read_ahead) write("ahead.step", c.read);
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(path, &reading);
        if (c.solid) {
            ASSERT_FALSE(problem) << problem.message;
            GProp_GProps volume;
            BRepGProp::VolumeProperties(reading.solid, volume);
            EXPECT_NEAR(volume.Mass(), gear_volume, 1e-7);
        } else {
            EXPECT_NE(problem.message.find("it is not a STEP file"), std::string::npos) << problem.message;
        }
    }
    // Read ahead, then another file read: that file's own text.
    spurgear::read_step_text_ahead(write("other.step", damaged));
    StepReading reading;
    ASSERT_FALSE(spurgear::read_step_solid(write("gear_again.step", *gear), &reading));
    EXPECT_FALSE(reading.solid.IsNull());
}

TEST_F(StepReading_, OnlyRegularFilesAreOpened)
{
    StepReading reading;
    // A FIFO with no writer would block an open() forever.
    const std::string fifo = folder->file("pipe.step");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(spurgear::read_step_solid(fifo, &reading).message.find("it is not a regular file"), std::string::npos);
    EXPECT_NE(spurgear::read_step_solid(folder->path(), &reading).message.find("it is not a regular file"),
              std::string::npos);
    const spurgear::Error missing = spurgear::read_step_solid(folder->file("missing.step"), &reading);
    EXPECT_EQ(missing.kind, ErrorKind::UNREADABLE);
    EXPECT_NE(missing.message.find("cannot open"), std::string::npos);
}

// What a gear file may hold that the text checks must let through: blanks
// after its end, comments, a number written with its exponent or as small as
// our rounding noise, a rational spline with its weights (all 1: the same
// curve and the same solid).
TEST_F(StepReading_, WellFormedVariantsReadAsTheSameSolid)
{
    StepReading plain;
    ASSERT_FALSE(spurgear::read_step_solid(folder->file("gear.step"), &plain));
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"blank lines after the end", *gear + "\n \t\r\n"},
        {"a comment between the numbers", with_first_coordinate(*gear, "/* x */ 0.E+00 /* ) ( 1.2.3 */")},
        {"a coordinate of rounding noise", with_first_coordinate(*gear, "-5.2E-26")},
        {"a rational spline", with_first_spline_rational(*gear, "1.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, *gear);
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(write("variant.step", c.text), &reading);
        ASSERT_FALSE(problem) << problem.message;
        EXPECT_FALSE(reading.repaired) << reading.not_valid_as_written;
        EXPECT_EQ(reading.not_valid, "");
        // The reader's own volume against OpenCASCADE's stock integration of the solid it read.
        EXPECT_NEAR(reading.volume, plain.volume, 1e-9 * plain.volume);
        EXPECT_NEAR(volume_of(reading.solid), reading.volume, 1e-9 * reading.volume);
    }
}

// The file's own length unit, the one the solid's context assigns, whatever
// other units the file names (an inch file names the millimetre its inch is
// converted from): the saved inch file, the same numbers in feet, in
// millimetres and in metres. The solid is read in inches all the same, as
// OpenCASCADE's reader converts it: its volume scales by the unit's cube.
TEST_F(StepReading_, TheFilesOwnLengthUnitIsFoundAndTheSolidReadInInches)
{
    std::smatch found;
    ASSERT_TRUE(std::regex_search(*gear, found, std::regex(R"(GLOBAL_UNIT_ASSIGNED_CONTEXT\(\(#([0-9]+),)")));
    const std::string context_unit = "GLOBAL_UNIT_ASSIGNED_CONTEXT((#" + found[1].str() + ",";
    ASSERT_TRUE(std::regex_search(
        *gear, found, std::regex(R"(#([0-9]+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \))")));
    const std::string millimetre = "#" + found[1].str();
    const auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    const std::string in_mm = replaced(*gear, context_unit, "GLOBAL_UNIT_ASSIGNED_CONTEXT((" + millimetre + ",");
    const struct {
        const char *name;
        std::string text;
        const char *unit;
        double millimetres;
        LengthUnit report_unit;
    } cases[] = {
        {"inches", *gear, "in", 25.4, LengthUnit::INCH},
        {"feet", replaced(replaced(*gear, "CONVERSION_BASED_UNIT('INCH'", "CONVERSION_BASED_UNIT('FOOT'"),
                          "LENGTH_MEASURE_WITH_UNIT(25.4,", "LENGTH_MEASURE_WITH_UNIT(304.8,"),
         "ft", 304.8, LengthUnit::INCH},
        {"millimetres", in_mm, "mm", 1.0, LengthUnit::MILLIMETRE},
        {"metres", replaced(in_mm, "SI_UNIT(.MILLI.,.METRE.)", "SI_UNIT($,.METRE.)"), "m", 1000.0,
         LengthUnit::MILLIMETRE},
    };
    StepReading plain;
    ASSERT_FALSE(spurgear::read_step_solid(folder->file("gear.step"), &plain));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(write("unit.step", c.text), &reading);
        ASSERT_FALSE(problem) << problem.message;
        EXPECT_EQ(reading.file_unit.name, c.unit);
        EXPECT_DOUBLE_EQ(reading.file_unit.millimetres, c.millimetres);
        EXPECT_EQ(reading.file_unit.report_unit(), c.report_unit);
        const double scale = c.millimetres / 25.4;
        EXPECT_NEAR(reading.volume, plain.volume * scale * scale * scale, 1e-9 * reading.volume);
    }
}

// A read of the file's unit keeps the model it loaded for the full read that
// follows: the full read of the same text gives what a read of its own gives,
// and one of a file changed in between reads the new text.
TEST_F(StepReading_, AUnitReadsModelServesOnlyAFullReadOfTheSameText)
{
    StepReading fresh;
    ASSERT_FALSE(spurgear::read_step_solid(write("fresh.step", *gear), &fresh));
    const std::string path = write("kept.step", *gear);
    spurgear::FileLengthUnit unit;
    bool abandoned = false;
    ASSERT_FALSE(spurgear::read_step_unit(path, &unit, &abandoned));
    EXPECT_EQ(unit.name, "in");
    StepReading after_unit;
    ASSERT_FALSE(spurgear::read_step_solid(path, &after_unit));
    EXPECT_EQ(after_unit.file_unit.name, "in");
    EXPECT_EQ(after_unit.volume, fresh.volume);
    EXPECT_FALSE(after_unit.repaired);
    EXPECT_EQ(after_unit.not_valid_as_written, "");

    ASSERT_FALSE(spurgear::read_step_unit(path, &unit, &abandoned));
    // The same gear said in feet: a foot is twelve inches, the volume 12^3 times.
    std::string in_feet = *gear;
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"CONVERSION_BASED_UNIT('INCH'", "CONVERSION_BASED_UNIT('FOOT'"},
                                   {"LENGTH_MEASURE_WITH_UNIT(25.4,", "LENGTH_MEASURE_WITH_UNIT(304.8,"}}) {
        const size_t at = in_feet.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        in_feet.replace(at, from.size(), to);
    }
    write("kept.step", in_feet);
    StepReading changed;
    ASSERT_FALSE(spurgear::read_step_solid(path, &changed));
    EXPECT_EQ(changed.file_unit.name, "ft");
    EXPECT_NEAR(changed.volume, fresh.volume * 12 * 12 * 12, 1e-9 * changed.volume);
}

// A solid damaged in its topology (senses turned over) or its geometry
// within the bounds (a fillet's centre moved off the gear) is read, but
// never taken as written: the reader says what its check found, repairs it
// where it can, and says what is still wrong where it cannot.
TEST_F(StepReading_, DamagedSolidsAreNotTakenAsWritten)
{
    const struct {
        const char *name;
        std::string text;
        const char *as_written;  // what the check of the solid as written names
        bool valid_after_repair;
    } cases[] = {
        {"a face's sense turned over", with_first_face_turned(*gear), "", true},
        {"30% of the edges' senses turned over", with_edges_turned(*gear, 0.3), "the shell is not closed", true},
        {"a fillet's centre 1e5 below the gear", with_first_circle_centre_z(*gear, "-1.E5"), "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, *gear);
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(write("damaged_solid.step", c.text), &reading);
        ASSERT_FALSE(problem) << problem.message;
        EXPECT_TRUE(reading.repaired);
        EXPECT_NE(reading.not_valid_as_written, "");
        EXPECT_NE(reading.not_valid_as_written.find(c.as_written), std::string::npos) << reading.not_valid_as_written;
        EXPECT_EQ(reading.not_valid.empty(), c.valid_after_repair) << reading.not_valid;
        if (c.valid_after_repair) EXPECT_TRUE(BRepCheck_Analyzer(reading.solid).IsValid());
    }
}

// Under a memory limit the command reads the gear or says that memory ran
// out, at every limit from where its libraries just load to where the read
// succeeds: never an abort, and never a reason that blames the file.
// (The sanitizer's shadow memory needs more address space than any limit here.)
TEST_F(StepReading_, RunningOutOfMemoryIsSaidAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "address sanitizer";
#endif
#endif
    const std::string errors = folder->file("errors.txt");
    for (int megabytes = 70; megabytes <= 250; megabytes += 20) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const std::string command = "cd '" + folder->path() + "' && (ulimit -v " + std::to_string(megabytes * 1024) +
                                    "; exec '" SPURGEAR_PATH "' inspect gear.step --system 2 --teeth 8 --pitch-diameter 2)"
                                    " >/dev/null 2>'" + errors + "'";
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << slurp(errors);
        const std::string said = slurp(errors);
        if (said.find("error while loading shared libraries") != std::string::npos) continue;
        EXPECT_EQ(said.find("terminate"), std::string::npos) << said;
        if (WEXITSTATUS(status) != 0) EXPECT_NE(said.find("out of memory while"), std::string::npos) << said;
    }
}

// A file of two solids (two boxes written by OpenCASCADE's own writer) is no gear file.
TEST_F(StepReading_, SeveralSolidsAreRefused)
{
    TopoDS_Compound two;
    BRep_Builder builder;
    builder.MakeCompound(two);
    builder.Add(two, BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape());
    builder.Add(two, BRepPrimAPI_MakeBox(gp_Pnt(5, 0, 0), 1.0, 1.0, 1.0).Shape());
    STEPControl_Writer writer;
    ASSERT_EQ(writer.Transfer(two, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(writer.Write(folder->file("two.step").c_str()), IFSelect_RetDone);
    StepReading reading;
    const spurgear::Error problem = spurgear::read_step_solid(folder->file("two.step"), &reading);
    EXPECT_NE(problem.message.find("holds 2 solids"), std::string::npos) << problem.message;
}

// Random single-byte changes of the gear: every one is read whole or refused,
// none crashes the process, hangs, or prints.
TEST_F(StepReading_, RandomByteChangesNeverCrash)
{
    std::mt19937 random(20261230);
    std::uniform_int_distribution<size_t> where(0, gear->size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0, read = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 150; ++i) {
        std::string text = *gear;
        text[where(random)] = static_cast<char>(byte(random));
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_text(text, "changed gear", &reading);
        if (problem) {
            ++refused;
            EXPECT_EQ(problem.message.rfind("not a readable STEP", 0), 0u) << problem.message;
        } else {
            ++read;
            EXPECT_FALSE(reading.solid.IsNull());
        }
        ASSERT_FALSE(reading.abandoned);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(refused + read, 150);
}

}  // namespace

namespace {

struct WrittenGear {
    const char *name;
    int system;
    double pitch_diameter, teeth;
};

// One gear of each outline the plug-in draws, and a fractional count.
const WrittenGear WRITTEN_GEARS[] = {
    {"radial_lines", 1, 12, 48},
    {"no_radial_lines", 1, 12, 60},
    {"root_above_base", 2, 12, 48},
    {"fractional", 2, 12, 20.5},
};

}  // namespace

// Our files are read as written, the missing curves-on-surface added without
// the reader's repairs; the solid must be the one OpenCASCADE's stock reader
// (with every repair) makes of the same file, and valid by the full analyzer.
TEST(StepReadingAsWritten, OurGearsNeedNoRepairsAndReadAsTheStockReaderReadsThem)
{
    ScratchFolder folder("step_as_written");
    for (const WrittenGear &gear : WRITTEN_GEARS) {
        SCOPED_TRACE(gear.name);
        const std::string path = folder.file(std::string(gear.name) + ".step");
        const std::string command = std::string("'" SPURGEAR_PATH "' --system ") + std::to_string(gear.system) +
                                    " --pitch-diameter " + std::to_string(gear.pitch_diameter) + " --teeth " +
                                    std::to_string(gear.teeth) + " -o '" + path + "' >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0);

        StepReading reading;
        ASSERT_FALSE(spurgear::read_step_solid(path, &reading));
        EXPECT_FALSE(reading.repaired);
        EXPECT_TRUE(BRepCheck_Analyzer(reading.solid).IsValid());

        STEPControl_Reader stock;
        ASSERT_EQ(stock.ReadFile(path.c_str()), IFSelect_RetDone);
        ASSERT_GT(stock.TransferRoots(), 0);
        const double stock_volume = volume_of(stock.OneShape());
        EXPECT_NEAR(volume_of(reading.solid), stock_volume, 1e-9 * stock_volume);
    }
}

// Work on a file's shape shares the cores on threads that each catch the
// modeller's faults: a fault on one (here SIGSEGV raised on it) is
// raised on the caller as OpenCASCADE's exception for it, and the process
// goes on. On OpenCASCADE's own pool the same fault ended the process.
TEST(CaughtWorkers, AFaultOnAWorkerIsRaisedOnTheCaller)
{
    struct sigaction before;
    sigaction(SIGSEGV, nullptr, &before);
    OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/Standard_False);
    std::atomic<int> done(0);
    bool caught = false;
    try {
        spurgear::for_each_index(64, spurgear::Workers::CAUGHT, [&done](int i) {
            // The signal a bad pointer in the modeller raises, on the worker itself.
            if (i == 40) std::raise(SIGSEGV);
            ++done;
        });
    } catch (const Standard_Failure &failure) {
        caught = true;
        EXPECT_NE(std::string(failure.DynamicType()->Name()).find("SIGSEGV"), std::string::npos)
            << failure.DynamicType()->Name();
    }
    sigaction(SIGSEGV, &before, nullptr);
    EXPECT_TRUE(caught);
    EXPECT_LT(done.load(), 64);
    // Without a fault every index is worked on once.
    std::vector<std::atomic<int>> times(1000);
    spurgear::for_each_index(1000, spurgear::Workers::CAUGHT, [&times](int i) { ++times[static_cast<size_t>(i)]; });
    EXPECT_TRUE(std::all_of(times.begin(), times.end(), [](const std::atomic<int> &t) { return t.load() == 1; }));
}

// The threads that share out a file's work are shared by every call at
// once: calls made together from several threads and calls made from within
// a call's work each work on every one of their own indices exactly once, and
// a fault in one nested call reaches that call's caller alone.
TEST(CaughtWorkers, CallsTogetherAndWithinEachOtherEachWorkOnTheirOwnIndices)
{
    struct sigaction before;
    sigaction(SIGSEGV, nullptr, &before);
    OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/Standard_False);
    const int callers = 4, outer = 60, inner = 40;
    const int faulting_caller = 2, faulting_outer = 17;
    std::vector<std::vector<std::atomic<int>>> times(callers * outer);
    for (std::vector<std::atomic<int>> &row : times) row = std::vector<std::atomic<int>>(inner);
    std::vector<int> faults_caught(callers * outer, 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&, c] {
            spurgear::for_each_index(outer, spurgear::Workers::CAUGHT, [&, c](int o) {
                const size_t row = static_cast<size_t>(c * outer + o);
                try {
                    spurgear::for_each_index(inner, spurgear::Workers::CAUGHT, [&, c, o, row](int i) {
                        if (c == faulting_caller && o == faulting_outer && i == inner / 2) std::raise(SIGSEGV);
                        ++times[row][static_cast<size_t>(i)];
                    });
                } catch (const Standard_Failure &) {
                    ++faults_caught[row];
                }
            });
        });
    for (std::thread &thread : threads) thread.join();
    sigaction(SIGSEGV, &before, nullptr);
    for (int c = 0; c < callers; ++c)
        for (int o = 0; o < outer; ++o) {
            const size_t row = static_cast<size_t>(c * outer + o);
            const bool faulting = c == faulting_caller && o == faulting_outer;
            EXPECT_EQ(faults_caught[row], faulting ? 1 : 0) << c << " " << o;
            if (faulting) continue;
            for (int i = 0; i < inner; ++i) EXPECT_EQ(times[row][static_cast<size_t>(i)].load(), 1) << c << " " << o << " " << i;
        }
}

namespace {

// A model as loaded: the loader's status, the faults it recorded, each
// entity's label and type, and (when it loaded without faults: the writer
// does not end on an entity it could not read) the model written out again
// as STEP text (equal texts, equal models).
struct LoadedModel {
    int status = -1;
    int faults = 0;
    int entities = 0;
    std::string labels_and_types;
    std::string messages;  // each entity's fails and warnings, by label
    std::string written;
};

LoadedModel loaded(const std::string &text, bool in_parts)
{
    STEPControl_Controller::Init();
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol());
    Handle(StepData_StepModel) model = new StepData_StepModel;
    LoadedModel result;
    std::istringstream in(text);
    result.status = in_parts ? spurgear::load_step_text("gear.step", text, model, protocol)
                             : StepFile_Read("gear.step", &in, model, protocol);
    if (result.status != 0) return result;
    result.faults = model->GlobalCheck(/*syntactic=*/Standard_True)->NbFails();
    for (int i = 1; i <= model->NbEntities(); ++i)
        if (const Handle(Interface_Check) &check = model->Check(i, Standard_True); !check.IsNull()) {
            result.faults += check->NbFails();
            for (int f = 1; f <= check->NbFails(); ++f)
                result.messages += std::to_string(model->IdentLabel(model->Value(i))) + " fail " + check->CFail(f) + "\n";
            for (int w = 1; w <= check->NbWarnings(); ++w)
                result.messages += std::to_string(model->IdentLabel(model->Value(i))) + " warning " + check->CWarning(w) + "\n";
        }
    result.entities = model->NbEntities();
    for (int i = 1; i <= model->NbEntities(); ++i)
        result.labels_and_types += std::to_string(model->IdentLabel(model->Value(i))) + " " +
                                   model->Value(i)->DynamicType()->Name() + "\n";
    if (result.faults > 0) return result;
    StepData_StepWriter writer(model);
    writer.SendModel(protocol);
    std::ostringstream out;
    writer.Print(out);
    result.written = out.str();
    return result;
}

// The STEP text of a gear large enough to be loaded in parts and its
// references gathered in several chunks (240 teeth, 55,000 entities), saved
// by the command in folder; empty when the command failed.
std::string large_gear_text(const ScratchFolder &folder)
{
    const std::string path = folder.file("gear.step");
    const std::string command = "'" SPURGEAR_PATH "' --system 2 --pitch-diameter 60 --teeth 240 -o '" + path + "' >/dev/null 2>&1";
    return system(command.c_str()) == 0 ? slurp(path) : std::string();
}

// The text with the line around the given share of its length replaced.
std::string with_line_near(const std::string &text, double share, const std::string &line)
{
    const size_t at = static_cast<size_t>(share * static_cast<double>(text.size()));
    const size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at) + 1;
    return text.substr(0, start) + line + text.substr(end);
}

// OpenCASCADE's scanner keeps a token, with what it reads past the token
// to know where the token ends, in a buffer of this many bytes (flex's
// YY_BUF_SIZE); a longer token stops the scan: StepFile_Read takes a quoted
// name of 16,380 characters and refuses one of 16,381.
const size_t SCANNER_BUFFER_BYTES = 16384;

// An entity whose quoted name is length characters long.
std::string entity_named(size_t length)
{
    return "#999999 = REPRESENTATION_ITEM('" + std::string(length, 'x') + "');\n";
}

// Edge loops of count edges each (the gear's first oriented edge again and
// again), one line after another: long statements, each a part of its own.
std::string edge_loops(const std::string &text, int loops, int count)
{
    const std::smatch edge = [&] {
        std::smatch found;
        std::regex_search(text, found, std::regex(R"((#\d+) = ORIENTED_EDGE)"));
        return found;
    }();
    std::string lines;
    for (int loop = 0; loop < loops; ++loop) {
        lines += "#" + std::to_string(999990 + loop) + " = EDGE_LOOP('',(" + edge[1].str();
        for (int i = 1; i < count; ++i) lines += "," + edge[1].str();
        lines += "));\n";
    }
    return lines;
}

// The text with the list of the last entity of the type given (its first '(' after the type's) opened twice.
std::string with_last_list_opened_twice(const std::string &text, const std::string &type)
{
    const size_t list = text.find("(", text.find("('',", text.rfind(type)) + 1);
    return text.substr(0, list) + "(" + text.substr(list);
}

}  // namespace

// A large file is scanned in parts on several cores: the model must be the
// one OpenCASCADE's StepFile_Read makes of the whole text, entity for
// entity, for the saved gear and for texts whose damage or whose quoted
// texts and comments (which look like the places it is cut) lie in a later
// part, where the loader must report what StepFile_Read reports.
TEST(StepLoadingInParts, TheModelIsTheOneTheWholeTextLoadsAs)
{
    ScratchFolder folder("step_loading");
    const std::string gear = large_gear_text(folder);
    ASSERT_FALSE(gear.empty());
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"as saved", gear},
        {"a point's line removed", with_line_near(gear, 0.8, "")},
        {"a syntax error", with_line_near(gear, 0.8, "#999999 = CARTESIAN_POINT('',(1.,2.,3.);\n")},
        {"an unknown entity type", with_line_near(gear, 0.6, "#999999 = NO_SUCH_ENTITY('',(1.,2.));\n")},
        {"a quoted text that looks like a cut",
         with_line_near(gear, 0.5, "#999999 = CARTESIAN_POINT('a;\n#999998 = b',(1.,2.,3.));\n")},
        {"a comment that looks like a cut", with_line_near(gear, 0.5, "/* x;\n#999998 = CARTESIAN_POINT('',(1.,2.,3.)); */\n")},
        {"a quote in a name that does not end it",
         with_line_near(gear, 0.7, "#999999 = CARTESIAN_POINT('it's;\n#999998 = ',(1.,2.,3.));\n")},
        {"no end of the data section", gear.substr(0, gear.rfind("ENDSEC;"))},
        // The empty entities are made on several cores, in chunks of records,
        // by type: a record of a type none reads, a complex one and one under
        // a type's short name, early, in the middle and late, must be made
        // (or reported) as the loader alone makes them.
        {"an unknown entity type early", with_line_near(gear, 0.01, "#999999 = NO_SUCH_ENTITY('',(1.,2.));\n")},
        {"an unknown entity type late", with_line_near(gear, 0.995, "#999999 = NO_SUCH_ENTITY('',(1.,2.));\n")},
        {"a complex entity early",
         with_line_near(gear, 0.02, "#999999 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n")},
        {"a complex entity out of alphabetical order",
         with_line_near(gear, 0.5, "#999999 = ( NAMED_UNIT(*) LENGTH_UNIT() SI_UNIT(.MILLI.,.METRE.) );\n")},
        {"an unknown complex entity", with_line_near(gear, 0.5, "#999999 = ( NO_SUCH_A() NO_SUCH_B(1.) );\n")},
        {"a point under its type's short name", with_line_near(gear, 0.5, "#999999 = CRTPNT('',(1.,2.,3.));\n")},
        {"a label given twice", with_line_near(gear, 0.5, "#12 = CARTESIAN_POINT('',(1.,2.,3.));\n")},
        // A long statement is scanned as a part of its own: a fault in it,
        // and long statements one after another.
        {"a long list broken", with_last_list_opened_twice(gear, "EDGE_LOOP")},
        {"long lists one after another", with_line_near(gear, 0.5, edge_loops(gear, 3, 3000))},
        // Each part is handed to the scanner in blocks, where OpenCASCADE's
        // own reading hands it one character at a time: the longest token
        // the scanner takes must be the same either way.
        {"the longest name the scanner takes", with_line_near(gear, 0.5, entity_named(SCANNER_BUFFER_BYTES - 4))},
        {"a name one character longer", with_line_near(gear, 0.5, entity_named(SCANNER_BUFFER_BYTES - 3))},
        // The entities are read on several cores before the loader adds them
        // to the model: those whose reading has words for them (worded in a
        // buffer OpenCASCADE shares between threads) must be said as alone.
        {"a coordinate given as a text", with_line_near(gear, 0.4, "#999999 = CARTESIAN_POINT('',('a',2.,3.));\n")},
        {"every 50th point's coordinate a text, all over the file",
         [&] {
             std::string text;
             size_t from = 0, count = 0;
             for (size_t at = gear.find("CARTESIAN_POINT('',("); at != std::string::npos;
                  at = gear.find("CARTESIAN_POINT('',(", at + 1)) {
                 if (count++ % 50 != 0) continue;
                 const size_t coordinate = at + 20;
                 text.append(gear, from, coordinate - from).append("'x'");
                 from = gear.find_first_of(",)", coordinate);
             }
             return text.append(gear, from, std::string::npos);
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedModel whole = loaded(c.text, false);
        const LoadedModel parts = loaded(c.text, true);
        EXPECT_EQ(parts.status, whole.status);
        EXPECT_EQ(parts.faults, whole.faults);
        EXPECT_EQ(parts.entities, whole.entities);
        EXPECT_TRUE(parts.labels_and_types == whole.labels_and_types);
        EXPECT_EQ(parts.messages, whole.messages);
        EXPECT_TRUE(parts.written == whole.written);
    }
    EXPECT_GT(loaded(gear, true).entities, 50000);
}

// The references are gathered on several cores, in chunks of entities: an
// entity that names itself is found in the first chunk as in the last, and
// named by its own label (our files number their entities in order).
TEST(StepReadingCycles, AnEntityThatNamesItselfIsFoundWhereverItLies)
{
    ScratchFolder folder("step_cycles");
    const std::string gear = large_gear_text(folder);
    ASSERT_FALSE(gear.empty());
    const std::regex oriented(R"(#(\d+) = ORIENTED_EDGE\('',\*,\*,#(\d+))");
    std::vector<std::smatch> edges;
    for (std::sregex_iterator m(gear.begin(), gear.end(), oriented), end; m != end; ++m) edges.push_back(*m);
    ASSERT_GT(edges.size(), 2u);
    for (const std::smatch *edge : {&edges.front(), &edges[edges.size() / 2], &edges.back()}) {
        const std::string label = (*edge)[1].str();
        SCOPED_TRACE("entity #" + label);
        const size_t at = static_cast<size_t>(edge->position(2));
        const std::string text = gear.substr(0, at) + label + gear.substr(at + static_cast<size_t>(edge->length(2)));
        const std::string damaged = folder.file("damaged.step");
        std::ofstream(damaged, std::ios::binary) << text;
        StepReading reading;
        const spurgear::Error problem = spurgear::read_step_solid(damaged, &reading);
        EXPECT_EQ(problem.kind, ErrorKind::UNREADABLE);
        EXPECT_NE(problem.message.find("(its entity " + label + " refers back to itself"), std::string::npos)
            << problem.message;
    }
}

// A long text is checked in parts on several cores, each part begun as if
// outside any list, quoted text or comment: wherever the parts meet, and
// whatever runs over the place they meet (a quoted text, a comment or a list
// that holds what looks like the start of an entity's line), the verdict is
// the one the text checked whole gives.
TEST_F(StepReading_, TheTextChecksVerdictIsTheSameInPartsWhereverTheyMeet)
{
    const std::string long_list = [] {
        std::string list = "#999999 = CARTESIAN_POINT('',(0.";
        for (int i = 1; i < 7000; ++i) list += ",0.";
        list += " ;\n#0.";
        for (int i = 1; i < 7000; ++i) list += ",0.";
        return list + "));\n";
    }();
    const struct {
        const char *what;
        std::string text;
        const char *verdict;  // empty: no problem
    } cases[] = {
        {"as saved", *gear, ""},
        {"a quoted text that looks like a cut, a bad number in it",
         with_line_near(*gear, 0.5, "#999999 = CARTESIAN_POINT('a;\n#999998 = (1.5X,',(1.,2.,3.));\n"), ""},
        {"a comment that looks like a cut, a bad number in it",
         with_line_near(*gear, 0.5, "/* x;\n#999998 = CARTESIAN_POINT('',(1.2.3)); */\n"), ""},
        {"a list nested over a cut",
         with_line_near(*gear, 0.5, "#999999 = CARTESIAN_POINT('',((((((((((;\n#1=((((((((((0.))))))))))))))))))));\n"),
         "nest deeper than 16 levels"},
        {"a list of items on both sides of a cut", with_line_near(*gear, 0.5, long_list), "more than 12000 items"},
        {"a malformed number after a cut", with_line_near(*gear, 0.5, "#999999 = CARTESIAN_POINT('',(1.5X,0.,0.));\n"),
         "the malformed number 1.5X"},
        {"a list open over a cut", with_line_near(*gear, 0.5, "#999999 = CARTESIAN_POINT('',(1. ;\n#5,0.));\n"), ""},
        {"the end of the file in the middle", with_line_near(*gear, 0.5, "END-ISO-10303-21;\n"), "text after its END-ISO"},
        {"a quoted text that never ends, late",
         gear->substr(0, gear->rfind("ENDSEC;")) + "#99 = REPRESENTATION_ITEM('gear);\n" + gear->substr(gear->rfind("ENDSEC;")),
         "a quoted text in it never ends"},
        {"a quote a later entity's quote closes", with_line_near(*gear, 0.5, "#999999 = REPRESENTATION_ITEM('gear);\n"), ""},
        {"a comment that never ends, early", with_line_near(*gear, 0.3, "/* and so on\n"), "a comment in it never ends"},
        {"a number beyond a gear's, late", with_line_near(*gear, 0.75, "#999999 = CARTESIAN_POINT('',(1.E300,0.,0.));\n"),
         "1.E300, beyond 1e+07"},
        {"two faults: the first in the text is the one said",
         with_line_near(with_line_near(*gear, 0.75, "#999999 = CARTESIAN_POINT('',(1.5X,0.,0.));\n"), 0.25,
                        "#999998 = CARTESIAN_POINT('',(1.2.3,0.,0.));\n"),
         "the malformed number 1.2.3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = spurgear::text_problem_in_parts(c.text, 1);
        if (*c.verdict == '\0') EXPECT_EQ(whole, "");
        else EXPECT_NE(whole.find(c.verdict), std::string::npos) << whole;
        for (const size_t parts : {2, 3, 4, 7, 16, 64, 1000}) EXPECT_EQ(spurgear::text_problem_in_parts(c.text, parts), whole) << parts << " parts";
    }
}
