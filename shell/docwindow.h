// Which of the document windows counts as active: the rules the frame and document windows keep
// so that one document window is active while floating windows always look active.
#pragma once

#include <cstdint>

#include "toolbox/windows.h"

// The active document window, or null; one that is gone or hidden is forgotten.
WindowPtr docwindow_active(void);
void docwindow_setactive(WindowPtr w);
// A window the runtime disposes of or hides.
void docwindow_forget(WindowPtr w);
// Whether a window is floating (its wind's kind, or its layer without a wind).
bool docwindow_isfloating(WindowPtr w);

// 1. A document window shown by the runtime becomes the active one.
void docwindow_shown(WindowPtr w);
// 2. An activation: under the window-change guard, or with no active document window, a document
// window becomes the active one; otherwise another document window does not take it (false:
// the active one stays active).
bool docwindow_activate(WindowPtr w);
// 3. A click that would activate: outside the guard a document window other than the active one
// without clickselects is not activated (answers kNoActivate); otherwise it becomes the active
// one and comes to the front (kActivate).
enum { kActivate = 1, kNoActivate = 3 };
int docwindow_mouseactivate(WindowPtr w);
// 4. A press on a window's frame (title bar, close, zoom or grow box) makes a document window
// the active one and raises it, outside the guard.
void docwindow_framepress(WindowPtr w, int16_t part);
// 5. A press in a window while All Windows Active is off, or with Ctrl held: the window becomes
// the active one and is raised.
void docwindow_press(WindowPtr w, uint16_t modifiers, bool allwindowsactive);
// 6. Whether a document window keeps its place in the order rather than come forward: outside
// the guard, while another document window is active, when it lacks clickselects.
bool docwindow_keepsplace(WindowPtr w);
// 7. Whether a window draws as active when told `told`: floating windows always; outside the
// guard, while a visible active document window exists and the window lacks clickselects, only
// the active one. A window that ends up active makes every other document window draw inactive.
bool docwindow_drawsactive(WindowPtr w, bool told);
