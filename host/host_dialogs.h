// HostDialogs: the modal dialogs and the view call the plug-in imports from the CAD host.
#ifndef SPURWORK_HOST_DIALOGS_H
#define SPURWORK_HOST_DIALOGS_H

#include "host/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Menu of count items (38-byte NUL-padded fields). Returns the user's
   outcome: 2 cancel, 5 to 10 the first to the sixth item. */
int uc1603(const char *title, int default_item, const char items[][38], int count);
/* Edits count doubles labelled by 16-byte fields. Returns 3 or 4 when the
   user accepts (values then hold the edits); anything else leaves them. */
int uc1609(const char *title, const char labels[][16], int count, double values[], int *ia);
/* Fits the view (NULL_TAG the work view) to the visible geometry; 0 on success. */
int UF_VIEW_fit_view(Tag view, double fraction);

#ifdef __cplusplus
}
#endif

#endif
