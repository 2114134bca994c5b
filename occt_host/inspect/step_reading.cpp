// The safe STEP reader: checks the text, loads it, transfers it with modeller signals caught and a time limit.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "inspect/step_reading.h"

#include "common/tolerances.h"
#include "model/solid_check.h"
#include "text/decimal_number.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Line.hxx>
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
#include <TopExp_Explorer.hxx>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace spurgear {

namespace {

const char STEP_MAGIC[] = "ISO-10303-21";

// The transfer may take this long at least, and this much more per megabyte
// of text: a 240-tooth gear (about 3 MB) reads in a few seconds with the
// reader's repairs, so a limit of many times that only stops a runaway.
const double TRANSFER_BASE_SECONDS = 20.0;
const double TRANSFER_SECONDS_PER_MEGABYTE = 20.0;

Error unreadable(const std::string &name, const std::string &why)
{
    return error(ErrorKind::UNREADABLE, "not a readable STEP: " + name + " " + why);
}

// Standard output belongs to the reports: the reader's messages go nowhere.
void silence_messenger()
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
}

// The first real number in the text's data section that does not give a
// finite double, or an empty text. STEP reals are digits with a point and an
// optional exponent; text inside quotes is skipped.
std::string first_non_finite_number(const std::string &text)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Writers keep a quoted text on one line; a stray quote hides at most the rest of its line.
        if (c == '\n') quoted = false;
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        const bool starts_number = std::isdigit(static_cast<unsigned char>(c)) &&
                                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                                text[i - 1] == '_' || text[i - 1] == '#' || text[i - 1] == '.'));
        if (!starts_number) continue;
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end >= text.size() || text[end] != '.') {
            i = end;
            continue;
        }
        ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
            ++end;
            if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        }
        // STEP reals always use a point, whatever the locale; one too small reads as zero.
        const std::string_view number(text.data() + i, end - i);
        if (read_decimal_number(number).status != DecimalStatus::OK) return std::string(number);
        i = end;
    }
    return "";
}

// The entities each entity of the model refers to, by number (self
// references included: the model's graph leaves those out).
std::vector<std::vector<int>> references_of(const Handle(Interface_InterfaceModel) &model)
{
    const int count = model->NbEntities();
    std::vector<std::vector<int>> references(static_cast<size_t>(count) + 1);
    const Handle(Interface_GTool) tool = model->GTool();
    for (int i = 1; i <= count; ++i) {
        const Handle(Standard_Transient) entity = model->Value(i);
        Handle(Interface_GeneralModule) module;
        Standard_Integer case_number = 0;
        if (tool.IsNull() || entity.IsNull() || !tool->Select(entity, module, case_number)) continue;
        Interface_EntityIterator shared;
        module->FillShared(model, case_number, entity, shared);
        for (; shared.More(); shared.Next()) references[static_cast<size_t>(i)].push_back(model->Number(shared.Value()));
    }
    return references;
}

// An entity of the model that reaches itself through its references, or 0.
// A STEP model is a graph without cycles; the transfer follows references
// recursively, and a cycle makes it recurse until the stack overflows, which
// no signal handler can catch. Depth first, without recursion.
int first_reference_cycle(const Handle(Interface_InterfaceModel) &model)
{
    const std::vector<std::vector<int>> references = references_of(model);
    const size_t count = references.size() - 1;
    std::vector<char> state(count + 1, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<std::pair<size_t, size_t>> path;  // entity, next of its references to follow
    for (size_t root = 1; root <= count; ++root) {
        if (state[root] != 0) continue;
        state[root] = 1;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto &top = path.back();
            if (top.second == references[top.first].size()) {
                state[top.first] = 2;
                path.pop_back();
                continue;
            }
            const int referenced = references[top.first][top.second++];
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

// OpenCASCADE's loader reports what it could not read (syntax errors,
// unresolved references) as messages with a "Fails Count": this printer
// keeps those while a file loads.
class LoadReport : public Message_Printer {
public:
    std::vector<std::string> fails() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fails_;
    }

protected:
    void send(const TCollection_AsciiString &text, const Message_Gravity) const override
    {
        const std::string line = text.ToCString();
        const size_t count = line.find("Fails Count");
        if (count == std::string::npos) return;
        const size_t digits = line.find_first_of("0123456789", count);
        if (digits == std::string::npos || std::atoi(line.c_str() + digits) <= 0) return;
        // "*** ERR StepReaderData : Unresolved Reference : Fails Count : 1 ***" -> the words inside.
        const size_t first = line.find_first_not_of("* "), last = line.find_last_not_of("* ");
        std::lock_guard<std::mutex> lock(mutex_);
        fails_.push_back(first == std::string::npos ? line : line.substr(first, last - first + 1));
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> fails_;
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
Error load_model(const std::string &path, const std::string &name, Handle(StepData_StepModel) *model)
{
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    *model = new StepData_StepModel;
    const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol());
    std::ifstream in(path, std::ios::binary);
    if (!in) return error(ErrorKind::UNREADABLE, "cannot open " + path);
    Handle(LoadReport) report = new LoadReport;
    Message::DefaultMessenger()->AddPrinter(report);
    const int status = StepFile_Read(path.c_str(), &in, *model, protocol);
    Message::DefaultMessenger()->RemovePrinter(report);
    if (status != 0) return unreadable(name, "(the STEP loader refused its text)");
    const std::vector<std::string> fails = report->fails();
    if (!fails.empty()) return unreadable(name, "(the STEP loader reports \"" + fails.front() + "\")");
    if (const int faults = load_faults(*model))
        return unreadable(name, "(the STEP loader found " + std::to_string(faults) +
                                    " fault(s): unresolved references or syntax errors)");
    if (const int entity = first_reference_cycle(*model))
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
double iso_line_deviation(const Handle(Geom_Curve) &curve, double first, double last, PointOnSurface on_surface)
{
    double deviation = 0.0;
    for (int i = 0; i <= ISO_LINE_SAMPLES; ++i) {
        const double t = first + (last - first) * i / ISO_LINE_SAMPLES;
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

// The curves-on-surface of a cylinder face's edges when each is a circle
// about its axis (u = u0 +- t, v const) or a straight line along it
// (u const): exact, with u on the 2 pi branch that continues the wire from
// edge to edge through their shared vertices, since the face's boundary must
// close in the parameter plane too (a branch chosen edge by edge fails where
// the face straddles the cylinder's u = 0). Empty when an edge is neither.
struct CylinderEdgeLine {
    TopoDS_Edge edge;
    Handle(Geom2d_Line) line;
    double deviation = 0.0;  // of the edge from the cylinder
};

std::vector<CylinderEdgeLine> cylinder_iso_lines(const TopoDS_Face &face, const gp_Cylinder &cylinder)
{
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
    // The iso line of an edge, starting at u near near_u; null when the edge is no iso line.
    double deviation = 0.0;
    const auto iso_line = [&](const Pending &pending, double near_u) -> Handle(Geom2d_Line) {
        const gp_Pnt start = pending.curve->Value(pending.first);
        const gp_Pnt2d at_start = parameters(start, near_u);
        Handle(Geom2d_Line) line;
        if (const Handle(Geom_Line) straight = Handle(Geom_Line)::DownCast(pending.curve); !straight.IsNull()) {
            const double sense = straight->Position().Direction().Dot(axis);
            if (!directions_parallel(std::abs(sense))) return nullptr;
            line = new Geom2d_Line(gp_Pnt2d(at_start.X(), at_start.Y() - sense * pending.first),
                                   gp_Dir2d(0.0, sense > 0 ? 1.0 : -1.0));
        } else if (!Handle(Geom_Circle)::DownCast(pending.curve).IsNull()) {
            gp_Pnt p;
            gp_Vec along_u, along_v, tangent;
            ElSLib::D1(at_start.X(), at_start.Y(), cylinder, p, along_u, along_v);
            pending.curve->D1(pending.first, p, tangent);
            const double sense = tangent.Dot(along_u) > 0 ? 1.0 : -1.0;
            line = new Geom2d_Line(gp_Pnt2d(at_start.X() - sense * pending.first, at_start.Y()), gp_Dir2d(sense, 0.0));
        } else {
            return nullptr;
        }
        deviation = iso_line_deviation(pending.curve, pending.first, pending.last, [&](double t) {
            const gp_Pnt2d uv = line->Value(t);
            return ElSLib::Value(uv.X(), uv.Y(), cylinder);
        });
        return deviation <= edge_reach(pending.edge) ? line : nullptr;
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
    std::vector<CylinderEdgeLine> lines;
    for (size_t placed = 0; placed < edges.size(); ++placed) {
        bool progressed = false;
        for (Pending &pending : edges) {
            if (pending.placed) continue;
            double near_u = 0.0;
            const bool linked = u_at(pending.at_first, &near_u) || u_at(pending.at_last, &near_u);
            if (!linked && !known_u.empty()) continue;
            const Handle(Geom2d_Line) line = iso_line(pending, near_u);
            if (line.IsNull()) return {};
            // Placed from its last vertex: start where that end lands on the branch.
            Handle(Geom2d_Line) on_branch = line;
            if (linked && !u_at(pending.at_first, &near_u)) {
                const double u_last = line->Value(pending.last).X();
                u_at(pending.at_last, &near_u);
                on_branch = Handle(Geom2d_Line)::DownCast(
                    line->Translated(gp_Vec2d(2 * M_PI * std::round((near_u - u_last) / (2 * M_PI)), 0.0)));
            }
            known_u.emplace_back(pending.at_first, on_branch->Value(pending.first).X());
            known_u.emplace_back(pending.at_last, on_branch->Value(pending.last).X());
            lines.push_back(CylinderEdgeLine{pending.edge, on_branch, deviation});
            pending.placed = true;
            progressed = true;
            break;
        }
        if (!progressed) return {};
    }
    return lines;
}

// Whether any edge of the face already has its curve-on-surface there.
bool has_any_pcurve(const TopoDS_Face &face)
{
    ShapeAnalysis_Edge analysis;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        if (analysis.HasPCurve(TopoDS::Edge(e.Current()), face)) return true;
    return false;
}

// Shape processing that only adds the curves-on-surface an edge lacks on
// a face (we write none; a shape without them is not valid): the stock
// processing also looks for self-intersecting wires, in time that grows with
// the square of a face's edges, and our files have none to repair.
class PcurvesOnly : public XSAlgo_AlgoContainer {
public:
    TopoDS_Shape ProcessShape(const TopoDS_Shape &shape, const Standard_Real precision, const Standard_Real,
                              const Standard_CString, const Standard_CString, Handle(Standard_Transient) &,
                              const Message_ProgressRange &, const Standard_Boolean) const override
    {
        ShapeAnalysis_Edge analysis;
        ShapeFix_Edge fix;
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            const TopoDS_Face &face = TopoDS::Face(f.Current());
            TopLoc_Location face_location;
            const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, face_location);
            // A plane needs none stored: the modeller projects onto it exactly when asked.
            if (!Handle(Geom_Plane)::DownCast(surface).IsNull()) continue;
            if (const Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface);
                !cylinder.IsNull() && face_location.IsIdentity() && !has_any_pcurve(face)) {
                const std::vector<CylinderEdgeLine> lines = cylinder_iso_lines(face, cylinder->Cylinder());
                for (const CylinderEdgeLine &line : lines) put_curve_on_face(line.edge, line.line, face, line.deviation);
                if (!lines.empty()) continue;
            }
            const Handle(Geom_SurfaceOfLinearExtrusion) extrusion =
                face_location.IsIdentity() ? Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface) : nullptr;
            for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
                const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
                if (analysis.HasPCurve(edge, face)) continue;
                const bool closed = BRep_Tool::IsClosed(edge, face);
                double deviation = 0.0;
                const Handle(Geom2d_Curve) iso_line =
                    extrusion.IsNull() || closed ? nullptr : extrusion_iso_line(edge, extrusion, &deviation);
                if (!iso_line.IsNull())
                    put_curve_on_face(edge, iso_line, face, deviation);
                else
                    fix.FixAddPCurve(edge, face, closed, precision);
            }
        }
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

// Transfers every product of the model that is not part of another into
// shapes, by the STEP reader's own actor.
TopoDS_Shape transfer_products(const Handle(StepData_StepModel) &model)
{
    Handle(XSControl_TransferReader) transfer = new XSControl_TransferReader;
    transfer->SetController(XSControl_Controller::Recorded("STEP"));
    transfer->SetModel(model);
    transfer->SetGraph(new Interface_HGraph(model, /*theModeStats=*/Standard_False));
    transfer->BeginTransfer();
    // Products used as parts of an assembly come with the assembly.
    std::set<const Standard_Transient *> components;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
            Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
        if (!usage.IsNull()) components.insert(usage->RelatedProductDefinition().get());
    }
    std::vector<TopoDS_Shape> products;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) entity = model->Value(i);
        if (!entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition)) || components.count(entity.get()) != 0 ||
            !transfer->Recognize(entity))
            continue;
        transfer->TransferOne(entity);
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

// Loads and transfers, turning the modeller's faults into a message.
Error load_and_transfer(const std::string &path, const std::string &name, TopoDS_Shape *shape, bool *repaired)
{
    try {
        OCC_CATCH_SIGNALS
        Handle(StepData_StepModel) model;
        if (Error problem = load_model(path, name, &model)) return problem;
        {
            ShapeProcessing pcurves_only(new PcurvesOnly);
            RegularityUnmarked unmarked;
            *shape = transfer_products(model);
        }
        // A file from another system may need the reader's usual repairs:
        // read it again with them when the shape read without fails its check.
        if (!shape->IsNull() && !check_prism_solid(*shape).valid) {
            *shape = transfer_products(model);
            *repaired = true;
        }
    } catch (const Standard_Failure &failure) {
        return unreadable(name, std::string("(the modeller failed reading it: ") + failure.DynamicType()->Name() + " " +
                                    failure.GetMessageString() + ")");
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
    Error problem;
    TopoDS_Shape shape;
    bool repaired = false;
};

// Runs the load and transfer on a thread of its own and waits at most limit
// seconds. A runaway transfer is abandoned (its thread left running, detached).
Error bounded_transfer(const std::string &path, const std::string &name, double limit, TopoDS_Shape *shape,
                       bool *repaired, bool *abandoned)
{
    auto job = std::make_shared<TransferJob>();
    std::thread worker([job, path, name] {
        TopoDS_Shape read;
        bool read_with_repairs = false;
        const Error problem = load_and_transfer(path, name, &read, &read_with_repairs);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->problem = problem;
        job->shape = read;
        job->repaired = read_with_repairs;
        job->finished = true;
        job->finished_signal.notify_all();
    });
    std::unique_lock<std::mutex> lock(job->mutex);
    const bool finished = job->finished_signal.wait_for(lock, std::chrono::duration<double>(limit),
                                                        [&job] { return job->finished; });
    lock.unlock();
    if (!finished) {
        worker.detach();
        *abandoned = true;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", limit);
        return unreadable(name, std::string("(its transfer ran longer than ") + seconds + " s)");
    }
    worker.join();
    *shape = job->shape;
    *repaired = job->repaired;
    return job->problem;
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

// Checks the text, then loads and transfers the file at path.
Error read_checked(const std::string &path, const std::string &text, const std::string &name, StepReading *reading)
{
    const auto start = std::chrono::steady_clock::now();
    silence_messenger();
    if (text.compare(0, sizeof STEP_MAGIC - 1, STEP_MAGIC) != 0) return unreadable(name, "(it is not a STEP file)");
    const std::string bad_number = first_non_finite_number(text);
    if (!bad_number.empty()) return unreadable(name, "(it holds the number " + bad_number + ", which is not finite)");
    const double limit = TRANSFER_BASE_SECONDS + TRANSFER_SECONDS_PER_MEGABYTE * static_cast<double>(text.size()) / 1e6;
    TopoDS_Shape shape;
    Error problem;
    {
        SavedSignals signals;
        problem = bounded_transfer(path, name, limit, &shape, &reading->repaired, &reading->abandoned);
    }
    if (!problem) problem = one_solid(shape, name, &reading->solid);
    reading->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return problem;
}

}  // namespace

Error read_step_solid(const std::string &path, StepReading *reading)
{
    // Opening a FIFO or a device could block or read forever: regular files only.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return error(ErrorKind::UNREADABLE, "cannot open " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return unreadable(path, "(it is not a regular file)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return error(ErrorKind::UNREADABLE, "cannot open " + path);
    std::stringstream text;
    text << in.rdbuf();
    return read_checked(path, text.str(), path, reading);
}

Error read_step_text(const std::string &text, const std::string &name, StepReading *reading)
{
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/spurgear-step-XXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return error(ErrorKind::UNREADABLE, "cannot make a temporary file for " + name);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const Error problem = written ? read_checked(path, text, name, reading)
                                  : error(ErrorKind::UNREADABLE, "cannot make a temporary file for " + name);
    unlink(path.c_str());
    return problem;
}

}  // namespace spurgear
