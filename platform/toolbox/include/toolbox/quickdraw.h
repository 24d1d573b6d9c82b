/* QuickDraw: ports, pen, colours, shapes, regions, CopyBits and offscreen graphics worlds,
   all drawing into 32-bit pixel buffers in memory.

   Pixels are 32 bits, stored in memory in the byte order alpha, red, green, blue, rows top
   down; rowBytes keeps the pixmap flag in bit 15 and the stride in its low 14 bits.
   The current port and device are per thread: each thread that draws sets its own port. */
#ifndef TOOLBOX_QUICKDRAW_H
#define TOOLBOX_QUICKDRAW_H

#include "toolbox/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Pattern {
  uint8_t pat[8];
} Pattern;

/* A region: its size in bytes and bounding box, followed by its scan lines. */
typedef struct MacRegion {
  uint16_t rgnSize;
  Rect rgnBBox;
} MacRegion, Region, *RgnPtr, **RgnHandle;

typedef struct Polygon {
  uint16_t polySize;
  Rect polyBBox;
  Point polyPoints[1];
} Polygon, *PolyPtr, **PolyHandle;

/* A one-bit image: a set bit is black. */
typedef struct BitMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
} BitMap, *BitMapPtr;

/* A pixel map; begins as a BitMap does, with bit 15 of rowBytes set. */
typedef struct PixMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
  int16_t pmVersion;
  int16_t packType;
  int32_t packSize;
  Fixed hRes;
  Fixed vRes;
  int16_t pixelType;
  int16_t pixelSize;
  int16_t cmpCount;
  int16_t cmpSize;
  OSType pixelFormat;
  void *pmTable;
  void *pmExt;
} PixMap, *PixMapPtr, **PixMapHandle;

#define kPixMapFlag ((int16_t)0x8000)
#define kRowBytesMask 0x3FFF

typedef struct GDevice {
  int16_t gdRefNum;
  int16_t gdID;
  int16_t gdType;
  PixMapHandle gdPMap;
  Rect gdRect;
  struct GDevice **gdNextGD;
} GDevice, *GDPtr, **GDHandle;

typedef struct PenState {
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
} PenState;

typedef struct FontInfo {
  int16_t ascent;
  int16_t descent;
  int16_t widMax;
  int16_t leading;
} FontInfo;

/* A colour drawing port. The fields after the public ones belong to QuickDraw. */
typedef struct GrafPort {
  int16_t device;
  PixMapHandle portPixMap;
  int16_t portVersion;
  Rect portRect;
  RgnHandle visRgn;
  RgnHandle clipRgn;
  Pattern bkPat;
  Pattern fillPat;
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
  int16_t pnVis;
  int16_t txFont;
  uint8_t txFace;
  int16_t txMode;
  int16_t txSize;
  Fixed spExtra;
  RGBColor rgbFgColor;
  RGBColor rgbBkColor;
  RGBColor rgbOpColor;
  RGBColor rgbHiliteColor;
  int16_t chExtra;
  void *picSave;
  void *rgnSave;
  void *polySave;
  /* private */
  PixMap qdPixMap;
  PixMapPtr qdPixMapPtr;
  void *qdOwnedPixels;
  GDHandle qdDevice;
  Point qdGlobal; /* global position of the port rectangle's top-left corner */
} GrafPort, CGrafPort, *GrafPtr, *CGrafPtr;

typedef GrafPtr GWorldPtr;
typedef uint32_t GWorldFlags;

/* Transfer modes. */
enum {
  srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
  notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
  patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
  notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
  blend = 32, addPin = 33, addOver = 34, subPin = 35,
  transparent = 36, addMax = 37, subOver = 38, adMin = 39, addMin = 39,
  grayishTextOr = 49, hilite = 50, ditherCopy = 64
};

/* Text faces. */
enum { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16, condense = 32, extend = 64 };

/* Offscreen world flags and results. */
enum {
  pixPurge = 1 << 0, noNewDevice = 1 << 1, useTempMem = 1 << 2, keepLocal = 1 << 3,
  pixelsPurgeable = 1 << 6, pixelsLocked = 1 << 7,
  clipPix = 1 << 0, stretchPix = 1 << 1, ditherPix = 1 << 2,
  gwFlagErr = -2147483647 - 1, reallocPix = 1 << 0, newDepth = 1 << 1
};

/* Ports. */
void OpenCPort(CGrafPtr port);
void OpenPort(GrafPtr port);
void InitPort(GrafPtr port);
void CloseCPort(CGrafPtr port);
void ClosePort(GrafPtr port);
void GetPort(GrafPtr *port);
void MacSetPort(GrafPtr port);
void SetPort(GrafPtr port);
Boolean IsValidPort(GrafPtr port);
void SetOrigin(int16_t h, int16_t v);
void PortSize(int16_t width, int16_t height);
void MovePortTo(int16_t left, int16_t top);
Rect *GetPortBounds(CGrafPtr port, Rect *rect);
PixMapHandle GetPortPixMap(CGrafPtr port);
const BitMap *GetPortBitMapForCopyBits(CGrafPtr port);
void LocalToGlobal(Point *pt);
void GlobalToLocal(Point *pt);
/* Makes a port draw into a caller's 32-bit pixel buffer of width x height pixels;
   the port rectangle and regions become the buffer's rectangle. Not a Toolbox call. */
void tb_port_setpixels(GrafPtr port, void *pixels, int32_t rowBytes, int16_t width, int16_t height);
/* The global position of the port's top-left corner (window ports sit on the desktop). */
void tb_port_setglobalorigin(GrafPtr port, Point topLeft);

/* Rectangles and points. */
void MacSetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void SetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void MacOffsetRect(Rect *r, int16_t dh, int16_t dv);
void OffsetRect(Rect *r, int16_t dh, int16_t dv);
void MacInsetRect(Rect *r, int16_t dh, int16_t dv);
void InsetRect(Rect *r, int16_t dh, int16_t dv);
Boolean SectRect(const Rect *a, const Rect *b, Rect *dst);
void MacUnionRect(const Rect *a, const Rect *b, Rect *dst);
void UnionRect(const Rect *a, const Rect *b, Rect *dst);
Boolean MacPtInRect(Point pt, const Rect *r);
Boolean PtInRect(Point pt, const Rect *r);
Boolean EmptyRect(const Rect *r);
Boolean MacEqualRect(const Rect *a, const Rect *b);
Boolean EqualRect(const Rect *a, const Rect *b);
void Pt2Rect(Point a, Point b, Rect *dst);
void SetPt(Point *pt, int16_t h, int16_t v);
void AddPt(Point src, Point *dst);
void SubPt(Point src, Point *dst);
Boolean EqualPt(Point a, Point b);

/* Pen and colour. */
void PenNormal(void);
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern *pat);
void BackPat(const Pattern *pat);
void GetPenState(PenState *state);
void SetPenState(const PenState *state);
void GetPen(Point *pt);
void HidePen(void);
void ShowPen(void);
void RGBForeColor(const RGBColor *color);
void RGBBackColor(const RGBColor *color);
void GetForeColor(RGBColor *color);
void GetBackColor(RGBColor *color);
void ForeColor(int32_t classicColor);
void BackColor(int32_t classicColor);
void OpColor(const RGBColor *color);
void HiliteColor(const RGBColor *color);
void GetQDGlobalsBlack(Pattern *pat);
void GetQDGlobalsWhite(Pattern *pat);
void GetQDGlobalsGray(Pattern *pat);
void GetQDGlobalsLightGray(Pattern *pat);
void GetQDGlobalsDarkGray(Pattern *pat);
/* Item index (from 1) of the pattern list 'PAT#' listID; list 0 is the system list. */
void GetIndPattern(Pattern *pat, int16_t listID, int16_t index);

/* Classic colour numbers for ForeColor and BackColor. */
enum {
  blackColor = 33, whiteColor = 30, redColor = 205, greenColor = 341,
  blueColor = 409, cyanColor = 273, magentaColor = 137, yellowColor = 69
};

/* Lines and shapes. */
void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void MacLineTo(int16_t h, int16_t v);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void MacFrameRect(const Rect *r);
void FrameRect(const Rect *r);
void PaintRect(const Rect *r);
void EraseRect(const Rect *r);
void MacInvertRect(const Rect *r);
void InvertRect(const Rect *r);
void MacFillRect(const Rect *r, const Pattern *pat);
void FillRect(const Rect *r, const Pattern *pat);
void FrameOval(const Rect *r);
void PaintOval(const Rect *r);
void EraseOval(const Rect *r);
void InvertOval(const Rect *r);
void FillOval(const Rect *r, const Pattern *pat);
void FrameRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect *r, int16_t ovalWidth, int16_t ovalHeight, const Pattern *pat);
void FrameArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect *r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect *r, int16_t startAngle, int16_t arcAngle, const Pattern *pat);
/* Sets and reads one pixel in the current port, local coordinates. */
void SetCPixel(int16_t h, int16_t v, const RGBColor *color);
void GetCPixel(int16_t h, int16_t v, RGBColor *color);

/* Polygons. */
PolyHandle OpenPoly(void);
void ClosePoly(void);
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern *pat);

/* Regions. */
RgnHandle NewRgn(void);
void DisposeRgn(RgnHandle rgn);
void OpenRgn(void);
void CloseRgn(RgnHandle dst);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void MacSetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void RectRgn(RgnHandle rgn, const Rect *r);
void MacOffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void MacUnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void MacXorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect *r, RgnHandle rgn);
Boolean MacEqualRgn(RgnHandle a, RgnHandle b);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Boolean EmptyRgn(RgnHandle rgn);
Rect *GetRegionBounds(RgnHandle rgn, Rect *bounds);
Boolean IsRegionRectangular(RgnHandle rgn);
void MacFrameRgn(RgnHandle rgn);
void FrameRgn(RgnHandle rgn);
void MacPaintRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void MacInvertRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void MacFillRgn(RgnHandle rgn, const Pattern *pat);
void FillRgn(RgnHandle rgn, const Pattern *pat);

/* Clipping. */
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void ClipRect(const Rect *r);

/* Pixels. */
void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn);
void CopyBits(const BitMap *srcBits, const BitMap *dstBits, const Rect *srcRect, const Rect *dstRect,
              int16_t mode, RgnHandle maskRgn);
void CopyMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect);

/* Offscreen graphics worlds and devices. */
QDErr NewGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *ctab, GDHandle device,
                GWorldFlags flags);
GWorldFlags UpdateGWorld(GWorldPtr *world, int16_t depth, const Rect *bounds, void *ctab, GDHandle device,
                         GWorldFlags flags);
void DisposeGWorld(GWorldPtr world);
void GetGWorld(CGrafPtr *port, GDHandle *device);
void SetGWorld(CGrafPtr port, GDHandle device);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
int32_t GetPixRowBytes(PixMapHandle pm);
GDHandle GetMainDevice(void);
GDHandle GetGDevice(void);
void SetGDevice(GDHandle device);
GDHandle GetMaxDevice(const Rect *globalRect);
/* The main device's rectangle on the desktop (default 0, 0, 768, 1024). Not a Toolbox call. */
void tb_set_main_device_rect(const Rect *r);
QDErr QDError(void);

/* Pixel-map layout for direct access. Pixel maps here are always 32-bit and directly
   addressable, so these change nothing. */
void ASI_SetCurrentPixMapType(PixMapHandle pm, int16_t type);
void ASI_UnfoldPixMap(PixMapHandle src, PixMapHandle dst, const Rect *srcRect, const Rect *dstRect, int32_t flags);

#ifdef __cplusplus
}
#endif
#endif
