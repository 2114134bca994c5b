// Gears built by the plug-in in the OpenCASCADE host: valid solids with the
// expected gaps, volumes, faces and diameters, and the STEP read back.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "geometry/gear_dimensions.h"
#include "output/run_session.h"
#include "tests/gear_checks.h"
#include "tests/test_files.h"

using namespace spurgear;

namespace {

struct GearCase {
    const char *name;
    int tooth_system;
    double pitch_diameter, teeth, length;
    const char *outline;  // KEEP_RADIAL_LINES, DROP_RADIAL_LINES or ROOT_ABOVE_BASE
    // OpenCASCADE's volume integration keeps nine digits, but not on a flank
    // that leaves the base circle with a near-cusp (d a hair below rf).
    double volume_tolerance = 1e-9;
};

struct BuiltGear {
    BodyBuild body;
    SaveResult check;
    GearDimensions dimensions;
};

BuiltGear build(const GearCase &c, BodyMethod method = BodyMethod::AUTOMATIC)
{
    RunRequest request;
    request.plugin_path = SPURWORK_PLUGIN_PATH;
    request.answers.tooth_system = c.tooth_system;
    request.answers.pitch_diameter = c.pitch_diameter;
    request.answers.teeth = c.teeth;
    request.answers.length = c.length;
    request.body_method = method;
    EXPECT_EQ(run_user_function(request).message, "");
    BuiltGear gear;
    gear.body = checked_body(&gear.check);
    compute_gear_dimensions(c.tooth_system, GearInput{c.pitch_diameter, c.teeth, c.length}, &gear.dimensions);
    return gear;
}

// Faces of the solid by what they are: flanks, fillets, root, tips, radial line faces, ends.
std::map<std::string, int> face_kinds(const TopoDS_Shape &solid, const GearDimensions &d, double blank_radius)
{
    std::map<std::string, int> kinds;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(e.Current()));
        if (Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface)) {
            ++kinds[std::abs(plane->Axis().Direction().Z()) > 0.5 ? "end" : "radial"];
        } else if (Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
            const double r = cylinder->Radius();
            // Radii from arcs through three points carry rounding relative to their size.
            const double tolerance = 1e-12 * (1.0 + r) * 1e3;
            ++kinds[std::abs(r - d.fillet_radius) < tolerance   ? "fillet"
                    : std::abs(r - d.root_radius) < tolerance ? "root"
                    : std::abs(r - blank_radius) < tolerance  ? "tip"
                                                               : "other cylinder"];
        } else if (Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface)) {
            ++kinds["flank"];
        } else {
            ++kinds["other"];
        }
    }
    return kinds;
}

// The direction of rising parameter of a curve at one of its ends, in the plane.
gp_Vec curve_direction(const CurveObject &curve, double end)
{
    gp_Pnt point;
    gp_Vec d1;
    curve.carrier->D1(end, point, d1);
    return gp_Vec(gp_Dir(d1.X(), d1.Y(), 0.0));
}

// Each root fillet meets the curves at its ends with their tangent: a fillet
// that only touches a flank's end at an angle is a corner, not a fillet.
void expect_tangent_fillets()
{
    int joins = 0;
    for (const PartObject &fillet : session().part.objects) {
        if (!fillet.is_curve || fillet.deleted || fillet.curve.kind != CurveKind::FILLET) continue;
        for (double fillet_end : {fillet.curve.first, fillet.curve.last}) {
            const gp_Pnt at = fillet.curve.carrier->Value(fillet_end);
            for (const PartObject &other : session().part.objects) {
                if (!other.is_curve || other.deleted || other.tag == fillet.tag) continue;
                for (double other_end : {other.curve.first, other.curve.last}) {
                    if (other.curve.carrier->Value(other_end).Distance(at) > COINCIDENCE) continue;
                    const double sine =
                        curve_direction(fillet.curve, fillet_end).Crossed(curve_direction(other.curve, other_end)).Magnitude();
                    EXPECT_LT(sine, 1e-8) << "fillet " << fillet.tag << " meets curve " << other.tag << " at an angle";
                    ++joins;
                }
            }
        }
    }
    EXPECT_EQ(joins, 4);  // two fillets, each joining two curves
}

void expect_gear(const GearCase &c, const BuiltGear &gear)
{
    expect_tangent_fillets();
    ASSERT_FALSE(gear.body.solid.IsNull()) << gear.body.message;
    EXPECT_TRUE(gear.check.valid);
    EXPECT_EQ(gear.body.method, "section prism") << gear.body.fallback_why;
    const int gaps = static_cast<int>(c.teeth);
    EXPECT_EQ(gear.body.gap_count, gaps);
    const double blank_radius = blank_radius_of_part();
    EXPECT_NEAR(2.0 * blank_radius, gear.dimensions.outside_diameter, 1e-6);
    EXPECT_NEAR(gear.check.volume, expected_volume(gear.body.gap_count, blank_radius, c.length), c.volume_tolerance * gear.check.volume);

    std::map<std::string, int> expected = {{"end", 2}, {"flank", 2 * gaps}, {"fillet", 2 * gaps},
                                           {"root", gaps}, {"tip", gaps}};
    if (std::string(c.outline) == "KEEP_RADIAL_LINES") expected["radial"] = 2 * gaps;
    EXPECT_EQ(face_kinds(gear.body.solid, gear.dimensions, blank_radius), expected);

    // The outside diameter of the solid itself: its farthest vertex from the axis.
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(gear.body.solid, TopAbs_VERTEX, vertices);
    double farthest = 0.0;
    for (int i = 1; i <= vertices.Extent(); ++i) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
        farthest = std::max(farthest, std::hypot(p.X(), p.Y()));
    }
    EXPECT_NEAR(2.0 * farthest, gear.dimensions.outside_diameter, 1e-6);
}

// Near-boundary tooth counts: system 1 on 12 has d = rf at 57.8607055137 teeth,
// system 2 on 12 has Rr = Rb at 38.3700971615 teeth.
const GearCase GEARS[] = {
    {"system 1 default", 1, 12, 48, 2, "KEEP_RADIAL_LINES"},
    {"system 2 default", 2, 12, 48, 2, "ROOT_ABOVE_BASE"},
    {"system 3 default", 3, 12, 48, 2, "ROOT_ABOVE_BASE"},
    {"system 4 default", 4, 12, 48, 2, "ROOT_ABOVE_BASE"},
    {"system 5 default", 5, 12, 48, 2, "ROOT_ABOVE_BASE"},
    {"system 6 default", 6, 12, 48, 2, "ROOT_ABOVE_BASE"},
    {"system 1, 60 teeth", 1, 12, 60, 2, "DROP_RADIAL_LINES"},
    {"system 2, 20 teeth", 2, 12, 20, 2, "KEEP_RADIAL_LINES"},
    {"system 2, 35 teeth", 2, 12, 35, 2, "DROP_RADIAL_LINES"},
    {"d 3.3e-7 above rf", 1, 12, 57.8606055137386, 2, "KEEP_RADIAL_LINES"},
    {"d 3.3e-7 below rf", 1, 12, 57.8608055137386, 2, "DROP_RADIAL_LINES", 2e-9},
    {"Rr 4.7e-7 below Rb", 2, 12, 38.3700471614981, 2, "DROP_RADIAL_LINES"},
    // The radial line 3.5e-5 shorter than the fillet radius: the fillet meets
    // the flank continued straight on past its start on the base circle.
    {"fine pitch, 32 teeth on 1", 6, 1, 32, 0.5, "DROP_RADIAL_LINES"},
    {"Rr 4.7e-7 above Rb", 2, 12, 38.3701471614981, 2, "ROOT_ABOVE_BASE"},
    {"fractional 20.5 teeth", 2, 12, 20.5, 1, "KEEP_RADIAL_LINES"},
    {"8 teeth", 2, 4, 8, 1, "KEEP_RADIAL_LINES"},
    {"300 teeth", 2, 120, 300, 3, "ROOT_ABOVE_BASE"},
    {"pitch diameter 0.5", 5, 0.5, 24, 0.1, "ROOT_ABOVE_BASE"},
    {"pitch diameter 120, fine pitch", 6, 120, 150, 4, "ROOT_ABOVE_BASE"},
    {"14.5 degrees, 300 teeth", 1, 30, 300, 1, "ROOT_ABOVE_BASE"},
};

TEST(HostGear, EverySystemAndOutlineGivesTheExpectedSolid)
{
    for (const GearCase &c : GEARS) {
        SCOPED_TRACE(c.name);
        expect_gear(c, build(c));
    }
}

TEST(HostGear, FractionalTeethLeaveTheLastToothWide)
{
    const GearCase c = {"20.5", 2, 12, 20.5, 1, "KEEP_RADIAL_LINES"};
    const BuiltGear gear = build(c);
    // 20 gaps 17.560976 degrees apart: the tip between the last gap and the
    // first spans one extra half pitch.
    std::vector<double> tip_sweeps;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(gear.body.solid, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge &edge = TopoDS::Edge(edges(i));
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve);
        if (!circle.IsNull() && std::abs(circle->Radius() - blank_radius_of_part()) < 1e-12 &&
            std::abs(BRep_Tool::Pnt(TopExp::FirstVertex(edge)).Z()) < 1e-9)
            tip_sweeps.push_back(last - first);
    }
    ASSERT_EQ(tip_sweeps.size(), 20u);
    std::sort(tip_sweeps.begin(), tip_sweeps.end());
    const double pitch = 17.560976 * M_PI / 180.0;  // the pattern angle text
    EXPECT_NEAR(tip_sweeps.back() - tip_sweeps.front(), 2.0 * M_PI - 20 * pitch, 1e-9);
    EXPECT_NEAR(tip_sweeps[18], tip_sweeps[0], 1e-9);
}

TEST(HostGear, SectionPrismAndBooleansGiveTheSameSolid)
{
    const GearCase cases[] = {{"keep", 1, 12, 48, 2, "KEEP_RADIAL_LINES"},
                              {"drop", 2, 12, 35, 2, "DROP_RADIAL_LINES"},
                              {"above, fractional", 5, 12, 20.5, 1.5, "ROOT_ABOVE_BASE"}};
    for (const GearCase &c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltGear prism = build(c);
        const BuiltGear booleans = build(c, BodyMethod::GENERAL_BOOLEANS);
        EXPECT_EQ(booleans.body.method, "boolean cut");
        EXPECT_TRUE(booleans.check.valid);
        EXPECT_EQ(prism.check.faces, booleans.check.faces);
        EXPECT_NEAR(prism.check.volume, booleans.check.volume, 1e-9 * prism.check.volume);
    }
}

double read_step_volume(const std::string &path)
{
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1.0;
    reader.TransferRoots();
    GProp_GProps volume;
    BRepGProp::VolumeProperties(reader.OneShape(), volume);
    return volume.Mass();
}

TEST(HostGear, StepReadsBackToTheSameVolume)
{
    const ScratchFolder folder("step_readback");
    ASSERT_FALSE(folder.path().empty());
    for (const GearCase &c : {GEARS[0], GEARS[6], GEARS[13]}) {
        SCOPED_TRACE(c.name);
        const BuiltGear gear = build(c);
        SaveRequest save;
        save.step_path = folder.file("gear.step");
        SaveResult saved;
        ASSERT_EQ(save_part(save, &saved).message, "");
        EXPECT_NEAR(read_step_volume(save.step_path), saved.volume, 1e-9 * saved.volume);
    }
}

// A solid that holds no material is no gear, however it came to be: turned
// inside out (every face's normal inward, so its volume is negative) or with
// no shell at all. The save refuses both and writes nothing.
TEST(HostGear, SaveRefusesASolidOfNoPositiveVolume)
{
    // Built by booleans, so that no section-prism fallback rebuilds the planted solid.
    const BuiltGear gear = build(GEARS[1], BodyMethod::GENERAL_BOOLEANS);
    ASSERT_TRUE(gear.check.valid);
    TopoDS_Solid empty;
    BRep_Builder().MakeSolid(empty);
    const struct {
        const char *name;
        TopoDS_Shape solid;
    } planted[] = {{"reversed", gear.body.solid.Reversed()}, {"empty", empty}};
    for (const auto &p : planted) {
        SCOPED_TRACE(p.name);
        HostSession &s = session();
        s.body.solid = p.solid;
        s.body_revision = s.part.revision;  // the session's body is the part's current one
        const ScratchFolder folder("save_refused");
        ASSERT_FALSE(folder.path().empty());
        SaveRequest save;
        save.step_path = folder.file("gear.step");
        save.stl = true;
        SaveResult saved;
        const Error problem = save_part(save, &saved);
        EXPECT_EQ(problem.kind, ErrorKind::NO_GEAR) << problem.message;
        EXPECT_NE(problem.message.find("encloses no material"), std::string::npos) << problem.message;
        EXPECT_FALSE(saved.valid);
        EXPECT_LE(saved.volume, 0.0);
        EXPECT_TRUE(saved.written.empty());
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

}  // namespace
