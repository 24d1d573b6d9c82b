/* The timeline's track functions that event editors call: converting between times and
   positions in the timeline window, clipping drawing to a track, and showing times and texts in
   the window's header fields while an editor drags. Times are milliseconds, positions pixels. */
#ifndef KEL_TRACK_H
#define KEL_TRACK_H

#include <stdint.h>

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_track;

/* A duration as a width in pixels at the timeline's zoom (truncated). */
int32_t track_MSToPix(struct t_track *t, int32_t ms);
/* The window x of a time. */
int32_t track_MSToPos(struct t_track *t, int32_t ms);
/* A width in pixels as a duration (truncated). */
int32_t track_pixToMS(struct t_track *t, int16_t pixels);
/* The time at a window x; 0 left of time 0. */
int32_t track_posToMS(struct t_track *t, int16_t x);
/* Makes the timeline window's port current and returns the previous port; 0 (and nothing
   changed) while the window is hidden. */
void *track_setport(struct t_track *t);
/* Clips drawing to the track's event area and writes the clip's bounds; calls nest, and every
   call is paired with track_clipEnd. Nothing while the window is hidden. */
void track_clipBegin(struct t_track *t, Rect *out);
void track_clipEnd(struct t_track *t);
/* Draw into the current port (made the window's by track_setport): the time field, the two
   times of a drag, a text in the drag status field, and that field erased. */
void track_drawTime(struct t_track *t, int32_t ms);
void track_drawDragTime(struct t_track *t, int32_t a, int32_t b);
void track_drawDragParam(struct t_track *t, const char *text);
void track_eraseDragTime(struct t_track *t);

#ifdef __cplusplus
}
#endif
#endif
