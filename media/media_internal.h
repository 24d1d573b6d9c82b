// The media module's internals: the sound-header readers' shared file access, and what the
// tests reach beneath the exported calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kel/kel_sndfile.h"
#include "kel/kel_sysfile.h"

namespace media {

// Reads a sysfile at absolute positions. Positions are 64-bit and every read is checked
// against the file's size first, so a chunk walk never seeks past the end, never wraps
// around, and always moves forward.
struct SndReader {
  t_sysfile *file = nullptr;
  int64_t size = 0;  // the disk file's size or the collective entry's length

  // Reads exactly n bytes at pos; false when they are not all in the file.
  bool read_at(int64_t pos, void *buf, size_t n) const;
  // Reads up to n bytes at pos into buf, zero-filling the rest of its cap bytes; the bytes read.
  size_t read_fill(int64_t pos, void *buf, size_t n, size_t cap) const;
};

// The readers: each clears its outputs (format 'NONE'), starts at the beginning of the file
// and walks its chunks until the end of the file or a chunk that ends the walk.
void sndfile_read_aiff(const SndReader &r, t_sndfile_info *info);
void sndfile_read_wave(const SndReader &r, t_sndfile_info *info);
void sndfile_read_next(const SndReader &r, t_sndfile_info *info);

// Sets the outputs that every reader starts from.
void sndfile_clear(t_sndfile_info *info);

// The 80-bit IEEE extended value of an AIFF sample rate (big-endian bytes).
double aiff_extended_to_double(const uint8_t b[10]);

// Byte order helpers for file data.
inline uint32_t be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t le32(const uint8_t *p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint16_t le16(const uint8_t *p) { return uint16_t(p[1] << 8 | p[0]); }

}  // namespace media

// ---- The QuickTime access layer ----

#include <atomic>

#include "kel/kel_xqt.h"

namespace media {

// One wrapper's binding: the function's address, empty until first bound, emptied when the
// library is unloaded so that nothing calls into a library that is gone.
struct XqtSlot {
  std::atomic<void *> fn{nullptr};
  XqtSlot();
};

// The slot's function, bound now if need be; null when the library or the name is missing
// (a missing name is reported on each call).
void *xqt_bind_raw(XqtSlot &slot, const char *name);
template <class F>
F xqt_bind(XqtSlot &slot, const char *name) {
  void *p = slot.fn.load(std::memory_order_acquire);
  if (!p) p = xqt_bind_raw(slot, name);
  return reinterpret_cast<F>(p);
}

// Tests: the library's file (the support folder's KelQuicktime.so by default), the layer
// back to its first state (library unloaded, latch and caches cleared), and the screen's
// resolution that text sizes are converted with (0: the screen's own).
void xqt_setlibrary(const char *path);
void xqt_reset(void);
void xqt_setdpi(int dpi);
bool xqt_loaded(void);

// Tests: the port stack emptied (its saved regions disposed of), and its two levels.
void xqt_ports_reset(void);
int xqt_port_levels(int *boxes);

// Whether a world is one of the runtime's own (the Toolbox layer's).
bool xqt_is_runtime_world(GWorldPtr world);

}  // namespace media

// ---- Image loading ----

#include "kel/kel_qtimage.h"

struct qti_extra {
  int32_t scalemode = 0;
  MatrixRecord *matrix = nullptr;  // 36 bytes of the record's own
  Rect *rect = nullptr;            // 8 bytes of the record's own
  double time = 0;                 // milliseconds
  int32_t flags = 0;
};

namespace media {

// The media file types by suffix (pictures, images, movies, sound files), added to the
// file-type table when it lacks them.
void media_filetypes(void);

// Tests: QuickTime probed again at the next load.
void qtimage_reset(void);

// qtimage_open in two steps, for a caller that decodes on a thread of its own: the file found
// through the path layer on the main thread (a collective entry copied to a private temporary
// file), then drawn on any thread through the Toolbox's file calls, the QuickTime layer and the
// helper library, which all lock what they share. qtimage_release deletes a temporary copy.
struct qtimage_file {
  FSSpec spec{};
  t_fourcc type = 0;
  bool temporary = false;
};
short qtimage_find(const char *name, short path, qtimage_file *file);
// fit_width x fit_height, when given, is the size the caller rescales the picture to: a JPEG
// larger than four times it comes reduced by 2, 4 or 8 (libjpeg-turbo's scaled decoding),
// still at least twice that size, so the rescale keeps its quality and neither step pays for
// pixels the box cannot show.
short qtimage_open_found(const qtimage_file *file, GWorldPtr *gw, qti_extra *extra, int fit_width = 0,
                         int fit_height = 0);
void qtimage_release(qtimage_file *file);

}  // namespace media
