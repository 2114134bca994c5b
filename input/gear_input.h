// Gear input: the tooth-system menu and the "Gear Data" dialog.
// May use: geometry/ (the gear-data record) and the host interface's dialog calls.
#ifndef SPURWORK_GEAR_INPUT_H
#define SPURWORK_GEAR_INPUT_H

#include "geometry/gear_dimensions.h"
#include "host/host_dialogs.h"

const int MENU_ITEM_COUNT = 6;

// The run's menu items and the dialog's values, set afresh at every run.
struct GearInputDialogs {
    char menu_items[MENU_ITEM_COUNT][MENU_ITEM_WIDTH];
    GearInput input;
};

// The six item texts, NUL-padded, and the defaults 12, 48, 2.
GearInputDialogs gear_input_dialogs();

// Shows the tooth-system menu; returns the host's outcome.
int show_tooth_system_menu(const GearInputDialogs &dialogs);

// The tooth-system number of a menu outcome other than cancel (5 to 10 give
// 1 to 6; anything else gives a number outside that range).
int tooth_system_of_menu_result(int menu_result);

// Shows a three-value dialog. Labels are cut to 15 characters. The values are
// read first and written back only when the user accepts (outcome 3 or 4);
// returns true then.
bool ask_three_reals(const char *title, const char *label1, const char *label2, const char *label3,
                     double *value1, double *value2, double *value3);

// Asks for the pitch diameter, number of teeth and tooth length.
void ask_gear_data(GearInput *input);

#endif
