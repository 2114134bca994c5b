// Tooth-gap profile: the closed outline of one tooth gap from host curves, cut and then hidden.
// May use: geometry/ and the host interface's modelling calls.
#ifndef SPURWORK_TOOTH_GAP_OUTLINE_H
#define SPURWORK_TOOTH_GAP_OUTLINE_H

#include "geometry/flank_fit.h"
#include "geometry/gear_dimensions.h"
#include "solid/blank_and_pattern.h"

// What joins the root fillets to the flanks when the root circle lies below the base circle.
enum RadialLineVariant {
    KEEP_RADIAL_LINES,  // radial lines from root to base circle longer than the fillet radius
    DROP_RADIAL_LINES,  // shorter: the fillets join the root arc straight to the flanks
};

// The run's fixed inputs of the outline.
struct OutlineConstants {
    const CollocationLu *factors;
    const double *knotseq;  // POLES + ORDER knots
    int arc_flag;
    const GearFrame *frame;
};

// Fits and places the flanks, builds the outline for the profile case, cuts
// the gap through the blank and hides the outline's curves. The gap's tag is
// NULL_TAG when the cut made no feature.
ToothGap build_tooth_gap(const OutlineConstants &constants, const GearDimensions &dimensions,
                         ProfileCase profile_case, double roll_start, double number_of_teeth, const Blank &blank);

#endif
