// KelQuicktime's still images: PNG through libpng, JPEG through libjpeg-turbo and GIF (its
// first frame) through giflib, each from the file's bytes into alpha, red, green, blue.
// Sizes in a header are checked before anything is allocated for them.
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/quicktime/quicktime_internal.h"

namespace qt {
namespace {

bool starts(const uint8_t *d, size_t n, const char *magic, size_t m) { return n >= m && std::memcmp(d, magic, m) == 0; }

bool alloc_frame(Frame *f, int w, int h) { return f->allocate(w, h); }

// giflib reads through this: the bytes and how far it has read.
struct GifInput {
  const uint8_t *data;
  size_t size, pos;
};

int gif_read(GifFileType *gif, GifByteType *buf, int n) {
  auto *in = static_cast<GifInput *>(gif->UserData);
  if (n <= 0) return 0;
  const size_t k = std::min(size_t(n), in->size - in->pos);
  std::memcpy(buf, in->data + in->pos, k);
  in->pos += k;
  return int(k);
}

}  // namespace

bool still_kind(const uint8_t *d, size_t n) {
  return starts(d, n, "\x89PNG\r\n\x1a\n", 8) || starts(d, n, "\xFF\xD8\xFF", 3) || starts(d, n, "GIF87a", 6) ||
         starts(d, n, "GIF89a", 6);
}

bool decode_still(const uint8_t *d, size_t n, Frame *out) {
  if (starts(d, n, "\x89PNG\r\n\x1a\n", 8)) return decode_png(d, n, out);
  if (starts(d, n, "\xFF\xD8\xFF", 3)) return decode_jpeg(d, n, out);
  if (starts(d, n, "GIF87a", 6) || starts(d, n, "GIF89a", 6)) return decode_gif(d, n, out);
  return false;
}

bool decode_png(const uint8_t *d, size_t n, Frame *out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, d, n)) return false;
  const bool alpha = img.format & PNG_FORMAT_FLAG_ALPHA;
  img.format = PNG_FORMAT_ARGB;
  if (!alloc_frame(out, int(std::min<png_uint_32>(img.width, 1u << 30)), int(std::min<png_uint_32>(img.height, 1u << 30)))) {
    png_image_free(&img);
    return false;
  }
  if (!png_image_finish_read(&img, nullptr, out->argb.data(), int32_t(out->width * 4), nullptr)) {
    png_image_free(&img);
    return false;
  }
  out->opaque = !alpha;
  return true;
}

bool decode_jpeg(const uint8_t *d, size_t n, Frame *out) { return decode_jpeg_scaled(d, n, 1, out); }

bool decode_jpeg_scaled(const uint8_t *d, size_t n, int denom, Frame *out) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(tj, d, (unsigned long)n, &w, &h, &subsamp, &colorspace) == 0 && size_ok(w, h);
  const tjscalingfactor scale{1, denom};
  const int sw = TJSCALED(w, scale), sh = TJSCALED(h, scale);
  ok = ok && alloc_frame(out, sw, sh);
  if (ok) {
    // A file cut short decodes what it holds (the rest grey), as viewers show it; an error
    // that stops the decoder refuses the file.
    const int r = tjDecompress2(tj, d, (unsigned long)n, out->argb.data(), sw, sw * 4, sh, TJPF_ARGB,
                                TJFLAG_ACCURATEDCT);
    ok = r == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
    out->opaque = true;
  }
  tjDestroy(tj);
  return ok;
}

std::shared_ptr<Jpeg> Jpeg::open(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (!bytes || !starts(bytes->data(), bytes->size(), "\xFF\xD8\xFF", 3)) return nullptr;
  tjhandle tj = tjInitDecompress();
  if (!tj) return nullptr;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  const bool ok =
      tjDecompressHeader3(tj, bytes->data(), (unsigned long)bytes->size(), &w, &h, &subsamp, &colorspace) == 0;
  tjDestroy(tj);
  if (!ok || !size_ok(w, h)) return nullptr;
  auto j = std::make_shared<Jpeg>();
  j->bytes_ = std::move(bytes);
  j->width_ = w;
  j->height_ = h;
  return j;
}

std::shared_ptr<Frame> Jpeg::frame_for(int width, int height) {
  // The coarsest scale whose picture still covers the size asked for in both directions.
  int level = 0;
  while (level < 3) {
    const int denom = 2 << level;
    if ((width_ + denom - 1) / denom < width || (height_ + denom - 1) / denom < height) break;
    ++level;
  }
  std::lock_guard<std::mutex> g(lock_);
  if (failed_) return nullptr;
  if (!frames_[level]) {
    auto f = std::make_shared<Frame>();
    if (!decode_jpeg_scaled(bytes_->data(), bytes_->size(), 1 << level, f.get())) {
      // A body that does not decode at one scale decodes at none.
      failed_ = true;
      return nullptr;
    }
    frames_[level] = std::move(f);
  }
  return frames_[level];
}

bool decode_gif(const uint8_t *d, size_t n, Frame *out) {
  GifInput in{d, n, 0};
  int err = 0;
  GifFileType *gif = DGifOpen(&in, gif_read, &err);
  if (!gif) return false;
  // Record by record, up to the first frame only, so that no size in the file is allocated
  // before it has been checked.
  bool ok = false;
  int transparent = NO_TRANSPARENT_COLOR;
  GifRecordType type;
  while (!ok && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      while (ext) {
        GraphicsControlBlock gcb;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
          ext = nullptr;
          code = -1;
        }
      }
      if (code == -1) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc &desc = gif->Image;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !size_ok(gif->SWidth, gif->SHeight) || !size_ok(desc.Width, desc.Height) ||
        !alloc_frame(out, gif->SWidth, gif->SHeight))
      break;
    std::vector<GifPixelType> line(size_t(desc.Width));
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    bool good = true;
    for (int pass = 0; good && pass < passes; ++pass) {
      for (int y = desc.Interlace ? start[pass] : 0; good && y < desc.Height; y += desc.Interlace ? step[pass] : 1) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) {
          good = false;
          break;
        }
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= out->height) continue;
        for (int x = 0; x < desc.Width; ++x) {
          const int sx = desc.Left + x;
          const int index = line[size_t(x)];
          // Pixels outside the first frame, and transparent ones, stay clear (alpha 0).
          if (sx < 0 || sx >= out->width || index == transparent || index >= map->ColorCount) continue;
          const GifColorType &c = map->Colors[index];
          uint8_t *p = out->argb.data() + (size_t(sy) * size_t(out->width) + size_t(sx)) * 4;
          p[0] = 0xFF;
          p[1] = c.Red;
          p[2] = c.Green;
          p[3] = c.Blue;
        }
      }
    }
    ok = good;
    break;
  }
  DGifCloseFile(gif, &err);
  return ok;
}

}  // namespace qt
