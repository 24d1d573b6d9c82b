/* Text in QuickDraw: the port's font, size, face and mode, drawing at the pen, widths and
   font metrics, and the font numbers of the Toolbox mapped to installed fonts.
   Text is 8-bit in the Toolbox character set (Mac Roman). */
#ifndef TOOLBOX_FONTS_H
#define TOOLBOX_FONTS_H

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { systemFont = 0, applFont = 1, newYork = 2, geneva = 3, monaco = 4, times = 20, helvetica = 21, courier = 22 };

void TextFont(int16_t font);
void TextFace(int16_t face);
void TextMode(int16_t mode);
void TextSize(int16_t size);
void SpaceExtra(Fixed extra);
void GetFontInfo(FontInfo *info);
void DrawChar(int16_t ch);
void DrawString(ConstStr255Param s);
void DrawText(const void *text, int16_t firstByte, int16_t byteCount);
int16_t CharWidth(int16_t ch);
int16_t StringWidth(ConstStr255Param s);
int16_t TextWidth(const void *text, int16_t firstByte, int16_t byteCount);

/* Font numbers and names. GetFNum answers 0 for a name no installed font bears. */
void GetFNum(ConstStr255Param name, int16_t *familyID);
void GetFontName(int16_t familyID, Str255 name);
/* Whether a name is that of a known font (the map, or an installed family). Not a Toolbox call. */
Boolean tb_font_exists(const char *name);

/* The system font, used by pop-up menus. */
int16_t LMGetSysFontFam(void);
void LMSetSysFontFam(int16_t family);
int16_t LMGetSysFontSize(void);
void LMSetSysFontSize(int16_t size);
void LMSetLastSPExtra(int32_t value);

/* The font map: lines "number<TAB>Toolbox name<TAB>installed family", '#' comments.
   Entries read replace those of the same number or name. Answers the entries read,
   -1 when the file cannot be read. Not a Toolbox call. */
int32_t tb_font_loadmap(const char *path);
/* The font-map file of the support folder: lines "name(number):Face1,Face2(Family)", one per
   Toolbox font, giving the host faces that draw it. A file that cannot be opened for reading
   is first written whole from defaultText (size bytes; nothing when null), and one that
   exists is never changed. Answers the entries applied; -1 when the file cannot be read; -2
   when a line is no such entry (its number, from 1, in *badLine), and then nothing of the
   file is applied. Not a Toolbox call. */
int32_t tb_font_mapfile(const char *path, const char *defaultText, int32_t size, int32_t *badLine);

#ifdef __cplusplus
}
#endif
#endif
