// Gear input: menu items, defaults and the three-real dialog over the host's uc1603 and uc1609.
#include "input/gear_input.h"

#include <cstring>

#include "host/host_dialogs.h"

namespace {

const char MENU_TITLE[] = "Standard Imperial Involute Gear Systems to ANSI & AGMA";
const char *const MENU_ITEM_TEXTS[MENU_ITEM_COUNT] = {
    "Full-depth, 14.5 deg pressure angle", "Full-depth, 20 deg pressure angle",
    "Stub, 20 deg pressure angle",         "Coarse-pitch 20 deg pressure angle",
    "Coarse-pitch 25 deg pressure angle",  "Fine-pitch 20 deg pressure angle",
};
// Copies text into a field of width bytes: at most width - 1 characters,
// the rest of the field NUL.
void fill_field(char *field, int width, const char *text)
{
    std::memset(field, 0, width);
    std::strncpy(field, text, width - 1);
}

}  // namespace

GearInputDialogs gear_input_dialogs()
{
    GearInputDialogs dialogs;
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) fill_field(dialogs.menu_items[i], MENU_ITEM_WIDTH, MENU_ITEM_TEXTS[i]);
    dialogs.input.pitch_diameter = 12.0;
    dialogs.input.number_of_teeth = 48.0;
    dialogs.input.tooth_length = 2.0;
    return dialogs;
}

int show_tooth_system_menu(const GearInputDialogs &dialogs)
{
    return uc1603(MENU_TITLE, /*default_item=*/0, dialogs.menu_items, MENU_ITEM_COUNT);
}

int tooth_system_of_menu_result(int menu_result) { return menu_result - (MENU_FIRST_ITEM - 1); }

bool ask_three_reals(const char *title, const char *label1, const char *label2, const char *label3,
                     double *value1, double *value2, double *value3)
{
    char labels[3][DIALOG_LABEL_WIDTH];
    fill_field(labels[0], DIALOG_LABEL_WIDTH, label1);
    fill_field(labels[1], DIALOG_LABEL_WIDTH, label2);
    fill_field(labels[2], DIALOG_LABEL_WIDTH, label3);
    double values[3] = {*value1, *value2, *value3};
    int unused_response = 0;  // the host may write here; nothing reads it
    const int outcome = uc1609(title, labels, 3, values, &unused_response);
    if (outcome != DIALOG_OK && outcome != DIALOG_OK_UNCHANGED) return false;
    *value1 = values[0];
    *value2 = values[1];
    *value3 = values[2];
    return true;
}

void ask_gear_data(GearInput *input)
{
    // The outcome is not looked at: a dialog not accepted builds the defaults.
    ask_three_reals("Gear Data", "Pitch Diameter", "No of Teeth", "Tooth length", &input->pitch_diameter,
                    &input->number_of_teeth, &input->tooth_length);
}
