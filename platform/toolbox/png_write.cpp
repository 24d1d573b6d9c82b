// PNG output of 32-bit pixel maps through libpng, opened at the first image written.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "dynlibs.h"
#include "qd_internal.h"
#include "png_write.h"

extern "C" {

// Writes a 32-bit pixel map to a file as RGB PNG rows. The map and path are checked before the
// file is opened, and libpng is reached through a table of calls that must be available first.
// Each row is repacked from four bytes a pixel to three, dropping the alpha byte. The result
// starts as ioErr and becomes noErr only after the PNG has been ended.
OSErr tb_pixmap_write_png(const PixMap *pm, const char *path) {
  if (!pm || !pm->baseAddr || !path || !(pm->rowBytes & kPixMapFlag) || pm->pixelSize != 32) return paramErr;
  int width = pm->bounds.right - pm->bounds.left, height = pm->bounds.bottom - pm->bounds.top;
  if (width <= 0 || height <= 0) return paramErr;
  const tbx::PngCalls *lib = tbx::png_calls();
  if (!lib) return ioErr;
  FILE *f = std::fopen(path, "wb");
  if (!f) return ioErr;
  png_structp png = lib->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib->png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t(width) * 3);
  OSErr result = ioErr;
  // A libpng error jumps back here with a nonzero value, which skips the block and leaves ioErr.
  // The row buffer is built before this point, so the jump does not bypass its destructor.
  if (png && info && !setjmp(*lib->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib->png_init_io(png, f);
    lib->png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib->png_write_info(png, info);
    const int stride = tbx::pixmap_stride(pm);
    for (int y = 0; y < height; ++y) {
      const auto *src = reinterpret_cast<const uint8_t *>(pm->baseAddr + size_t(y) * stride);
      for (int x = 0; x < width; ++x) {
        // Memory order alpha, red, green, blue.
        row[size_t(x) * 3] = src[x * 4 + 1];
        row[size_t(x) * 3 + 1] = src[x * 4 + 2];
        row[size_t(x) * 3 + 2] = src[x * 4 + 3];
      }
      lib->png_write_row(png, row.data());
    }
    lib->png_write_end(png, nullptr);
    result = noErr;
  }
  lib->png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes buffered bytes, so a failure here can still turn a finished image into ioErr.
  if (std::fclose(f) != 0) result = ioErr;
  return result;
}

OSErr tb_port_write_png(GrafPtr port, const char *path) {
  PixMap *pm = tbx::port_pixmap(port);
  return pm ? tb_pixmap_write_png(pm, path) : OSErr(paramErr);
}

}  // extern "C"
