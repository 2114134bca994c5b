// The safe STEP reader: checks the text, loads it, transfers it with modeller signals caught and a time limit.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "gear_file/step_reading.h"

#include "common/address_space.h"

#include "common/leak_checked.h"
#include "common/tolerances.h"
#include "gear_file/model_graph.h"
#include "gear_file/step_loading.h"
#include "gear_file/step_text.h"
#include "model/gear_integrals.h"
#include "model/solid_check.h"
#include "model/workers.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <ElSLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <TopExp.hxx>
#include <gp_Cylinder.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <StepData_StepModel.hxx>
#include <StepFile_Read.hxx>
#include <StepData_Protocol.hxx>
#include <STEPEdit.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <STEPConstruct_UnitContext.hxx>
#include <StepBasic_ConversionBasedUnit.hxx>
#include <StepBasic_ConversionBasedUnitAndLengthUnit.hxx>
#include <StepBasic_HArray1OfNamedUnit.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_SiUnit.hxx>
#include <StepBasic_SiUnitAndLengthUnit.hxx>
#include <StepBasic_Unit.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext.hxx>
#include <StepRepr_GlobalUnitAssignedContext.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <StepShape_SolidModel.hxx>
#include <TopoDS_Compound.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <ShapeFix_Edge.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>
#include <XSControl_Controller.hxx>
#include <XSControl_TransferReader.hxx>
#include <Interface_HGraph.hxx>
#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_GTool.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_PrinterOStream.hxx>
#include <TCollection_AsciiString.hxx>
#include <OSD.hxx>
#include <STEPControl_Controller.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TopExp_Explorer.hxx>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <future>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace spurgear {

namespace {

const char STEP_MAGIC[] = "ISO-10303-21";

// The largest STEP text read: a 1000-tooth gear, the most teeth the command
// builds, saves 12.5 MB (its size grows with the teeth); two and a half
// times that leaves room for other writers' longer numbers and names, and
// refuses a crafted file before the loader spends minutes on it.
const size_t STEP_TEXT_LIMIT_BYTES = 32u * 1000u * 1000u;

// The whole transfer (load, transfer, solid check and volume, and any work
// done beside the check: the inspection's measurement) may take this long at
// least, and this much more per megabyte of text: a 1000-tooth gear (12.5 MB)
// reads and is measured in about 3 s here, so the limit of 30 s it gets only stops
// a runaway, and no file within STEP_TEXT_LIMIT_BYTES holds the command for
// much more than a minute.
const double TRANSFER_BASE_SECONDS = 5.0;
const double TRANSFER_SECONDS_PER_MEGABYTE = 2.0;

Error unreadable(const std::string &name, const std::string &why)
{
    return error(ErrorKind::UNREADABLE, "not a readable STEP: " + name + " " + why);
}

Error out_of_memory(const std::string &name, const std::string &where)
{
    return error(ErrorKind::UNREADABLE, "out of memory while reading " + name + " (" + where + ")");
}

// Standard output belongs to the reports: the reader's messages go nowhere.
void silence_messenger()
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
}

// OpenCASCADE's loader and transfer catch their own failures entity by
// entity and keep no word of why: one that ran out of memory part way
// reports the entities it could not make as faults, as a damaged file's, or
// makes a shape with pieces missing, and has given the memory back by the
// time it returns. A read that fails is put down to memory when the
// process's address space came within this much of its limit (ulimit -v or
// -d): as much as the largest block the loader asks for at once, its index
// of the text's entities and its arrays of parameters, a few times the
// text's size.
const size_t MEMORY_HEADROOM_TEXT_TIMES = 4;
const size_t MEMORY_HEADROOM_LEAST_BYTES = 16u * 1000u * 1000u;

// Set by the reader for the text it reads (one read at a time: the reader's
// shape processing and OpenCASCADE's static settings are process-wide too).
std::atomic<size_t> memory_headroom_bytes(MEMORY_HEADROOM_LEAST_BYTES);

bool memory_is_short()
{
    rlim_t limit = RLIM_INFINITY;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit current;
        if (getrlimit(resource, &current) == 0 && current.rlim_cur != RLIM_INFINITY) limit = std::min(limit, current.rlim_cur);
    }
    if (limit == RLIM_INFINITY) return false;
    return peak_address_space() + memory_headroom_bytes.load() >= limit;
}

// Calls f under a catch frame of its own and returns what it returns. A
// fault in the modeller jumps to the innermost catch frame of its thread,
// past every destructor on the way: one here, below objects of ours that own
// memory (a file stream, the load report, vectors), turns the fault into an
// exception that unwinds them.
template <typename F>
auto under_catch_frame(F f)
{
    try {
        OCC_CATCH_SIGNALS
        return f();
    } catch (const Standard_Failure &) {
        throw;
    }
}

// The entities gathered references of in one go: about 60 chunks for a
// 1000-tooth gear's 228,000 entities, so that the cores share them evenly
// while each chunk's own selection tool (below) costs next to nothing.
const int REFERENCE_CHUNK_ENTITIES = 4096;

// The entities each entity of the model refers to, by number (self
// references included: the model's graph leaves those out), gathered on all
// cores. Each chunk of entities has a selection tool of its own: a tool keeps
// a cache of the modules it selected, which no two threads may fill at once,
// and a new tool takes its library from OpenCASCADE's process-wide lists,
// which no two threads may walk at once, so the tools are made here, one
// after the other. Reading an entity's references only reads it. A fault
// in it lands on its worker's own catch frame and is raised again here (a
// frame of its own per entity would cost more than the reading: OpenCASCADE
// registers every frame under one lock shared by all threads).
std::vector<std::vector<int>> references_of(const Handle(Interface_InterfaceModel) &model)
{
    const int count = model->NbEntities();
    std::vector<std::vector<int>> references(static_cast<size_t>(count) + 1);
    const Handle(Interface_GTool) model_tool = model->GTool();
    if (model_tool.IsNull()) return references;
    const int chunks = (count + REFERENCE_CHUNK_ENTITIES - 1) / REFERENCE_CHUNK_ENTITIES;
    std::vector<Handle(Interface_GTool)> tools(static_cast<size_t>(chunks));
    for (Handle(Interface_GTool) &tool : tools) tool = new Interface_GTool(model_tool->Protocol());
    const auto gather = [&](int chunk) {
        const Handle(Interface_GTool) &tool = tools[static_cast<size_t>(chunk)];
        const int last = std::min(count, (chunk + 1) * REFERENCE_CHUNK_ENTITIES);
        for (int i = chunk * REFERENCE_CHUNK_ENTITIES + 1; i <= last; ++i) {
            const Handle(Standard_Transient) entity = model->Value(i);
            Handle(Interface_GeneralModule) module;
            Standard_Integer case_number = 0;
            if (entity.IsNull() || !tool->Select(entity, module, case_number)) continue;
            Interface_EntityIterator shared;
            module->FillShared(model, case_number, entity, shared);
            for (; shared.More(); shared.Next())
                references[static_cast<size_t>(i)].push_back(model->Number(shared.Value()));
        }
    };
    for_each_index(chunks, Workers::CAUGHT, gather);
    return references;
}

// An entity of the model that reaches itself through its references, or 0.
// A STEP model is a graph without cycles; the transfer follows references
// recursively, and a cycle makes it recurse until the stack overflows, which
// no signal handler can catch. Depth first, without recursion, the entities
// and each one's references taken in order (an entity's references are
// references_of(entity), a list of entity numbers, of which those not in
// [1, count] lead nowhere).
template <typename References>
int first_cycle(size_t count, References references_of)
{
    std::vector<char> state(count + 1, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<std::pair<size_t, size_t>> path;  // entity, next of its references to follow
    for (size_t root = 1; root <= count; ++root) {
        if (state[root] != 0) continue;
        state[root] = 1;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto &top = path.back();
            const auto [begin, end] = references_of(top.first);
            if (top.second == static_cast<size_t>(end - begin)) {
                state[top.first] = 2;
                path.pop_back();
                continue;
            }
            const int referenced = begin[top.second++];
            if (referenced < 1 || static_cast<size_t>(referenced) > count) continue;
            const size_t next = static_cast<size_t>(referenced);
            if (state[next] == 1) return referenced;
            if (state[next] == 0) {
                state[next] = 1;
                path.emplace_back(next, 0);
            }
        }
    }
    return 0;
}

// The first entity of the model in a cycle of references (first_cycle), or 0.
// The references are read once, for the model's graph too (kept in sharings,
// for the transfer); where the loader redefined an entity, the graph reads
// that entity's new content and this search the entity, each on its own
// reading (sharings left null).
int first_reference_cycle(const Handle(Interface_InterfaceModel) &model,
                          Handle(TColStd_HArray1OfListOfInteger) *sharings)
{
    ModelReferences gathered;
    if (model_references(model, &gathered)) {
        *sharings = gathered.sharings;
        const size_t count = gathered.first.size() - 2;
        return first_cycle(count, [&gathered](size_t entity) {
            const int *all = gathered.referred.data();
            return std::make_pair(all + gathered.first[entity], all + gathered.first[entity + 1]);
        });
    }
    const std::vector<std::vector<int>> references = references_of(model);
    return first_cycle(references.size() - 1, [&references](size_t entity) {
        const std::vector<int> &of = references[entity];
        return std::make_pair(of.data(), of.data() + of.size());
    });
}

// "*** ERR StepReaderData : Unresolved Reference : Fails Count : 1 ***" -> the words inside, on one line.
std::string message_words(const std::string &line)
{
    // A crafted file's syntax error may quote a long stretch of it.
    const size_t SHOWN = 200;
    const size_t first = line.find_first_not_of("*\n ");
    if (first == std::string::npos) return line;
    const size_t last = line.find_last_not_of("*\n ");
    std::string words = line.substr(first, last - first + 1);
    for (char &c : words)
        if (c == '\n' || c == '\r') c = ' ';
    return words.size() <= SHOWN ? words : words.substr(0, SHOWN) + "...";
}

// Whether a message of the loader says it ran out of memory: OpenCASCADE's
// allocator raises Standard_OutOfMemory, the scanner's buffers report "out of
// dynamic memory", the parser's stack "memory exhausted".
bool tells_out_of_memory(const std::string &message)
{
    return message.find("OutOfMemory") != std::string::npos ||
           message.find("out of dynamic memory") != std::string::npos ||
           message.find("memory exhausted") != std::string::npos;
}

// OpenCASCADE's loader reports what it could not read (syntax errors,
// unresolved references) as messages with a "Fails Count", and why it gave
// up on a text as a failure message: this printer keeps those while a file loads.
class LoadReport : public Message_Printer {
public:
    std::vector<std::string> fails() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fails_;
    }
    std::vector<std::string> failures() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }

protected:
    void send(const TCollection_AsciiString &text, const Message_Gravity gravity) const override
    {
        const std::string line = text.ToCString();
        if (gravity >= Message_Fail) {
            std::lock_guard<std::mutex> lock(mutex_);
            failures_.push_back(message_words(line));
        }
        const size_t count = line.find("Fails Count");
        if (count == std::string::npos) return;
        const size_t digits = line.find_first_of("0123456789", count);
        if (digits == std::string::npos || std::atoi(line.c_str() + digits) <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        fails_.push_back(message_words(line));
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> fails_;
    mutable std::vector<std::string> failures_;
};

// The loader's own findings: entities it could not read or resolve.
int load_faults(const Handle(Interface_InterfaceModel) &model)
{
    int faults = model->GlobalCheck(/*syntactic=*/Standard_True)->NbFails();
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Interface_Check) &check = model->Check(i, /*syntactic=*/Standard_True);
        if (!check.IsNull()) faults += check->NbFails();
    }
    return faults;
}

// The signals the modeller's faults raise, with their handlers before the
// reader set OpenCASCADE's (put back once it is done).
struct SavedSignals {
    static constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction before[4];
    SavedSignals()
    {
        for (int i = 0; i < 4; ++i) sigaction(SIGNALS[i], nullptr, &before[i]);
        OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/Standard_False);
    }
    ~SavedSignals()
    {
        for (int i = 0; i < 4; ++i) sigaction(SIGNALS[i], &before[i], nullptr);
    }
};

// Loads the file into a model of its own, with no work session: the
// session's entity check follows references recursively, and a file whose
// references run in a cycle overflows the stack there before any check of
// ours could see it. Refuses what the loader reports it could not read.
Error load_model(const std::string &path, const std::string &text, const std::string &name,
                 Handle(StepData_StepModel) *model, Handle(TColStd_HArray1OfListOfInteger) *sharings)
{
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    *model = new StepData_StepModel;
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol());
    Handle(LoadReport) report = new LoadReport;
    Message::DefaultMessenger()->AddPrinter(report);
    int status = 0;
    try {
    status = under_catch_frame([&] { return load_step_text(path, text, *model, protocol); });
    } catch (...) {
        Message::DefaultMessenger()->RemovePrinter(report);
        throw;
    }
    Message::DefaultMessenger()->RemovePrinter(report);
    if ((status != 0 || !report->fails().empty()) && memory_is_short()) return out_of_memory(name, "in the STEP loader");
    if (status != 0) {
        const std::vector<std::string> failures = report->failures();
        for (const std::string &failure : failures)
            if (tells_out_of_memory(failure)) return out_of_memory(name, "in the STEP loader");
        if (failures.empty()) return unreadable(name, "(the STEP loader refused its text)");
        return unreadable(name, "(the STEP loader refused its text: " + failures.front() + ")");
    }
    const std::vector<std::string> fails = report->fails();
    if (!fails.empty()) return unreadable(name, "(the STEP loader reports \"" + fails.front() + "\")");
    if (const int faults = load_faults(*model)) {
        if (memory_is_short()) return out_of_memory(name, "in the STEP loader");
        return unreadable(name, "(the STEP loader found " + std::to_string(faults) +
                                    " fault(s): unresolved references or syntax errors)");
    }
    if (const int entity = first_reference_cycle(*model, sharings))
        return unreadable(name, "(its entity " + std::to_string(entity) + " refers back to itself through its references)");
    return {};
}

// The points at which an edge is compared with the iso line it is taken for:
// its ends and a few between, enough to tell a translated copy of the swept
// curve from any other curve that merely shares its ends.
const int ISO_LINE_SAMPLES = 8;

// The largest distance, at the samples, between an edge's curve and the
// surface point its iso line gives at the same parameter.
template <typename PointOnSurface>
double iso_line_deviation(const Handle(Geom_Curve) &curve, double first, double last, PointOnSurface on_surface,
                          int samples = ISO_LINE_SAMPLES)
{
    double deviation = 0.0;
    for (int i = 0; i <= samples; ++i) {
        const double t = first + (last - first) * i / samples;
        deviation = std::max(deviation, curve->Value(t).Distance(on_surface(t)));
    }
    return deviation;
}

// How far an edge may lie from a face it bounds and still be taken as on
// it: its own tolerance, or its vertices' where they are larger. A STEP file
// keeps no tolerances; the reader gives every edge the file's uncertainty, and
// where the outline's joins were bridged by vertex tolerances (up to a few
// 1e-7 in on our gears) the straight edges there lie that far off their faces.
double edge_reach(const TopoDS_Edge &edge)
{
    TopoDS_Vertex at_first, at_last;
    TopExp::Vertices(edge, at_first, at_last);
    double reach = BRep_Tool::Tolerance(edge);
    for (const TopoDS_Vertex &vertex : {at_first, at_last})
        if (!vertex.IsNull()) reach = std::max(reach, BRep_Tool::Tolerance(vertex));
    return reach;
}

// Gives an edge its curve on a face, its tolerance raised to cover how far it
// lies from the face (as the reader's own repairs would), and its vertices'
// to cover the edge's.
void put_curve_on_face(const TopoDS_Edge &edge, const Handle(Geom2d_Curve) &on_face, const TopoDS_Face &face,
                       double deviation)
{
    BRep_Builder builder;
    const double tolerance = std::max(BRep_Tool::Tolerance(edge), deviation);
    builder.UpdateEdge(edge, on_face, face, tolerance);
    TopoDS_Vertex at_first, at_last;
    TopExp::Vertices(edge, at_first, at_last);
    for (const TopoDS_Vertex &vertex : {at_first, at_last})
        if (!vertex.IsNull() && BRep_Tool::Tolerance(vertex) < tolerance) builder.UpdateVertex(vertex, tolerance);
}

// The curve-on-surface of an edge of a linear extrusion S(u, v) = C(u) + v D
// (D a unit vector) when the edge is one of the surface's iso lines, as the
// side faces of a prism are bounded: a straight edge along D at an end of C
// is the line u = const; a copy of C moved along D with C's parameters is the
// line v = const. Exact, and found without projecting any point onto the
// surface (which costs most of a read otherwise). Null for any other edge.
Handle(Geom2d_Curve) extrusion_iso_line(const TopoDS_Edge &edge, const Handle(Geom_SurfaceOfLinearExtrusion) &surface,
                                        double *deviation)
{
    TopLoc_Location location;
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
    if (curve.IsNull() || !location.IsIdentity()) return nullptr;
    const Handle(Geom_Curve) swept = surface->BasisCurve();
    const gp_Vec along(surface->Direction());
    const double reach = edge_reach(edge);
    const auto iso_line_fits = [&](auto point_of_surface) {
        *deviation = iso_line_deviation(curve, first, last, point_of_surface);
        return *deviation <= reach;
    };
    const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve);
    if (!line.IsNull()) {
        const double sense = line->Position().Direction().Dot(along);
        if (!directions_parallel(std::abs(sense))) return nullptr;
        // The line's foot on C: at one of C's ends for a whole face, or where
        // the face ends on it (found by projecting onto C, a plane curve).
        const gp_Pnt start = line->Position().Location();
        const gp_Pnt in_curve_plane =
            start.Translated(-gp_Vec(swept->Value(swept->FirstParameter()), start).Dot(along) * along);
        GeomAPI_ProjectPointOnCurve foot_on_swept(in_curve_plane, swept);
        std::vector<double> feet = {swept->FirstParameter(), swept->LastParameter()};
        if (foot_on_swept.NbPoints() > 0) feet.push_back(foot_on_swept.LowerDistanceParameter());
        for (const double u : feet) {
            const gp_Pnt foot = swept->Value(u);
            const double v_at_origin = gp_Vec(foot, line->Position().Location()).Dot(along);
            const auto on_surface = [&](double t) {
                return foot.Translated((v_at_origin + sense * t) * along);
            };
            if (iso_line_fits(on_surface))
                return new Geom2d_Line(gp_Pnt2d(u, v_at_origin), gp_Dir2d(0.0, sense > 0 ? 1.0 : -1.0));
        }
        return nullptr;
    }
    if (first < swept->FirstParameter() || last > swept->LastParameter()) return nullptr;
    const double v = gp_Vec(swept->Value(first), curve->Value(first)).Dot(along);
    const auto on_surface = [&](double t) { return swept->Value(t).Translated(v * along); };
    if (!iso_line_fits(on_surface)) return nullptr;
    return new Geom2d_Line(gp_Pnt2d(0.0, v), gp_Dir2d(1.0, 0.0));
}

// The points at which an edge's curve is compared with its fitted image on a
// cylinder: more than the 23 at which OpenCASCADE's check compares an edge's
// curves, and falling between the points the image is fitted through.
const int FITTED_IMAGE_SAMPLES = 100;

// The points a curve's image on a cylinder is fitted through: the C2 cubic
// through them departs from the image by the fourth power of their spacing
// (measured on a 0.201 in set-screw hole's rims: the edge's distance from its
// fitted image within 1e-13 in of its own distance from the cylinder).
const int IMAGE_FIT_POINTS = 129;

// The image in a cylinder's parameters of a curve lying on it, fitted
// through the feet of IMAGE_FIT_POINTS of its points at the curve's own
// parameters (so that the curve and its image agree at every parameter, as
// an edge's curves must); its u continuous, starting on the branch nearest
// near_u. Null when the fit fails. (OpenCASCADE's projection onto the
// cylinder approximates the image only to about 1e-7, whatever tolerance it
// is asked for: as far as the file's uncertainty.)
Handle(Geom2d_Curve) fitted_image_on_cylinder(const Handle(Geom_Curve) &curve, double first, double last,
                                              const gp_Cylinder &cylinder, double near_u)
{
    Handle(TColgp_HArray1OfPnt2d) feet = new TColgp_HArray1OfPnt2d(1, IMAGE_FIT_POINTS);
    Handle(TColStd_HArray1OfReal) at = new TColStd_HArray1OfReal(1, IMAGE_FIT_POINTS);
    double previous_u = near_u;
    for (int i = 1; i <= IMAGE_FIT_POINTS; ++i) {
        const double t = first + (last - first) * (i - 1) / (IMAGE_FIT_POINTS - 1);
        double u = 0.0, v = 0.0;
        ElSLib::Parameters(cylinder, curve->Value(t), u, v);
        u += 2 * M_PI * std::round((previous_u - u) / (2 * M_PI));
        feet->SetValue(i, gp_Pnt2d(u, v));
        at->SetValue(i, t);
        previous_u = u;
    }
    // Points nearer than the confusion tolerance would be one: these lie thousandths apart.
    Geom2dAPI_Interpolate fit(feet, at, /*PeriodicFlag=*/Standard_False, CONFUSION);
    fit.Perform();
    if (!fit.IsDone()) return nullptr;
    return Handle(Geom2d_Curve)(fit.Curve());
}

// The curves-on-surface of a cylinder face's edges: a circle about its axis
// is the iso line v const (u = u0 +- t), a straight line along it the iso
// line u const, both exact; any other curve (where a radial hole meets the
// cylinder: the intersection of two cylinders, a spline) gets its image in
// the cylinder's parameters fitted (fitted_image_on_cylinder: u is the angle
// about the axis and v the length along it, so a curve lying on the cylinder
// has one continuous image), taken only where the edge's curve lies within
// the edge's reach of the cylinder's points of that image at every sample,
// as an iso line is: an edge off its face is not made to fit it. Each curve is put on the 2 pi branch that continues its wire
// from edge to edge through their shared vertices, since the face's boundary
// must close in the parameter plane too (a branch chosen edge by edge fails
// where the face straddles the cylinder's u = 0, and the projection picks
// its own); a face's further wire (a hole) starts on the branch of the middle
// of the u already placed. Empty when an edge lies off the cylinder.
struct CylinderEdgeCurve {
    TopoDS_Edge edge;
    Handle(Geom2d_Curve) curve;
    double deviation = 0.0;  // of the edge from the cylinder
};

std::vector<CylinderEdgeCurve> cylinder_edge_curves(const TopoDS_Face &face, const Handle(Geom_CylindricalSurface) &surface)
{
    const gp_Cylinder cylinder = surface->Cylinder();
    struct Pending {
        TopoDS_Edge edge;
        TopoDS_Vertex at_first, at_last;
        Handle(Geom_Curve) curve;
        double first = 0.0, last = 0.0;
        bool placed = false;
    };
    std::vector<Pending> edges;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        Pending pending;
        pending.edge = TopoDS::Edge(e.Current());
        TopLoc_Location location;
        pending.curve = BRep_Tool::Curve(pending.edge, location, pending.first, pending.last);
        if (pending.curve.IsNull() || !location.IsIdentity()) return {};
        TopExp::Vertices(pending.edge, pending.at_first, pending.at_last);
        edges.push_back(pending);
    }
    const gp_Vec axis(cylinder.Axis().Direction());
    // u and v of a point, u on the branch nearest near_u.
    const auto parameters = [&](const gp_Pnt &p, double near_u) {
        double u = 0.0, v = 0.0;
        ElSLib::Parameters(cylinder, p, u, v);
        return gp_Pnt2d(u + 2 * M_PI * std::round((near_u - u) / (2 * M_PI)), v);
    };
    // The curve of an edge on the face, starting at u near near_u; null when the edge lies off the cylinder.
    double deviation = 0.0;
    const auto curve_on_face = [&](const Pending &pending, double near_u) -> Handle(Geom2d_Curve) {
        const gp_Pnt start = pending.curve->Value(pending.first);
        const gp_Pnt2d at_start = parameters(start, near_u);
        Handle(Geom2d_Curve) on_face;
        int samples = ISO_LINE_SAMPLES;
        if (const Handle(Geom_Line) straight = Handle(Geom_Line)::DownCast(pending.curve); !straight.IsNull()) {
            const double sense = straight->Position().Direction().Dot(axis);
            if (!directions_parallel(std::abs(sense))) return nullptr;
            on_face = new Geom2d_Line(gp_Pnt2d(at_start.X(), at_start.Y() - sense * pending.first),
                                      gp_Dir2d(0.0, sense > 0 ? 1.0 : -1.0));
        } else if (const Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(pending.curve);
                   !circle.IsNull() && directions_parallel(std::abs(circle->Axis().Direction().Dot(axis)))) {
            gp_Pnt p;
            gp_Vec along_u, along_v, tangent;
            ElSLib::D1(at_start.X(), at_start.Y(), cylinder, p, along_u, along_v);
            pending.curve->D1(pending.first, p, tangent);
            const double sense = tangent.Dot(along_u) > 0 ? 1.0 : -1.0;
            on_face = new Geom2d_Line(gp_Pnt2d(at_start.X() - sense * pending.first, at_start.Y()), gp_Dir2d(sense, 0.0));
        } else {
            on_face = fitted_image_on_cylinder(pending.curve, pending.first, pending.last, cylinder, near_u);
            if (on_face.IsNull()) return nullptr;
            samples = FITTED_IMAGE_SAMPLES;
        }
        deviation = iso_line_deviation(
            pending.curve, pending.first, pending.last,
            [&](double t) {
                const gp_Pnt2d uv = on_face->Value(t);
                return ElSLib::Value(uv.X(), uv.Y(), cylinder);
            },
            samples);
        return deviation <= edge_reach(pending.edge) ? on_face : nullptr;
    };
    std::vector<std::pair<TopoDS_Vertex, double>> known_u;  // u where the wire passes each placed vertex
    const auto u_at = [&known_u](const TopoDS_Vertex &vertex, double *u) {
        for (const auto &[known, value] : known_u)
            if (known.IsSame(vertex)) {
                *u = value;
                return true;
            }
        return false;
    };
    // The middle of the u the placed edges' vertices span, where a further wire of the face starts.
    const auto middle_of_placed_u = [&known_u] {
        double lowest = INFINITY, highest = -INFINITY;
        for (const auto &known : known_u) {
            lowest = std::min(lowest, known.second);
            highest = std::max(highest, known.second);
        }
        return known_u.empty() ? 0.0 : (lowest + highest) / 2.0;
    };
    std::vector<CylinderEdgeCurve> curves;
    for (size_t placed = 0; placed < edges.size(); ++placed) {
        // An edge that continues a wire already placed, or else the first of a wire not yet begun.
        Pending *next = nullptr;
        bool linked = false;
        for (Pending &pending : edges) {
            if (pending.placed) continue;
            double u = 0.0;
            if (u_at(pending.at_first, &u) || u_at(pending.at_last, &u)) {
                next = &pending;
                linked = true;
                break;
            }
            if (next == nullptr) next = &pending;
        }
        double near_u = middle_of_placed_u();
        if (linked && !u_at(next->at_first, &near_u)) u_at(next->at_last, &near_u);
        const Handle(Geom2d_Curve) on_face = curve_on_face(*next, near_u);
        if (on_face.IsNull()) return {};
        // Placed from its last vertex: start where that end lands on the branch.
        Handle(Geom2d_Curve) on_branch = on_face;
        double u_first = 0.0;
        if (linked && !u_at(next->at_first, &u_first)) {
            const double u_last = on_face->Value(next->last).X();
            on_branch = Handle(Geom2d_Curve)::DownCast(
                on_face->Translated(gp_Vec2d(2 * M_PI * std::round((near_u - u_last) / (2 * M_PI)), 0.0)));
        }
        known_u.emplace_back(next->at_first, on_branch->Value(next->first).X());
        known_u.emplace_back(next->at_last, on_branch->Value(next->last).X());
        curves.push_back(CylinderEdgeCurve{next->edge, on_branch, deviation});
        next->placed = true;
    }
    return curves;
}

// Whether any edge of the face already has its curve-on-surface there.
bool has_any_pcurve(const TopoDS_Face &face)
{
    ShapeAnalysis_Edge analysis;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        if (analysis.HasPCurve(TopoDS::Edge(e.Current()), face)) return true;
    return false;
}

// Gives the face's edges the curves-on-surface they lack on it, one edge
// after the other: a cylinder's all exact or all left to the general
// fitting; an extrusion's iso lines where an edge is one, the others (and
// every edge of any other surface) fitted by ShapeFix_Edge, which may also
// give such an edge another curve, range or tolerances: those edges are
// added to fitted.
void add_pcurves_in_turn(const TopoDS_Face &face, double precision, std::set<const TopoDS_TShape *> *fitted)
{
    TopLoc_Location face_location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, face_location);
    // A plane needs none stored: the modeller projects onto it exactly when asked.
    if (!Handle(Geom_Plane)::DownCast(surface).IsNull()) return;
    if (const Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface);
        !cylinder.IsNull() && face_location.IsIdentity() && !has_any_pcurve(face)) {
        const std::vector<CylinderEdgeCurve> curves = cylinder_edge_curves(face, cylinder);
        for (const CylinderEdgeCurve &edge : curves) put_curve_on_face(edge.edge, edge.curve, face, edge.deviation);
        if (!curves.empty()) return;
    }
    ShapeAnalysis_Edge analysis;
    ShapeFix_Edge fix;
    const Handle(Geom_SurfaceOfLinearExtrusion) extrusion =
        face_location.IsIdentity() ? Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface) : nullptr;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
        if (analysis.HasPCurve(edge, face)) continue;
        const bool closed = BRep_Tool::IsClosed(edge, face);
        double deviation = 0.0;
        const Handle(Geom2d_Curve) iso_line =
            extrusion.IsNull() || closed ? nullptr : extrusion_iso_line(edge, extrusion, &deviation);
        if (!iso_line.IsNull()) {
            put_curve_on_face(edge, iso_line, face, deviation);
        } else {
            fix.FixAddPCurve(edge, face, closed, precision);
            fitted->insert(edge.TShape().get());
        }
    }
}

// What a face's edges are when its curves-on-surface are planned: for each
// edge (in the face's order), whether it has its curve on the face, whether
// it is closed on it, and its tolerance and its vertices'.
struct EdgeState {
    bool has_pcurve = false, closed = false;
    double tolerance = 0.0, first_vertex_tolerance = 0.0, last_vertex_tolerance = 0.0;
    bool operator==(const EdgeState &other) const
    {
        return has_pcurve == other.has_pcurve && closed == other.closed && tolerance == other.tolerance &&
               first_vertex_tolerance == other.first_vertex_tolerance &&
               last_vertex_tolerance == other.last_vertex_tolerance;
    }
};

std::vector<EdgeState> edge_states(const TopoDS_Face &face)
{
    ShapeAnalysis_Edge analysis;
    std::vector<EdgeState> states;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
        EdgeState state;
        state.has_pcurve = analysis.HasPCurve(edge, face);
        state.closed = BRep_Tool::IsClosed(edge, face);
        state.tolerance = BRep_Tool::Tolerance(edge);
        TopoDS_Vertex at_first, at_last;
        TopExp::Vertices(edge, at_first, at_last);
        state.first_vertex_tolerance = at_first.IsNull() ? -1.0 : BRep_Tool::Tolerance(at_first);
        state.last_vertex_tolerance = at_last.IsNull() ? -1.0 : BRep_Tool::Tolerance(at_last);
        states.push_back(state);
    }
    return states;
}

// The curves-on-surface add_pcurves_in_turn would give a face's edges,
// worked out without changing them, with the state of the edges they were
// worked out from. in_turn when they cannot be put as planned: an edge the
// general fitting must be given (it changes the edge as it goes), one met
// twice on the face, or one whose curve would raise its tolerance or a
// vertex's (the next edge's plan reads them).
struct FacePcurves {
    bool none_needed = false;  // a plane
    bool in_turn = false;
    std::vector<CylinderEdgeCurve> curves;  // in the order they are put
    std::vector<EdgeState> planned_from;
};

FacePcurves plan_pcurves(const TopoDS_Face &face)
{
    FacePcurves plan;
    TopLoc_Location face_location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, face_location);
    if (!Handle(Geom_Plane)::DownCast(surface).IsNull()) return void(plan.none_needed = true), plan;
    plan.planned_from = edge_states(face);
    std::set<const TopoDS_TShape *> edges;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        if (!edges.insert(e.Current().TShape().get()).second) return void(plan.in_turn = true), plan;
    const Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface);
    const bool any_pcurve = std::any_of(plan.planned_from.begin(), plan.planned_from.end(),
                                        [](const EdgeState &edge) { return edge.has_pcurve; });
    if (!cylinder.IsNull() && face_location.IsIdentity() && !any_pcurve) plan.curves = cylinder_edge_curves(face, cylinder);
    if (plan.curves.empty()) {
        const Handle(Geom_SurfaceOfLinearExtrusion) extrusion =
            face_location.IsIdentity() ? Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface) : nullptr;
        size_t k = 0;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next(), ++k) {
            const EdgeState &state = plan.planned_from[k];
            if (state.has_pcurve) continue;
            const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
            double deviation = 0.0;
            const Handle(Geom2d_Curve) iso_line =
                extrusion.IsNull() || state.closed ? nullptr : extrusion_iso_line(edge, extrusion, &deviation);
            if (iso_line.IsNull()) return void(plan.in_turn = true), plan;
            plan.curves.push_back(CylinderEdgeCurve{edge, iso_line, deviation});
        }
    }
    for (const CylinderEdgeCurve &planned : plan.curves) {
        TopoDS_Vertex at_first, at_last;
        TopExp::Vertices(planned.edge, at_first, at_last);
        const double tolerance = std::max(BRep_Tool::Tolerance(planned.edge), planned.deviation);
        bool raises = tolerance > BRep_Tool::Tolerance(planned.edge);
        for (const TopoDS_Vertex &vertex : {at_first, at_last})
            raises = raises || (!vertex.IsNull() && BRep_Tool::Tolerance(vertex) < tolerance);
        if (raises) return void(plan.in_turn = true), plan;
    }
    return plan;
}

// The faces of a shape, as the shape is explored.
std::vector<TopoDS_Face> faces_of(const TopoDS_Shape &shape)
{
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) faces.push_back(TopoDS::Face(f.Current()));
    return faces;
}

// Whether any edge of the face is one of the given.
bool has_any_of(const TopoDS_Face &face, const std::set<const TopoDS_TShape *> &edges)
{
    if (edges.empty()) return false;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        if (edges.count(e.Current().TShape().get()) != 0) return true;
    return false;
}

// The edges of plane faces, each once with the plane faces it bounds.
std::vector<std::pair<TopoDS_Edge, std::vector<TopoDS_Face>>> edges_on_planes(const std::vector<TopoDS_Face> &faces)
{
    std::vector<std::pair<TopoDS_Edge, std::vector<TopoDS_Face>>> on_planes;
    std::map<const TopoDS_TShape *, size_t> at;
    for (const TopoDS_Face &face : faces) {
        if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face)).IsNull()) continue;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const auto [known, added] = at.emplace(e.Current().TShape().get(), on_planes.size());
            if (added) on_planes.emplace_back(TopoDS::Edge(e.Current()), std::vector<TopoDS_Face>());
            std::vector<TopoDS_Face> &planes = on_planes[known->second].second;
            if (planes.empty() || !planes.back().IsSame(face)) planes.push_back(face);
        }
    }
    return on_planes;
}

// Stores in each edge of a plane face the curve on the plane the modeller
// works out for it whenever it is asked (the edge's curve projected onto the
// plane, afresh at every request, where a stored curve is only read): a
// gear's end faces, of thousands of edges, were projected edge by edge by the
// volume, the end face's area and the solid check, each on one thread, which
// made the end faces' shares the longest steps of an inspection. The curves
// are the same ones, worked out and stored once, the edges shared out over
// the cores (each edge with all its planes: an edge's curves are its own);
// a curve an edge has stored already is left, and so are the tolerances.
void store_curves_on_planes(const std::vector<TopoDS_Face> &faces)
{
    const std::vector<std::pair<TopoDS_Edge, std::vector<TopoDS_Face>>> on_planes = edges_on_planes(faces);
    for_each_index(static_cast<int>(on_planes.size()), Workers::CAUGHT, [&](int i) {
        const auto &[edge, planes] = on_planes[static_cast<size_t>(i)];
        BRep_Builder builder;
        for (const TopoDS_Face &plane : planes) {
            double first = 0.0, last = 0.0;
            bool stored = false;
            const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, plane, first, last, &stored);
            if (!stored && !curve.IsNull()) builder.UpdateEdge(edge, curve, plane, BRep_Tool::Tolerance(edge));
        }
    });
}

// Shape processing that only adds the curves-on-surface an edge lacks on
// a face (we write none; a shape without them is not valid): the stock
// processing also looks for self-intersecting wires, in time that grows with
// the square of a face's edges, and our files have none to repair.
// The faces are taken in the shape's order, each as add_pcurves_in_turn
// takes it, but their curves are worked out first on all cores (a 1000-tooth
// gear's six thousand side faces took 70 ms on one thread) and then put,
// face by face. A face whose plan no longer holds when it comes (a face
// before it changed its edges' tolerances or gave them their curve on its
// surface, or ShapeFix_Edge fitted one of its edges) or that must be worked
// on in turn is worked on in turn then: the shape is the one the faces
// worked on one after the other make (the same text, written as BREP, for
// our gears, mounted ones and FreeCAD's).
class PcurvesOnly : public XSAlgo_AlgoContainer {
public:
    TopoDS_Shape ProcessShape(const TopoDS_Shape &shape, const Standard_Real precision, const Standard_Real,
                              const Standard_CString, const Standard_CString, Handle(Standard_Transient) &,
                              const Message_ProgressRange &, const Standard_Boolean) const override
    {
        const std::vector<TopoDS_Face> faces = faces_of(shape);
        std::vector<FacePcurves> plans(faces.size());
        for_each_index(static_cast<int>(faces.size()), Workers::CAUGHT,
                       [&](int i) { plans[static_cast<size_t>(i)] = plan_pcurves(faces[static_cast<size_t>(i)]); });
        // Until a face is worked on in turn, the faces before one have only
        // given edges their curves on their own surfaces: the edges of a face
        // on a surface of its own are then as they were planned from.
        std::map<const Geom_Surface *, int> faces_on_surface;
        for (const TopoDS_Face &face : faces) ++faces_on_surface[BRep_Tool::Surface(face).get()];
        bool worked_in_turn = false;
        std::set<const TopoDS_TShape *> fitted;  // edges ShapeFix_Edge gave their curve on a face
        for (size_t i = 0; i < faces.size(); ++i) {
            const TopoDS_Face &face = faces[i];
            const FacePcurves &plan = plans[i];
            if (plan.none_needed) continue;
            const bool as_planned = !worked_in_turn && faces_on_surface[BRep_Tool::Surface(face).get()] == 1;
            if (plan.in_turn || (!as_planned && (has_any_of(face, fitted) || !(edge_states(face) == plan.planned_from)))) {
                add_pcurves_in_turn(face, precision, &fitted);
                worked_in_turn = true;
                continue;
            }
            for (const CylinderEdgeCurve &edge : plan.curves) put_curve_on_face(edge.edge, edge.curve, face, edge.deviation);
        }
        store_curves_on_planes(faces);
        return shape;
    }
};

// While it lives, the reader's shape processing is the given one.
class ShapeProcessing {
public:
    explicit ShapeProcessing(const Handle(XSAlgo_AlgoContainer) &processing) : before_(XSAlgo::AlgoContainer())
    {
        XSAlgo::SetAlgoContainer(processing);
    }
    ~ShapeProcessing() { XSAlgo::SetAlgoContainer(before_); }

private:
    Handle(XSAlgo_AlgoContainer) before_;
};

// While it lives, the reader leaves the smoothness between faces unmarked:
// marking it projects every edge onto both its faces (a quarter of a read),
// and only shading uses the marks; the checks and the integrals do not.
class RegularityUnmarked {
public:
    RegularityUnmarked() : before_(Interface_Static::RVal("read.encoderegularity.angle"))
    {
        Interface_Static::SetRVal("read.encoderegularity.angle", 0.0);
    }
    ~RegularityUnmarked() { Interface_Static::SetRVal("read.encoderegularity.angle", before_); }

private:
    double before_;
};

// The entities of a model a transfer starts from, by number in the model's
// order: the product definitions and the uses of one product in another.
struct ProductEntities {
    std::vector<int> definitions, usages;
};

// The entities a share of the cores' work looks through for them: finding
// them is one type test an entity, some 200,000 on a 1000-tooth gear.
const int ENTITIES_PER_SHARE = 4096;

ProductEntities product_entities(const Handle(Interface_InterfaceModel) &model)
{
    const int count = model->NbEntities();
    const int shares = (count + ENTITIES_PER_SHARE - 1) / ENTITIES_PER_SHARE;
    std::vector<ProductEntities> of_share(static_cast<size_t>(shares));
    for_each_index(shares, Workers::CAUGHT, [&](int share) {
        ProductEntities &found = of_share[static_cast<size_t>(share)];
        const int last = std::min(count, (share + 1) * ENTITIES_PER_SHARE);
        for (int i = share * ENTITIES_PER_SHARE + 1; i <= last; ++i) {
            const Handle(Standard_Transient) &entity = model->Value(i);
            if (entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition))) found.definitions.push_back(i);
            if (entity->IsKind(STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence))) found.usages.push_back(i);
        }
    });
    ProductEntities all;
    for (const ProductEntities &found : of_share) {
        all.definitions.insert(all.definitions.end(), found.definitions.begin(), found.definitions.end());
        all.usages.insert(all.usages.end(), found.usages.begin(), found.usages.end());
    }
    return all;
}

// Transfers every product of the model that is not part of another into
// shapes, by the STEP reader's own actor. The transfer's records (every
// entity's result, the graph) are handed to the caller in done, whose
// freeing then need not hold it up.
TopoDS_Shape transfer_products(const Handle(StepData_StepModel) &model,
                               const Handle(TColStd_HArray1OfListOfInteger) &sharings, Handle(Standard_Transient) *done)
{
    Handle(XSControl_TransferReader) transfer = new XSControl_TransferReader;
    *done = transfer;
    transfer->SetController(XSControl_Controller::Recorded("STEP"));
    transfer->SetModel(model);
    transfer->SetGraph(new Interface_HGraph(graph_of_model(model, sharings)));
    transfer->BeginTransfer();
    // Products used as parts of an assembly come with the assembly.
    const ProductEntities found = product_entities(model);
    std::set<const Standard_Transient *> components;
    for (const int usage : found.usages)
        components.insert(Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(usage))
                              ->RelatedProductDefinition()
                              .get());
    std::vector<TopoDS_Shape> products;
    for (const int definition : found.definitions) {
        const Handle(Standard_Transient) entity = model->Value(definition);
        if (components.count(entity.get()) != 0 || !transfer->Recognize(entity)) continue;
        under_catch_frame([&] { return transfer->TransferOne(entity); });
        const TopoDS_Shape product = transfer->ShapeResult(entity);
        if (!product.IsNull()) products.push_back(product);
    }
    if (products.empty()) return TopoDS_Shape();
    if (products.size() == 1) return products.front();
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Shape &product : products) builder.Add(all, product);
    return all;
}

// The shape's one solid, or why there is not exactly one.
Error one_solid(const TopoDS_Shape &shape, const std::string &name, TopoDS_Shape *solid)
{
    if (shape.IsNull()) return unreadable(name, "(it holds no shape)");
    int solids = 0;
    for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
        if (solids == 0) *solid = e.Current();
        ++solids;
    }
    if (solids == 0) return unreadable(name, "(it holds no solid)");
    if (solids > 1)
        return unreadable(name, "(it holds " + std::to_string(solids) + " solids; a gear file holds exactly one)");
    return {};
}

// ---- the file's own length unit ----

// A conversion-based unit refers to another unit (an inch to a millimetre);
// a crafted file could chain them: no real one goes past a couple.
const int UNIT_CHAIN_LIMIT = 8;

// How far a unit may be off a power of ten of the millimetre and still be
// taken as metric: the digits a writer gives a conversion factor.
const double METRIC_FACTOR_TOLERANCE = 1e-9;

// The SI prefix's symbol before "m" ("mm", "cm", "m", "km").
const char *prefix_symbol(const Handle(StepBasic_SiUnit) &unit)
{
    if (!unit->HasPrefix()) return "";
    switch (unit->Prefix()) {
    case StepBasic_spExa: return "E";
    case StepBasic_spPeta: return "P";
    case StepBasic_spTera: return "T";
    case StepBasic_spGiga: return "G";
    case StepBasic_spMega: return "M";
    case StepBasic_spKilo: return "k";
    case StepBasic_spHecto: return "h";
    case StepBasic_spDeca: return "da";
    case StepBasic_spDeci: return "d";
    case StepBasic_spCenti: return "c";
    case StepBasic_spMilli: return "m";
    case StepBasic_spMicro: return "u";
    case StepBasic_spNano: return "n";
    case StepBasic_spPico: return "p";
    case StepBasic_spFemto: return "f";
    case StepBasic_spAtto: return "a";
    }
    return "";
}

// A length unit's name and size in millimetres; false for a unit that is no length.
bool length_unit(const Handle(StepBasic_NamedUnit) &unit, int depth, FileLengthUnit *found)
{
    if (unit.IsNull() || depth > UNIT_CHAIN_LIMIT) return false;
    if (const Handle(StepBasic_SiUnit) si = Handle(StepBasic_SiUnit)::DownCast(unit); !si.IsNull()) {
        if (si->Name() != StepBasic_sunMetre) return false;
        const double prefix = si->HasPrefix() ? STEPConstruct_UnitContext::ConvertSiPrefix(si->Prefix()) : 1.0;
        found->name = std::string(prefix_symbol(si)) + "m";
        found->millimetres = 1000.0 * prefix;
        return true;
    }
    const Handle(StepBasic_ConversionBasedUnit) converted = Handle(StepBasic_ConversionBasedUnit)::DownCast(unit);
    if (converted.IsNull() || !unit->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndLengthUnit))) return false;
    const Handle(StepBasic_MeasureWithUnit) factor = converted->ConversionFactor();
    if (factor.IsNull()) return false;
    FileLengthUnit base;
    if (!length_unit(factor->UnitComponent().NamedUnit(), depth + 1, &base)) return false;
    std::string name = converted->Name().IsNull() ? "" : converted->Name()->ToCString();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // The names writers give the inch and the foot, as this host prints units.
    if (name == "inch") name = "in";
    if (name == "foot") name = "ft";
    found->name = name;
    found->millimetres = factor->ValueComponent() * base.millimetres;
    return std::isfinite(found->millimetres) && found->millimetres > 0.0;
}

// The named units a representation context assigns, whichever of the
// complex entities that carry units it is.
Handle(StepBasic_HArray1OfNamedUnit) context_units(const Handle(StepRepr_RepresentationContext) &context)
{
    if (const auto full = Handle(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx)::DownCast(context);
        !full.IsNull())
        return full->Units();
    if (const auto units = Handle(StepGeom_GeometricRepresentationContextAndGlobalUnitAssignedContext)::DownCast(context);
        !units.IsNull())
        return units->Units();
    if (const auto global = Handle(StepRepr_GlobalUnitAssignedContext)::DownCast(context); !global.IsNull())
        return global->Units();
    return nullptr;
}

bool holds_solid(const Handle(StepRepr_Representation) &representation)
{
    const Handle(StepRepr_HArray1OfRepresentationItem) items = representation->Items();
    if (items.IsNull()) return false;
    for (int i = items->Lower(); i <= items->Upper(); ++i)
        if (!items->Value(i).IsNull() && items->Value(i)->IsKind(STANDARD_TYPE(StepShape_SolidModel))) return true;
    return false;
}

// The length unit of the context of the first shape representation that
// holds a solid (the unit the gear's coordinates are in), or of the first
// shape representation with one when none holds a solid; none when no
// context assigns a length unit. (An inch file also names the millimetre,
// as the base its inch is converted from: only the context's unit counts.)
FileLengthUnit file_length_unit(const Handle(Interface_InterfaceModel) &model)
{
    FileLengthUnit unit;
    for (const bool solid_only : {true, false}) {
        for (int i = 1; i <= model->NbEntities(); ++i) {
            const Handle(StepShape_ShapeRepresentation) representation =
                Handle(StepShape_ShapeRepresentation)::DownCast(model->Value(i));
            if (representation.IsNull() || (solid_only && !holds_solid(representation))) continue;
            const Handle(StepBasic_HArray1OfNamedUnit) units = context_units(representation->ContextOfItems());
            if (units.IsNull()) continue;
            for (int u = units->Lower(); u <= units->Upper(); ++u)
                if (length_unit(units->Value(u), 0, &unit)) return unit;
        }
    }
    return FileLengthUnit{};
}

// What the load and transfer give the caller.
struct ReadSolid {
    TopoDS_Shape solid;
    bool repaired = false;
    std::string not_valid_as_written, not_valid;
    double volume = 0.0;
    FileLengthUnit file_unit;
    // The loaded model: given, it is transferred without loading the file
    // again; a read of the unit alone leaves the model it loaded here.
    Handle(StepData_StepModel) model;
};

// The model a read of a file's unit loaded, kept with the text it was loaded
// from for the full read of the same text that usually follows (inspect reads
// the unit first, to take the lengths given in it): loading is most of a read.
struct ModelOfText {
    std::mutex mutex;
    std::string path, text;
    Handle(StepData_StepModel) model;
};
ModelOfText &model_loaded_for_unit()
{
    static ModelOfText *kept = new ModelOfText;  // never freed: no model freed as the process ends
    return *kept;
}

void keep_model_for_full_read(const std::string &path, const std::string &text, const Handle(StepData_StepModel) &model)
{
    ModelOfText &kept = model_loaded_for_unit();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.path = path;
    kept.text = text;
    kept.model = model;
}

// The model kept for this path and text, taken out of the keeping; null when there is none.
Handle(StepData_StepModel) take_model_kept_for(const std::string &path, const std::string &text)
{
    ModelOfText &kept = model_loaded_for_unit();
    std::lock_guard<std::mutex> lock(kept.mutex);
    Handle(StepData_StepModel) model;
    if (!kept.model.IsNull() && kept.path == path && kept.text == text) model = kept.model;
    kept.model.Nullify();
    kept.path.clear();
    kept.text.clear();
    return model;
}

// The solid check's verdict in words (its reason, or a general one).
std::string check_words(const SolidCheck &check)
{
    return check.why.empty() ? "it fails the solid check" : check.why;
}

// Frees a model the reader is done with, a transfer's records or a solid,
// on a thread of its own, so that the work goes on at once: a 1000-tooth
// gear's model (some 200,000 entities) takes about 0.1 s to free, its
// transfer's records (a result and a list of references an entity) 0.03 s.
// Each on its own thread (one that waited for the one before would hold up
// whoever lets go next); those gone are joined when another starts, the rest
// before the process's static objects go, OpenCASCADE's among them (a
// process that ends with _Exit, as the command does, frees none of it).
// Built with the sanitizers, freed on the spot, so that the leak check sees it go.
class ModelRelease {
public:
    // The freeing thread runs at the lowest priority but under a limit on
    // the address space (where the memory is wanted back at once): the
    // measurement running beside it has the cores, and what is left to free
    // when the command ends is never freed.
    static void yield_to_other_threads() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), LOWEST_PRIORITY); }
    static constexpr int LOWEST_PRIORITY = 19;  // the highest nice value

    void release(Handle(Standard_Transient) &&model)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        join_finished();
#ifdef SPURGEAR_LEAK_CHECKED
        model.Nullify();
#else
        try {
            auto done = std::make_shared<std::atomic<bool>>(false);
            const bool yielding = !address_space_limited();
            freeing_.push_back(Freeing{std::thread([held = std::move(model), done, yielding]() mutable {
                                           if (yielding) yield_to_other_threads();
                                           held.Nullify();
                                           *done = true;
                                       }),
                                       done});
        } catch (const std::system_error &) {
            // No thread to be had: the model went with the thread's work, here.
        }
#endif
    }
    ~ModelRelease()
    {
        for (Freeing &freeing : freeing_) freeing.thread.join();
    }

private:
    struct Freeing {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void join_finished()
    {
        for (auto f = freeing_.begin(); f != freeing_.end();) {
            if (!*f->done) {
                ++f;
                continue;
            }
            f->thread.join();
            f = freeing_.erase(f);
        }
    }

    std::mutex mutex_;
    std::vector<Freeing> freeing_;
};

void release_beside(Handle(Standard_Transient) &&model)
{
    static ModelRelease releases;
    releases.release(std::move(model));
}

// Lets go of what held holds, freeing it beside (release_beside) when that
// was the last hold on it; held is left null. (A handle of a derived class
// turned into one of Standard_Transient is copied, not moved: the holder's
// own handle would have kept it, and freed it where it went out of scope.)
template <typename T>
void release_beside_held(Handle(T) &held)
{
    Handle(Standard_Transient) taken = held;
    held.Nullify();
    release_beside(std::move(taken));
}

}  // namespace

void release_solid_beside(TopoDS_Shape &&solid)
{
    Handle(Standard_Transient) held(solid.TShape());
    solid.Nullify();
    release_beside(std::move(held));
}

namespace {

// The caller's work on the solid as read, on a thread of its own beside the
// solid check (step_reading.h): the gate it calls waits for the verdict.
class WorkBesideCheck {
public:
    WorkBesideCheck(const WhileChecked &work, const TopoDS_Shape &solid, const FileLengthUnit &file_unit)
        : work_(work), solid_(solid), file_unit_(file_unit)
    {
        if (!work_) return;
        try {
            thread_ = std::thread([this] { run(); });
            started_ = true;
        } catch (const std::system_error &) {
            // No thread to be had (a memory limit): the work after the check, on the reader's thread.
        }
    }
    ~WorkBesideCheck() { settle(false, 0.0); }
    WorkBesideCheck(const WorkBesideCheck &) = delete;
    WorkBesideCheck &operator=(const WorkBesideCheck &) = delete;

    // Gives the work the check's verdict (the first one given counts) and
    // waits for it to end; with no thread of its own it is done here, when the solid passed.
    void settle(bool passed, double volume)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!settled_) {
                settled_ = true;
                passed_ = passed;
                volume_ = volume;
            }
        }
        verdict_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        } else if (work_ && passed_ && !started_) {
            started_ = true;
            run();
        }
    }

private:
    bool gate(double *volume)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        verdict_.wait(lock, [this] { return settled_; });
        if (passed_) *volume = volume_;
        return passed_;
    }
    void run()
    {
        // The work catches its own faults; anything that still reaches here is left with it.
        try {
            OCC_CATCH_SIGNALS
            work_(solid_, file_unit_, [this](double *volume) { return gate(volume); });
        } catch (...) {
        }
    }

    const WhileChecked &work_;
    const TopoDS_Shape solid_;
    const FileLengthUnit file_unit_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable verdict_;
    bool settled_ = false, passed_ = false;
    bool started_ = false;  // on its thread, or here
    double volume_ = 0.0;
};

// Loads, transfers and checks the solid, turning the modeller's faults into
// a message. Everything done to the shape runs under this catch frame or on
// threads that hold their own (Workers::CAUGHT): a fault on one of
// OpenCASCADE's pool threads could not be caught.
Error load_and_transfer(const std::string &path, const std::string &text, const std::string &name, bool unit_only,
                        const WhileChecked &while_checked, ReadSolid *read)
{
    try {
        OCC_CATCH_SIGNALS
        Handle(StepData_StepModel) model = read->model;
        read->model.Nullify();
        // The graph's table, when the load read the references for it (a model kept from a read of its unit has none).
        Handle(TColStd_HArray1OfListOfInteger) sharings;
        if (model.IsNull())
            if (Error problem = load_model(path, text, name, &model, &sharings)) return problem;
        read->file_unit = under_catch_frame([&] { return file_length_unit(model); });
        if (unit_only) {
            read->model = model;
            return {};
        }
        // The shape the modeller made of a file, when it made it short of memory, is no verdict on the file.
        const auto short_of_memory = [&name](Error problem) {
            return memory_is_short() ? out_of_memory(name, "in the modeller") : problem;
        };
        TopoDS_Shape shape;
        {
            ShapeProcessing pcurves_only(new PcurvesOnly);
            RegularityUnmarked unmarked;
            Handle(Standard_Transient) records;
            shape = transfer_products(model, sharings, &records);
            release_beside(std::move(records));
            // Held by the transfer's graph too, among the records.
            release_beside_held(sharings);
        }
        if (Error problem = one_solid(shape, name, &read->solid)) return short_of_memory(problem);
        // A file from another system may need the reader's usual repairs:
        // read it again with them when the solid read without fails its check.
        // The volume of the solid as read is taken while it is checked (each on
        // threads that catch faults); it is the read's when the check passes.
        const TopoDS_Shape as_read = read->solid;
        std::future<double> volume_as_read;
        try {
            volume_as_read = std::async(std::launch::async, [as_read] { return solid_volume(as_read, Workers::CAUGHT); });
        } catch (const std::system_error &) {
            // No thread to be had (a memory limit): the volume after the check.
        }
        WorkBesideCheck beside(while_checked, as_read, read->file_unit);
        const SolidCheck as_written = check_prism_solid(read->solid, Workers::CAUGHT);
        if (as_written.valid) {
            read->volume = volume_as_read.valid() ? volume_as_read.get() : solid_volume(read->solid, Workers::CAUGHT);
            beside.settle(true, read->volume);
            release_beside_held(model);
            return {};
        }
        beside.settle(false, 0.0);
        if (volume_as_read.valid()) volume_as_read.wait();
        if (memory_is_short()) return out_of_memory(name, "in the modeller");
        read->not_valid_as_written = check_words(as_written);
        read->repaired = true;
        Handle(Standard_Transient) records;
        // The graph made afresh for the second transfer, as for the first.
        if (Error problem = one_solid(transfer_products(model, nullptr, &records), name, &read->solid))
            return short_of_memory(problem);
        const SolidCheck repaired = check_prism_solid(read->solid, Workers::CAUGHT);
        if (!repaired.valid) {
            if (memory_is_short()) return out_of_memory(name, "in the modeller");
            read->not_valid = check_words(repaired);
            return {};
        }
        read->volume = solid_volume(read->solid, Workers::CAUGHT);
    } catch (const Standard_OutOfMemory &) {
        return out_of_memory(name, "in the modeller");
    } catch (const Standard_Failure &failure) {
        return unreadable(name, std::string("(the modeller failed reading it: ") + failure.DynamicType()->Name() + " " +
                                    failure.GetMessageString() + ")");
    } catch (const std::bad_alloc &) {
        return out_of_memory(name, "in the modeller");
    } catch (const std::exception &failure) {
        return unreadable(name, std::string("(the reader failed: ") + failure.what() + ")");
    }
    return {};
}

// What a transfer run on its own thread leaves for the caller.
struct TransferJob {
    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;
    bool out_of_memory = false;  // even the job's error could not be made
    Error problem;
    ReadSolid read;
};

// Runs the load and transfer on a thread of its own and waits at most limit
// seconds. A runaway transfer is abandoned (its thread left running, detached).
Error bounded_transfer(const std::string &path, const std::shared_ptr<const std::string> &text, const std::string &name,
                       double limit, bool unit_only, const WhileChecked &while_checked, ReadSolid *read,
                       bool *abandoned)
{
    auto job = std::make_shared<TransferJob>();
    std::thread worker;
    try {
        worker = std::thread([job, path, text, name, unit_only, while_checked, loaded = read->model] {
            ReadSolid done;
            done.model = loaded;
            Error problem;
            bool no_memory = false;
            try {
                problem = load_and_transfer(path, *text, name, unit_only, while_checked, &done);
            } catch (const std::bad_alloc &) {
                no_memory = true;
            }
            std::lock_guard<std::mutex> lock(job->mutex);
            job->problem = std::move(problem);
            job->read = std::move(done);
            job->out_of_memory = no_memory;
            job->finished = true;
            job->finished_signal.notify_all();
        });
    } catch (const std::system_error &failure) {
        // A thread's stack is the first thing a memory limit refuses.
        return out_of_memory(name, std::string("no thread could be started for its transfer: ") + failure.what());
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    const bool finished = job->finished_signal.wait_for(lock, std::chrono::duration<double>(limit),
                                                        [&job] { return job->finished; });
    lock.unlock();
    if (!finished) {
        worker.detach();
        *abandoned = true;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", limit);
        return unreadable(name, std::string("(its transfer ran longer than its limit of ") + seconds + " s)");
    }
    worker.join();
    if (job->out_of_memory) return out_of_memory(name, "in the reader");
    *read = std::move(job->read);
    return job->problem;
}

// Checks the text, then loads and transfers the file at path.
// With checked, the text's check already made (text_problem's verdict on this same text).
Error read_checked(const std::string &path, const std::shared_ptr<const std::string> &shared_text, const std::string &name,
                   StepReading *reading, bool unit_only = false, const WhileChecked &while_checked = {},
                   const std::string *checked = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string &text = *shared_text;
    silence_messenger();
    if (text.compare(0, sizeof STEP_MAGIC - 1, STEP_MAGIC) != 0) return unreadable(name, "(it is not a STEP file)");
    if (text.size() > STEP_TEXT_LIMIT_BYTES)
        return unreadable(name, "(" + std::to_string(text.size()) + " bytes, more than the " +
                                    std::to_string(STEP_TEXT_LIMIT_BYTES) + " of the largest gear's file)");
    const std::string problem_in_text = checked != nullptr ? *checked : text_problem(text);
    if (!problem_in_text.empty()) return unreadable(name, "(" + problem_in_text + ")");
    const double limit = TRANSFER_BASE_SECONDS + TRANSFER_SECONDS_PER_MEGABYTE * static_cast<double>(text.size()) / 1e6;
    memory_headroom_bytes = std::max(MEMORY_HEADROOM_LEAST_BYTES, MEMORY_HEADROOM_TEXT_TIMES * text.size());
    ReadSolid read;
    if (!unit_only) read.model = take_model_kept_for(path, text);
    Error problem;
    {
        SavedSignals signals;
        problem = bounded_transfer(path, shared_text, name, limit, unit_only, while_checked, &read, &reading->abandoned);
    }
    if (unit_only && !problem && !read.model.IsNull()) keep_model_for_full_read(path, text, read.model);
    read.model.Nullify();
    if (!problem) {
        reading->solid = read.solid;
        reading->repaired = read.repaired;
        reading->not_valid_as_written = read.not_valid_as_written;
        reading->not_valid = read.not_valid;
        reading->volume = read.volume;
        reading->file_unit = read.file_unit;
    }
    reading->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return problem;
}

}  // namespace

LengthUnit FileLengthUnit::report_unit() const
{
    if (!(millimetres > 0.0)) return LengthUnit::INCH;
    const double decades = std::log10(millimetres);
    return std::abs(decades - std::round(decades)) <= METRIC_FACTOR_TOLERANCE ? LengthUnit::MILLIMETRE : LengthUnit::INCH;
}

namespace {

// A STEP file's text read, and checked, ahead of its read (read_step_text_ahead):
// taken by the next read of the same file, unchanged since.
struct TextAhead {
    std::shared_ptr<const std::string> text;  // null: not read
    std::string problem;  // text_problem's verdict, for a text of the STEP magic and within the limit
    bool checked = false;
};

struct TextsAhead {
    std::mutex mutex;
    std::string path;
    struct stat info = {};
    std::shared_future<TextAhead> ahead;
};

TextsAhead &texts_ahead()
{
    static TextsAhead *kept = new TextsAhead;  // never freed: a read ahead may still run as the process ends
    return *kept;
}

bool same_file_state(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads a regular file of at most the STEP limit whole: null when it cannot be opened.
std::shared_ptr<const std::string> whole_text(const std::string &path, const struct stat &info)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // Read straight into the text at the size stat gave (a stream's own
    // buffer would copy it twice), then anything the file has grown by since.
    const auto text = std::make_shared<std::string>(static_cast<size_t>(info.st_size), '\0');
    in.read(&(*text)[0], static_cast<std::streamsize>(text->size()));
    text->resize(static_cast<size_t>(in.gcount()));
    text->append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// The text read ahead for path, when the file is as it was then (and as it
// is now, after the read: a file changed meanwhile is read again).
TextAhead take_text_ahead(const std::string &path, const struct stat &info)
{
    TextsAhead &kept = texts_ahead();
    std::shared_future<TextAhead> ahead;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.ahead.valid() || kept.path != path || !same_file_state(kept.info, info)) return {};
        ahead = kept.ahead;
        kept.ahead = {};
    }
    TextAhead taken = ahead.get();
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || !same_file_state(now, info)) return {};
    return taken;
}

Error read_step_file(const std::string &path, StepReading *reading, bool unit_only,
                     const WhileChecked &while_checked = {})
{
    // Opening a FIFO or a device could block or read forever: regular files only.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return error(ErrorKind::UNREADABLE, "cannot open " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return unreadable(path, "(it is not a regular file)");
    if (static_cast<unsigned long long>(info.st_size) > STEP_TEXT_LIMIT_BYTES)
        return unreadable(path, "(" + std::to_string(info.st_size) + " bytes, more than the " +
                                    std::to_string(STEP_TEXT_LIMIT_BYTES) + " of the largest gear's file)");
    try {
        const TextAhead ahead = take_text_ahead(path, info);
        if (ahead.text)
            return read_checked(path, ahead.text, path, reading, unit_only, while_checked,
                                ahead.checked ? &ahead.problem : nullptr);
        const std::shared_ptr<const std::string> text = whole_text(path, info);
        if (!text) return error(ErrorKind::UNREADABLE, "cannot open " + path);
        return read_checked(path, text, path, reading, unit_only, while_checked);
    } catch (const std::bad_alloc &) {
        return out_of_memory(path, "holding its text");
    }
}

}  // namespace

void read_step_text_ahead(const std::string &path)
{
    // Under a limit on the address space the text is read when it is wanted, as before.
    if (address_space_limited()) return;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > STEP_TEXT_LIMIT_BYTES)
        return;
    TextsAhead &kept = texts_ahead();
    std::lock_guard<std::mutex> lock(kept.mutex);
    try {
        kept.ahead = std::async(std::launch::async, [path, info] {
                         TextAhead ahead;
                         try {
                             ahead.text = whole_text(path, info);
                             if (ahead.text && ahead.text->compare(0, sizeof STEP_MAGIC - 1, STEP_MAGIC) == 0 &&
                                 ahead.text->size() <= STEP_TEXT_LIMIT_BYTES) {
                                 ahead.problem = text_problem(*ahead.text);
                                 ahead.checked = true;
                             }
                         } catch (...) {
                             ahead = TextAhead{};  // the read itself says what went wrong
                         }
                         return ahead;
                     }).share();
        kept.path = path;
        kept.info = info;
    } catch (const std::system_error &) {
        // No thread to be had: the text is read when it is wanted.
    }
}

Error read_step_solid(const std::string &path, StepReading *reading, const WhileChecked &while_checked)
{
    return read_step_file(path, reading, false, while_checked);
}

Error read_step_unit(const std::string &path, FileLengthUnit *unit, bool *abandoned)
{
    StepReading reading;
    const Error problem = read_step_file(path, &reading, true);
    *unit = reading.file_unit;
    *abandoned = reading.abandoned;
    return problem;
}

Error read_step_text(const std::string &text, const std::string &name, StepReading *reading)
{
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/spurgear-step-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return error(ErrorKind::UNREADABLE, "cannot make a temporary file for " + name);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    Error problem;
    try {
        problem = written ? read_checked(path, std::make_shared<const std::string>(text), name, reading)
                          : error(ErrorKind::UNREADABLE, "cannot make a temporary file for " + name);
    } catch (const std::bad_alloc &) {
        problem = out_of_memory(name, "holding its text");
    }
    unlink(path.c_str());
    return problem;
}

}  // namespace spurgear
