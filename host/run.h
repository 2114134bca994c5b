// The plug-in's entry and run sequence: one straight pass from the menu to the view fit.
// May use: input/, geometry/, solid/, and the host interface it imports (host_modelling.h, host_dialogs.h).
#ifndef SPURWORK_RUN_H
#define SPURWORK_RUN_H

// Menu, gear data, dimensions, blank, tooth gap, pattern, view fit. Host
// failures are reported where checked and the run goes on; values that
// cannot make a gear are refused with one line and the view is still fitted.
void build_spur_gear();

#endif
