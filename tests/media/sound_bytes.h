// Hand-built sound files for the header tests and the fuzzer's seeds: chunks in big- and
// little-endian order, with their pad bytes.
#pragma once

#include <cstdint>
#include <string>

namespace snd {

inline std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }
inline std::string be32(uint32_t v) { return be16(uint16_t(v >> 16)) + be16(uint16_t(v)); }
inline std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

// A chunk: id, size, payload, and a pad byte after an odd payload.
inline std::string be_chunk(const std::string &id, const std::string &payload) {
  return id + be32(uint32_t(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}
inline std::string le_chunk(const std::string &id, const std::string &payload) {
  return id + le32(uint32_t(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}

// 44100 as an 80-bit extended value.
inline std::string rate_44100() { return std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); }

// COMM: channels, frames, bits, rate; AIFF-C adds the compression type and its name.
inline std::string comm(int channels, uint32_t frames, int bits, const std::string &compression = "") {
  std::string p = be16(uint16_t(channels)) + be32(frames) + be16(uint16_t(bits)) + rate_44100();
  if (!compression.empty()) p += compression + std::string("\x04none", 5);
  return be_chunk("COMM", p);
}
inline std::string ssnd(uint32_t databytes) { return be_chunk("SSND", be32(0) + be32(0) + std::string(databytes, '\x11')); }
inline std::string form(const std::string &type, const std::string &chunks) {
  return "FORM" + be32(uint32_t(4 + chunks.size())) + type + chunks;
}

// "fmt " for a tag, channels, rate and bits; an extensible one carries a GUID.
inline std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string &guid = "") {
  std::string p = le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * (bits / 8)) +
                  le16(uint16_t(channels * (bits / 8))) + le16(bits);
  if (!guid.empty()) p += le16(22) + le16(bits) + le32(3) + guid;
  return le_chunk("fmt ", p);
}
inline std::string riff(const std::string &chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }
inline std::string data(uint32_t n) { return le_chunk("data", std::string(n, '\x22')); }

// The PCM SubFormat GUID in file order, and with its first three fields byte-swapped.
inline std::string guid_pcm() { return std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16); }
inline std::string guid_pcm_swapped() { return std::string("\0\0\0\x01\0\0\0\x10\x80\0\0\xAA\0\x38\x9B\x71", 16); }

// A NeXT/Sun header: offset, size, encoding, rate, channels.
inline std::string next(uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels) {
  return ".snd" + be32(offset) + be32(size) + be32(encoding) + be32(rate) + be32(channels);
}

}  // namespace snd
