// Saving the part: the checked body as STEP (and STL), the fitted view as PNG, and the JSON summary.
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BinTools.hxx>
#include <BinTools_ShapeSet.hxx>
#include <IMeshTools_Parameters.hxx>
#include <OSD_Path.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>
#include <BRep_Tool.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopExp_Explorer.hxx>
#include <gp.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <thread>

#include "common/tolerances.h"
#include "files/file_set.h"
#include "model/gear_integrals.h"
#include "model/solid_check.h"
#include "mounting/mounted_solid.h"
#include "host/host_dialogs.h"
#include "output/part_picture.h"
#include "output/profile_dxf.h"
#include "output/run_session.h"
#include "output/solid_step.h"

namespace spurgear {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A section prism is checked by the check made for it (linear in its end
// faces' edges); a boolean body by OpenCASCADE's full analyzer.
bool is_valid_solid(const BodyBuild &body)
{
    if (body.solid.IsNull()) return false;
    return (body.method == SECTION_PRISM ? check_prism_solid(body.solid) : check_solid_fully(body.solid)).valid;
}

// The volume by OpenCASCADE's integration over every face (gear_integrals.h
// says when span by span). (A prism's end face area times its length is
// faster, but where joins are covered by vertex tolerances the end face's
// boundary integral alone drifts in the ninth digit.)
double body_volume(const BodyBuild &body) { return solid_volume(body.solid); }

// The gear's axis: its blank cylinder's, or Z when the part has none.
gp_Dir body_axis(const BodyBuild &body)
{
    const PartObject *blank = session().part.find(body.body_feature);
    return blank != nullptr ? blank->feature.placement.Direction() : gp::DZ();
}

// The gear's own frame, the blank cylinder's placement; the standard frame when the part has none.
gp_Ax2 blank_frame(const BodyBuild &body)
{
    const PartObject *blank = session().part.find(body.body_feature);
    return blank != nullptr ? blank->feature.placement : gp_Ax2();
}

double blank_radius(const BodyBuild &body)
{
    const PartObject *blank = session().part.find(body.body_feature);
    return blank != nullptr ? blank->feature.radius : 1.0;
}

// The STEP text of the solid in the unit, the body named, its side faces
// before its end faces: each edge's entity is then made from the small face
// it bounds rather than from an end face of all the outline's edges. The model
// the text was made from goes to spent, to be released when the caller chooses
// (freeing every entity one by one is about a fifth of a large gear's STEP
// time, and can go on while the files are written).
Error step_text(const BodyBuild &body, LengthUnit units, std::string *text, SpentStepModel *spent)
{
    return solid_step_text(with_end_faces_last(body.solid, body_axis(body)), units, "spur_gear", text, spent);
}

// The default STL deviation's two parts (default_stl_deviation), from
// StlMesh.DISABLED_Survey (tests/stl_mesh_test.cpp: gears of 6 to 1000 teeth,
// 0.25 to 200 in): at 1e-4 of the outside diameter the mesh's volume was
// within 1.7e-4 of the solid's on every one (3e-4 of it gave up to 4.8e-4,
// 1e-3 up to 7.8e-4, too near the 1e-3 a print may lose); on many teeth
// 1/100 of the module is the finer and keeps each flank a curve of several facets.
constexpr double STL_DEVIATION_OF_GEAR = 1e-4;
constexpr double STL_DEVIATION_OF_TOOTH = 1e-2;
// The largest turn between neighbouring facets along a curve (radians): a
// fillet's quarter turn is at least eight facets, however small the fillet.
constexpr double STL_ANGULAR_DEFLECTION = 0.2;

// The faces' triangles as one mesh, every node in millimetres (an STL carries
// no unit and slicers read millimetres), each triangle turned to face out of
// the solid; false when a face holds no triangles.
bool millimetre_mesh(const TopoDS_Shape &solid, Handle(Poly_Triangulation) *mesh)
{
    int nodes = 0, triangles = 0;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) face_mesh = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), location);
        if (face_mesh.IsNull() || face_mesh->NbTriangles() == 0) return false;
        nodes += face_mesh->NbNodes();
        triangles += face_mesh->NbTriangles();
    }
    if (triangles == 0) return false;
    *mesh = new Poly_Triangulation(nodes, triangles, Standard_False);
    int node_base = 0, triangle_base = 0;
    for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face &face = TopoDS::Face(e.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) face_mesh = BRep_Tool::Triangulation(face, location);
        const gp_Trsf placement = location.Transformation();
        for (int i = 1; i <= face_mesh->NbNodes(); ++i) {
            const gp_Pnt p = face_mesh->Node(i).Transformed(placement);
            (*mesh)->SetNode(node_base + i, gp_Pnt(inches_to(LengthUnit::MILLIMETRE, p.X()),
                                                   inches_to(LengthUnit::MILLIMETRE, p.Y()),
                                                   inches_to(LengthUnit::MILLIMETRE, p.Z())));
        }
        // A face reversed in the shell has its triangles' normals against the solid's outside.
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= face_mesh->NbTriangles(); ++t) {
            int a, b, c;
            face_mesh->Triangle(t).Get(a, b, c);
            if (reversed) std::swap(b, c);
            (*mesh)->SetTriangle(triangle_base + t, Poly_Triangle(node_base + a, node_base + b, node_base + c));
        }
        node_base += face_mesh->NbNodes();
        triangle_base += face_mesh->NbTriangles();
    }
    return true;
}

// OpenCASCADE's mesher keeps a failure on a face to itself (the face is left without a mesh): a
// mesh missing a face when the address space has come within this much of its limit is memory
// that ran out (seen at 120 MB on two cores), not a face that cannot be meshed. The mesher's
// blocks are far smaller.
const size_t STL_MESH_MEMORY_HEADROOM_BYTES = 16u * 1000u * 1000u;

// Memory that ran out while the mesh was made, said as such (std::bad_alloc).
struct MeshOutOfMemory : std::bad_alloc {
    const char *what() const noexcept override { return "the STL's mesher left a face without a mesh"; }
};

Error stage_stl(const BodyBuild &body, double deviation, const std::string &path, FileSet *files)
{
    IMeshTools_Parameters parameters;
    parameters.Deflection = deviation;
    parameters.Angle = STL_ANGULAR_DEFLECTION;
    // Every face of the gear is ruled along its axis by straight lines (end and
    // radial planes, tip, root and fillet cylinders, extruded flanks): facets
    // between its edges' points lie on it along the rulings, so nodes inside a
    // face add triangles and no accuracy (on the ends they made the mesh grow
    // as 1 / deviation, not its square root), and its edges' deviation is the mesh's.
    parameters.InternalVerticesMode = Standard_False;
    parameters.ControlSurfaceDeflection = Standard_False;
    // On this thread: a fault on a worker thread has no catch frame of ours.
    parameters.InParallel = Standard_False;
    // A mesh left on the solid by an earlier save, finer or coarser, is not this one.
    BRepTools::Clean(body.solid);
    BRepMesh_IncrementalMesh meshing(body.solid, parameters);
    Handle(Poly_Triangulation) mesh;
    if (!millimetre_mesh(body.solid, &mesh)) {
        if (address_space_nearly_spent(STL_MESH_MEMORY_HEADROOM_BYTES)) throw MeshOutOfMemory();
        return error(ErrorKind::WRITE, "cannot write " + path + ": a face of the solid could not be meshed");
    }
    std::string temporary;
    if (Error problem = stage_file_name(files, path, &temporary)) return problem;
    // The writer says only that it failed: the system's reason is in errno
    // when a write or the close failed.
    errno = 0;
    if (!RWStl::WriteBinary(mesh, OSD_Path(temporary.c_str()))) {
        const int why = errno;
        return error(ErrorKind::WRITE, "cannot write " + path + ": " + (why != 0 ? std::strerror(why) : "the STL writer failed"));
    }
    return {};
}

}  // namespace

double default_stl_deviation(double outside_diameter, int teeth)
{
    const double of_gear = STL_DEVIATION_OF_GEAR * outside_diameter;
    if (teeth < 1) return of_gear;
    return std::min(of_gear, STL_DEVIATION_OF_TOOTH * outside_diameter / (teeth + 2));
}

namespace {

// The STL's deviation: the one asked for, else the default; a USAGE error
// when the one asked for is finer than the finest (STL_FINEST_DEVIATION_OF_GEAR).
Error stl_deviation_of(const SaveRequest &request, const BodyBuild &body, double *deviation)
{
    const double outside_diameter = 2.0 * blank_radius(body);
    if (!(request.stl_tolerance > 0.0)) {
        *deviation = default_stl_deviation(outside_diameter, body.gap_count);
        return {};
    }
    const double finest = std::max(CONFUSION, STL_FINEST_DEVIATION_OF_GEAR * outside_diameter);
    if (!(request.stl_tolerance >= finest)) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "--stl-tolerance %.6g %s is finer than the finest this host meshes, %.6g %s (a millionth of "
                      "the outside diameter %.6g %s, and no less than the solid's own accuracy of %g %s): the STL "
                      "would be millions of triangles; nothing written",
                      inches_to(request.units, request.stl_tolerance), unit_symbol(request.units),
                      inches_to(request.units, finest), unit_symbol(request.units),
                      inches_to(request.units, outside_diameter), unit_symbol(request.units),
                      inches_to(request.units, CONFUSION), unit_symbol(request.units));
        return error(ErrorKind::USAGE, text);
    }
    *deviation = request.stl_tolerance;
    return {};
}

// The gear's frame for its mounting: the blank's base on its axis, X and Y
// the part's own, where the plug-in put its first tooth gap's centre (+Y).
gp_Ax2 mounting_frame(const BodyBuild &body)
{
    const gp_Ax2 blank = blank_frame(body);
    if (directions_parallel(blank.Direction().Dot(gp::DZ()))) return gp_Ax2(blank.Location(), gp::DZ(), gp::DX());
    return blank;
}

double blank_length(const BodyBuild &body)
{
    const PartObject *blank = session().part.find(body.body_feature);
    return blank != nullptr ? blank->feature.height : 0.0;
}

// The body the files carry: the built gear with the request's mounting cut
// and fused on (mounted/), or the gear itself when none is asked for.
Error body_to_save(const SaveRequest &request, const BodyBuild &gear, BodyBuild *saved)
{
    *saved = gear;
    if (!request.mounting || gear.solid.IsNull()) return {};
    const ProgressStage stage("mounting the gear");
    return mount_on_gear(gear.solid, mounting_frame(gear), blank_length(gear), *request.mounting, &saved->solid);
}

FileIdentity file_identity(const std::string &path, const std::string &text)
{
    FileIdentity identity;
    const size_t slash = path.find_last_of('/');
    identity.file = slash == std::string::npos ? path : path.substr(slash + 1);
    identity.bytes = text.size();
    identity.sha256 = sha256_hex(text);
    return identity;
}

// The section prism is a shortcut; booleans are the reference.
BodyBuild boolean_body_instead(const Part &part)
{
    BodyBuild body = build_body(part, BodyMethod::GENERAL_BOOLEANS);
    body.fallback_why = "the section prism failed the validity check";
    return body;
}

int face_count(const BodyBuild &body)
{
    int faces = 0;
    for (TopExp_Explorer e(body.solid, TopAbs_FACE); e.More(); e.Next()) ++faces;
    return faces;
}

// What a save makes of a body before it writes anything. The check, the
// volume, the STEP text and the picture each only read the solid (the picture
// meshes copies of the faces it meshes), so they run side by side.
// The solid as OpenCASCADE's BREP text, in millimetres whatever the files' unit (a BREP carries no
// unit, and its readers, FreeCAD among them, take millimetres): the host's own curves, surfaces,
// curves-on-surface and tolerances, scaled by 25.4 and not translated, so a reader holds the solid
// this host checked without the work of a STEP reader (for FreeCAD, 8 ms against 0.37 s on 48 teeth).
// The scaling copies the solid: the original is only read. False when the scaling or the writer fails.
//
// In binary form it is FreeCAD's own binary shape (what its documents keep as PartShape.bin, and
// what Part.Shape().importBinary reads): OpenCASCADE's binary shape set, version 3 (FreeCAD 0.20
// reads no later one), then the shape's index in the set, its location's and its orientation, as
// FreeCAD's writer puts them (OpenCASCADE's BinTools::Write ends the set otherwise, and FreeCAD
// refuses that). The numbers are their own bits rather than printed digits: at 240 teeth 15 ms to
// write instead of 70 ms, and FreeCAD reads it in 28 ms instead of 40 ms.
bool brep_text(const BodyBuild &body, bool binary, std::string *text)
{
    gp_Trsf to_millimetres;
    to_millimetres.SetScale(gp::Origin(), inches_to(LengthUnit::MILLIMETRE, 1.0));
    BRepBuilderAPI_Transform scaled(body.solid, to_millimetres, Standard_True);
    if (!scaled.IsDone()) return false;
    const TopoDS_Shape &solid = scaled.Shape();
    std::ostringstream out;
    if (binary) {
        BinTools_ShapeSet shapes;
        shapes.SetFormatNb(BinTools_FormatVersion_VERSION_3);
        shapes.SetWithTriangles(Standard_False);
        const int index = shapes.Add(solid);
        shapes.Write(out);
        BinTools::PutInteger(out, index);
        BinTools::PutInteger(out, shapes.Locations().Index(solid.Location()));
        BinTools::PutInteger(out, static_cast<int>(solid.Orientation()));
    } else {
        BRepTools::Write(solid, out, Standard_False, Standard_False, TopTools_FormatVersion_CURRENT);
    }
    *text = out.str();
    return static_cast<bool>(out);
}

struct BodyProducts {
    bool valid = false;
    double volume = 0.0;
    std::string step;
    Error step_problem;
    std::string brep;  // with_brep: the BREP text; empty when it could not be made
    std::vector<unsigned char> png;
    std::string picture_problem;
    double check_seconds = 0.0, step_seconds = 0.0, picture_seconds = 0.0;
    std::optional<SelfCheck> self_check;
    // The STEP writing being released; waited for when the products go.
    std::future<void> step_release;
};

// What a save makes: the STEP text unless with_step is false, the picture with with_picture, the
// BREP (binary or text) with with_brep.
struct ProductsAsked {
    bool step = true, picture = true, brep = false, brep_binary = false;
};

BodyProducts make_body_products(const BodyBuild &body, const ProductsAsked &asked, LengthUnit units,
                                const SelfCheckOfSolid &self_check)
{
    BodyProducts made;
    const ProgressStage stage(asked.step ? "checking the solid and writing STEP" : "checking the solid and writing BREP");
    // Under an address-space limit the picture is drawn first and alone: Cairo does not survive
    // every allocation that fails inside it (a stroke crashed 2 pair runs in 40 at 250 MB on two
    // cores), and alone it draws before the check's and the STEP's peak, whose own failures are
    // said as memory that ran out.
    std::future<void> picture;
    // The fonts, when loaded beside the plug-in's run, before the picture's first text.
    if (asked.picture) await_picture_fonts();
    if (asked.picture)
        picture = std::async(address_space_limited() ? std::launch::deferred : std::launch::async,
                             [&body, &made, units] {
                                 const auto start = std::chrono::steady_clock::now();
                                 made.picture_problem = draw_part_picture(session().part, body,
                                                                          session().view_fit_fraction, units, &made.png);
                                 made.picture_seconds = seconds_since(start);
                             });
    if (picture.valid() && address_space_limited()) picture.get();
    // Beside the STEP, which takes as long or longer: the BREP (on 48 teeth 83 ms of 113 the scaling
    // copy; on 240, 0.06 s and 0.08 s for the text) lengthens a run by up to a twentieth at 48 teeth
    // and by 0.05-0.1 s at 240 on a loaded machine, where its thread takes cores from the others'.
    std::future<void> brep;
    if (asked.brep)
        brep = std::async(std::launch::async, [&body, &made, binary = asked.brep_binary] {
            if (!brep_text(body, binary, &made.brep)) made.brep.clear();
        });
    std::future<void> check = std::async(std::launch::async, [&body, &made] {
        const auto start = std::chrono::steady_clock::now();
        made.valid = is_valid_solid(body);
        made.check_seconds = seconds_since(start);
    });
    std::future<void> volume = std::async(std::launch::async, [&body, &made] { made.volume = body_volume(body); });
    if (asked.step) {
        const auto step_start = std::chrono::steady_clock::now();
        SpentStepModel spent;
        made.step_problem = step_text(body, units, &made.step, &spent);
        made.step_seconds = seconds_since(step_start);
        made.step_release = std::async(std::launch::async, [spent = std::move(spent)]() mutable { spent.reset(); });
    }
    check.get();
    volume.get();
    if (picture.valid()) picture.get();  // not valid once drawn first
    if (brep.valid()) brep.get();
    // The self-check last, on this thread: about 1% of the save's time, and no
    // thread more to start where memory is short.
    if (self_check) {
        const auto start = std::chrono::steady_clock::now();
        made.self_check = self_check(body.solid);
        made.self_check->seconds = seconds_since(start);
    }
    return made;
}

}  // namespace

PluginCurves plugin_curves(const Part &part)
{
    PluginCurves curves;
    int patterns = 0;
    for (const PartObject &object : part.objects) {
        if (object.deleted) continue;
        if (object.is_curve && object.curve.kind == CurveKind::SPLINE && !object.received_poles.empty())
            curves.spline_poles.push_back(object.received_poles);
        if (!object.is_curve && object.feature.kind == FeatureKind::INSTANCE_SET) {
            ++patterns;
            curves.pattern_step = object.feature.angle;
        }
    }
    if (patterns != 1) curves.pattern_step = 0.0;
    return curves;
}

std::string joined_reasons(const SelfCheck &check)
{
    std::string joined;
    for (const std::string &reason : check.reasons) joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}

const BodyBuild &checked_body(SaveResult *result)
{
    HostSession &s = session();
    const BodyBuild *body = &current_body();
    if (body->solid.IsNull()) return *body;
    const ProgressStage checking("checking the solid");
    const auto start = std::chrono::steady_clock::now();
    result->valid = is_valid_solid(*body);
    if (!result->valid && body->method == SECTION_PRISM) {
        s.body = boolean_body_instead(s.part);
        body = &s.body;
        result->valid = is_valid_solid(*body);
    }
    result->check_seconds = seconds_since(start);
    if (!body->solid.IsNull()) {
        result->volume = body_volume(*body);
        result->faces = face_count(*body);
        // A solid that claims validity but holds no material is no gear.
        if (!(result->volume > 0.0)) result->valid = false;
    }
    return *body;
}

std::string brep_path(const SaveRequest &request)
{
    return sibling_path(request.step_path, request.brep_binary ? ".bin" : ".brep");
}

std::vector<std::string> save_targets(const SaveRequest &request)
{
    std::vector<std::string> targets;
    if (request.stl) targets.push_back(sibling_path(request.step_path, ".stl"));
    if (request.dxf) targets.push_back(sibling_path(request.step_path, ".dxf"));
    if (request.brep || request.brep_only) targets.push_back(brep_path(request));
    if (!request.brep_only) targets.push_back(sibling_path(request.step_path, ".png"));
    targets.push_back(sibling_path(request.step_path, ".json"));
    if (!request.brep_only) targets.push_back(request.step_path);
    return targets;
}

Error save_part(const SaveRequest &request, SaveResult *result)
{
    if (Error problem = check_targets(save_targets(request))) return problem;
    HostSession &s = session();
    const BodyBuild *body = &current_body();
    if (body->solid.IsNull())
        return error(ErrorKind::NO_GEAR, "no gear solid was built (" + body->message + "); no STEP written");
    double stl_deviation = 0.0;
    if (request.stl)
        if (Error problem = stl_deviation_of(request, *body, &stl_deviation)) return problem;
    const bool with_step = !request.brep_only;
    const bool with_brep = request.brep || request.brep_only;
    const ProductsAsked asked{with_step, with_step && s.view_fits != 0, with_brep, request.brep_binary};
    BodyBuild mounted;
    if (Error problem = body_to_save(request, *body, &mounted)) return problem;
    BodyProducts made = make_body_products(mounted, asked, request.units, request.self_check);
    if (!made.valid && body->method == SECTION_PRISM) {
        s.body = boolean_body_instead(s.part);
        body = &s.body;
        if (body->solid.IsNull())
            return error(ErrorKind::NO_GEAR, "no gear solid was built (" + body->message + "); no STEP written");
        if (Error problem = body_to_save(request, *body, &mounted)) return problem;
        made = make_body_products(mounted, asked, request.units, request.self_check);
    }
    body = &mounted;
    result->valid = made.valid;
    result->volume = made.volume;
    result->solid = body->solid;
    result->faces = face_count(*body);
    result->check_seconds = made.check_seconds;
    result->step_seconds = made.step_seconds;
    result->picture_seconds = made.picture_seconds;
    result->picture_problem = made.picture_problem;
    result->self_check = made.self_check;
    if (!(result->volume > 0.0)) {
        // A solid that claims validity but holds no material is no gear.
        result->valid = false;
        char volume[48];
        std::snprintf(volume, sizeof volume, "%.9g %s^3", cubic_inches_to(request.units, result->volume),
                      unit_symbol(request.units));
        return error(ErrorKind::NO_GEAR, std::string("the gear solid encloses no material (volume ") + volume +
                                             "); no STEP written");
    }
    if (!result->valid) return error(ErrorKind::NO_GEAR, "the gear solid is not a valid solid; no STEP written");
    if (made.step_problem) return made.step_problem;
    if (request.strict && made.self_check && !made.self_check->pass)
        return error(ErrorKind::INSPECTION_FAILED, "--strict: the gear fails its self-check, nothing written: " +
                                                       joined_reasons(*made.self_check));
    const std::string brep_file = brep_path(request);
    if (with_brep && made.brep.empty())
        return error(ErrorKind::WRITE, "cannot write " + brep_file + ": the solid could not be written as BREP");
    if (with_step) {
        result->step = file_identity(request.step_path, made.step);
        if (result->step.sha256.empty()) return error(ErrorKind::WRITE, "cannot hash the STEP text for the summary");
    } else {
        result->brep = file_identity(brep_file, made.brep);
        if (result->brep.sha256.empty()) return error(ErrorKind::WRITE, "cannot hash the BREP text for the summary");
    }

    // Staged in the order they are put in place: the STEP last (with brep_only, the BREP), so
    // that the file a summary names, once in place, always comes with the files of its own run.
    FileSet own;
    FileSet &files = request.stage_into != nullptr ? *request.stage_into : own;
    if (request.stl)
        if (Error problem = stage_stl(*body, stl_deviation, sibling_path(request.step_path, ".stl"), &files)) return problem;
    if (request.dxf)
        if (Error problem = stage_outline_dxf(body->solid, blank_frame(*body), sibling_path(request.step_path, ".dxf"), &files,
                                                 request.units))
            return problem;
    if (with_brep && with_step)
        if (Error problem = stage_file(&files, brep_file, made.brep)) return problem;
    if (!made.png.empty())
        if (Error problem = stage_file(&files, sibling_path(request.step_path, ".png"),
                                       std::string(made.png.begin(), made.png.end())))
            return problem;
    if (Error problem = stage_file(&files, sibling_path(request.step_path, ".json"),
                                   part_summary_json(*result, request) + "\n"))
        return problem;
    if (with_step) {
        if (Error problem = stage_file(&files, request.step_path, made.step)) return problem;
    } else if (Error problem = stage_file(&files, brep_file, made.brep)) {
        return problem;
    }
    if (request.stage_into != nullptr) return {};  // its owner puts the set in place
    if (request.pause_before_rename_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(request.pause_before_rename_ms));
    return commit_files(&files, &result->written);
}

namespace {

// The ideal shop figures under the inspection's key names (its "ideal" values), in the unit.
nlohmann::json shop_figures_json(const ShopFigures &f, LengthUnit units)
{
    const auto ideal_or_null = [units](bool made, double value) {
        return made ? nlohmann::json(inches_to(units, value)) : nlohmann::json();
    };
    return {{"over_pins",
             {{"pin_diameter", inches_to(units, f.over_pins.pin_diameter)},
              {"ideal", ideal_or_null(f.over_pins.made, f.over_pins.measurement)},
              {"contact_radius", inches_to(units, f.over_pins.contact_radius)},
              {"why_not", f.over_pins.made ? nlohmann::json() : nlohmann::json(f.over_pins.why_not)}}},
            {"span",
             {{"teeth", f.span.teeth},
              {"ideal", ideal_or_null(f.span.made, f.span.measurement)},
              {"contact_radius", inches_to(units, f.span.contact_radius)},
              {"why_not", f.span.made ? nlohmann::json() : nlohmann::json(f.span.why_not)}}},
            {"chordal_thickness", {{"ideal", inches_to(units, f.chordal_thickness)}}},
            {"chordal_addendum", {{"ideal", inches_to(units, f.chordal_addendum)}}}};
}

// The tooth system in module terms: multiples of the module m, with fine
// pitch's constant dedendum addition in the unit.
nlohmann::json tooth_system_json(const ToothSystemTerms &t, LengthUnit units)
{
    return {{"number", t.number},
            {"name", t.name},
            {"module_terms",
             {{"addendum", t.addendum},
              {"dedendum", t.dedendum},
              {"fillet_radius", t.fillet_radius},
              {"pressure_angle", t.pressure_angle_degrees},
              {"dedendum_addition", inches_to(units, t.dedendum_addition_inches)}}}};
}

// The values the data dialog handed the plug-in (the accepted ones, else those
// it showed), in its inches.
nlohmann::json plugin_given_json(const HostSession &s)
{
    if (s.data_values.size() != 3) return nullptr;
    return {{"pitch_diameter", s.data_values[0]}, {"teeth", s.data_values[1]}, {"length", s.data_values[2]}};
}

// The gear's plain data, every length in the unit: the module (mm) in
// millimetres, the diametral pitch (teeth per inch) in inches.
nlohmann::json gear_data_json(const GearData &g, LengthUnit units)
{
    const auto length = [units](double inches) { return inches_to(units, inches); };
    nlohmann::json gear = {{"tooth_system", {{"number", g.tooth_system}, {"name", g.tooth_system_name}}},
                           {"teeth", g.teeth},
                           {"pitch_diameter", length(g.pitch_diameter)}};
    if (units == LengthUnit::MILLIMETRE)
        gear["module"] = length(g.pitch_diameter / g.teeth);
    else
        gear["diametral_pitch"] = g.diametral_pitch;
    gear["pressure_angle"] = g.pressure_angle_degrees;
    gear["outside_diameter"] = length(g.outside_diameter);
    gear["root_diameter"] = length(g.root_diameter);
    gear["base_diameter"] = length(g.base_diameter);
    gear["whole_depth"] = length(g.whole_depth);
    gear["circular_tooth_thickness"] = length(g.circular_tooth_thickness);
    return gear;
}

// The mounting in the unit; the keyseat centred on +Y, where the plug-in
// puts its first tooth gap's centre.
nlohmann::json mounting_json(const MountingDesign &m, LengthUnit units)
{
    const auto length = [units](const std::optional<double> &inches) {
        return inches ? nlohmann::json(inches_to(units, *inches)) : nlohmann::json();
    };
    nlohmann::json mounting = {{"bore", length(m.bore)}, {"keyseat", nullptr}, {"hub", nullptr},
                               {"set_screw", length(m.set_screw)},
                               {"rim_thickness", inches_to(units, m.rim_thickness)},
                               {"backup_ratio", m.backup_ratio}};
    if (m.keyseat)
        mounting["keyseat"] = {{"width", inches_to(units, m.keyseat->width)},
                               {"depth_T", inches_to(units, m.keyseat->depth_T)},
                               {"key", m.keyseat->key},
                               {"standard", m.keyseat->standard},
                               {"centred_on", "+Y, the first tooth gap's centre"}};
    if (m.hub)
        mounting["hub"] = {{"diameter", inches_to(units, m.hub->diameter)}, {"length", inches_to(units, m.hub->length)}};
    return mounting;
}

}  // namespace

std::string part_summary_json(const SaveResult &result, const SaveRequest &request)
{
    const LengthUnit units = request.units;
    HostSession &s = session();
    const Part &part = s.part;
    nlohmann::json features = nlohmann::json::array(), curves = nlohmann::json::array(), sets = nlohmann::json::array();
    for (const PartObject &object : part.objects) {
        if (object.is_curve) {
            nlohmann::json curve = {{"tag", object.tag},
                                    {"kind", curve_kind_name(object.curve.kind)},
                                    {"hidden", object.hidden},
                                    {"deleted", object.deleted}};
            // The poles exactly as the host received them (JSON keeps every double's bits).
            if (!object.received_poles.empty()) {
                nlohmann::json rows = nlohmann::json::array();
                for (size_t i = 0; i + 3 < object.received_poles.size(); i += 4)
                    rows.push_back(std::vector<double>(object.received_poles.begin() + static_cast<long>(i),
                                                       object.received_poles.begin() + static_cast<long>(i) + 4));
                curve["poles"] = rows;
            }
            curves.push_back(curve);
            continue;
        }
        const FeatureObject &f = object.feature;
        nlohmann::json entry = {{"tag", object.tag}, {"kind", feature_kind_name(f.kind)}, {"deleted", object.deleted}};
        switch (f.kind) {
        case FeatureKind::CYLINDER: entry["diameter"] = 2.0 * f.radius; entry["height"] = f.height; break;
        case FeatureKind::EXTRUSION:
            entry["target"] = f.target;
            entry["start"] = f.start;
            entry["end"] = f.end;
            entry["profile_curves"] = f.profile_curves;
            break;
        case FeatureKind::INSTANCE_SET:
            entry["count"] = f.count;
            entry["angle_degrees"] = f.angle * 180.0 / M_PI;
            entry["sources"] = f.sources;
            break;
        case FeatureKind::INSTANCE: entry["instance_set"] = f.instance_set; entry["index"] = f.index; break;
        case FeatureKind::FEATURE_SET:
            entry["name"] = f.name;
            sets.push_back({{"tag", object.tag}, {"name", f.name}, {"members", f.members}});
            break;
        }
        features.push_back(entry);
    }
    nlohmann::json expressions = nlohmann::json::object();
    for (const auto &entry : part.expressions.defined) expressions[entry.first] = entry.second;
    const BodyBuild &body = s.body;
    // The dialogs as the plug-in saw them: item k of the six is tooth system k.
    const int tooth_systems = 6;
    const int item = s.menu_outcome - MENU_FIRST_ITEM + 1;
    const bool system_chosen = item >= 1 && item <= tooth_systems;
    nlohmann::json dialogs = {{"menu_result", s.menu_outcome},
                              {"tooth_system", system_chosen ? nlohmann::json(item) : nlohmann::json(nullptr)},
                              {"data_result", s.data_outcome},
                              {"data_values", s.data_values}};
    // The gear's figures (body, shop figures) are in the summary's unit; the
    // record of the plug-in's calls (dialogs, features, expressions, curves)
    // stays in its inches, the doubles exactly as the host received them.
    nlohmann::json summary = {
        {"units", unit_symbol(units)},
        {"plugin_units", unit_symbol(LengthUnit::INCH)},
        {"plugin_given", plugin_given_json(s)},
        {"dialogs", dialogs},
        {"features", features},
        {"expressions", expressions},
        {"curves", curves},
        {"feature_sets", sets},
        {"body",
         {{"valid", result.valid},
          {"volume", cubic_inches_to(units, result.volume)},
          {"faces", result.faces},
          {"tooth_gaps", body.gap_count},
          {"blank_volume", cubic_inches_to(units, body.blank_volume)},
          {"cut_profile_area", square_inches_to(units, body.cut_profile_area)},
          {"method", body.method},
          {"fallback_reason", body.fallback_why}}},
        {"seconds",
         {{"body", s.body_build_seconds},
          {"picture", result.picture_seconds},
          {"check", result.check_seconds},
          {"step", result.step_seconds}}},
    };
    // The file the summary belongs to: the STEP, or the BREP when it is the run's only solid file.
    const auto identity_json = [](const FileIdentity &file) {
        return nlohmann::json{{"file", file.file}, {"bytes", file.bytes}, {"sha256", file.sha256}};
    };
    if (request.brep_only) {
        summary["brep"] = identity_json(result.brep);
        summary["seconds"].erase("step");  // no STEP was made
    } else {
        summary["step"] = identity_json(result.step);
    }
    if (result.self_check) {
        summary["self_check"] = {{"verdict", result.self_check->pass ? "PASS" : "FAIL"},
                                 {"reasons", result.self_check->reasons}};
        summary["seconds"]["self_check"] = result.self_check->seconds;
    }
    if (request.shop_figures) summary["shop_figures"] = shop_figures_json(*request.shop_figures, units);
    if (request.tooth_system) summary["tooth_system"] = tooth_system_json(*request.tooth_system, units);
    if (request.gear_data) summary["gear"] = gear_data_json(*request.gear_data, units);
    if (request.mounting) summary["mounting"] = mounting_json(*request.mounting, units);
    return summary.dump(2);
}

}  // namespace spurgear
