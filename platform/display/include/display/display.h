/* The display: which backend shows the desktop. The shell chooses once at start-up. */
#ifndef DISPLAY_DISPLAY_H
#define DISPLAY_DISPLAY_H

#ifdef __cplusplus
extern "C" {
#endif

enum { kDisplayHeadless = 0, kDisplaySDL = 1 };

/* 1 when the command line asks for no display ("--headless"). */
int display_wants_headless(int argc, char **argv);
/* 1 when the environment names a display that SDL2 may open (X11 or Wayland). */
int display_available(void);
/* Starts a backend: SDL2 when a display exists and headless is 0, else the headless one (no
   output; windows and the desktop are drawn offscreen). Answers the backend started. */
int display_open(int headless);
/* The place of the display's window on the host's screen: its outer edges when not maximised
   (left, top, right, bottom) and whether it is maximised. The desktop takes the window's size.
   0, or -1 headless (nothing to place). */
int display_setplacement(int left, int top, int right, int bottom, int maximised);
int display_placement(int *left, int *top, int *right, int *bottom, int *maximised);
/* Stops the backend; the desktop goes on headless. */
void display_close(void);
/* The running backend's name: "headless" or "sdl2". */
const char *display_name(void);

/* The title of the display's window, in the system's 8-bit text (shown converted to UTF-8).
   Kept whatever the backend, so that a display opened later shows it, and read back by
   display_title. */
void display_settitle(const char *title);
const char *display_title(void);

/* A rectangle on the host's screens in desktop coordinates (the desktop's top-left is 0, 0;
   right and bottom lie just outside). */
typedef struct DisplayRect {
  int left, top, right, bottom;
} DisplayRect;
/* The host's monitors, the primary one first: stores at most max of them and answers how many
   there are; 0 when nothing is known of them. Headless there is one, the desktop's size,
   unless display_setmonitors gave others. */
int display_monitors(DisplayRect *out, int max);
/* Headless: stands in these monitors (count 0: nothing known of monitors; count < 0: the
   default again). At most 16 are kept. */
void display_setmonitors(const DisplayRect *monitors, int count);
/* The frame in full screen: on, the display's window loses its border and caption and covers
   the monitor given (desktop coordinates, as display_monitors gives them), keeping the place
   and border it had; off, it gets them back. display_placement goes on answering the place
   kept, so that it is what the program saves. The state is kept whatever the backend
   (headless: the state alone) and read back by display_framefull, with the monitor covered.
   0, or -1 when the state does not change. */
int display_setframefull(int on, const DisplayRect *monitor);
int display_framefull(DisplayRect *monitor);

#ifdef __cplusplus
}
#endif
#endif
