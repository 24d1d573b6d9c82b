/* Cursors and the pointer: the cursor shown (the arrow, or one of the 'CURS' resources), a
   counted hide level, moving the pointer, and which keys are held. */
#ifndef TOOLBOX_CURSORS_H
#define TOOLBOX_CURSORS_H

#include <stdint.h>

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 16 x 16 cursor: a set data bit is black, a set mask bit opaque; the hot spot is (v, h). */
typedef struct Cursor {
  uint16_t data[16];
  uint16_t mask[16];
  Point hotSpot;
} Cursor, *CursPtr, **CursHandle;

enum { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };

/* The arrow, shown (the hide level back to 0). */
void InitCursor(void);
void SetCursor(const Cursor *crsr);
/* The 'CURS' resource of that id as a handle (file order is the cursor's own: big-endian
   words become the processor's). Null when missing or too short. */
CursHandle GetCursor(int16_t cursorID);
/* Each HideCursor needs its ShowCursor: the cursor shows while the level is 0. */
void HideCursor(void);
void MacShowCursor(void);
void ShowCursor(void);
void ObscureCursor(void);

/* Not Toolbox calls. */
/* The cursor set last, and the hide level (0 shown, below 0 hidden). */
void tb_cursor_get(Cursor *crsr, int16_t *level);
/* Moves the pointer to a global point (on a display, the real pointer within the window). */
void tb_warp_pointer(Point global);
/* Whether a key (a keyboard key code, as in key events) is held now. Thread-safe. */
Boolean tb_key_isdown(uint8_t keyCode);

#ifdef __cplusplus
}
#endif
#endif
