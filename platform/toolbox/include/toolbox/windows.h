/* The Window Manager: windows on one software-composited desktop.

   The desktop holds the frame (its menu bar across the top, its client area below), document
   windows inside the frame, and floating and top-level windows above them. Coordinates given
   to and answered by these calls are global, that is desktop, coordinates. Every window draws
   into pixels of its own, so covering and uncovering a window never loses what it drew; the
   update region holds only what its owner invalidated. */
#ifndef TOOLBOX_WINDOWS_H
#define TOOLBOX_WINDOWS_H

#include <stdint.h>

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ControlRecord;

/* A window: its port first, so a window is also a port. */
typedef struct WindowRecord {
  GrafPort port;
  int16_t windowKind;
  Boolean visible;
  Boolean hilited;
  Boolean goAwayFlag;
  Boolean spareFlag; /* zoomed: the window shows its standard state */
  RgnHandle strucRgn;
  RgnHandle contRgn;
  RgnHandle updateRgn; /* global coordinates */
  Str255 titleText;
  struct ControlRecord **controlList;
  struct WindowRecord *nextWindow;
  intptr_t refCon;
  /* private */
  int16_t qdProcID;
  int16_t qdLayer; /* 0 document, 1 floating, 2 top-level */
  int32_t qdId;    /* the window's number, its link to the display */
  Rect qdUserState;
  Rect qdStdState;
  void *qdPriv;
} WindowRecord, *WindowPeek;

typedef GrafPtr WindowPtr;
typedef WindowPtr WindowRef;

/* Decorations by procID. */
enum {
  documentProc = 0, dBoxProc = 1, plainDBox = 2, altDBoxProc = 3, noGrowDocProc = 4,
  zoomDocProc = 8, zoomNoGrow = 12, floatProc = 38
};
/* Window layers, beyond the procID. */
enum { kWindowLayerDocument = 0, kWindowLayerFloating = 1, kWindowLayerTopLevel = 2 };

/* Part codes of FindWindow. */
enum {
  inDesk = 0, inMenuBar = 1, inSysWindow = 2, inContent = 3, inDrag = 4, inGrow = 5,
  inGoAway = 6, inZoomIn = 7, inZoomOut = 8, inLock = 14
};

/* Decoration sizes, in pixels. */
enum { kTitleBarHeight = 18, kFloatTitleBarHeight = 11, kGrowBoxSize = 15, kMenuBarHeight = 20 };

void InitWindows(void);
/* bounds: the content rectangle, global. behind: (WindowPtr)-1 for in front of all of its
   layer, null for behind all, or a window. */
WindowPtr NewCWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                     WindowPtr behind, Boolean goAwayFlag, intptr_t refCon);
WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAwayFlag, intptr_t refCon);
void DisposeWindow(WindowPtr w);
void CloseWindow(WindowPtr w);
void MacShowWindow(WindowPtr w);
void ShowWindow(WindowPtr w);
void HideWindow(WindowPtr w);
void ShowHide(WindowPtr w, Boolean show);
void SelectWindow(WindowPtr w);
void HiliteWindow(WindowPtr w, Boolean on);
void BringToFront(WindowPtr w);
void SendBehind(WindowPtr w, WindowPtr behind);
/* The frontmost visible window of the document and floating layers. */
WindowPtr FrontWindow(void);
/* The frontmost visible document window: the active one. */
WindowPtr FrontNonFloatingWindow(void);
/* Front to back, invisible windows included; null past the last. */
WindowPtr GetWindowList(void);
WindowPtr GetNextWindow(WindowPtr w);
int16_t MacFindWindow(Point globalPt, WindowPtr *w);
int16_t FindWindow(Point globalPt, WindowPtr *w);
void DragWindow(WindowPtr w, Point startPt, const Rect *limit);
/* Answers the new size as height << 16 | width, or 0 when unchanged. */
int32_t GrowWindow(WindowPtr w, Point startPt, const Rect *sizeRect);
void SizeWindow(WindowPtr w, int16_t width, int16_t height, Boolean update);
void MacMoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front);
void MoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front);
void ZoomWindow(WindowPtr w, int16_t part, Boolean front);
Boolean TrackBox(WindowPtr w, Point pt, int16_t part);
Boolean TrackGoAway(WindowPtr w, Point pt);
void SetWTitle(WindowPtr w, ConstStr255Param title);
void GetWTitle(WindowPtr w, Str255 title);
void SetWRefCon(WindowPtr w, intptr_t refCon);
intptr_t GetWRefCon(WindowPtr w);
void BeginUpdate(WindowPtr w);
void EndUpdate(WindowPtr w);
/* Local coordinates of the current port (a window). */
void InvalRect(const Rect *r);
void InvalRgn(RgnHandle rgn);
void ValidRect(const Rect *r);
void ValidRgn(RgnHandle rgn);
void DrawGrowIcon(WindowPtr w);
uint32_t GetDblTime(void);
/* The desktop region: the frame's client area. */
RgnHandle GetGrayRgn(void);
Boolean IsWindowVisible(WindowPtr w);

/* The link to the display: a window's number and back. */
intptr_t ASI_GethWnd(WindowPtr w);
WindowPtr ASI_GetwPtr(intptr_t native);
/* Moves a window so that its content's top-left corner lands at h, v. */
void ASI_MoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front);

/* Not Toolbox calls: the desktop. */
/* Sets the desktop's size (default 1024 x 768); windows keep their places. */
void tb_desktop_setsize(int16_t width, int16_t height);
void tb_desktop_getrect(Rect *r);
/* Brings the display showing the desktop to the front of the host's windows, restored when it
   was minimised; nothing headless. */
void tb_desktop_raise(void);
/* Puts a window in a layer (kWindowLayer...); floating and top-level windows stay above. */
void tb_window_setlayer(WindowPtr w, int16_t layer);
/* Changes a live window's decorations (procID: title bar, grow and zoom boxes) and its close
   box; the content keeps its place and pixels, the frame around it follows. */
void tb_window_setdecor(WindowPtr w, int16_t procID, Boolean goAwayFlag);
/* The visible part of a window's structure (frame and content), global coordinates. */
void tb_window_visregion(WindowPtr w, RgnHandle dst);
/* Composites the desktop and answers its pixels (32-bit, alpha red green blue, rows top
   down); tb_pixmap_write_png writes them, tb_port_write_png one window's content. */
const PixMap *tb_desktop_composite(void);

#ifdef __cplusplus
}
#endif
#endif
