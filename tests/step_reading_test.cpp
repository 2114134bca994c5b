// The STEP reader against damaged files: each is refused with a plain
// message (or read whole), never a crash, a hang or a word on standard output.
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <regex>

#include "inspect/step_reading.h"
#include "tests/test_files.h"

namespace {

using spurgear::ErrorKind;
using spurgear::StepReading;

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

double volume_of(const TopoDS_Shape &shape)
{
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume);
    return volume.Mass();
}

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
