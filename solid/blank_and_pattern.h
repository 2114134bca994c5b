// Blank, gap cut and tooth pattern: the gear body as features of the part, and the view fit.
#ifndef SPURWORK_BLANK_AND_PATTERN_H
#define SPURWORK_BLANK_AND_PATTERN_H

#include "geometry/gear_dimensions.h"
#include "host/host_types.h"
#include "host/number_text.h"

// Every text buffer here holds a number's text with its prefix.
const int LENGTH_TEXT_SIZE = SIX_DECIMAL_TEXT_SIZE + 80;

// The gear lies in XY with its axis along +Z through the origin.
struct GearFrame {
    Point3 origin;
    Point3 x_axis;
    Point3 gear_axis;
};

// The origin, the X axis (the angles of the radial lines start there) and the gear axis.
GearFrame gear_frame();

// The taper text of every extrusion.
extern const char EXTRUSION_TAPER[];

struct Blank {
    Tag cylinder;
    char diameter_text[LENGTH_TEXT_SIZE];
    char height_text[LENGTH_TEXT_SIZE];  // defines TOOTH_LENGTH1
    char limit_start[4];
    char limit_end[16];                  // reads TOOTH_LENGTH1
};

// Whether the blank's sizes survive their six-decimal texts: a tooth length
// or an outside diameter of 5e-7 or less is written 0.000000, which hands
// the host a cylinder of no height or no diameter.
enum BlankTextsStatus {
    BLANK_TEXTS_OK,
    BLANK_TOOTH_LENGTH_WRITES_ZERO,
    BLANK_DIAMETER_WRITES_ZERO,
};
BlankTextsStatus check_blank_texts(const GearDimensions &dimensions, const GearInput &input);

// The cylinder of the outside diameter, TOOTH_LENGTH1 high, and the cut's
// limit texts. Its sizes are written with six decimals in the "C" locale.
Blank create_blank(const GearDimensions &dimensions, const GearInput &input, const GearFrame &frame);

// The gap cut's result: loop_list then holds only the gap feature.
struct ToothGap {
    ObjectList loop_list;  // NULL when no list could be made
    Tag tooth_gap_tag;     // NULL_TAG when no cut was made
};

// Extrudes the closed outline in loop_list through the blank and subtracts
// it; releases the outline list and the features list, and puts the gap
// feature in a new loop_list.
ToothGap cut_tooth_gap(ObjectList loop_list, const Blank &blank, const GearFrame &frame);

// Patterns the gap once per tooth about the gear axis (the count is the tooth
// count truncated, the angle 360 / N degrees) and gathers the instances into
// the feature set "Teeth_set". Releases the instance list; skips everything
// when there is no gap to repeat.
void pattern_tooth_gap(const ToothGap &gap, double number_of_teeth, const GearFrame &frame);

// Fits the work view to the part; the last step of every run.
void fit_view();

#endif
