// Image files written for the loader's tests and its fuzzer's seeds: PNG, JPEG and GIF through
// the encoders of the libraries that decode them, PICT and YUV4MPEG movies byte by byte.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace img {

// Pixels as bytes alpha, red, green, blue, rows top down.
struct Argb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Argb(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0xFF) {}
  uint8_t *at(int x, int y) { return px.data() + (size_t(y) * w + x) * 4; }
  void set(int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t *p = at(x, y);
    p[0] = a, p[1] = r, p[2] = g, p[3] = b;
  }
};

// A test picture: a gradient with a few sharp colours.
inline Argb pattern(int w, int h, bool alpha = false) {
  Argb a(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      a.set(x, y, alpha ? uint8_t(x == 0 ? 0 : 128 + (y * 127) / std::max(1, h - 1)) : 0xFF, uint8_t(x * 255 / std::max(1, w - 1)),
            uint8_t(y * 255 / std::max(1, h - 1)), uint8_t((x + y) % 2 ? 200 : 40));
  return a;
}

inline std::string png(const Argb &a) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = uint32_t(a.w);
  img.height = uint32_t(a.h);
  img.format = PNG_FORMAT_ARGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, a.px.data(), a.w * 4, nullptr);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, a.px.data(), a.w * 4, nullptr)) return "";
  out.resize(size);
  return out;
}

inline std::string jpeg(const Argb &a, int quality = 90) {
  tjhandle tj = tjInitCompress();
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, a.px.data(), a.w, a.w * 4, a.h, TJPF_ARGB, &buf, &size, TJSAMP_444, quality, 0);
  std::string out(reinterpret_cast<char *>(buf), size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// What libjpeg-turbo itself decodes a JPEG to, as the reference.
inline Argb jpeg_reference(const std::string &bytes) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  tjDecompressHeader3(tj, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size(), &w, &h,
                      &sub, &cs);
  Argb a(w, h);
  tjDecompress2(tj, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size(), a.px.data(), w,
                w * 4, h, TJPF_ARGB, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  return a;
}

// A GIF of palette indices; index `transparent` (or -1) is transparent.
inline std::string gif(int w, int h, const std::vector<uint8_t> &indices, const std::vector<GifColorType> &colours,
                       int transparent = -1, bool interlace = false) {
  std::string out;
  int err = 0;
  GifFileType *g = EGifOpen(&out, [](GifFileType *f, const GifByteType *b, int n) {
    static_cast<std::string *>(f->UserData)->append(reinterpret_cast<const char *>(b), size_t(n));
    return n;
  }, &err);
  int bits = 1;
  while ((1 << bits) < int(colours.size())) ++bits;
  std::vector<GifColorType> padded(colours);
  padded.resize(size_t(1) << bits);
  ColorMapObject *map = GifMakeMapObject(1 << bits, padded.data());
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, bits, 0, map);
  if (transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(g, 0, 0, w, h, interlace, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlace ? 4 : 1); ++pass)
    for (int y = interlace ? start[pass] : 0; y < h; y += interlace ? step[pass] : 1) {
      for (int x = 0; x < w; ++x) line[size_t(x)] = indices[size_t(y) * w + x];
      EGifPutLine(g, line.data(), w);
    }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// A version 2 picture file (the 512-byte header, then the picture): a frame of w x h filled
// white, and a red rectangle painted at (left, top, right, bottom).
inline std::string pict(int w, int h, int left, int top, int right, int bottom) {
  std::vector<uint8_t> b;
  auto w16 = [&](int v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  auto rect = [&](int t, int l, int bo, int r) { w16(t), w16(l), w16(bo), w16(r); };
  w16(0);
  rect(0, 0, h, w);
  w16(0x0011), w16(0x02FF), w16(0x0C00);
  for (int i = 0; i < 12; ++i) w16(0);
  w16(0x001A), w16(0xFFFF), w16(0), w16(0);  // RGBFgCol red
  w16(0x0031), rect(top, left, bottom, right);  // PaintRect
  w16(0x00FF);
  b[0] = uint8_t(b.size() >> 8);
  b[1] = uint8_t(b.size());
  return std::string(512, '\0') + std::string(b.begin(), b.end());
}

// A YUV4MPEG2 movie of w x h at fps frames a second, each frame one grey level (limited
// range: 16 black to 235 white).
inline std::string y4m(int w, int h, int fps, const std::vector<uint8_t> &greys) {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + std::to_string(fps) +
                  ":1 Ip A1:1 C420jpeg\n";
  for (uint8_t g : greys) {
    s += "FRAME\n";
    s += std::string(size_t(w) * h, char(g));
    s += std::string(size_t(w / 2) * (h / 2) * 2, char(128));
  }
  return s;
}

}  // namespace img
