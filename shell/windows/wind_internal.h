// The window object's links to the run loop, the document-window rules and its own files.
#pragma once

#include <string>

#include "kel/kel.h"
#include "kel/kel_wind.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"

// The wind whose window this is (its reference constant, checked against the live winds), else null.
t_wind *wind_fromwindow(WindowPtr win);
bool wind_islive(const t_wind *w);

// The content rectangle's origin on the desktop: the frame's client area for document windows,
// the desktop itself for floating and top-level ones.
Point wind_origin(const t_wind *w);
// The window's content rectangle on the desktop.
Rect wind_globalrect(const t_wind *w);

// The owner's method for a selector, or null.
method wind_ownermethod(const t_wind *w, const char *selector);

// Resizing, zooming and reading back the window's place after the window manager moved or sized it.
void wind_grow(t_wind *w, Point global);
void wind_zoom(t_wind *w, Point global, int16_t part);
void wind_syncrect(t_wind *w);
// Gives the window's stagger place back.
void wind_freeslot(t_wind *w);
// The wind last given "cursor", while it lives.
t_wind *wind_cursorwind(void);
// Clips the current port (the window's) to the whole window, or to its content without the
// 15-pixel bands of a window with a grow box; nothing for a window that asked for no clipping.
void wind_clipwindow(t_wind *w);
void wind_clipcontent(t_wind *w);
// Brings the window to the front under the window-change guard.
void wind_select(t_wind *w);

// The scroll bars: made with the window, laid out after a resize, set from the scroll values
// and ranges; forgotten when the window goes.
void wind_makescrollbars(t_wind *w);
void wind_layoutscrollbars(t_wind *w);
void wind_updatescrollbars(t_wind *w);
void wind_forgetscrollbars(t_wind *w);
// Makes or removes the bars of a shown window after its scroll-bar bytes changed: a band given
// up is erased and marked for the owner's next update.
void wind_syncscrollbars(t_wind *w);

// The arrow cursor, hidden still when it was hidden.
void wind_setarrow(void);

// Double clicks: two clicks within the double-click time and 3 pixels; a third does not count.
int16_t wind_isdoubleclick(Point global, uint32_t when);
// The idle and cursor passes of the run loop's idle routine.
void wind_idle(t_wind *w);
void wind_cursor(t_wind *w, Point global, int16_t modifiers, int16_t active);
void wind_cursorout(t_wind *w, Point global, int16_t modifiers, int16_t active);
// Callbacks attached to a window: flag 1 every idle pass (fn(data)), flag 2 every cursor pass
// (fn(data, local point)).
void wind_attach(t_wind *w, int flags, void (*fn)(void *data, Point local), void *data);
// Calls the attached callbacks of a flag.
void wind_attached_call(t_wind *w, int flag, Point local);
// The question asked before a changed document closes, from its format (string list 4009):
// the first "%s" takes the kind of document, the second its title.
std::string wind_closequestion(const char *kind, const char *title);
// Saves the document to its file (without one, as wind_saveas); 0 saved, 1 not.
int wind_save(t_wind *w);
// Asks for a name and folder with the save dialog, then saves there; 0 saved, 1 cancelled or failed.
int wind_saveas(t_wind *w);
// The owner's "help", when it has one.
void wind_help(t_wind *w);
// Dirty windows that would ask before closing.
int wind_countdirty(void);
void wind_cleanall(void);
// Closes every window front to back, ignoring a kept one.
void wind_closeall(void);
void wind_invalidateall(void);
// A window not wholly inside its area (the frame's client area, or the desktop for top-level
// and floating windows) moves to 100, 100 from the area's corner.
void wind_bringintoview(t_wind *w);

// Changes a window's decorations (title bar, grow, close and zoom boxes, floating) while it
// lives, as the flag and kind fields now say; and its rectangle (relative to its origin).
void wind_redecorate(t_wind *w);
void wind_setrect(t_wind *w, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Full screen: on, the window without title bar fills the desktop's client area (its rectangle
// and decorations kept); off, they come back.
void wind_fullscreen(t_wind *w, int on);

// The window-change guard: set while the window layer creates or selects windows; the event
// timer's visit does nothing meanwhile.
extern int wind_changeguard;

// An asynchronous mouse drag: fn gets the local point and whether the button is still down on
// each drag step until the button is released.
void wind_drag_start(t_wind *w, void (*fn)(void *data, Point local, int down), void *data);
bool wind_drag_pending(void);
void wind_drag_step(void);
void wind_drag_mouseup(Point global);
void wind_drag_forget(t_wind *w);

// Resets the stagger slots, the double-click memory and the cursor's window (tests).
void wind_reset(void);
