/* Drawing helpers of the patcher layer, shared by patcher windows, editors, interface objects
   and externals: strings cut to a width, pictures by resource id, offscreen copies, the hilite
   and the runtime's patterns. All draw in the current port with its font, on the main thread. */
#ifndef KEL_DRAW_H
#define KEL_DRAW_H

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The ellipsis of the Toolbox character set. */
#define KEL_ELLIPSIS 0xC9

/* Draws a C string at the pen, in pieces of at most 255 characters. */
void drawstr(const char *s);
/* Draws a string cut to a pixel width, ending in the ellipsis when cut. */
void drawstr_ellipsis(const char *s, int16_t width);
void drawpstr_ellipsis(const unsigned char *s, int16_t width);
/* The same with 4 pixels kept free and the ellipsis drawn in font 4 size 9. */
void drawstr_ellipsissmall(const char *s, int16_t width);
void drawpstr_ellipsissmall(const unsigned char *s, int16_t width);
/* Draws a length-prefixed string centred in a rectangle. */
void drawstr_center(const unsigned char *s, const Rect *r);
void draw_eraserect(int16_t left, int16_t right, int16_t top, int16_t bottom);

/* Draws picture resource id with its top-left at (x - inset, y - inset), erasing its
   rectangle first when erase is non-zero. */
void draw_pictureid(int16_t id, int16_t x, int16_t y, int16_t inset, int16_t erase);
/* Copies a 9 x 9 one-bit image (rows of 2 bytes) into the rectangle inset by one pixel. */
void draw_copyoffscreen(const Rect *r, const unsigned char *bits, int16_t mode);
/* Copies between rectangles of a world and a port (the current one when null), mode srcCopy. */
void CopyFromGWorld(GWorldPtr world, GrafPtr port, const Rect *src, const Rect *dst);
/* Copies the whole world into a rectangle of the port (the current one when null). */
void draw_copygworld(GWorldPtr world, const Rect *r, GrafPtr port, int16_t mode);
/* An offscreen world of the picture's size with the picture drawn in it; null in *out when
   the picture is missing or the world cannot be made. */
void GWorldFromPict(GWorldPtr *out, int16_t id);
/* mode 0 inverts the rectangle; otherwise paints it mid grey in the add-minimum mode. */
void draw_hiliterect(const Rect *r, int16_t mode);
/* 1 when left >= right or top >= bottom. */
int16_t rect_isempty(const Rect *r);
/* 1 when each of the four edges differs by less than the tolerance. */
int16_t rect_near(int16_t tolerance, const Rect *a, const Rect *b);

/* The runtime's patterns: items 4, 20 and 1 of the system pattern list, loaded at start-up
   (grey for dotted frames, a second grey, black). */
typedef struct t_drawpatterns {
  Pattern grey;
  Pattern second;
  Pattern black;
} t_drawpatterns;
const t_drawpatterns *draw_patterns(void);

/* The box colour table: 16 colours, index 0-15; a box's index is the top four bits of its
   first flag word. box_getcolor copies an entry (the first argument is ignored); boxcolor_find
   answers the first index equal to the colour in all three components, or -1. */
void box_getcolor(void *ignored, int16_t index, RGBColor *rgb);
int16_t boxcolor_find(const RGBColor *rgb);

/* The keyboard and mouse-button state of the moment: Alt, Shift, Ctrl (the command key) and
   the right mouse button (the control key). CurrentOptionKeysDown and modifiers_get give the
   bits Ctrl 0x100, Shift 0x200, Caps Lock on 0x400, Alt 0x800, right button 0x1000; IsKeyDown
   takes 0x37 Ctrl, 0x38 Shift, 0x39 Caps Lock, 0x3A Alt, 0x3B right button (any other: 0). */
int16_t OptionKeyDown(void);
int16_t ShiftKeyDown(void);
int16_t CmdKeyDown(void);
int16_t CtrlKeyDown(void);
int16_t AnyKeyDown(void);
int16_t CurrentOptionKeysDown(void);
int16_t IsKeyDown(int16_t code);
int16_t modifiers_get(void);
/* 1 while Ctrl and the period key are held (the abort combination). */
int16_t key_cmdperiod(void);
/* The float64 whose bytes are stored big-endian in two words as read from a file. */
double double_frombigendian(uint32_t high, uint32_t low);

#ifdef __cplusplus
}
#endif
#endif
