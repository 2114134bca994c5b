// The build's summary: the poles the host received, exact doubles, and the dialogs.
#include "inspect/recorded_flanks.h"

#include "common/units.h"

#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include "files/file_set.h"
#include "common/tolerances.h"
#include "gear_file/gear_section.h"

namespace spurgear {

namespace {

// The most poles a Bezier curve of OpenCASCADE takes (degree 25).
const int MOST_BEZIER_POLES = 26;

// The largest summary read. Ours hold one gap's curves and the part's few
// features, a few kilobytes whatever the tooth count; anything near this is
// no summary of ours, and an endless file (a link to /dev/zero) stops here.
const size_t MOST_SUMMARY_BYTES = 4u << 20;

// Reads a regular file of at most MOST_SUMMARY_BYTES into text; a message
// saying why not otherwise. exists is false when there is no file at path.
// Opened without blocking, so a FIFO in its place is refused rather than
// waited on for ever.
std::string read_small_file(const std::string &path, std::string *text, bool *exists)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    *exists = fd >= 0 || errno != ENOENT;
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    struct stat info;
    std::string problem;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = path + " is not a regular file";
    } else if (static_cast<unsigned long long>(info.st_size) > MOST_SUMMARY_BYTES) {
        problem = path + " is larger than any summary of this host (" + std::to_string(info.st_size) + " bytes)";
    } else {
        // Read to the end, never past the limit: the file may grow while it is read.
        char buffer[65536];
        ssize_t got = 0;
        while (problem.empty() && (got = read(fd, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) problem = "cannot read " + path + ": " + std::strerror(errno);
            else if (text->size() + static_cast<size_t>(got) > MOST_SUMMARY_BYTES)
                problem = path + " is larger than any summary of this host";
            else text->append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return problem;
}

// The JSON types a summary's fields have where this host writes them.
enum class FieldType { STRING, BOOLEAN, INT, BYTE_COUNT, NUMBER, NUMBERS, ARRAY, OBJECT, TOOTH_SYSTEM };

const char *type_name(FieldType type)
{
    switch (type) {
    case FieldType::STRING: return "a string";
    case FieldType::BOOLEAN: return "true or false";
    case FieldType::INT: return "a whole number";
    case FieldType::BYTE_COUNT: return "a count of bytes";
    case FieldType::NUMBER: return "a number";
    case FieldType::NUMBERS: return "an array of numbers";
    case FieldType::ARRAY: return "an array";
    case FieldType::OBJECT: return "an object";
    case FieldType::TOOTH_SYSTEM: return "a tooth system 1 to 6 or null";
    }
    return "";
}

// A whole number in [low, high], whether JSON gave it signed or unsigned.
bool whole_in(const nlohmann::json &value, long long low, long long high)
{
    if (value.is_number_unsigned()) return value.get<unsigned long long>() <= static_cast<unsigned long long>(high);
    return value.is_number_integer() && value.get<long long>() >= low && value.get<long long>() <= high;
}

bool has_type(const nlohmann::json &value, FieldType type)
{
    switch (type) {
    case FieldType::STRING: return value.is_string();
    case FieldType::BOOLEAN: return value.is_boolean();
    case FieldType::INT: return whole_in(value, INT_MIN, INT_MAX);
    case FieldType::BYTE_COUNT: return whole_in(value, 0, LLONG_MAX);
    case FieldType::NUMBER: return value.is_number();
    case FieldType::NUMBERS:
        return value.is_array() &&
               std::all_of(value.begin(), value.end(), [](const nlohmann::json &v) { return v.is_number(); });
    case FieldType::ARRAY: return value.is_array();
    case FieldType::OBJECT: return value.is_object();
    case FieldType::TOOTH_SYSTEM: return value.is_null() || whole_in(value, 1, 6);
    }
    return false;
}

struct Field {
    const char *key;
    FieldType type;
};

// The first of fields that object holds with another type than ours, as
// "where.key is not <type>"; empty when all that are there have our types.
std::string wrong_type(const nlohmann::json &object, const std::string &where, std::initializer_list<Field> fields)
{
    for (const Field &field : fields) {
        const auto value = object.find(field.key);
        if (value != object.end() && !has_type(*value, field.type))
            return where + field.key + " is not " + type_name(field.type);
    }
    return "";
}

// Why the summary is not as this host writes it (the first field of another
// type), or empty. Only the fields the inspection reads are looked at; they
// may be missing (an older summary), never of another type.
std::string first_wrong_field(const nlohmann::json &json)
{
    std::string wrong = wrong_type(json, "", {{"step", FieldType::OBJECT},
                                              {"dialogs", FieldType::OBJECT},
                                              {"features", FieldType::ARRAY},
                                              {"curves", FieldType::ARRAY},
                                              {"units", FieldType::STRING},
                                              {"plugin_units", FieldType::STRING}});
    if (!wrong.empty()) return wrong;
    // The summary's files and gear figures may be in millimetres ("units");
    // the plug-in's own record (curves, features, dialogs) is in its inches
    // whatever they are, and an older summary says neither.
    if (const auto files = json.find("units"); files != json.end() && *files != "in" && *files != "mm")
        return "units is " + files->dump() + ", neither \"in\" nor \"mm\"";
    if (const auto plugin = json.find("plugin_units"); plugin != json.end() && *plugin != "in")
        return "plugin_units is " + plugin->dump() + ", not the plug-in's \"in\"";
    if (const auto step = json.find("step"); step != json.end())
        wrong = wrong_type(*step, "step.", {{"file", FieldType::STRING},
                                            {"bytes", FieldType::BYTE_COUNT},
                                            {"sha256", FieldType::STRING}});
    if (!wrong.empty()) return wrong;
    if (const auto dialogs = json.find("dialogs"); dialogs != json.end())
        wrong = wrong_type(*dialogs, "dialogs.", {{"menu_result", FieldType::INT},
                                                  {"data_result", FieldType::INT},
                                                  {"tooth_system", FieldType::TOOTH_SYSTEM},
                                                  {"data_values", FieldType::NUMBERS}});
    if (!wrong.empty()) return wrong;
    for (const char *list : {"features", "curves"}) {
        const auto entries = json.find(list);
        if (entries == json.end()) continue;
        for (size_t i = 0; i < entries->size() && wrong.empty(); ++i) {
            const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
            const nlohmann::json &entry = (*entries)[i];
            if (!entry.is_object()) return where + " is not " + type_name(FieldType::OBJECT);
            wrong = wrong_type(entry, where + ".", {{"kind", FieldType::STRING},
                                                    {"deleted", FieldType::BOOLEAN},
                                                    {"angle_degrees", FieldType::NUMBER},
                                                    {"poles", FieldType::ARRAY}});
        }
        if (!wrong.empty()) return wrong;
    }
    return "";
}

// The SHA-256 of the STEP at path, whose status is info. An inspection reads
// the summary twice (for its tooth system, then for its curves): the STEP's
// digest is kept from the first, and used again while the file is the same
// one, of the same size, unchanged since (device, inode, size and change time).
std::string step_digest(const std::string &path, const struct stat &info)
{
    struct Digest {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t bytes = -1;
        struct timespec changed = {0, 0};
        std::string sha256;
    };
    static std::mutex mutex;
    static Digest last;
    const auto same_file = [&](const Digest &d) {
        return d.path == path && d.device == info.st_dev && d.inode == info.st_ino && d.bytes == info.st_size &&
               d.changed.tv_sec == info.st_ctim.tv_sec && d.changed.tv_nsec == info.st_ctim.tv_nsec;
    };
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (same_file(last) && !last.sha256.empty()) return last.sha256;
    }
    std::ifstream in(path, std::ios::binary);
    Digest digest{path, info.st_dev, info.st_ino, info.st_size, info.st_ctim, sha256_hex_of_stream(in)};
    // The file as hashed is the file as stat saw it only if it is unchanged after the read.
    struct stat after;
    std::lock_guard<std::mutex> lock(mutex);
    if (stat(path.c_str(), &after) == 0 && after.st_dev == info.st_dev && after.st_ino == info.st_ino &&
        after.st_size == info.st_size && after.st_ctim.tv_sec == info.st_ctim.tv_sec &&
        after.st_ctim.tv_nsec == info.st_ctim.tv_nsec)
        last = digest;
    return digest.sha256;
}

// Why the summary is not the one written with the STEP at step_path, or
// empty: it must record the STEP's size and SHA-256, and both must match.
std::string binding_problem(const nlohmann::json &json, const std::string &summary_path, const std::string &step_path)
{
    const auto step = json.find("step");
    if (step == json.end() || !step->contains("bytes") || step->value("sha256", "").empty())
        return summary_path + " names no STEP it belongs to (no recorded size and SHA-256)";
    // The STEP has been read whole already, as a regular file.
    struct stat info;
    if (stat(step_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "cannot read " + step_path + " to compare it with " + summary_path;
    const unsigned long long recorded_bytes = (*step)["bytes"].get<unsigned long long>();
    if (static_cast<unsigned long long>(info.st_size) != recorded_bytes)
        return summary_path + " belongs to another STEP (its recorded size, " + std::to_string(recorded_bytes) +
               " bytes, differs from " + step_path + "'s " + std::to_string(info.st_size) + ")";
    if (step_digest(step_path, info) != step->value("sha256", ""))
        return summary_path + " belongs to another STEP (its recorded SHA-256 differs from " + step_path + "'s)";
    return "";
}

// The curve of one summary entry, or null when it has no usable poles.
Handle(Geom_BezierCurve) bezier_of(const nlohmann::json &curve)
{
    if (!curve.is_object() || curve.value("kind", "") != "spline" || curve.value("deleted", false)) return nullptr;
    const auto rows = curve.find("poles");
    if (rows == curve.end() || !rows->is_array() || rows->size() < 2 || rows->size() > MOST_BEZIER_POLES) return nullptr;
    const int count = static_cast<int>(rows->size());
    TColgp_Array1OfPnt poles(1, count);
    TColStd_Array1OfReal weights(1, count);
    bool rational = false;
    for (int i = 0; i < count; ++i) {
        const nlohmann::json &row = (*rows)[static_cast<size_t>(i)];
        if (!row.is_array() || row.size() != 4) return nullptr;
        for (const nlohmann::json &value : row)
            if (!value.is_number()) return nullptr;
        const double x = row[0].get<double>(), y = row[1].get<double>(), w = row[3].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y) || !(w > 0.0)) return nullptr;
        // The section lies in the plane z = 0 of the part; the flanks are drawn in it.
        poles.SetValue(i + 1, gp_Pnt(x, y, 0.0));
        weights.SetValue(i + 1, w);
        rational = rational || w != 1.0;
    }
    return rational ? new Geom_BezierCurve(poles, weights) : new Geom_BezierCurve(poles);
}

// The spline as a flank: where it crosses the pitch circle, and which way it unwinds.
bool place_recorded(const Handle(Geom_BezierCurve) &curve, double pitch_radius, RecordedFlank *flank)
{
    const double u = crossing_of(curve, curve->FirstParameter(), curve->LastParameter(), pitch_radius);
    if (std::isnan(u)) return false;
    gp_Pnt inner = curve->Value(curve->FirstParameter()), outer = curve->Value(curve->LastParameter());
    if (axis_distance(inner) > axis_distance(outer)) std::swap(inner, outer);
    const double unwinding = angle_turn(polar_angle(inner), polar_angle(outer));
    if (unwinding == 0.0) return false;
    flank->curve = curve;
    flank->pitch_angle = polar_angle(curve->Value(u));
    flank->leading = unwinding < 0.0;
    return true;
}

// A length of the summary's mounting in inches: a number, or null for "none".
bool mounting_length(const nlohmann::json &object, const char *key, LengthUnit units, std::optional<double> *inches)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_number()) return false;
    *inches = inches_from(units, found->get<double>());
    return std::isfinite(**inches) && **inches > 0.0;
}

// The summary's "mounting" in inches; false when it is not as the host writes it.
bool mounting_of(const nlohmann::json &summary, MountingDesign *design)
{
    LengthUnit units = LengthUnit::INCH;
    const nlohmann::json &symbol = summary.value("units", nlohmann::json("in"));
    if (!symbol.is_string() || !unit_of_symbol(symbol.get<std::string>(), &units)) return false;
    const nlohmann::json &m = summary["mounting"];
    if (!m.is_object()) return false;
    if (!mounting_length(m, "bore", units, &design->bore) || !mounting_length(m, "set_screw", units, &design->set_screw))
        return false;
    const nlohmann::json &keyseat = m.value("keyseat", nlohmann::json());
    if (!keyseat.is_null()) {
        if (!keyseat.is_object()) return false;
        std::optional<double> width, depth;
        if (!mounting_length(keyseat, "width", units, &width) || !mounting_length(keyseat, "depth_T", units, &depth) ||
            !width || !depth)
            return false;
        KeyseatDesign k;
        k.width = *width;
        k.depth_T = *depth;
        const nlohmann::json &key = keyseat.value("key", nlohmann::json("")), &standard = keyseat.value("standard", nlohmann::json(""));
        if (!key.is_string() || !standard.is_string()) return false;
        k.key = key.get<std::string>();
        k.standard = standard.get<std::string>();
        design->keyseat = k;
    }
    const nlohmann::json &hub = m.value("hub", nlohmann::json());
    if (!hub.is_null()) {
        if (!hub.is_object()) return false;
        std::optional<double> diameter, length;
        if (!mounting_length(hub, "diameter", units, &diameter) || !mounting_length(hub, "length", units, &length) ||
            !diameter || !length)
            return false;
        design->hub = HubDesign{*diameter, *length};
    }
    for (const char *key : {"rim_thickness", "backup_ratio"}) {
        const nlohmann::json &value = m.value(key, nlohmann::json(0.0));
        if (!value.is_number()) return false;
    }
    design->rim_thickness = inches_from(units, m.value("rim_thickness", 0.0));
    design->backup_ratio = m.value("backup_ratio", 0.0);
    return true;
}

// A summary's curve entry, counted and placed when it is a spline with poles.
void add_recorded_spline(const nlohmann::json &entry, double pitch_radius, BuildSummary *summary)
{
    const Handle(Geom_BezierCurve) curve = bezier_of(entry);
    if (curve.IsNull()) return;
    ++summary->spline_count;
    RecordedFlank flank;
    if (place_recorded(curve, pitch_radius, &flank)) summary->flanks.push_back(flank);
}

}  // namespace

BuildSummary summary_of_recorded_splines(const std::vector<std::vector<double>> &splines, double pattern_step,
                                         double pitch_radius)
{
    BuildSummary summary;
    summary.found = true;
    summary.path = "the build's recorded curves";
    summary.pattern_step = pattern_step;
    for (const std::vector<double> &rows : splines) {
        // The same rows as a summary holds them, read by the same rule.
        nlohmann::json entry = {{"kind", "spline"}, {"poles", nlohmann::json::array()}};
        for (size_t i = 0; i + 3 < rows.size(); i += 4)
            entry["poles"].push_back({rows[i], rows[i + 1], rows[i + 2], rows[i + 3]});
        add_recorded_spline(entry, pitch_radius, &summary);
    }
    return summary;
}

BuildSummary read_build_summary(const std::string &summary_path, const std::string &step_path, double pitch_radius)
{
    BuildSummary summary;
    summary.path = summary_path;
    std::string text;
    bool exists = false;
    if (const std::string problem = read_small_file(summary_path, &text, &exists); !problem.empty()) {
        if (exists) summary.problem = problem;
        return summary;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        summary.problem = summary_path + " is not a JSON summary";
        return summary;
    }
    if (const std::string wrong = first_wrong_field(json); !wrong.empty()) {
        summary.problem = summary_path + " is not a JSON summary of this host (" + wrong + ")";
        return summary;
    }
    // A summary names the STEP it was written with (size and SHA-256): one
    // beside another STEP (a set mixed by a copy or an interrupted save)
    // describes another gear, and nothing in it is used; nor is anything in
    // one that names no STEP, since nothing then ties it to this gear.
    if (const std::string unbound = binding_problem(json, summary_path, step_path); !unbound.empty()) {
        summary.problem = unbound;
        return summary;
    }
    summary.found = true;
    const auto dialogs = json.find("dialogs");
    if (dialogs != json.end()) {
        summary.has_dialogs = true;
        const nlohmann::json &system = dialogs->value("tooth_system", nlohmann::json());
        summary.tooth_system = system.is_number_integer() ? system.get<int>() : 0;
        summary.menu_result = dialogs->value("menu_result", 0);
        summary.data_result = dialogs->value("data_result", 0);
        for (const nlohmann::json &value : dialogs->value("data_values", nlohmann::json::array()))
            summary.data_values.push_back(value.get<double>());
    }
    const auto features = json.find("features");
    if (features != json.end()) {
        int patterns = 0;
        double step_degrees = 0.0;
        for (const nlohmann::json &feature : *features) {
            if (feature.value("kind", "") != "circular_instance_set" || feature.value("deleted", false)) continue;
            ++patterns;
            step_degrees = feature.value("angle_degrees", 0.0);
        }
        if (patterns == 1 && std::isfinite(step_degrees) && step_degrees != 0.0)
            summary.pattern_step = step_degrees * (M_PI / 180.0);
    }
    if (json.contains("mounting")) {
        MountingDesign design;
        if (mounting_of(json, &design))
            summary.mounting = design;
        else
            summary.mounting_problem = summary_path + "'s \"mounting\" is not as this host writes it";
    }
    const auto curves = json.find("curves");
    if (curves != json.end()) {
        for (const nlohmann::json &entry : *curves) {
            add_recorded_spline(entry, pitch_radius, &summary);
        }
    }
    return summary;
}

}  // namespace spurgear
