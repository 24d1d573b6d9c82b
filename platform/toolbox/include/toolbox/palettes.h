/* Colour tables and palettes. With 32-bit pixels everywhere they only carry colours: a
   palette changes nothing on screen, but its entries can be read and set. */
#ifndef TOOLBOX_PALETTES_H
#define TOOLBOX_PALETTES_H

#include "toolbox/quickdraw.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ColorSpec {
  int16_t value;
  RGBColor rgb;
} ColorSpec;

/* ctSize is the number of entries less one. */
typedef struct ColorTable {
  int32_t ctSeed;
  int16_t ctFlags;
  int16_t ctSize;
  ColorSpec ctTable[1];
} ColorTable, *CTabPtr, **CTabHandle;

typedef struct ColorInfo {
  RGBColor ciRGB;
  int16_t ciUsage;
  int16_t ciTolerance;
  int16_t ciDataFields[3];
} ColorInfo;

typedef struct Palette {
  int16_t pmEntries;
  int16_t pmDataFields[7];
  ColorInfo pmInfo[1];
} Palette, *PalettePtr, **PaletteHandle;

enum { pmCourteous = 0, pmTolerant = 2, pmAnimated = 4, pmExplicit = 8 };

/* The 'clut' resource id as a colour table of the caller's; null when missing or damaged. */
CTabHandle GetCTable(int16_t id);
void DisposeCTable(CTabHandle table);
/* A palette of entries colours, taken from the table where it has them (black otherwise). */
PaletteHandle NewPalette(int16_t entries, CTabHandle srcColors, int16_t usage, int16_t tolerance);
/* The 'pltt' resource id as a palette of the caller's; null when missing or damaged. */
PaletteHandle GetNewPalette(int16_t id);
void DisposePalette(PaletteHandle palette);
void GetEntryColor(PaletteHandle palette, int16_t entry, RGBColor *color);
void SetEntryColor(PaletteHandle palette, int16_t entry, const RGBColor *color);

#ifdef __cplusplus
}
#endif
#endif
