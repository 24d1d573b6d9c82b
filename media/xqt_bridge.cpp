// The QuickTime access layer's bridges: file specs, graphics worlds and text between the
// runtime's records and QuickTime's, and the records read directly.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "kel/kel_console.h"
#include "kel/kel_path.h"
#include "media/media_internal.h"

namespace media {
namespace {

// Turns file specs into one another by way of a native path, copies pixels between graphics worlds
// row by row, and hands fonts over by name because the two sides number them separately. Most
// calls into QuickTime go through the pass-through wrappers, which load the library when first
// needed, so a failed load shows up here as -1 or null. The version and the resolution override
// share one record behind a mutex, and a library reset forgets the version but keeps the override.
// Port and region bounds are read straight from the records and need no library.
XqtSlot slot_TextFont, slot_TextSize;

struct XqtCaches {
  std::mutex lock;
  // -1 means not asked yet; 0 means asked without an answer, and is kept like a real version.
  int32_t version = -1;
  int dpi_override = 0;
};

XqtCaches &caches() {
  static XqtCaches c;
  return c;
}

struct Area {
  Ptr base;
  int32_t stride;
  int width, height;
};

// An inverted rectangle counts as empty: left 10 and right 4 give 0, not -6, which size_t(w) * 4
// in the copies would turn into a huge length.
int width_of(const Rect &r) { return std::max(0, r.right - r.left); }
int height_of(const Rect &r) { return std::max(0, r.bottom - r.top); }

}  // namespace

// Called by xqt_reset after the library is unloaded, so that the next version query asks whichever
// library is loaded then.
void xqt_reset_caches(void) {
  std::lock_guard<std::mutex> g(caches().lock);
  caches().version = -1;
}

// Zero or a negative value removes the override, and XQT_TextSize goes back to 96.
void xqt_setdpi(int dpi) {
  std::lock_guard<std::mutex> g(caches().lock);
  caches().dpi_override = dpi;
}

bool xqt_is_runtime_world(GWorldPtr world) { return world && IsValidPort(world); }

}  // namespace media

using namespace media;

extern "C" {

// Maps a runtime font number to QuickTime's by looking the name up on both sides. Font 3, and a
// number for which the runtime has no name, become Arial.
void XQT_TextFont(int16_t font) {
  auto text_font = xqt_bind<void (*)(int16_t)>(slot_TextFont, "TextFont");
  if (!text_font) return;
  Str255 name = {0};
  if (font != 3) GetFontName(font, name);
  if (font == 3 || name[0] == 0) {
    // A Pascal string: the length byte 5, then the letters. sizeof also counts the closing zero,
    // so 7 bytes are copied.
    static const unsigned char arial[] = "\x05" "Arial";
    std::memcpy(name, arial, sizeof arial);
    GetFNum(name, &font);
  }
  // Puts a zero after the text so that the name also reads as a C string. Length 5 puts it at
  // index 6; length 255 has no room left, so the last character gives way.
  name[name[0] + 1 < 256 ? name[0] + 1 : 255] = 0;
  // Starts as the runtime's number, which stands if XQT_GetFNum cannot be bound and writes
  // nothing.
  int16_t number = font;
  XQT_GetFNum(name, &number);
  text_font(number);
}

void XQT_TextSize(int16_t size) {
  auto text_size = xqt_bind<void (*)(int16_t)>(slot_TextSize, "TextSize");
  if (!text_size) return;
  int dpi;
  {
    std::lock_guard<std::mutex> g(caches().lock);
    // No display's resolution is asked for: windows here are drawn at 96 pixels an inch.
    dpi = caches().dpi_override > 0 ? caches().dpi_override : 96;
  }
  // Scales a size meant for dpi to 72 units an inch and rounds to nearest: at 96, size 12 gives 9
  // and size 10 gives 7.5, rounded to 8. An override of 72 leaves sizes as they are.
  text_size(int16_t(size * 72.0 / dpi + 0.5));
}

int32_t XQT_GetQuickTimeVersion(void) {
  std::lock_guard<std::mutex> g(caches().lock);
  if (caches().version == -1) {
    // Set before the call, so a failed query is remembered as 0 and not repeated until the caches
    // are reset.
    caches().version = 0;
    XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &caches().version);
  }
  return caches().version;
}

int16_t XQT_OpenMovieFilePathSpec(const FSSpec *spec, int16_t *ref, int8_t perm) {
  QTFSSpec q;
  std::memset(&q, 0, sizeof q);
  XQT_Kel2QTSpecCopy(spec, &q);
  return XQT_OpenMovieFile(&q, ref, perm);
}

// Reads a file into a new QuickTime handle. Once *h is set it belongs to the caller, even when the
// read then fails and its error is returned.
int16_t XQT_sysfile2QTHandle(t_sysfile *f, Handle *h) {
  if (!h) return -1;
  Handle probe = XQT_NewHandle(0);  // binds "NewHandle"; -1 when it cannot be
  if (!probe) return -1;
  XQT_DisposeHandle(probe);
  t_atom_long length = 0;
  if (t_max_err err = sysfile_geteof(f, &length)) return int16_t(err);
  *h = XQT_NewHandle(length);
  if (!*h) return -1;
  // The read gets the bare pointer **h, so the block must not move until the read is over.
  XQT_HLock(*h);
  t_atom_long count = length;
  t_max_err err = sysfile_read(f, &count, **h);
  XQT_HUnlock(*h);
  return int16_t(err);
}

int32_t XQT_GetPixRowBytes(PixMapHandle pm) {
  // The whole stride: worlds wider than the 14-bit field's 4095 pixels keep it beside it.
  return pm && *pm ? GetPixRowBytes(pm) : 0;
}

// The result points into the world itself and lasts no longer than it does; rect, when given,
// receives a copy. A null world leaves rect untouched.
Rect *XQT_GetPortBounds(GWorldPtr world, Rect *rect) {
  if (!world) return nullptr;
  if (rect) *rect = world->portRect;
  return &world->portRect;
}

Rect *XQT_GetRegionBounds(RgnHandle rgn, Rect *rect) {
  if (!rgn || !*rgn) return nullptr;
  if (rect) *rect = (*rgn)->rgnBBox;
  return &(*rgn)->rgnBBox;
}

void *XQT_GetWindowFromPort(void *port) { return port; }

int16_t XQT_Kel2QTSpecCopy(const FSSpec *spec, QTFSSpec *qtspec) {
  if (!spec || !qtspec) return -1;
  char path[XQT_MAX_PATH];
  path[0] = 0;
  // A name too long for the buffer is refused whole, never cut to another file's name.
  if (OSErr err = ASI_HFSpec(spec, path, sizeof path)) return err;
  return XQT_NativePathNameToFSSpec(path, qtspec, 0);
}

int16_t XQT_QT2KelSpecCopy(const QTFSSpec *qtspec, FSSpec *spec) {
  char path[XQT_MAX_PATH];
  path[0] = 0;
  // One byte less than the buffer is offered, which keeps room for a closing zero.
  int16_t err = XQT_FSSpecToNativePathName(qtspec, path, int16_t(sizeof path - 1), 0);
  if (err) return err;
  short isfile = 0;
  return path_nametospec(path, spec, &isfile);
}

// Copies the top left part common to both worlds, without scaling: 320 x 240 into 400 x 200 copies
// 320 x 200. A null world is nothing to do and gives 0; a missing pixel map or base address gives
// -1.
int16_t XQT_QT2KelGWorldCopy(GWorldPtr qtworld, GWorldPtr kelworld) {
  if (!qtworld || !kelworld) return 0;
  PixMapHandle qpm = XQT_GetGWorldPixMap(qtworld), kpm = GetGWorldPixMap(kelworld);
  if (!qpm || !kpm) return -1;
  XQT_LockPixels(qpm);
  LockPixels(kpm);
  Rect kb = (*kpm)->bounds;
  ASI_SetCurrentPixMapType(kpm, 1);
  ASI_UnfoldPixMap(kpm, kpm, &kb, &kb, 2048);
  // Both maps are locked from here on, so every later return has to run this first.
  auto unlock = [&] {
    XQT_UnlockPixels(qpm);
    UnlockPixels(kpm);
  };
  const Ptr sbase = XQT_GetPixBaseAddr(qpm), dbase = GetPixBaseAddr(kpm);
  if (!sbase || !dbase) {
    unlock();
    return -1;
  }
  const int w = std::min(width_of(qtworld->portRect), width_of(kelworld->portRect));
  const int h = std::min(height_of(qtworld->portRect), height_of(kelworld->portRect));
  const int32_t sstride = XQT_GetPixRowBytes(qpm), dstride = GetPixRowBytes(kpm);
  // The destination's depth from its pixel map, not from its row bytes over the width, which
  // padding or a wider destination would make wrong.
  const int depth = (*kpm)->pixelSize;
  if (depth != 32 && depth != 24 && depth != 16) {
    error("QT images not supported in 8 bit color mode");
    unlock();
    return -1;
  }
  for (int y = 0; y < h; ++y) {
    const auto *s = reinterpret_cast<const uint8_t *>(sbase + ptrdiff_t(y) * sstride);
    auto *d = reinterpret_cast<uint8_t *>(dbase + ptrdiff_t(y) * dstride);
    if (depth == 32) {
      // Both kinds keep alpha, red, green, blue in memory.
      std::memcpy(d, s, size_t(w) * 4);
    } else if (depth == 24) {
      // Drops the leading alpha byte: pixel 2 takes source bytes 9 to 11 and writes bytes 6 to 8.
      for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x + 1, 3);
    } else {
      for (int x = 0; x < w; ++x) {
        const uint8_t *p = s + 4 * x;
        // Keeps the top five bits of each colour, red highest, with the top bit clear: red 255,
        // green 128, blue 0 become 31, 16, 0, which pack to 0x7E00.
        const uint16_t v = uint16_t((p[1] >> 3) << 10 | (p[2] >> 3) << 5 | (p[3] >> 3));
        std::memcpy(d + 2 * x, &v, 2);
      }
    }
  }
  ASI_SetCurrentPixMapType(kpm, 6);
  unlock();
  return 0;
}

// The reverse copy, over the same common size. Rows are copied whole because both sides hold four
// bytes a pixel, but each side steps by its own stride.
int16_t XQT_Kel2QTGWorldCopy(GWorldPtr kelworld, GWorldPtr qtworld) {
  if (!qtworld || !kelworld) return 0;
  PixMapHandle kpm = GetGWorldPixMap(kelworld), qpm = XQT_GetGWorldPixMap(qtworld);
  if (!qpm || !kpm) return -1;
  LockPixels(kpm);
  XQT_LockPixels(qpm);
  Rect kb = (*kpm)->bounds;
  ASI_SetCurrentPixMapType(kpm, 1);
  ASI_UnfoldPixMap(kpm, kpm, &kb, &kb, 0);
  auto unlock = [&] {
    XQT_UnlockPixels(qpm);
    UnlockPixels(kpm);
  };
  const Ptr sbase = GetPixBaseAddr(kpm), dbase = XQT_GetPixBaseAddr(qpm);
  // Four bytes a pixel are read: a runtime world of another depth is refused.
  if (!sbase || !dbase || (*kpm)->pixelSize != 32) {
    unlock();
    return -1;
  }
  const int w = std::min(width_of(qtworld->portRect), width_of(kelworld->portRect));
  const int h = std::min(height_of(qtworld->portRect), height_of(kelworld->portRect));
  const int32_t sstride = GetPixRowBytes(kpm), dstride = XQT_GetPixRowBytes(qpm);
  for (int y = 0; y < h; ++y)
    std::memcpy(dbase + ptrdiff_t(y) * dstride, sbase + ptrdiff_t(y) * sstride, size_t(w) * 4);
  ASI_SetCurrentPixMapType(qpm, 2);
  unlock();
  return 0;
}

void XQT_QTGWorldClear(GWorldPtr qtworld, uint32_t value) {
  if (!qtworld) return;
  PixMapHandle pm = XQT_GetGWorldPixMap(qtworld);
  if (!pm) return;
  const Ptr base = XQT_GetPixBaseAddr(pm);
  if (!base) return;
  const int w = width_of(qtworld->portRect), h = height_of(qtworld->portRect);
  const int32_t stride = XQT_GetPixRowBytes(pm);
  // True when all four bytes of value are equal, so memset can fill the row: 0xFFFFFFFF passes,
  // while 0xFF000000 has a low byte of 0 and needs the word fill.
  const bool bytes_alike = (value & 0xFF) * 0x01010101u == value;
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(base + ptrdiff_t(y) * stride);
    if (bytes_alike) std::memset(row, int(value & 0xFF), size_t(w) * 4);
    else std::fill(row, row + w, value);
  }
}

}  // extern "C"
