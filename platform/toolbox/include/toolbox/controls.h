/* The Control Manager: scroll bars in windows. A scroll bar is vertical when its rectangle is
   taller than wide. */
#ifndef TOOLBOX_CONTROLS_H
#define TOOLBOX_CONTROLS_H

#include <stdint.h>

#include "toolbox/windows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ControlRecord **ControlHandle;
typedef void (*ControlActionProcPtr)(ControlHandle ctl, int16_t part);

typedef struct ControlRecord {
  ControlHandle nextControl;
  WindowPtr contrlOwner;
  Rect contrlRect;
  uint8_t contrlVis;
  uint8_t contrlHilite; /* 0 active, 255 inactive, else the part shown pressed */
  int16_t contrlValue;
  int16_t contrlMin;
  int16_t contrlMax;
  int16_t contrlProcID;
  ControlActionProcPtr contrlAction;
  intptr_t contrlRfCon;
  Str255 contrlTitle;
} ControlRecord, *ControlPtr;

enum { scrollBarProc = 16 };
/* Part codes. */
enum { kControlNoPart = 0, inUpButton = 20, inDownButton = 21, inPageUp = 22, inPageDown = 23, inThumb = 129 };
/* The arrows' length along the bar, and the thumb's. */
enum { kScrollArrowSize = 16, kScrollThumbSize = 16 };

ControlHandle NewControl(WindowPtr owner, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t value,
                         int16_t min, int16_t max, int16_t procID, intptr_t refCon);
void DisposeControl(ControlHandle ctl);
void KillControls(WindowPtr w);
void MoveControl(ControlHandle ctl, int16_t h, int16_t v);
void SizeControl(ControlHandle ctl, int16_t width, int16_t height);
void ShowControl(ControlHandle ctl);
void HideControl(ControlHandle ctl);
void DrawControls(WindowPtr w);
void Draw1Control(ControlHandle ctl);
void HiliteControl(ControlHandle ctl, int16_t state);
int16_t GetControlValue(ControlHandle ctl);
void SetControlValue(ControlHandle ctl, int16_t value);
int16_t GetControlMinimum(ControlHandle ctl);
void SetControlMinimum(ControlHandle ctl, int16_t min);
int16_t GetControlMaximum(ControlHandle ctl);
void SetControlMaximum(ControlHandle ctl, int16_t max);
intptr_t GetControlReference(ControlHandle ctl);
void SetControlReference(ControlHandle ctl, intptr_t refCon);
void SetControlAction(ControlHandle ctl, ControlActionProcPtr action);
/* Local point of the window; answers the part and the control, or 0 and null. */
int16_t FindControl(Point localPt, WindowPtr w, ControlHandle *ctl);
/* Tracks the mouse in a control from a local point. Arrows and pages call the action at once
   and on every tracking step while the pointer stays in the part; the thumb sets the value
   live and calls the action with inThumb when it changes. Answers the part, or 0 when the
   button is released outside it. A null action uses the control's own. */
int16_t TrackControl(ControlHandle ctl, Point localPt, ControlActionProcPtr action);
/* Part of a control at a local point. */
int16_t TestControl(ControlHandle ctl, Point localPt);

/* Not a Toolbox call: the mouse wheel turned by notches (positive: away from the user) with
   the pointer at a global point. The window under it scrolls by three lines a notch: its
   vertical scroll bar's action is called with inUpButton or inDownButton once a line, as an
   arrow click calls it; a window without an active vertical scroll bar does not scroll. */
void tb_scroll_wheel(Point global, int16_t notches);

#ifdef __cplusplus
}
#endif
#endif
