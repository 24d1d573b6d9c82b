// The PNG writer of the screen tests: RGB, its image data in stored (uncompressed) deflate
// blocks, so it needs no library.
#include "screen_png.h"

#include <algorithm>
#include <cstdio>

namespace {

// Works bit by bit without a lookup table: the register starts as all ones, takes each byte into
// its low end, and is inverted on return, the CRC-32 that PNG chunks carry. Empty input gives 0.
uint32_t png_crc(const std::string &bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
// The most significant byte goes first, as PNG and the zlib checksum need: 1024 becomes 00 00 04
// 00.
void put32(std::string *s, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s->push_back(char(v >> shift));
}

}  // namespace

bool write_png(const std::string &path, const std::vector<uint32_t> &px, int width, int height) {
  // A capture that never came (or a smaller one) is no picture of the screen.
  if (width <= 0 || height <= 0 || px.size() < size_t(width) * size_t(height)) return false;
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Each row opens with filter type 0, so its pixels stand as they are.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = px[size_t(y * width + x)];
      raw.push_back(char(p >> 16));
      raw.push_back(char(p >> 8));
      raw.push_back(char(p));
    }
  }
  std::string z = "\x78\x01";
  // Adler-32 runs over the raw rows only, not the block headers added below.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits, so the rows are cut: 1024 x 768 gives 2360064 bytes, 36
  // full blocks and one of 804, which alone carries the final flag.
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(char(n & 0xFF));
    z.push_back(char(n >> 8));
    z.push_back(char(~n & 0xFF));
    z.push_back(char((~n >> 8) & 0xFF));
    z.append(raw, at, n);
  }
  put32(&z, (b << 16) | a);
  std::string out = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const char *type, const std::string &data) {
    put32(&out, uint32_t(data.size()));
    // The checksum covers the type and the data, but not the length before them.
    const std::string body = type + data;
    out += body;
    put32(&out, png_crc(body));
  };
  std::string header;
  put32(&header, uint32_t(width));
  put32(&header, uint32_t(height));
  // The explicit 5 keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", "");
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a short write, and a failed close counts as failure, since
  // buffered bytes may be written only then.
  return fclose(f) == 0 && ok;
}
