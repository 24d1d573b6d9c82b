// The screen geometry windows are placed by: the host's monitors in desktop coordinates and the
// frame's client area. Rectangles are the Toolbox's (top, left, bottom, right).
#pragma once

#include "toolbox/windows.h"

// The full rectangle of the monitor nearest the point; with nothing known of the monitors the
// primary screen, 0, 0 to width - 1, height - 1 (the desktop's size).
void monitor_rectatpoint(Rect *r, Point global);
// The full rectangle of the monitor the rectangle lies on most (the primary one when it lies on
// none); unchanged with nothing known of the monitors.
void monitor_rectforrect(Rect *r);
// The full rectangle of the monitor the frame lies on most (the primary one when none);
// unchanged with nothing known of the monitors.
void monitor_framerect(Rect *r);
// The frame's client area, in its own coordinates (top-left 0, 0).
void main_clientrect(Rect *r);
// Calls proc with each monitor's rectangle, the primary first, while it answers non-zero.
typedef int (*t_monitorproc)(const Rect *r, void *data);
void monitor_enumerate(t_monitorproc proc, void *data);
// The counting procedure: adds 1 to the int that data points to and goes on.
int monitor_countproc(const Rect *r, void *data);
// A window of the frame's client area lying partly outside it moves back so that its top-left
// corner is 100 pixels right of and below the area's; one wholly inside stays. (Window
// objects have wind_bringintoview, which keeps their own rectangle.)
void window_bringintoview(WindowPtr w);
