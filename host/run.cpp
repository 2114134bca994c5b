// The run sequence of one gear build, from the tooth-system menu to the view fit.
#include "host/run.h"

#include <cstdio>

#include "geometry/flank_fit.h"
#include "geometry/flank_placement.h"
#include "geometry/gear_dimensions.h"
#include "host/call_check.h"
#include "host/host_modelling.h"
#include "host/number_text.h"
#include "input/gear_input.h"
#include "solid/blank_and_pattern.h"
#include "solid/tooth_gap_outline.h"

namespace {

const int ARC_THROUGH_POINTS_FLAG = 1;

// The refusal line for values that cannot make a gear, naming the value.
// Numbers are written as "%g" in the "C" locale whatever the host's locale.
void refuse_gear(GearInputStatus status, const GearInput &input, const GearDimensions &dimensions)
{
    char text[200];
    switch (status) {
    case GEAR_INPUT_BAD_PITCH_DIAMETER:
        std::snprintf(text, sizeof text, "no gear built: pitch diameter %s is not a positive finite length",
                      six_digit_text(input.pitch_diameter).text);
        break;
    case GEAR_INPUT_BAD_TOOTH_COUNT:
        std::snprintf(text, sizeof text, "no gear built: number of teeth %s must be at least 1 and below 2147483648",
                      six_digit_text(input.number_of_teeth).text);
        break;
    case GEAR_INPUT_BAD_TOOTH_LENGTH:
        std::snprintf(text, sizeof text, "no gear built: tooth length %s is not a positive finite length",
                      six_digit_text(input.tooth_length).text);
        break;
    case GEAR_INPUT_BAD_ROOT_RADIUS:
        std::snprintf(text, sizeof text,
                      "no gear built: root radius %s is not positive (too few teeth for pitch diameter %s)",
                      six_digit_text(dimensions.root_radius).text, six_digit_text(input.pitch_diameter).text);
        break;
    case GEAR_INPUT_NOT_FINITE:
        std::snprintf(text, sizeof text, "no gear built: the gear's dimensions overflow (outside diameter %s)",
                      six_digit_text(dimensions.outside_diameter).text);
        break;
    case GEAR_INPUT_OK:
        return;
    }
    report_problem(text);
}

// The refusal line for a size that its six-decimal text would write as zero.
void refuse_blank_texts(BlankTextsStatus status, const GearInput &input, const GearDimensions &dimensions)
{
    char text[200];
    switch (status) {
    case BLANK_TOOTH_LENGTH_WRITES_ZERO:
        std::snprintf(text, sizeof text,
                      "no gear built: tooth length %s is written 0.000000 with six decimals; it must be more than 5e-07",
                      six_digit_text(input.tooth_length).text);
        break;
    case BLANK_DIAMETER_WRITES_ZERO:
        std::snprintf(text, sizeof text,
                      "no gear built: outside diameter %s is written 0.000000 with six decimals; it must be more than "
                      "5e-07 (pitch diameter %s)",
                      six_digit_text(dimensions.outside_diameter).text, six_digit_text(input.pitch_diameter).text);
        break;
    case BLANK_TEXTS_OK:
        return;
    }
    report_problem(text);
}

// The dimensions of the menu's tooth system for the values the dialog left,
// or a refusal line and false when they cannot make a gear.
bool buildable_gear(int menu_result, const GearInput &input, GearDimensions *dimensions)
{
    if (!compute_gear_dimensions(tooth_system_of_menu_result(menu_result), input, dimensions)) {
        char text[120];
        std::snprintf(text, sizeof text, "no gear built: menu result %d names no tooth system (5 to 10 expected)",
                      menu_result);
        report_problem(text);
        return false;
    }
    GearInputStatus status = check_gear_input(input);
    if (status == GEAR_INPUT_OK) status = check_gear_dimensions(*dimensions);
    if (status != GEAR_INPUT_OK) {
        refuse_gear(status, input, *dimensions);
        return false;
    }
    const BlankTextsStatus texts = check_blank_texts(*dimensions, input);
    if (texts != BLANK_TEXTS_OK) {
        refuse_blank_texts(texts, input, *dimensions);
        return false;
    }
    return true;
}

// Steps 3 to 7 for an accepted menu: data, dimensions, blank, gap, pattern.
void build_gear_body(int menu_result, GearInputDialogs *dialogs, const OutlineConstants &outline_constants)
{
    ask_gear_data(&dialogs->input);
    const GearInput &input = dialogs->input;
    GearDimensions dimensions;
    if (!buildable_gear(menu_result, input, &dimensions)) return;

    const Blank blank = create_blank(dimensions, input, *outline_constants.frame);
    double roll_start = 0.0;
    const ProfileCase profile_case = choose_profile_case(dimensions, &roll_start);
    ToothGap gap =
        build_tooth_gap(outline_constants, dimensions, profile_case, roll_start, input.number_of_teeth, blank);
    pattern_tooth_gap(gap, input.number_of_teeth, *outline_constants.frame);
    // The part keeps the features; the list that named the gap is ours to release.
    if (gap.loop_list != NULL) UF_MODL_delete_list(&gap.loop_list);
}

}  // namespace

void build_spur_gear()
{
    double knotseq[POLES + ORDER];
    fill_knot_sequence(knotseq);
    GearInputDialogs dialogs = gear_input_dialogs();
    const GearFrame frame = gear_frame();
    CollocationLu factors;
    factor_collocation(&factors);
    const OutlineConstants outline_constants = {&factors, knotseq, ARC_THROUGH_POINTS_FLAG, &frame};

    const int menu_result = show_tooth_system_menu(dialogs);
    if (menu_result != MENU_CANCELLED) build_gear_body(menu_result, &dialogs, outline_constants);
    fit_view();
}
