// Running the plug-in as a CAD host runs a user function, and saving the part it built.
// May use: calls/ (the session the plug-in's calls filled), model/, files/, common/, OpenCASCADE, Cairo.
#ifndef SPURGEAR_RUN_SESSION_H
#define SPURGEAR_RUN_SESSION_H

#include <TopoDS_Shape.hxx>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calls/host_session.h"
#include "calls/run_progress.h"  // the stages of a run and of saving show on a terminal
#include "common/error.h"
#include "common/gear_data.h"
#include "common/mounting_data.h"
#include "common/shop_figures.h"
#include "common/units.h"
#include "files/file_set.h"

namespace spurgear {

struct RunRequest {
    std::string plugin_path;
    DialogAnswers answers;
    std::string journal_path;  // empty: no journal
    BodyMethod body_method = BodyMethod::AUTOMATIC;
    std::vector<InjectedFailure> failures;
};

// Loads the plug-in, checks its two exports, calls ufusr once, and unloads it
// when ufusr_ask_unload says 1. The session keeps the part for saving.
// The journal is written under a temporary name and put in place when ufusr
// has returned, whatever the run's outcome. A PLUGIN error when the plug-in
// could not be run, WRITE when the journal could not be written whole.
Error run_user_function(const RunRequest &request);

// A plug-in that calls exit while it is loaded and runs is said to have ended
// the process. The handler gets that PLUGIN error and may end the process
// itself with a status of its choosing; when it returns, or none is set, the
// error is said on standard error and the exit goes on with the plug-in's
// status. A crash in the meantime is said on standard error, and the process
// dies of its signal.
using ProcessEndedHandler = void (*)(const Error &ended);
void on_process_ended_by_plugin(ProcessEndedHandler handler);

// The tooth system for the summary, in module terms (m = 25.4 / P mm), when
// the caller knows it (the tooth-system table is the inspection's).
struct ToothSystemTerms {
    int number = 0;
    std::string name;
    double addendum = 0.0, dedendum = 0.0, fillet_radius = 0.0;  // times the module
    double pressure_angle_degrees = 0.0;
    double dedendum_addition_inches = 0.0;  // fine pitch's constant beside its dedendum term
};

// A build's quick self-check of the solid it saves: whether the inspection of
// the saved gear would pass, and if not why (in the files' unit). The caller
// makes it (the measuring is the inspection's, which this role may not use).
struct SelfCheck {
    bool pass = true;
    std::vector<std::string> reasons;  // none when it passes
    double seconds = 0.0;
};
using SelfCheckOfSolid = std::function<SelfCheck(const TopoDS_Shape &solid)>;

struct SaveRequest {
    std::string step_path;  // the PNG and JSON go beside it, with its stem
    bool stl = false;
    bool dxf = false;  // the outline at the blank's base as a DXF beside the STEP, in units
    bool brep = false;  // the solid as OpenCASCADE's BREP text beside the STEP, always in millimetres
    // The BREP and the summary only (a program that reads the solid as BREP, such as the FreeCAD
    // add-on): no STEP and no picture are made or written; step_path still names their stem.
    bool brep_only = false;
    // The BREP in binary form instead of text, as <stem>.bin: FreeCAD's binary shape (OpenCASCADE's
    // binary shape set and FreeCAD's trailer), every number to its bit, written in a quarter of the time.
    bool brep_binary = false;
    int pause_before_rename_ms = 0;  // test aid: the wait with every file under its temporary name
    // Stage the files into this set and leave them there for its owner to put in place with
    // its own (a pair's assembly and its gears, one set); none: the save commits its own set.
    FileSet *stage_into = nullptr;
    // The ideal shop figures for the summary, when the caller knows the tooth system
    // (the tooth-system table is the inspection's, which this role may not use).
    std::optional<ShopFigures> shop_figures;
    // The ideal gear's plain data for the summary's "gear", when the caller
    // knows the tooth system (from the same table); written in units.
    std::optional<GearData> gear_data;
    // The unit of every file written (the part itself stays in inches); the
    // STL is written in millimetres whatever this says, as slicers read it.
    LengthUnit units = LengthUnit::INCH;
    double stl_tolerance = 0.0;  // the STL's chordal deviation in inches; 0: the default
    std::optional<ToothSystemTerms> tooth_system;
    // The mounting the saved solid carries (mounting/: bore, keyseat, hub,
    // set-screw hole, cut and fused on the built gear before anything is
    // written), and the summary's "mounting"; none: the gear as built.
    std::optional<MountingDesign> mounting;
    // Run on the solid once it is checked and its STEP text made, its
    // verdict in the summary (self_check); none: no self-check. With strict,
    // a solid that fails it is not saved (INSPECTION_FAILED, nothing written).
    SelfCheckOfSolid self_check;
    bool strict = false;
};

// The STL's chordal deviation when none is asked for, in inches, from the
// gear's outside diameter and whole teeth (0 for a plain blank): the finer of
// STL_DEVIATION_OF_GEAR of the diameter and STL_DEVIATION_OF_TOOTH of the
// tooth's size (the diameter over N + 2, the module of the full-depth
// systems). The first keeps the mesh's volume within 0.1% of the solid's
// on few teeth, the second keeps many small teeth's flanks curved.
double default_stl_deviation(double outside_diameter, int teeth);
// The finest deviation an STL is made with: a millionth of the outside
// diameter (and never below the modeller's confusion); a finer one asks for
// a mesh of millions of triangles that no printer resolves, and is refused.
constexpr double STL_FINEST_DEVIATION_OF_GEAR = 1e-6;

// Every file a save may put in place: the STEP, the PNG, the JSON and, on request, the STL, the DXF
// and the BREP (with brep_only, the BREP and the JSON alone, and the STL and DXF on request).
std::vector<std::string> save_targets(const SaveRequest &request);
// Where the request's BREP goes: <stem>.brep, or <stem>.bin in binary form.
std::string brep_path(const SaveRequest &request);

// A file a summary belongs to (the STEP; with brep_only, the BREP), as it was written.
struct FileIdentity {
    std::string file;  // its name, without the folder (the summary lies beside it)
    size_t bytes = 0;
    std::string sha256;  // lower-case hexadecimal
};

struct SaveResult {
    bool valid = false;
    double volume = 0.0;
    int faces = 0;
    double check_seconds = 0.0, step_seconds = 0.0, picture_seconds = 0.0;
    std::string picture_problem;  // why the picture shows no gear, when it does not
    std::optional<SelfCheck> self_check;  // when the request asked for one
    FileIdentity step;  // empty with brep_only
    FileIdentity brep;  // with brep_only
    std::vector<std::string> written;
    TopoDS_Shape solid;  // the solid the files carry: the gear with its mounting, when it has one
};

// The checked body: a section prism that fails the validity check is built
// again by booleans. Fills valid, volume and faces of result; a solid of no
// positive volume is not valid.
const BodyBuild &checked_body(SaveResult *result);

// Writes the STEP (in the request's unit, body named), the PNG of the fitted view (when the
// picture has bytes), the JSON summary and, on request, an STL and the DXF
// of the outline (output/profile_dxf.h): each is
// written whole under a temporary name first, and only when all are written
// are they renamed into place, the STEP last; written lists those in place.
// Every target is checked first (check_target): one that is not a regular
// file refuses the whole save (WRITE). A part whose solid is missing, not
// valid, or encloses no material (a reversed or empty solid) writes nothing
// (NO_GEAR).
Error save_part(const SaveRequest &request, SaveResult *result);

// The curves the plug-in handed the host, as its summary records them: each
// spline's pole rows as received (x, y, z, weight), and the step of its one
// pattern in radians (0: none, or several).
struct PluginCurves {
    std::vector<std::vector<double>> spline_poles;
    double pattern_step = 0.0;
};
PluginCurves plugin_curves(const Part &part);

// The self-check's reasons as one line, "; " between.
std::string joined_reasons(const SelfCheck &check);

// The JSON summary of the part the session holds, naming the STEP of result.step,
// with the ideal shop figures when they are given.
// Every figure of the gear is in the request's units; the record of the
// plug-in's calls stays in its inches, as received.
std::string part_summary_json(const SaveResult &result, const SaveRequest &request);

}  // namespace spurgear

#endif
