// HostDialogs: the modal dialogs and the view call the plug-in imports from the CAD host.
#ifndef SPURWORK_HOST_DIALOGS_H
#define SPURWORK_HOST_DIALOGS_H

#include "host/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The width of a menu item field and of a dialog label field, in bytes:
   each holds its text, a NUL and NUL padding to the end. */
#define MENU_ITEM_WIDTH 38
#define DIALOG_LABEL_WIDTH 16

/* The menu's outcomes: cancel, and item k (from 1) answered as k + 4. */
#define MENU_CANCELLED 2
#define MENU_FIRST_ITEM 5
/* The real-input dialog's outcomes: the two that accept (OK, and OK with
   the values as shown), and the one that cancels. */
#define DIALOG_OK 3
#define DIALOG_OK_UNCHANGED 4
#define DIALOG_CANCELLED 2

/* Menu of count items (NUL-padded fields). Returns the user's outcome:
   MENU_CANCELLED, or MENU_FIRST_ITEM + k - 1 for item k. */
int uc1603(const char *title, int default_item, const char items[][MENU_ITEM_WIDTH], int count);
/* Edits count doubles labelled by NUL-padded fields. Returns DIALOG_OK or
   DIALOG_OK_UNCHANGED when the user accepts (values then hold the edits);
   anything else leaves them. */
int uc1609(const char *title, const char labels[][DIALOG_LABEL_WIDTH], int count, double values[], int *ia);
/* Fits the view (NULL_TAG the work view) to the visible geometry; 0 on success. */
int UF_VIEW_fit_view(Tag view, double fraction);

#ifdef __cplusplus
}
#endif

#endif
