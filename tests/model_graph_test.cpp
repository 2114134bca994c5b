// The model's graph built on all cores against OpenCASCADE's own Interface_Graph of the same model.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Interface_Graph.hxx>
#include <OSD.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPEdit.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepFile_Read.hxx>
#include <TColStd_HArray1OfListOfInteger.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "gear_file/model_graph.h"
#include "tests/test_files.h"

namespace {

// The text loaded by OpenCASCADE's own loader, faults and all.
Handle(StepData_StepModel) model_of(const std::string &text)
{
    STEPControl_Controller::Init();
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol());
    Handle(StepData_StepModel) model = new StepData_StepModel;
    std::istringstream in(text);
    EXPECT_EQ(StepFile_Read("model.step", &in, model, protocol), 0);
    return model;
}

// Each entity's sharing entities, by number, in the graph's order.
std::vector<std::vector<int>> sharings_of(const Interface_Graph &graph)
{
    std::vector<std::vector<int>> sharings;
    const Handle(TColStd_HArray1OfListOfInteger) &table = graph.SharingTable();
    for (int i = table->Lower(); i <= table->Upper(); ++i) {
        sharings.emplace_back();
        for (const int sharing : table->Value(i)) sharings.back().push_back(sharing);
    }
    return sharings;
}

// The text with a line added before the end of its data section.
std::string with_lines(const std::string &text, const std::string &lines)
{
    const size_t end = text.rfind("ENDSEC;");
    return text.substr(0, end) + lines + text.substr(end);
}

// OpenCASCADE's own writer's text of a box and a cylinder.
std::string stock_writers_text(const ScratchFolder &folder)
{
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape());
    builder.Add(both, BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape());
    STEPControl_Writer writer;
    writer.Transfer(both, STEPControl_AsIs);
    writer.Write(folder.file("stock.step").c_str());
    return slurp(folder.file("stock.step"));
}

}  // namespace

// For a saved gear large enough to be shared out over many cores, the stock
// writer's file of two solids, and texts holding what the graph treats apart
// (an entity the loader could not read and kept as a report of its own, one
// of a type it does not know, one referring to itself, one referring to
// another several times), every entity's list of the entities referring to
// it is OpenCASCADE's own, number for number and in its order.
TEST(ModelGraph, EveryEntitysSharingsAreThoseOfOpenCascadesOwnGraph)
{
    struct sigaction before;
    sigaction(SIGSEGV, nullptr, &before);
    OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/Standard_False);
    ScratchFolder folder("model_graph");
    const std::string path = folder.file("gear.step");
    const std::string command = "'" SPURGEAR_PATH "' --system 2 --pitch-diameter 60 --teeth 240 -o '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);
    const std::string gear = slurp(path);
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"as saved", gear},
        {"the stock writer's solids", stock_writers_text(folder)},
        {"an entity the loader could not read", with_lines(gear, "#999999 = CARTESIAN_POINT('',(1.,2.),#12,3);\n")},
        {"an entity of an unknown type", with_lines(gear, "#999999 = NO_SUCH_ENTITY('',(#12,#23));\n")},
        {"an entity referring to itself", with_lines(gear, "#999999 = GEOMETRIC_CURVE_SET('',(#999999,#23));\n")},
        {"an entity referring to another three times",
         with_lines(gear, "#999998 = CARTESIAN_POINT('',(1.,2.,3.));\n#999999 = POLYLINE('',(#999998,#999998,#999998));\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Handle(StepData_StepModel) model = model_of(c.text);
        const std::vector<std::vector<int>> ours = sharings_of(spurgear::graph_of_model(model));
        const std::vector<std::vector<int>> theirs = sharings_of(Interface_Graph(model, /*theModeStat=*/Standard_False));
        EXPECT_EQ(ours.size(), static_cast<size_t>(model->NbEntities()));
        EXPECT_TRUE(ours == theirs);
    }
    EXPECT_GT(model_of(gear)->NbEntities(), 50000);
    sigaction(SIGSEGV, &before, nullptr);
}
