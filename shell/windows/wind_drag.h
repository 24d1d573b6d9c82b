// The drag of wind_drag: one at a time, process-wide. The run loop's steps and the window layer
// reach it through these.
#pragma once

#include "kel/kel_wind.h"

// Whether a drag runs; its captured window (null when none).
bool wind_drag_running(void);
t_wind *wind_drag_captured(void);
// One asynchronous step: Escape held ends the drag; otherwise the pointer and the button.
void wind_drag_idle(void);
// The window goes away: a drag in it or captured by it gets its last call and ends.
void wind_drag_windowgone(t_wind *w);
// Forgets the drag without calls (tests).
void wind_drag_reset(void);
