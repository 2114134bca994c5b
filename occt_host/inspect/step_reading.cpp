// The safe STEP reader: checks the text, loads it, transfers it with modeller signals caught and a time limit.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "inspect/step_reading.h"

#include "model/solid_check.h"
#include "text/decimal_number.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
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
            // A plane needs none stored: the modeller projects onto it exactly when asked.
            if (!Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face)).IsNull()) continue;
            for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
                const TopoDS_Edge &edge = TopoDS::Edge(e.Current());
                if (!analysis.HasPCurve(edge, face))
                    fix.FixAddPCurve(edge, face, BRep_Tool::IsClosed(edge, face), precision);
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
Error load_and_transfer(const std::string &path, const std::string &name, TopoDS_Shape *shape)
{
    try {
        OCC_CATCH_SIGNALS
        Handle(StepData_StepModel) model;
        if (Error problem = load_model(path, name, &model)) return problem;
        {
            ShapeProcessing pcurves_only(new PcurvesOnly);
            *shape = transfer_products(model);
        }
        // A file from another system may need the reader's usual repairs:
        // read it again with them when the shape read without fails its check.
        if (!shape->IsNull() && !check_prism_solid(*shape).valid) *shape = transfer_products(model);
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
};

// Runs the load and transfer on a thread of its own and waits at most limit
// seconds. A runaway transfer is abandoned (its thread left running, detached).
Error bounded_transfer(const std::string &path, const std::string &name, double limit, TopoDS_Shape *shape,
                       bool *abandoned)
{
    auto job = std::make_shared<TransferJob>();
    std::thread worker([job, path, name] {
        TopoDS_Shape read;
        const Error problem = load_and_transfer(path, name, &read);
        std::lock_guard<std::mutex> lock(job->mutex);
        job->problem = problem;
        job->shape = read;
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
        problem = bounded_transfer(path, name, limit, &shape, &reading->abandoned);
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
