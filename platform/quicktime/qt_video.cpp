// KelQuicktime's videos: a frame at a time through FFmpeg's libraries (libavformat reads the
// container, libavcodec decodes, libswscale converts to alpha, red, green, blue and scales).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "platform/quicktime/quicktime_internal.h"

namespace qt {
namespace {

// Reading from memory: the bytes and the position.
struct MemoryInput {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  int64_t pos = 0;
};

int memory_read(void *opaque, uint8_t *buf, int n) {
  auto *in = static_cast<MemoryInput *>(opaque);
  const int64_t left = int64_t(in->bytes->size()) - in->pos;
  if (left <= 0) return AVERROR_EOF;
  const int k = int(std::min<int64_t>(n, left));
  std::memcpy(buf, in->bytes->data() + in->pos, size_t(k));
  in->pos += k;
  return k;
}

int64_t memory_seek(void *opaque, int64_t offset, int whence) {
  auto *in = static_cast<MemoryInput *>(opaque);
  const int64_t size = int64_t(in->bytes->size());
  if (whence & AVSEEK_SIZE) return size;
  int64_t to = offset;
  if ((whence & 3) == SEEK_CUR) to = in->pos + offset;
  else if ((whence & 3) == SEEK_END) to = size + offset;
  if (to < 0 || to > size) return -1;
  in->pos = to;
  return to;
}

class FfmpegVideo : public Video {
 public:
  ~FfmpegVideo() override {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&dec_);
    avformat_close_input(&fmt_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  bool open(const char *path, std::shared_ptr<const std::vector<uint8_t>> bytes) {
    av_log_set_level(AV_LOG_QUIET);
    if (bytes) {
      memory_.bytes = std::move(bytes);
      fmt_ = avformat_alloc_context();
      auto *buf = static_cast<uint8_t *>(av_malloc(65536));
      if (!fmt_ || !buf) {
        av_free(buf);
        return false;
      }
      io_ = avio_alloc_context(buf, 65536, 0, &memory_, memory_read, nullptr, memory_seek);
      if (!io_) {
        av_free(buf);
        return false;
      }
      fmt_->pb = io_;
    }
    if (avformat_open_input(&fmt_, path, nullptr, nullptr) < 0) return false;  // frees fmt_
    // Text shown as video is no picture of the file's own; picture files ('PICT') are drawn
    // by the runtime's own picture player, which plays every opcode, not only pixel maps.
    if (!fmt_->iformat || !std::strcmp(fmt_->iformat->name, "tty") || !std::strcmp(fmt_->iformat->name, "qdraw_pipe"))
      return false;
    if (avformat_find_stream_info(fmt_, nullptr) < 0) return false;
    const AVCodec *codec = nullptr;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    const AVCodecParameters *par = fmt_->streams[stream_]->codecpar;
    if (!size_ok(par->width, par->height)) return false;
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_ || avcodec_parameters_to_context(dec_, par) < 0) return false;
    dec_->thread_count = 1;
    if (avcodec_open2(dec_, codec, nullptr) < 0) return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return false;
    width_ = par->width;
    height_ = par->height;
    const AVStream *st = fmt_->streams[stream_];
    int64_t d = 0;
    if (st->duration > 0) d = av_rescale_q(st->duration, st->time_base, AVRational{1, kTimeScale});
    else if (fmt_->duration > 0) d = av_rescale_q(fmt_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, kTimeScale});
    duration_ = int32_t(std::clamp<int64_t>(d, 0, INT32_MAX));
    return true;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  int32_t duration() const override { return duration_; }

  bool frame_at(int32_t t, int w, int h, Frame *out) override {
    if (!size_ok(w, h)) return false;
    const AVStream *st = fmt_->streams[stream_];
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    // The frame showing at t is the last one starting at or before it: round down.
    const int64_t target =
        start + av_rescale_q_rnd(t, AVRational{1, kTimeScale}, st->time_base, AV_ROUND_DOWN);
    // From the key frame at or before the time, decode up to the frame showing at it: the
    // last one that starts no later, or the first one there is.
    av_seek_frame(fmt_, stream_, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(dec_);
    AVFrame *best = av_frame_alloc();
    if (!best) return false;
    bool have = false, done = false, draining = false;
    while (!done) {
      if (!draining) {
        const int r = av_read_frame(fmt_, packet_);
        if (r < 0) {
          draining = true;
          avcodec_send_packet(dec_, nullptr);
        } else {
          if (packet_->stream_index == stream_) avcodec_send_packet(dec_, packet_);
          av_packet_unref(packet_);
        }
      }
      for (;;) {
        const int r = avcodec_receive_frame(dec_, frame_);
        if (r == AVERROR(EAGAIN)) break;
        if (r < 0) {
          done = true;
          break;
        }
        const int64_t pts = frame_->best_effort_timestamp;
        if (have && pts != AV_NOPTS_VALUE && pts > target) {
          done = true;
          av_frame_unref(frame_);
          break;
        }
        av_frame_unref(best);
        av_frame_move_ref(best, frame_);
        have = true;
        if (pts != AV_NOPTS_VALUE && pts == target) done = true;
      }
    }
    bool ok = have && convert(best, w, h, out);
    av_frame_free(&best);
    return ok;
  }

 private:
  bool convert(const AVFrame *f, int w, int h, Frame *out) {
    if (f->width <= 0 || f->height <= 0) return false;
    sws_ = sws_getCachedContext(sws_, f->width, f->height, AVPixelFormat(f->format), w, h, AV_PIX_FMT_ARGB,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    if (!out->allocate(w, h)) return false;
    out->opaque = true;
    uint8_t *dst[4] = {out->argb.data(), nullptr, nullptr, nullptr};
    int stride[4] = {w * 4, 0, 0, 0};
    return sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride) > 0;
  }

  MemoryInput memory_;
  AVIOContext *io_ = nullptr;
  AVFormatContext *fmt_ = nullptr;
  AVCodecContext *dec_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
  SwsContext *sws_ = nullptr;
  int stream_ = -1, width_ = 0, height_ = 0;
  int32_t duration_ = 0;
};

}  // namespace

// A video counts only when its first frame decodes: a file that opens but shows nothing holds
// no movie.
bool first_frame_decodes(Video &v) {
  Frame f;
  return v.frame_at(0, v.width(), v.height(), &f);
}

std::unique_ptr<Video> open_video(const std::string &path) {
  auto v = std::make_unique<FfmpegVideo>();
  if (!v->open(path.c_str(), nullptr) || !first_frame_decodes(*v)) return nullptr;
  return v;
}

std::unique_ptr<Video> open_video_memory(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  auto v = std::make_unique<FfmpegVideo>();
  if (!v->open(nullptr, std::move(bytes)) || !first_frame_decodes(*v)) return nullptr;
  return v;
}

}  // namespace qt
