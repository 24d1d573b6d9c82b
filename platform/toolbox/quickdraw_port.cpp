// Graphics ports: creation, the per-thread current port and device, origin and coordinates,
// pen, colours, patterns and the clip region.
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "bigendian.h"
#include "qd_internal.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace tbx {
namespace {

// Each thread that draws has its own current port and device; ports themselves are not
// shared between threads while in use.
thread_local GrafPtr tl_port = nullptr;
// Null stands for the main device: GetGDevice substitutes it, so code that needs a device should
// call that instead of reading this variable.
thread_local GDHandle tl_device = nullptr;

// Guards live_ports(), the one set shared by all threads. It is not recursive, so a function
// holding it must not call register_port or IsValidPort.
std::mutex ports_mutex;
// The set is built on first use, so a port opened during static initialisation still finds it
// ready. Callers hold ports_mutex while they use the reference.
std::unordered_set<GrafPtr> &live_ports() {
  static std::unordered_set<GrafPtr> set;
  return set;
}

// The main device: a 32-bit screen of the desktop's size.
struct MainDevice {
  PixMap pm{};
  // A handle is a pointer to a pointer, so the structure keeps the inner pointers beside their
  // targets. They refer to this very object: a copied or moved MainDevice would still point into
  // the old one.
  PixMapPtr pmPtr = &pm;
  GDevice dev{};
  GDPtr devPtr = &dev;
  MainDevice() {
    // Only the flag is set; no stride and no base address are filled in, so this pixel map
    // describes a format and a size but holds no pixels.
    pm.rowBytes = kPixMapFlag;
    // Rect lists top, left, bottom, right: this is 1024 wide and 768 high.
    pm.bounds = Rect{0, 0, 768, 1024};
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pixelType = 16;
    dev.gdPMap = &pmPtr;
    dev.gdRect = pm.bounds;
    dev.gdType = 2;
  }
};
MainDevice &main_device() {
  static MainDevice d;
  return d;
}

const Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
// Each byte is one row of eight bits. 0xAA and 0x55 alternate set and clear bits, shifted by one
// from row to row, which gives a checkerboard.
const Pattern kGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
// Two bits in eight are set per row here, and six in eight in kDkGray, which is this pattern
// inverted bit for bit.
const Pattern kLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

}  // namespace

GrafPtr current_port() { return tl_port; }

// Records the address only; ownership of the port stays with the caller. Adding a port twice or
// removing an unknown one changes nothing.
void register_port(GrafPtr port, bool live) {
  std::lock_guard<std::mutex> lock(ports_mutex);
  if (live)
    live_ports().insert(port);
  else
    live_ports().erase(port);
}

// Packs a colour so that its bytes in memory are alpha, red, green, blue on either kind of
// machine, with alpha at 0xFF. For example (0x12, 0x34, 0x56) becomes 0x563412FF on a
// little-endian machine, stored as FF 12 34 56.
uint32_t px_make(uint8_t r, uint8_t g, uint8_t b) {
  if constexpr (std::endian::native == std::endian::little)
    return 0xFFu | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
  else
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The inverse of px_make; the alpha byte is dropped. A change to the byte order must be made in
// both.
Rgb8 px_rgb(uint32_t px) {
  if constexpr (std::endian::native == std::endian::little)
    return {uint8_t(px >> 8), uint8_t(px >> 16), uint8_t(px >> 24)};
  else
    return {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)};
}

// Null means there is nothing to draw on or read from: no port, no pixel map, or one with no base
// address yet, as after OpenCPort and before tb_port_setpixels.
PixMap *port_pixmap(GrafPtr port) {
  if (!port || !port->portPixMap || !*port->portPixMap) return nullptr;
  PixMap *pm = *port->portPixMap;
  return pm->baseAddr ? pm : nullptr;
}

// False means that the clip is not a plain rectangle, not that it is empty, and leaves out
// untouched. An empty clip returns true with the rectangle 0, 0, 0, 0.
bool port_clip_rect(GrafPtr port, Rect *out) {
  if (!IsRegionRectangular(port->visRgn) || !IsRegionRectangular(port->clipRgn)) return false;
  Rect r;
  SectRect(&port->portRect, &(*port->visRgn)->rgnBBox, &r);
  SectRect(&r, &(*port->clipRgn)->rgnBBox, &r);
  *out = r;
  return true;
}

// The general form of the clip: port rectangle, visible region and clip region intersected.
// Building spans from regions is left for when port_clip_rect declines.
Spans port_clip(GrafPtr port) {
  Rect r;
  if (port_clip_rect(port, &r)) return Spans::rect(r);
  Spans s = combine(Spans::rect(port->portRect), region_spans(port->visRgn), SetOp::Intersect);
  return combine(s, region_spans(port->clipRgn), SetOp::Intersect);
}

}  // namespace tbx

using namespace tbx;

extern "C" {

void OpenCPort(CGrafPtr port) {
  if (!port) return;
  // Whatever the structure held is forgotten here, region handles included, so a port that is
  // already open must go through CloseCPort before it is opened again.
  std::memset(port, 0, sizeof(*port));
  port->qdPixMap.rowBytes = kPixMapFlag;
  port->qdPixMap.pixelSize = 32;
  port->qdPixMap.cmpCount = 3;
  port->qdPixMap.cmpSize = 8;
  port->qdPixMap.pixelType = 16;
  port->qdPixMapPtr = &port->qdPixMap;
  // The pixel map handle points into the port itself, so an open port must stay at its address and
  // cannot be duplicated by plain assignment.
  port->portPixMap = &port->qdPixMapPtr;
  port->portVersion = int16_t(0xC000);
  port->visRgn = NewRgn();
  port->clipRgn = NewRgn();
  // A new port clips nothing: its clip region is as wide as coordinates go.
  MacSetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
  // SetGWorld compares this field with the main device to tell a window port from an offscreen
  // world.
  port->qdDevice = GetMainDevice();
  register_port(port, true);
  InitPort(port);
  tl_port = port;
}

void OpenPort(GrafPtr port) { OpenCPort(port); }

// Resets pen, text and colour state only. The port rectangle, regions, pixels and an open polygon
// are kept, so it can be called again on a port in use.
void InitPort(GrafPtr port) {
  if (!port) return;
  port->bkPat = kWhite;
  port->fillPat = kBlack;
  port->pnPat = kBlack;
  port->pnLoc = Point{0, 0};
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  port->pnVis = 0;
  port->txFont = 0;
  port->txFace = 0;
  port->txMode = srcOr;
  port->txSize = 0;
  port->spExtra = 0;
  port->rgbFgColor = RGBColor{0, 0, 0};
  port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  port->rgbOpColor = RGBColor{0x8000, 0x8000, 0x8000};
  port->rgbHiliteColor = RGBColor{0x8000, 0x8000, 0x8000};
}

void CloseCPort(CGrafPtr port) {
  // A port that is not registered is ignored, so a second close does not dispose the regions
  // twice.
  if (!port || !IsValidPort(port)) return;
  register_port(port, false);
  DisposeRgn(port->visRgn);
  DisposeRgn(port->clipRgn);
  port->visRgn = port->clipRgn = nullptr;
  rgn_recording_free(port);
  // KillPoly runs while this port may still be current; in that case it also ends the recording.
  // When another port is current it only disposes the handle, so polySave is cleared here as well.
  if (port->polySave) {
    KillPoly(static_cast<PolyHandle>(port->polySave));
    port->polySave = nullptr;
  }
  // Only the calling thread's current port is reset; any other thread must have switched away
  // before the port is closed.
  if (tl_port == port) tl_port = nullptr;
}

void ClosePort(GrafPtr port) { CloseCPort(port); }

void GetPort(GrafPtr *port) {
  if (port) *port = tl_port;
}

// Null is accepted and leaves the thread without a port, which turns the drawing and pen calls
// into no-ops.
void MacSetPort(GrafPtr port) { tl_port = port; }
void SetPort(GrafPtr port) { MacSetPort(port); }

// Compares the address and does not read through it, so it can be asked about a port whose memory
// is already gone.
Boolean IsValidPort(GrafPtr port) {
  std::lock_guard<std::mutex> lock(ports_mutex);
  return port && live_ports().count(port);
}

// Attaches the caller's pixels without copying them; CloseCPort does not free them. The origin
// returns to 0, 0 and the visible region covers the whole area, while the clip region stays as it
// was.
void tb_port_setpixels(GrafPtr port, void *pixels, int32_t rowBytes, int16_t width, int16_t height) {
  if (!port) return;
  PixMap &pm = port->qdPixMap;
  pm.baseAddr = static_cast<Ptr>(pixels);
  // The stride shares its 16 bits with the pixel map flag, so it is masked before the two are
  // joined.
  pm.rowBytes = int16_t(kPixMapFlag | (rowBytes & kRowBytesMask));
  pm.bounds = Rect{0, 0, height, width};
  port->portRect = pm.bounds;
  MacSetRectRgn(port->visRgn, 0, 0, width, height);
}

void tb_port_setglobalorigin(GrafPtr port, Point topLeft) {
  if (port) port->qdGlobal = topLeft;
}

void SetOrigin(int16_t h, int16_t v) {
  GrafPtr port = tl_port;
  if (!port) return;
  int dh = h - port->portRect.left, dv = v - port->portRect.top;
  // The port rectangle and the pixels' bounds move together and keep their size: an origin so
  // far out that they would leave the 16-bit plane stops at its edge (cut edges would not
  // come back when the origin is set back).
  const Rect &pr = port->portRect;
  const Rect &pb = port->portPixMap && *port->portPixMap ? (*port->portPixMap)->bounds : pr;
  const int lo_h = std::min({pr.left, pr.right, pb.left, pb.right}), hi_h = std::max({pr.left, pr.right, pb.left, pb.right});
  const int lo_v = std::min({pr.top, pr.bottom, pb.top, pb.bottom}), hi_v = std::max({pr.top, pr.bottom, pb.top, pb.bottom});
  // For a port 100 wide with its left edge at 0, SetOrigin(32700, 0) is held to a move of 32667:
  // the edges become 32667 and 32767, and the width stays 100.
  dh = std::clamp(dh, -32768 - lo_h, 32767 - hi_h);
  dv = std::clamp(dv, -32768 - lo_v, 32767 - hi_v);
  if (!dh && !dv) return;
  // The move may exceed 16 bits (from one edge of the plane to the other), though its results do not.
  auto move = [&](Rect &r) {
    r = Rect{int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.bottom + dv), int16_t(r.right + dh)};
  };
  move(port->portRect);
  if (port->portPixMap && *port->portPixMap) move((*port->portPixMap)->bounds);
  // The visible region follows the pixels. The clip region is not moved: it keeps its coordinates
  // and so covers other pixels after the call.
  Spans vis = region_spans(port->visRgn);
  vis.offset(dh, dv);
  region_set(port->visRgn, vis);
}

// Changes the port rectangle alone. Drawing is still limited by the visible region, so a larger
// size shows no more until that region grows.
void PortSize(int16_t width, int16_t height) {
  GrafPtr port = tl_port;
  if (!port) return;
  port->portRect.right = int16_t(port->portRect.left + width);
  port->portRect.bottom = int16_t(port->portRect.top + height);
}

void MovePortTo(int16_t left, int16_t top) {
  if (tl_port) tl_port->qdGlobal = Point{top, left};
}

Rect *GetPortBounds(CGrafPtr port, Rect *rect) {
  if (rect) *rect = port ? port->portRect : Rect{0, 0, 0, 0};
  return rect;
}

PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? port->portPixMap : nullptr; }

const BitMap *GetPortBitMapForCopyBits(CGrafPtr port) {
  return port && port->portPixMap ? reinterpret_cast<const BitMap *>(*port->portPixMap) : nullptr;
}

// With the port's left edge at 10 and its global corner at 200, local h 15 becomes 15 - 10 + 200 =
// 205; GlobalToLocal takes 205 back to 15.
void LocalToGlobal(Point *pt) {
  GrafPtr port = tl_port;
  if (!pt || !port) return;
  pt->h = int16_t(pt->h - port->portRect.left + port->qdGlobal.h);
  pt->v = int16_t(pt->v - port->portRect.top + port->qdGlobal.v);
}

void GlobalToLocal(Point *pt) {
  GrafPtr port = tl_port;
  if (!pt || !port) return;
  pt->h = int16_t(pt->h + port->portRect.left - port->qdGlobal.h);
  pt->v = int16_t(pt->v + port->portRect.top - port->qdGlobal.v);
}

void PenNormal(void) {
  if (GrafPtr port = tl_port) {
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = kBlack;
  }
}

// Point holds v first, hence height before width. Negative sizes become 0, and line_spans yields
// nothing for a pen with a zero side.
void PenSize(int16_t width, int16_t height) {
  if (GrafPtr port = tl_port) port->pnSize = Point{std::max<int16_t>(height, 0), std::max<int16_t>(width, 0)};
}

void PenMode(int16_t mode) {
  if (GrafPtr port = tl_port) port->pnMode = mode;
}

void PenPat(const Pattern *pat) {
  if (tl_port && pat) tl_port->pnPat = *pat;
}

void BackPat(const Pattern *pat) {
  if (tl_port && pat) tl_port->bkPat = *pat;
}

// The hide count and the colours are not part of the state, so SetPenState does not undo a
// HidePen.
void GetPenState(PenState *state) {
  if (!tl_port || !state) return;
  state->pnLoc = tl_port->pnLoc;
  state->pnSize = tl_port->pnSize;
  state->pnMode = tl_port->pnMode;
  state->pnPat = tl_port->pnPat;
}

void SetPenState(const PenState *state) {
  if (!tl_port || !state) return;
  tl_port->pnLoc = state->pnLoc;
  tl_port->pnSize = state->pnSize;
  tl_port->pnMode = state->pnMode;
  tl_port->pnPat = state->pnPat;
}

void GetPen(Point *pt) {
  if (pt) *pt = tl_port ? tl_port->pnLoc : Point{0, 0};
}

// A counter, not a switch: lines are painted while it is 0 or more, so two calls need two ShowPen
// calls before drawing resumes.
void HidePen(void) {
  if (tl_port) --tl_port->pnVis;
}

void ShowPen(void) {
  if (tl_port) ++tl_port->pnVis;
}

void RGBForeColor(const RGBColor *color) {
  if (tl_port && color) tl_port->rgbFgColor = *color;
}

void RGBBackColor(const RGBColor *color) {
  if (tl_port && color) tl_port->rgbBkColor = *color;
}

void GetForeColor(RGBColor *color) {
  if (color) *color = tl_port ? tl_port->rgbFgColor : RGBColor{0, 0, 0};
}

void GetBackColor(RGBColor *color) {
  if (color) *color = tl_port ? tl_port->rgbBkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

// The eight colours of the original black-and-white QuickDraw.
static RGBColor classic_color(int32_t c) {
  // A value that matches no case, black included, gives black.
  switch (c) {
    case whiteColor: return {0xFFFF, 0xFFFF, 0xFFFF};
    case redColor: return {0xDD6B, 0x08C2, 0x06A2};
    case greenColor: return {0x0000, 0x8000, 0x11B0};
    case blueColor: return {0x0000, 0x0000, 0xD400};
    case cyanColor: return {0x0241, 0xAB54, 0xEAFF};
    case magentaColor: return {0xF2D7, 0x0856, 0x84EC};
    case yellowColor: return {0xFC00, 0xF37D, 0x052F};
    default: return {0, 0, 0};
  }
}

void ForeColor(int32_t classicColor) {
  RGBColor c = classic_color(classicColor);
  RGBForeColor(&c);
}

void BackColor(int32_t classicColor) {
  RGBColor c = classic_color(classicColor);
  RGBBackColor(&c);
}

void OpColor(const RGBColor *color) {
  if (tl_port && color) tl_port->rgbOpColor = *color;
}

void HiliteColor(const RGBColor *color) {
  if (tl_port && color) tl_port->rgbHiliteColor = *color;
}

void GetQDGlobalsBlack(Pattern *pat) { *pat = kBlack; }
void GetQDGlobalsWhite(Pattern *pat) { *pat = kWhite; }
void GetQDGlobalsGray(Pattern *pat) { *pat = kGray; }
void GetQDGlobalsLightGray(Pattern *pat) { *pat = kLtGray; }
void GetQDGlobalsDarkGray(Pattern *pat) { *pat = kDkGray; }

// Indexes start at 1. On failure the caller's pattern is left unchanged.
void GetIndPattern(Pattern *pat, int16_t listID, int16_t index) {
  if (!pat) return;
  // A 'PAT#' holds a count word and 8-byte patterns; it stays in file order.
  Handle h = GetResource(TB_FOURCC('P', 'A', 'T', '#'), listID);
  if (!h || index < 1) return;
  Size size = GetHandleSize(h);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(*h);
  if (size < 2) return;
  int count = be16(p);
  // Both the stored count and the real size are checked, since the count comes from the file. With
  // three patterns the resource has 26 bytes: index 3 needs 2 + 24 = 26 and is read from offset
  // 18.
  if (index > count || 2 + Size(index) * 8 > size) return;
  std::memcpy(pat->pat, p + 2 + (index - 1) * 8, 8);
}

void GetClip(RgnHandle rgn) {
  if (tl_port) CopyRgn(tl_port->clipRgn, rgn);
}

void SetClip(RgnHandle rgn) {
  if (tl_port) CopyRgn(rgn, tl_port->clipRgn);
}

void ClipRect(const Rect *r) {
  if (tl_port && r) RectRgn(tl_port->clipRgn, r);
}

GDHandle GetMainDevice(void) { return &main_device().devPtr; }

GDHandle GetGDevice(void) { return tl_device ? tl_device : GetMainDevice(); }

void SetGDevice(GDHandle device) { tl_device = device; }

GDHandle GetMaxDevice(const Rect *) { return GetMainDevice(); }

// The device is shared by all threads and no lock is taken here, so set it while no other thread
// is using it.
void tb_set_main_device_rect(const Rect *r) {
  if (!r) return;
  main_device().pm.bounds = *r;
  main_device().dev.gdRect = *r;
}

void GetGWorld(CGrafPtr *port, GDHandle *device) {
  if (port) *port = tl_port;
  if (device) *device = GetGDevice();
}

void SetGWorld(CGrafPtr port, GDHandle device) {
  // Null for the device is fine: GetGDevice then reports the main one.
  tl_port = port;
  // A world brings its own device; a window port uses the one given (or the main one).
  if (port && port->qdDevice && port->qdDevice != GetMainDevice())
    tl_device = port->qdDevice;
  else
    tl_device = device;
}

}  // extern "C"
