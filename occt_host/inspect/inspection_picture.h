// The inspection picture: one tooth gap, its flanks against the ideal involutes, the
// deviation magnified along the involute's normal; a bored gear's bore and keyseat in an
// inset of the whole gear. Inside the inspect role only.
#ifndef SPURGEAR_INSPECTION_PICTURE_H
#define SPURGEAR_INSPECTION_PICTURE_H

#include <string>
#include <vector>

#include "common/error.h"
#include "common/units.h"
#include "gear_file/gear_section.h"
#include "gear_file/involute.h"

namespace spurgear {

struct PictureFlank {
    const SectionCurve *curve = nullptr;
    IdealFlank ideal;
};

// The mounting as measured (inches, radians), drawn in an inset of the whole gear.
struct PictureMounting {
    bool bore = false;
    double bore_diameter = 0.0;
    bool keyseat = false;
    double keyseat_width = 0.0, keyseat_depth_T = 0.0;
    double keyseat_angle = 0.0;  // its centre line from the gap's, counter-clockwise
};

struct InspectionPicture {
    double outside_radius = 0.0, root_radius = 0.0, pitch_radius = 0.0, base_radius = 0.0;
    double gap_angle = 0.0;        // the gap's centre line
    double half_tooth_angle = 0.0;  // pi / (2 N): how far around the gap to draw
    double largest_deviation = 0.0;
    int samples = 0;
    LengthUnit units = LengthUnit::INCH;  // of the labels (the figures above are in inches)
    std::vector<PictureFlank> flanks;             // the gap's two
    const std::vector<SectionCurve> *section = nullptr;  // every curve, those near the gap drawn thin
    std::vector<std::string> notes;  // lines printed under the gap (the detected values, the graded deviations)
    PictureMounting mounting;        // none found: no inset
};

// Draws the picture as PNG bytes into png (WRITE error when it cannot be encoded).
Error inspection_picture_png(const InspectionPicture &picture, std::string *png);

// Draws the picture and writes it as PNG, whole or not at all (WRITE error).
Error write_inspection_picture(const std::string &path, const InspectionPicture &picture);

}  // namespace spurgear

#endif
