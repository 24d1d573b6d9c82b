// KelQuicktime's internals: decoded frames, the still-image and video decoders, and the
// records behind open movie files and movies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kel/kel_xqt.h"

#define QT_EXPORT extern "C" __attribute__((visibility("default")))

namespace qt {

// The most pixels one frame or world may hold (256 MB of 32-bit pixels): larger sizes in a
// file's header are refused before anything is allocated for them.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
// The widest and tallest frame a Rect can describe.
constexpr int kMaxSide = 32767;

bool size_ok(int64_t width, int64_t height);

// Pixel memory for frames and worlds: zeroed, and for large sizes on huge pages, so that a
// photo's pixels cost a fault per 2 MB instead of one per 4 KB.
class Pixels {
 public:
  Pixels() = default;
  Pixels(const Pixels &) = delete;
  Pixels &operator=(const Pixels &) = delete;
  ~Pixels() { reset(); }
  // False when the memory cannot be had.
  bool allocate(size_t size);
  void reset();
  uint8_t *data() { return p_; }
  const uint8_t *data() const { return p_; }
  size_t size() const { return n_; }

 private:
  uint8_t *p_ = nullptr;
  size_t n_ = 0;
};

// A decoded frame: 32-bit pixels, bytes alpha, red, green, blue, rows top down, no padding.
// opaque: every alpha is 255, so the frame can be copied row by row.
struct Frame {
  int width = 0, height = 0;
  bool opaque = false;
  Pixels argb;
  bool allocate(int w, int h);
};

// Still images from their file bytes; false when the bytes are not a whole image of that kind.
bool still_kind(const uint8_t *data, size_t size);
bool decode_still(const uint8_t *data, size_t size, Frame *out);
bool decode_png(const uint8_t *data, size_t size, Frame *out);
bool decode_jpeg(const uint8_t *data, size_t size, Frame *out);
bool decode_gif(const uint8_t *data, size_t size, Frame *out);

// A JPEG file kept as its bytes, decoded when a frame is first asked for, at the smallest of
// libjpeg-turbo's scales (1/8, 1/4, 1/2, 1) that still covers the size asked for: the DCT
// then drops what a much smaller box would only average away. The frames made are kept.
class Jpeg {
 public:
  // Null when the bytes do not begin with a JPEG header of an allowed size.
  static std::shared_ptr<Jpeg> open(std::shared_ptr<const std::vector<uint8_t>> bytes);
  int width() const { return width_; }
  int height() const { return height_; }
  // The picture decoded at a scale covering width x height; null when it does not decode.
  std::shared_ptr<Frame> frame_for(int width, int height);

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  int width_ = 0, height_ = 0;
  std::mutex lock_;
  std::shared_ptr<Frame> frames_[4];  // by scale: 1/1, 1/2, 1/4, 1/8
  bool failed_ = false;
};
// The JPEG's pixels at 1/denom of its size (denom 1, 2, 4 or 8), sides rounded up.
bool decode_jpeg_scaled(const uint8_t *data, size_t size, int denom, Frame *out);

// A video through FFmpeg's libraries, read from a file or from memory.
class Video {
 public:
  virtual ~Video() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // In units of 1/600 s.
  virtual int32_t duration() const = 0;
  // The frame showing at time t (1/600 s), scaled to width x height; false when none decodes.
  virtual bool frame_at(int32_t t, int width, int height, Frame *out) = 0;
};
std::unique_ptr<Video> open_video(const std::string &path);
std::unique_ptr<Video> open_video_memory(std::shared_ptr<const std::vector<uint8_t>> bytes);

// What a movie shows: one still frame or a video.
struct Source {
  std::shared_ptr<Frame> still;
  std::shared_ptr<Jpeg> jpeg;
  std::shared_ptr<Video> video;
};
// The source in a file's bytes (a still) or in the file (a video); error codes as
// OpenMovieFile gives them.
int16_t open_source(const std::string &path, Source *out);
int16_t open_source_memory(std::shared_ptr<const std::vector<uint8_t>> bytes, Source *out);

constexpr int32_t kTimeScale = 600;

// Worlds made by this library: only these are ever disposed of here.
bool world_is_ours(GWorldPtr world);

// What GetMoviesError answers on this thread: the last movie call's error (a frame that did
// not decode when the movie was drawn).
void set_movies_error(int16_t err);

}  // namespace qt

// The library's own functions that it also calls.
QT_EXPORT void SetIdentityMatrix(MatrixRecord *m);

struct XQTMovie {
  qt::Source source;
  Rect box;
  MatrixRecord matrix;
  int32_t time = 0;
  GWorldPtr world = nullptr;
};
