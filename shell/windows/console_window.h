// The console window: the console's lines in a window of the desktop, which follows the newest
// line, scrolls, selects lines, copies, clears and saves them.
#pragma once

#include "toolbox/events.h"
#include "toolbox/windows.h"

// Makes the console window once a display is open (the settings' rectangle, title "Kel", or
// "Status" in a standalone application) and shows it when "kelwindowvisible" is on; later
// calls keep the one window. Headless runs make none: the console mirrors standard output.
void console_window_open(void);
// Shows the window behind the front window (the Windows menu, "kelwindowvisible").
void console_window_show(void);
// The window, or null before console_window_open.
WindowPtr console_window(void);
// Gives an event to the window: an update or activate event for it, a press in it, a key while
// it is in front. True when the window took the event.
bool console_window_event(EventRecord *ev);
// The Edit menu's Copy: the selected lines (all of them without a selection) to the desk
// scrap as text, each followed by a line break, with a final NUL byte.
void console_copy(void);
// The File menu's Save As: asks for a file name and saves every line into it.
void console_saveas(void);
// The first and last selected line (-1, -1: none).
void console_window_selection(long *first, long *last);
// The first line shown.
long console_window_topline(void);
// Closes the window and forgets it (tests).
void console_window_reset(void);
