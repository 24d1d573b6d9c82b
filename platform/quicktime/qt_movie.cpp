// KelQuicktime's movie files and movies: a file opens as a still image (PNG, JPEG, GIF) or a
// video; a movie draws its frame at its time into its world, fitted to its box.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/quicktime/quicktime_internal.h"

namespace qt {
int32_t handle_size(Handle h);
namespace {

// Still-image files larger than this are not read whole.
constexpr int64_t kMaxStillFile = int64_t(512) << 20;

// Guards both the table of open files and next_ref; hold it for any use of either.
std::mutex files_lock;
std::map<int16_t, Source> &files() {
  static std::map<int16_t, Source> f;
  return f;
}
int16_t next_ref = 1;

// Sets *err only when it returns false. Anything but a regular file is refused, and a read that
// comes up short shrinks the buffer to the bytes really read.
bool read_file(const std::string &path, std::vector<uint8_t> *out, int16_t *err) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *err = XQT_FILE_NOT_FOUND;
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxStillFile) {
    std::fclose(f);
    *err = XQT_NO_MOVIE;
    return false;
  }
  out->resize(size_t(st.st_size));
  const size_t n = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), f);
  std::fclose(f);
  out->resize(n);
  return true;
}

// A JPEG keeps the shared bytes for later decoding; the other kinds are decoded here in full and
// need the bytes no longer. The reference to the bytes must not be used once shared has been moved
// from.
int16_t still_source(std::shared_ptr<const std::vector<uint8_t>> shared, Source *out) {
  const std::vector<uint8_t> &bytes = *shared;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    // Decoded when it is drawn, at the scale its box needs.
    out->jpeg = Jpeg::open(std::move(shared));
    return out->jpeg ? 0 : XQT_NO_MOVIE;
  }
  auto frame = std::make_shared<Frame>();
  if (!decode_still(bytes.data(), bytes.size(), frame.get())) return XQT_NO_MOVIE;
  out->still = std::move(frame);
  return 0;
}

// Natural size in pixels, or 0 by 0 for a source that holds nothing.
void frame_size(const Source &s, int *w, int *h) {
  *w = s.still ? s.still->width : s.jpeg ? s.jpeg->width() : s.video ? s.video->width() : 0;
  *h = s.still ? s.still->height : s.jpeg ? s.jpeg->height() : s.video ? s.video->height() : 0;
}

// Nearest-neighbour copy of a frame into the world at the box, clipped to the world.
void draw_frame(const Frame &f, const Rect &box, GWorldPtr world) {
  PixMapHandle pmh = world ? world->portPixMap : nullptr;
  if (!pmh || !*pmh || !(*pmh)->baseAddr || f.width <= 0 || f.height <= 0) return;
  const PixMap &pm = **pmh;
  // The full stride is trusted only when its low bits agree with the 14-bit field. A world 5000
  // pixels wide has a stride of 20000 and a field of 3617; 20000 masked is also 3617, so 20000 is
  // used. If they disagree, the field alone counts.
  const int32_t stride = (pm.qdRowBytes & kRowBytesMask) == (pm.rowBytes & kRowBytesMask) && pm.qdRowBytes > 0
                             ? pm.qdRowBytes
                             : (pm.rowBytes & kRowBytesMask);
  const Rect &port = world->portRect;
  const int bw = box.right - box.left, bh = box.bottom - box.top;
  if (bw <= 0 || bh <= 0) return;
  const int pw = port.right - port.left, ph = port.bottom - port.top;
  // Opaque matters here as much as the size: whole rows are copied without the per-pixel alpha
  // test that the scaling loop makes.
  if (f.opaque && bw == f.width && bh == f.height) {
    // At its own size an opaque frame goes row by row.
    const int x0 = std::max(0, box.left - port.left), x1 = std::min(pw, box.right - port.left);
    for (int y = std::max(0, box.top - port.top); x1 > x0 && y < std::min(ph, box.bottom - port.top); ++y) {
      // Turns the clipped world position back into a frame position. With the box's left at -10
      // and the port's at 0, x0 is 0 and sx is 10, so the ten hidden columns are skipped.
      const int sy = y - (box.top - port.top), sx = x0 - (box.left - port.left);
      std::memcpy(pm.baseAddr + ptrdiff_t(y) * stride + ptrdiff_t(x0) * 4,
                  f.argb.data() + (size_t(sy) * size_t(f.width) + size_t(sx)) * 4, size_t(x1 - x0) * 4);
    }
    return;
  }
  for (int y = std::max(0, box.top - port.top); y < std::min(ph, box.bottom - port.top); ++y) {
    // The offset in the box is below bh, so sy stays below the frame's height. A 100-row frame in
    // a 50-row box takes row 20 for offset 10. The product is 64-bit so that it cannot overflow.
    const int sy = int(int64_t(y - (box.top - port.top)) * f.height / bh);
    auto *row = reinterpret_cast<uint8_t *>(pm.baseAddr + ptrdiff_t(y) * stride);
    for (int x = std::max(0, box.left - port.left); x < std::min(pw, box.right - port.left); ++x) {
      const int sx = int(int64_t(x - (box.left - port.left)) * f.width / bw);
      const uint8_t *p = f.argb.data() + (size_t(sy) * size_t(f.width) + size_t(sx)) * 4;
      // A wholly transparent pixel shows what is beneath it; any other is copied as it is,
      // its alpha with it.
      if (p[0] != 0) std::memcpy(row + size_t(x) * 4, p, 4);
    }
  }
}

}  // namespace

// The first 16 bytes decide between still and video, so a video is never read whole here. A short
// file just gives still_kind fewer bytes. *out is emptied first and holds no source after a
// failure.
int16_t open_source(const std::string &path, Source *out) {
  *out = Source{};
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return XQT_FILE_NOT_FOUND;
  uint8_t head[16] = {0};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (still_kind(head, n)) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    int16_t err = 0;
    if (!read_file(path, bytes.get(), &err)) return err;
    return still_source(std::move(bytes), out);
  }
  std::unique_ptr<Video> v = open_video(path);
  if (!v) return XQT_NO_MOVIE;
  out->video = std::move(v);
  return 0;
}

// Same choice as open_source, but on bytes already in memory. Ownership of them is passed on, as a
// decoder may go on reading them after this returns.
int16_t open_source_memory(std::shared_ptr<const std::vector<uint8_t>> bytes, Source *out) {
  *out = Source{};
  if (still_kind(bytes->data(), bytes->size())) return still_source(std::move(bytes), out);
  std::unique_ptr<Video> v = open_video_memory(std::move(bytes));
  if (!v) return XQT_NO_MOVIE;
  out->video = std::move(v);
  return 0;
}

}  // namespace qt

using namespace qt;

namespace {

// The box starts at the origin in the source's natural size, matching the identity matrix. Rect
// runs top, left, bottom, right, hence height before width.
XQTMovie *new_movie(Source src) {
  auto *m = new (std::nothrow) XQTMovie;
  if (!m) return nullptr;
  m->source = std::move(src);
  int w = 0, h = 0;
  frame_size(m->source, &w, &h);
  m->box = Rect{0, 0, int16_t(h), int16_t(w)};
  SetIdentityMatrix(&m->matrix);
  return m;
}

}  // namespace

QT_EXPORT int16_t OpenMovieFile(const QTFSSpec *spec, int16_t *ref, int8_t) {
  if (!spec || !ref) return -50;
  *ref = 0;
  const size_t n = strnlen(spec->path, sizeof spec->path);
  if (n == 0 || n == sizeof spec->path) return XQT_FILE_NOT_FOUND;
  Source src;
  // The file is opened and, if need be, decoded before the lock is taken, so a slow file does not
  // hold up other threads' opens and closes.
  if (int16_t err = open_source(std::string(spec->path, n), &src)) return err;
  // One lock spans choosing the number and storing the source, or two threads could pick the same
  // one. Numbers stay positive: after 32767 next_ref wraps negative and the loop restarts at 1,
  // passing over those still open.
  std::lock_guard<std::mutex> g(files_lock);
  while (files().count(next_ref) || next_ref <= 0) next_ref = int16_t(next_ref <= 0 ? 1 : next_ref + 1);
  *ref = next_ref++;
  files()[*ref] = std::move(src);
  return 0;
}

// Movies already made from the file go on working, as each holds its own Source.
QT_EXPORT int16_t CloseMovieFile(int16_t ref) {
  std::lock_guard<std::mutex> g(files_lock);
  return files().erase(ref) ? 0 : -51;  // not an open file
}

QT_EXPORT int16_t NewMovieFromFile(Movie *movie, int16_t ref, int16_t *, unsigned char *, int16_t, uint8_t *changed) {
  if (!movie) return -50;
  *movie = nullptr;
  if (changed) *changed = 0;
  Source src;
  {
    std::lock_guard<std::mutex> g(files_lock);
    auto it = files().find(ref);
    if (it == files().end()) return -51;
    // Copied under the lock, so a CloseMovieFile on another thread cannot pull the entry away
    // while the movie is built.
    src = it->second;
  }
  *movie = new_movie(std::move(src));
  return *movie ? 0 : XQT_NO_MEMORY;
}

QT_EXPORT int16_t NewMovieFromHandle(Movie *movie, Handle h, int16_t, uint8_t *changed) {
  if (!movie) return -50;
  *movie = nullptr;
  if (changed) *changed = 0;
  if (!h || !*h) return -50;
  // The bytes are copied, so the caller may change or dispose of the handle afterwards. Their
  // count comes from the Block behind the handle, so only handles from NewHandle will do.
  auto bytes = std::make_shared<std::vector<uint8_t>>(reinterpret_cast<uint8_t *>(*h),
                                                      reinterpret_cast<uint8_t *>(*h) + handle_size(h));
  Source src;
  if (int16_t err = open_source_memory(bytes, &src)) return err;
  *movie = new_movie(std::move(src));
  return *movie ? 0 : XQT_NO_MEMORY;
}

QT_EXPORT void DisposeMovie(Movie movie) { delete movie; }

QT_EXPORT void GetMovieBox(Movie movie, Rect *box) {
  if (movie && box) *box = movie->box;
}

// Leaves the matrix as it was; a later SetMovieMatrix works the box out anew and replaces this
// one.
QT_EXPORT void SetMovieBox(Movie movie, const Rect *box) {
  if (movie && box) movie->box = *box;
}

QT_EXPORT void GetMovieMatrix(Movie movie, MatrixRecord *m) {
  if (movie && m) *m = movie->matrix;
}

QT_EXPORT void SetMovieMatrix(Movie movie, const MatrixRecord *m) {
  if (!movie || !m) return;
  movie->matrix = *m;
  // Scale and translation move the box: the natural bounds mapped through the matrix.
  int w = 0, h = 0;
  // Starts from the natural size, not the current box, so repeated calls do not compound.
  frame_size(movie->source, &w, &h);
  auto fix = [](Fixed v, double x) { return x * double(v) / 65536.0; };
  // Translation sits in the bottom row and scale on the diagonal; the other entries are stored but
  // do not affect the box. For a source 640 wide, a scale of 0x8000 (0.5) and a translation of 10
  // give left 10 and right 330.
  const double left = double(m->matrix[2][0]) / 65536.0, top = double(m->matrix[2][1]) / 65536.0;
  // Clamped while still a double, since converting an out-of-range double to int16_t is undefined.
  auto clamp16 = [](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
  movie->box = Rect{clamp16(top), clamp16(left), clamp16(top + fix(m->matrix[1][1], h)),
                    clamp16(left + fix(m->matrix[0][0], w))};
}

QT_EXPORT TimeValue GetMovieTime(Movie movie, void *) { return movie ? movie->time : 0; }
QT_EXPORT TimeScale GetMovieTimeScale(Movie movie) { return movie ? kTimeScale : 0; }
// In units of kTimeScale; a still has no duration and gives 0.
QT_EXPORT TimeValue GetMovieDuration(Movie movie) {
  return movie && movie->source.video ? movie->source.video->duration() : 0;
}
// Playback is driven by the caller: MoviesTask draws at this time but does not advance it. A time
// past the end is kept, and IsMovieDone then answers true.
QT_EXPORT void SetMovieTimeValue(Movie movie, TimeValue t) {
  if (movie) movie->time = std::max<TimeValue>(0, t);
}
// Only the pointer is kept, so the world must stay alive until it is replaced here or MoviesTask
// is no longer called.
QT_EXPORT void SetMovieGWorld(Movie movie, GWorldPtr world, GDHandle) {
  if (movie) movie->world = world;
}
QT_EXPORT void GetMovieGWorld(Movie movie, GWorldPtr *world, GDHandle *device) {
  if (world) *world = movie ? movie->world : nullptr;
  if (device) *device = nullptr;
}
QT_EXPORT int16_t UpdateMovie(Movie movie) { return movie ? 0 : -50; }
// Stills and null movies count as done at once, so a loop waiting for the end does not hang on
// them.
QT_EXPORT uint8_t IsMovieDone(Movie movie) {
  return !movie || !movie->source.video || movie->time >= movie->source.video->duration();
}

QT_EXPORT void MoviesTask(Movie movie, int32_t) {
  // Cleared before the early returns, so GetMoviesError speaks of this call and not of an earlier
  // one.
  set_movies_error(0);
  if (!movie || !movie->world) return;
  const Rect &box = movie->box;
  if (movie->source.still) {
    draw_frame(*movie->source.still, box, movie->world);
  } else if (movie->source.jpeg) {
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    if (bw <= 0 || bh <= 0) return;
    // draw_frame scales whatever size comes back to the box, so the decoded frame need not match
    // it exactly.
    if (std::shared_ptr<Frame> f = movie->source.jpeg->frame_for(bw, bh)) draw_frame(*f, box, movie->world);
    else set_movies_error(XQT_NO_MOVIE);
  } else if (movie->source.video) {
    // The frame is decoded at the box's size, so only the world's clip remains to apply.
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    Frame f;
    // size_ok also turns away an empty or inverted box before any decoding. When no frame comes
    // back, the world keeps the pixels it had.
    if (size_ok(bw, bh) && movie->source.video->frame_at(movie->time, bw, bh, &f)) draw_frame(f, box, movie->world);
  }
}
