// KelQuicktime's entry points and small services: start and end, the version, handles,
// file specs and matrices.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include "platform/quicktime/quicktime_internal.h"
#include "platsys/bigmem.h"

namespace {

// Per thread, as box images decode on worker threads of their own.
thread_local int16_t last_error = 0;

// A handle here is a pointer to a block that begins with its size.
struct Block {
  // Must stay the first member: a Handle is the address of this field, so *h yields the bytes and
  // the same pointer casts back to the Block.
  char *data;
  int32_t size;
};

}  // namespace

namespace qt {

// Drops the earlier buffer first, so a failed call leaves the object empty with a size of 0, not
// with its old pixels.
bool Pixels::allocate(size_t size) {
  reset();
  p_ = static_cast<uint8_t *>(sysbig_alloc(size));
  n_ = p_ ? size : 0;
  return p_ != nullptr;
}

// sysbig_free is given the size along with the pointer, so n_ has to stay the exact size that was
// allocated.
void Pixels::reset() {
  sysbig_free(p_, n_);
  p_ = nullptr;
  n_ = 0;
}

bool Frame::allocate(int w, int h) {
  if (!size_ok(w, h) || !argb.allocate(size_t(w) * size_t(h) * 4)) return false;
  width = w;
  height = h;
  return true;
}

void set_movies_error(int16_t err) { last_error = err; }

// The sides are tested before the product, so an oversized side is turned away before anything is
// multiplied.
bool size_ok(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

}  // namespace qt

QT_EXPORT int16_t InitializeQTML(int32_t) { return 0; }
QT_EXPORT int16_t TerminateQTML(void) { return 0; }

QT_EXPORT int16_t Gestalt(uint32_t selector, int32_t *response) {
  if (selector != TB_FOURCC('q', 't', 'i', 'm') || !response) return -5551;  // unknown selector
  *response = 0x07000000;
  return 0;
}

QT_EXPORT int16_t EnterMovies(void) { return 0; }
QT_EXPORT void ExitMovies(void) {}
// Reading does not clear the error. It is the calling thread's own, so ask on the thread that ran
// MoviesTask.
QT_EXPORT int16_t GetMoviesError(void) { return last_error; }

QT_EXPORT Handle NewHandle(int32_t size) {
  if (size < 0) return nullptr;
  auto *b = static_cast<Block *>(std::calloc(1, sizeof(Block)));
  if (!b) return nullptr;
  // The extra byte gives a handle of size 0 a real block too; the contents start zeroed.
  b->data = static_cast<char *>(std::calloc(1, size_t(size) + 1));
  if (!b->data) {
    std::free(b);
    return nullptr;
  }
  b->size = size;
  return &b->data;
}

QT_EXPORT void DisposeHandle(Handle h) {
  if (!h) return;
  auto *b = reinterpret_cast<Block *>(h);
  std::free(b->data);
  std::free(b);
}

QT_EXPORT void HLock(Handle) {}
QT_EXPORT void HUnlock(Handle) {}

namespace qt {
int32_t handle_size(Handle h) { return h ? reinterpret_cast<Block *>(h)->size : 0; }
}  // namespace qt

QT_EXPORT int16_t NativePathNameToFSSpec(char *path, QTFSSpec *spec, int32_t) {
  if (!path || !spec) return -50;
  const size_t n = std::strlen(path);
  // A path that fills the whole array is refused as well, since its terminator must fit.
  if (n == 0 || n >= sizeof spec->path) return -37;  // bad name
  std::memset(spec, 0, sizeof *spec);
  std::memcpy(spec->path, path, n + 1);
  return 0;
}

QT_EXPORT int16_t FSSpecToNativePathName(const QTFSSpec *spec, char *path, int16_t maxlen, int32_t) {
  if (!spec || !path || maxlen <= 0) return -50;
  // The search is bounded because a spec may hold no terminator; n equal to the array's size means
  // just that.
  const size_t n = strnlen(spec->path, sizeof spec->path);
  if (n >= size_t(maxlen) || n == sizeof spec->path) return -37;
  std::memcpy(path, spec->path, n + 1);
  return 0;
}

QT_EXPORT void SetIdentityMatrix(MatrixRecord *m) {
  if (!m) return;
  std::memset(m, 0, sizeof *m);
  // 1.0 is 0x10000 in the 16.16 entries, but 0x40000000 in the last column, which is 2.30 fixed
  // point.
  m->matrix[0][0] = 0x10000;
  m->matrix[1][1] = 0x10000;
  m->matrix[2][2] = 0x40000000;
}

QT_EXPORT uint32_t TickCount(void) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  // Sixtieths of a second by the wall clock, cut to 32 bits. Multiplying first keeps the fraction:
  // 2,500,000 microseconds give 150 ticks.
  return uint32_t((uint64_t(tv.tv_sec) * 1000000 + uint64_t(tv.tv_usec)) * 60 / 1000000);
}
