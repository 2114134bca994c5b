// The STL of a saved gear read back (OpenCASCADE's STL reader): millimetres whatever the
// files' unit, a closed mesh whose volume (divergence theorem) is the solid's within 0.1%.
#include <Bnd_Box.hxx>
#include <OSD_Path.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/units.h"
#include "output/run_session.h"
#include "tests/test_files.h"

using namespace spurgear;

namespace {

// The mesh's volume held in millimetres, by the divergence theorem: the sum
// over its triangles of the tetrahedra they make with the origin,
// p1 . (p2 x p3) / 6, and the mesh's extent; every edge must be met by
// exactly two triangles, once each way, for the mesh to close.
struct MeshFigures {
    double volume = 0.0;  // mm^3
    Bnd_Box box;
    double largest_radius = 0.0;  // of a node from the gear's axis, Z
    int triangles = 0;
    int open_edges = 0;  // edges not met once each way by two triangles
};

MeshFigures mesh_figures(const Handle(Poly_Triangulation) &mesh)
{
    MeshFigures f;
    f.triangles = mesh->NbTriangles();
    // The reader merges coincident nodes, so that shared edges name the same two nodes.
    std::map<std::pair<int, int>, int> directed;
    for (int t = 1; t <= mesh->NbTriangles(); ++t) {
        int n[3];
        mesh->Triangle(t).Get(n[0], n[1], n[2]);
        const gp_XYZ a = mesh->Node(n[0]).XYZ(), b = mesh->Node(n[1]).XYZ(), c = mesh->Node(n[2]).XYZ();
        f.volume += a.Dot(b.Crossed(c)) / 6.0;
        for (int k = 0; k < 3; ++k) {
            ++directed[{n[k], n[(k + 1) % 3]}];
            f.box.Add(mesh->Node(n[k]));
            f.largest_radius = std::max(f.largest_radius, std::hypot(mesh->Node(n[k]).X(), mesh->Node(n[k]).Y()));
        }
    }
    for (const auto &edge : directed)
        if (edge.second != 1 || directed.count({edge.first.second, edge.first.first}) == 0 ||
            directed.at({edge.first.second, edge.first.first}) != 1)
            ++f.open_edges;
    return f;
}

struct GearCase {
    const char *name;
    int tooth_system;
    double pitch_diameter, teeth, length;
};

void run_plugin(const GearCase &c)
{
    RunRequest request;
    request.plugin_path = SPURWORK_PLUGIN_PATH;
    request.answers.tooth_system = c.tooth_system;
    request.answers.pitch_diameter = c.pitch_diameter;
    request.answers.teeth = c.teeth;
    request.answers.length = c.length;
    ASSERT_EQ(run_user_function(request).message, "");
}

struct SavedStl {
    SaveResult saved;
    MeshFigures mesh;
    size_t bytes = 0;
    double seconds = 0.0;  // the whole save
};

SavedStl save_with_stl(const ScratchFolder &folder, double tolerance, LengthUnit units = LengthUnit::INCH,
                       bool stl = true)
{
    SavedStl out;
    SaveRequest save;
    save.step_path = folder.file("gear.step");
    save.stl = stl;
    save.stl_tolerance = tolerance;
    save.units = units;
    const auto start = std::chrono::steady_clock::now();
    const Error problem = save_part(save, &out.saved);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(problem.message, "");
    if (!stl || problem) return out;
    const std::string path = folder.file("gear.stl");
    out.bytes = slurp(path).size();
    const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(OSD_Path(path.c_str()));
    EXPECT_FALSE(mesh.IsNull()) << path;
    if (!mesh.IsNull()) out.mesh = mesh_figures(mesh);
    return out;
}

double cubic_millimetres(double cubic_inches)
{
    return inches_to(LengthUnit::MILLIMETRE, inches_to(LengthUnit::MILLIMETRE, inches_to(LengthUnit::MILLIMETRE, cubic_inches)));
}

// The volume the default mesh must keep, to 0.1% of the solid's (a slicer's print is no better).
const double STL_VOLUME_FRACTION = 1e-3;

// A binary STL holds each coordinate as a 4-byte float: 2^-24 of its size.
const double FLOAT_ROUNDING = 2e-7;
// The blank's diameter is written with six decimals (inches): its radius is up to this far off.
const double SIX_DECIMAL_RADIUS = 5e-7;

// Few and many teeth, small and large gears, each outline (root below and
// above the base circle, radial lines dropped), every system's proportions,
// a fractional count, and the 2.5 in gear whose STL printed 2.5 mm across.
const GearCase GEARS[] = {
    {"6 teeth on 0.25 in, full depth 20 deg", 2, 0.25, 6, 0.1},
    {"7 teeth on 12 in, full depth 14.5 deg", 1, 12, 7, 2},
    {"12 teeth on 2.5 in, coarse pitch 25 deg", 5, 2.5, 12, 1},
    {"20.5 teeth on 12 in, full depth 20 deg", 2, 12, 20.5, 2},
    {"35 teeth on 12 in, full depth 20 deg (no radial lines)", 2, 12, 35, 2},
    {"48 teeth on 12 in, stub 20 deg", 3, 12, 48, 2},
    {"60 teeth on 0.5 in, fine pitch 20 deg", 6, 0.5, 60, 0.05},
    {"240 teeth on 60 in, coarse pitch 20 deg", 4, 60, 240, 4},
    {"1000 teeth on 200 in, full depth 20 deg", 2, 200, 1000, 10},
};

// The outside diameter by the standard's proportions: D + 2 a, the addendum
// a = k / P of the system (k = 0.8 for stub, 1 for the others).
double outside_diameter(const GearCase &c)
{
    const double addendum_factor = c.tooth_system == 3 ? 0.8 : 1.0;
    return c.pitch_diameter + 2.0 * addendum_factor * c.pitch_diameter / c.teeth;
}

TEST(StlMesh, DefaultMeshIsInMillimetresClosedAndKeepsTheSolidsVolume)
{
    const ScratchFolder folder("stl_mesh");
    ASSERT_FALSE(folder.path().empty());
    for (const GearCase &c : GEARS) {
        SCOPED_TRACE(c.name);
        run_plugin(c);
        // The files' unit does not change the STL: it is millimetres either way.
        for (LengthUnit units : {LengthUnit::INCH, LengthUnit::MILLIMETRE}) {
            SCOPED_TRACE(unit_symbol(units));
            const SavedStl stl = save_with_stl(folder, 0.0, units);
            EXPECT_EQ(stl.mesh.open_edges, 0);
            const double solid = cubic_millimetres(stl.saved.volume);
            EXPECT_NEAR(stl.mesh.volume, solid, STL_VOLUME_FRACTION * solid) << "relative "
                                                                            << stl.mesh.volume / solid - 1.0;
            // Nodes lie on the solid's edges, the tip circles' among them: the
            // largest radius is the outside radius in millimetres, and the ends
            // lie the tooth length apart; to the float a binary STL holds.
            double x0, y0, z0, x1, y1, z1;
            stl.mesh.box.Get(x0, y0, z0, x1, y1, z1);
            const double outside_radius = inches_to(LengthUnit::MILLIMETRE, 0.5 * outside_diameter(c));
            EXPECT_NEAR(stl.mesh.largest_radius, outside_radius,
                        FLOAT_ROUNDING * outside_radius + inches_to(LengthUnit::MILLIMETRE, SIX_DECIMAL_RADIUS));
            EXPECT_NEAR(z1 - z0, inches_to(LengthUnit::MILLIMETRE, c.length), FLOAT_ROUNDING * outside_radius);
        }
    }
}

// A tolerance asked for is the mesh's: a coarse one keeps fewer triangles and
// less of the volume, a fine one more of both; one finer than a millionth of
// the gear is refused before anything is written.
TEST(StlMesh, ToleranceAskedForIsUsedAndAnAbsurdOneRefused)
{
    const ScratchFolder folder("stl_tolerance");
    ASSERT_FALSE(folder.path().empty());
    run_plugin(GEARS[5]);  // 48 teeth on 12 in: outside diameter 12.4 in
    const SavedStl coarse = save_with_stl(folder, 0.05), fine = save_with_stl(folder, 1e-4);
    EXPECT_LT(coarse.mesh.triangles, fine.mesh.triangles);
    const double solid = cubic_millimetres(fine.saved.volume);
    EXPECT_GT(std::abs(coarse.mesh.volume - solid), std::abs(fine.mesh.volume - solid));
    EXPECT_NEAR(fine.mesh.volume, solid, 1e-4 * solid);

    const ScratchFolder refused_folder("stl_refused");
    ASSERT_FALSE(refused_folder.path().empty());
    for (double tolerance : {1e-6, 1e-9, 1e-300}) {
        SCOPED_TRACE(tolerance);
        SaveRequest save;
        save.step_path = refused_folder.file("gear.step");
        save.stl = true;
        save.stl_tolerance = tolerance;
        SaveResult saved;
        const Error problem = save_part(save, &saved);
        EXPECT_EQ(problem.kind, ErrorKind::USAGE);
        EXPECT_NE(problem.message.find("--stl-tolerance"), std::string::npos) << problem.message;
        EXPECT_NE(problem.message.find("finer than the finest"), std::string::npos) << problem.message;
        EXPECT_TRUE(std::filesystem::is_empty(refused_folder.path()));
    }
    // Without --stl the tolerance is never looked at.
    SaveRequest save;
    save.step_path = refused_folder.file("gear.step");
    save.stl_tolerance = 1e-300;
    SaveResult saved;
    EXPECT_EQ(save_part(save, &saved).message, "");
}

// The survey behind the default deviation (output/save_part.cpp): for each
// gear and several deviations, the mesh's volume error, triangles, bytes and
// the STL's share of the save's time (the save with the STL less the save
// without). Run with --gtest_also_run_disabled_tests --gtest_filter='*Survey*'.
TEST(StlMesh, DISABLED_Survey)
{
    const ScratchFolder folder("stl_survey");
    ASSERT_FALSE(folder.path().empty());
    for (const GearCase &c : GEARS) {
        run_plugin(c);
        const double without = save_with_stl(folder, 0.0, LengthUnit::INCH, false).seconds;
        const double d = outside_diameter(c);
        const double defaults = default_stl_deviation(d, static_cast<int>(c.teeth));
        for (double tolerance : {defaults, 1e-3 * d, 3e-4 * d, 1e-4 * d, 1e-5 * d}) {
            const SavedStl stl = save_with_stl(folder, tolerance);
            const double solid = cubic_millimetres(stl.saved.volume);
            std::printf("%-56s deviation %9.3g in (%7.1e D)%s: volume %+9.2e, %8d triangles, %9zu bytes, STL %.3f s\n",
                        c.name, tolerance, tolerance / d, tolerance == defaults ? " default" : "        ",
                        stl.mesh.volume / solid - 1.0, stl.mesh.triangles, stl.bytes, stl.seconds - without);
        }
    }
}

}  // namespace
