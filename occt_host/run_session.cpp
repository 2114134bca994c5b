// Running the plug-in in the OpenCASCADE host, and saving STEP, STL, PNG and the JSON summary.
#include "occt_host/run_session.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPEdit.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StlAPI_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>

namespace spurgear {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Standard output belongs to the plug-in's failure reports: OpenCASCADE's
// messenger (the STEP writer's statistics among it) prints nothing.
void silence_messenger()
{
    static bool done = false;
    if (done) return;
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    done = true;
}

std::string temporary_path(const std::string &path) { return path + ".partial-" + std::to_string(getpid()); }

}  // namespace

std::string sibling_path(const std::string &path, const char *extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                                      : path;
    return stem + extension;
}

bool write_file_atomically(const std::string &path, const std::string &data, std::string *error)
{
    const std::string temporary = temporary_path(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            *error = "cannot write " + path;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot move the new file into place as " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string run_user_function(const RunRequest &request)
{
    silence_messenger();
    reset_session();
    HostSession &s = session();
    s.answers = request.answers;
    s.failures = request.failures;
    s.body_method = request.body_method;
    if (!request.journal_path.empty()) {
        s.journal = std::fopen(request.journal_path.c_str(), "w");
        if (s.journal == nullptr) return "cannot write the journal " + request.journal_path;
    }
    std::string problem;
    void *library = dlopen(request.plugin_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        problem = std::string("cannot load the plug-in: ") + dlerror();
    } else {
        using Entry = void (*)(char *, int *, int);
        using AskUnload = int (*)(void);
        Entry entry = reinterpret_cast<Entry>(dlsym(library, "ufusr"));
        AskUnload ask_unload = reinterpret_cast<AskUnload>(dlsym(library, "ufusr_ask_unload"));
        if (entry == nullptr || ask_unload == nullptr) {
            problem = "the plug-in " + request.plugin_path + " does not export " +
                      (entry == nullptr ? "ufusr" : "ufusr_ask_unload");
            dlclose(library);
        } else {
            char parameter[1] = {0};
            int return_code = 0;
            entry(parameter, &return_code, 0);
            std::fflush(stdout);
            // 1 asks the host to unload at once; anything else keeps it loaded until exit.
            if (ask_unload() == 1) dlclose(library);
        }
    }
    if (s.journal != nullptr) {
        std::fclose(s.journal);
        s.journal = nullptr;
    }
    return problem;
}

const BodyBuild &checked_body(SaveResult *result)
{
    HostSession &s = session();
    const BodyBuild *body = &current_body();
    if (body->solid.IsNull()) return *body;
    const auto start = std::chrono::steady_clock::now();
    BRepCheck_Analyzer check(body->solid, /*GeomControls=*/Standard_True, /*theIsParallel=*/Standard_True);
    result->valid = check.IsValid();
    if (!result->valid && body->method == "section prism") {
        // The section prism is a shortcut; booleans are the reference.
        s.body = build_body(s.part, BodyMethod::GENERAL_BOOLEANS);
        s.body.fallback_why = "the section prism failed the validity check";
        body = &s.body;
        result->valid = !body->solid.IsNull() && BRepCheck_Analyzer(body->solid, Standard_True, Standard_True).IsValid();
    }
    result->check_seconds = seconds_since(start);
    if (!body->solid.IsNull()) {
        GProp_GProps volume;
        BRepGProp::VolumeProperties(body->solid, volume);
        result->volume = volume.Mass();
        result->faces = 0;
        for (TopExp_Explorer e(body->solid, TopAbs_FACE); e.More(); e.Next()) ++result->faces;
        // A solid that claims validity but holds no material is no gear.
        if (!(result->volume > 0.0)) result->valid = false;
    }
    return *body;
}

SaveResult save_part(const SaveRequest &request)
{
    SaveResult result;
    HostSession &s = session();
    const BodyBuild &body = checked_body(&result);
    std::vector<std::pair<std::string, std::string>> renames;  // temporary -> final
    auto give_up = [&](const std::string &error) {
        for (const auto &rename : renames) std::remove(rename.first.c_str());
        result.error = error;
        return result;
    };

    if (body.solid.IsNull()) return give_up("no gear solid was built (" + body.message + "); no STEP written");
    if (!result.valid) return give_up("the gear solid is not a valid solid; no STEP written");

    const PartObject *blank = s.part.find(body.body_feature);
    const gp_Dir axis = blank != nullptr ? blank->feature.placement.Direction() : gp::DZ();
    const auto step_start = std::chrono::steady_clock::now();
    {
        // The controller defines the writer's settings; set them only after it has.
        STEPControl_Controller::Init();
        Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
        Interface_Static::SetCVal("write.step.unit", "INCH");
        Interface_Static::SetCVal("write.step.product.name", "spur_gear");
        // No curves-on-surface: readers rebuild them from the exact 3D edges and
        // planar or prismatic faces, and they are most of the file and the time.
        Interface_Static::SetIVal("write.surfacecurve.mode", 0);
        STEPControl_Writer writer;
        // The model goes straight to a StepData writer: the work session's
        // send first builds the entity graph and checks every edge curve
        // against it, which grows with the square of the tooth count (and
        // the solid was checked already).
        if (writer.Transfer(with_end_faces_last(body.solid, axis), STEPControl_AsIs, /*compgraph=*/Standard_False) !=
            IFSelect_RetDone)
            return give_up("the STEP writer could not take the solid");
        const std::string temporary = temporary_path(request.step_path);
        renames.emplace_back(temporary, request.step_path);
        StepData_StepWriter step_writer(writer.Model());
        step_writer.SendModel(Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol()));
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!step_writer.Print(out) || !out.flush()) return give_up("cannot write " + request.step_path);
    }
    result.step_seconds = seconds_since(step_start);

    if (request.stl) {
        BRepMesh_IncrementalMesh mesh(body.solid, 1e-3 * (1.0 + (blank ? blank->feature.radius : 1.0)), Standard_False,
                                      0.3);
        StlAPI_Writer writer;
        writer.ASCIIMode() = Standard_False;
        const std::string path = sibling_path(request.step_path, ".stl");
        const std::string temporary = temporary_path(path);
        renames.emplace_back(temporary, path);
        if (!writer.Write(body.solid, temporary.c_str())) return give_up("cannot write " + path);
    }

    const std::string png_path = sibling_path(request.step_path, ".png");
    if (!s.picture_png.empty()) {
        const std::string temporary = temporary_path(png_path);
        renames.emplace_back(temporary, png_path);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(s.picture_png.data()), static_cast<std::streamsize>(s.picture_png.size()));
        if (!out.flush()) return give_up("cannot write " + png_path);
    }

    result.wrote_step = true;
    const std::string json_path = sibling_path(request.step_path, ".json");
    {
        const std::string temporary = temporary_path(json_path);
        renames.emplace_back(temporary, json_path);
        std::ofstream out(temporary, std::ios::trunc);
        out << part_summary_json(result) << "\n";
        if (!out.flush()) return give_up("cannot write " + json_path);
    }
    // Every file is whole before any takes its final name.
    if (const char *pause = std::getenv("SPURGEAR_PAUSE_BEFORE_RENAME")) usleep(1000 * std::atoi(pause));
    for (const auto &rename : renames) {
        if (std::rename(rename.first.c_str(), rename.second.c_str()) != 0)
            return give_up("cannot move the new file into place as " + rename.second);
        result.written.push_back(rename.second);
    }
    return result;
}

std::string part_summary_json(const SaveResult &result)
{
    HostSession &s = session();
    const Part &part = s.part;
    nlohmann::json features = nlohmann::json::array(), curves = nlohmann::json::array(), sets = nlohmann::json::array();
    for (const PartObject &object : part.objects) {
        if (object.is_curve) {
            curves.push_back({{"tag", object.tag},
                              {"kind", curve_kind_name(object.curve.kind)},
                              {"hidden", object.hidden},
                              {"deleted", object.deleted}});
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
    nlohmann::json summary = {
        {"features", features},
        {"expressions", expressions},
        {"curves", curves},
        {"feature_sets", sets},
        {"body",
         {{"valid", result.valid},
          {"volume", result.volume},
          {"faces", result.faces},
          {"tooth_gaps", body.gap_count},
          {"blank_volume", body.blank_volume},
          {"cut_profile_area", body.cut_profile_area},
          {"method", body.method},
          {"fallback_reason", body.fallback_why}}},
        {"seconds",
         {{"body", s.body_build_seconds},
          {"picture", s.picture_seconds},
          {"check", result.check_seconds},
          {"step", result.step_seconds}}},
    };
    return summary.dump(2);
}

}  // namespace spurgear
