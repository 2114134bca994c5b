// The build's summary: the poles the host received, exact doubles, and the dialogs.
#include "inspect/recorded_flanks.h"

#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

#include "files/file_set.h"
#include "common/tolerances.h"
#include "inspect/gear_section.h"

namespace spurgear {

namespace {

// The most poles a Bezier curve of OpenCASCADE takes (degree 25).
const int MOST_BEZIER_POLES = 26;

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

}  // namespace

BuildSummary read_build_summary(const std::string &summary_path, const std::string &step_path, double pitch_radius)
{
    BuildSummary summary;
    summary.path = summary_path;
    std::ifstream in(summary_path, std::ios::binary);
    if (!in) return summary;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        summary.problem = summary_path + " is not a JSON summary";
        return summary;
    }
    // A summary names the STEP it was written with (size and SHA-256): one
    // beside another STEP (a set mixed by a copy or an interrupted save)
    // describes another gear, and nothing in it is used.
    const auto step = json.find("step");
    if (step != json.end() && step->is_object() && step->value("sha256", "") != "") {
        std::ifstream step_file(step_path, std::ios::binary);
        std::stringstream step_text;
        step_text << step_file.rdbuf();
        if (sha256_hex(step_text.str()) != step->value("sha256", "")) {
            summary.problem = summary_path + " belongs to another STEP (its recorded SHA-256 differs from " +
                              step_path + "'s)";
            return summary;
        }
    }
    summary.found = true;
    const auto dialogs = json.find("dialogs");
    if (dialogs != json.end() && dialogs->is_object()) {
        summary.has_dialogs = true;
        const nlohmann::json &system = dialogs->value("tooth_system", nlohmann::json());
        summary.tooth_system = system.is_number_integer() ? system.get<int>() : 0;
        summary.menu_result = dialogs->value("menu_result", 0);
        summary.data_result = dialogs->value("data_result", 0);
        const nlohmann::json &values = dialogs->value("data_values", nlohmann::json::array());
        if (values.is_array())
            for (const nlohmann::json &value : values)
                if (value.is_number()) summary.data_values.push_back(value.get<double>());
    }
    const auto features = json.find("features");
    if (features != json.end() && features->is_array()) {
        int patterns = 0;
        double step_degrees = 0.0;
        for (const nlohmann::json &feature : *features) {
            if (!feature.is_object() || feature.value("kind", "") != "circular_instance_set" ||
                feature.value("deleted", false))
                continue;
            ++patterns;
            const nlohmann::json &angle = feature.value("angle_degrees", nlohmann::json());
            if (angle.is_number()) step_degrees = angle.get<double>();
        }
        if (patterns == 1 && std::isfinite(step_degrees) && step_degrees != 0.0)
            summary.pattern_step = step_degrees * (M_PI / 180.0);
    }
    const auto curves = json.find("curves");
    if (curves != json.end() && curves->is_array()) {
        for (const nlohmann::json &entry : *curves) {
            const Handle(Geom_BezierCurve) curve = bezier_of(entry);
            if (curve.IsNull()) continue;
            ++summary.spline_count;
            RecordedFlank flank;
            if (place_recorded(curve, pitch_radius, &flank)) summary.flanks.push_back(flank);
        }
    }
    return summary;
}

}  // namespace spurgear
