// Gear inspection: measures a saved gear solid against the ideal gear of its tooth system.
#ifndef SPURGEAR_GEAR_INSPECTION_H
#define SPURGEAR_GEAR_INSPECTION_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "geometry/gear_dimensions.h"

namespace spurgear {

// The values a gear was asked for (the gear-data dialog's three).
struct GearValues {
    double pitch_diameter = 12.0;
    double teeth = 48.0;
    double length = 2.0;
};

struct InspectionRequest {
    std::string step_path;
    int tooth_system = 2;
    GearValues values;
    std::string picture_path;  // empty: no picture
};

struct FlankMeasure {
    int gap = 0;
    bool leading = true;              // the flank on the clockwise side of its gap ("lh")
    double pitch_angle = 0.0;         // polar angle of its pitch point, radians
    double spacing_deviation = 0.0;   // pitch point against the ideal spacing, along the pitch circle
    double involute_deviation = 0.0;  // largest normal deviation from the exact involute (signed, + into the gap)
    double involute_deviation_radius = 0.0;  // where it is
    double involute_deviation_roll = 0.0;
    double curve_deviation = 0.0;     // largest distance from the degree-5 curve the plug-in handed the host
};

struct ToothMeasure {
    double thickness = 0.0;  // arc length on the pitch circle
};

struct InspectionReport {
    std::string error;  // empty when the file was a gear that could be measured
    int gaps_found = 0;
    int gaps_expected = 0;
    double outside_diameter = 0.0, root_diameter = 0.0, axial_length = 0.0;
    double expected_outside_diameter = 0.0, expected_root_diameter = 0.0;
    double pitch_radius = 0.0, base_radius = 0.0, measured_base_radius = 0.0;
    double ideal_thickness = 0.0;  // pi R / N
    std::vector<ToothMeasure> teeth;
    std::vector<FlankMeasure> flanks;
    double thickness_spread = 0.0, largest_thickness_error = 0.0;
    double pitch_deviation_spread = 0.0;  // largest minus smallest spacing deviation
    double largest_involute_deviation = 0.0, largest_curve_deviation = 0.0;
    double fillet_radius_min = 0.0, fillet_radius_max = 0.0, expected_fillet_radius = 0.0;
    double volume = 0.0, section_area = 0.0, blank_minus_gaps = 0.0;
    bool undercut_risk = false;
    double undercut_teeth = 0.0;  // the tooth count below which a rack of the system undercuts
    double contact_ratio_rack = 0.0, contact_ratio_pair = 0.0;
    int samples_per_flank = 0;
    double seconds = 0.0;
    double read_seconds = 0.0;  // of which reading the STEP
};

// Reads the STEP, cuts the solid exactly at mid-length and measures it.
InspectionReport inspect_gear(const InspectionRequest &request);

std::string inspection_text(const InspectionReport &report, const InspectionRequest &request);
nlohmann::json inspection_json(const InspectionReport &report);

}  // namespace spurgear

#endif
