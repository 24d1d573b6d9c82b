// The runtime's side of the clipboard: cut and copy go through the desk scrap, which the
// Toolbox exchanges with the host's clipboard (text always, pictures where the display's
// clipboard carries them). The runtime holds no picture of its own for the clipboard.

#include "shell/shell_internal.h"


// Cut and Copy drop the picture the runtime would keep for the clipboard: it keeps none.
void scrap_droppicture(void) {}

extern "C" void t_cpytext(void) {}
