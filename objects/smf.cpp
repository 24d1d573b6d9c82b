// Standard MIDI Files: the reader of format-0 files and headerless tracks into a sequence store,
// and the writer of a store as a format-0 file. The reader bounds every length by the data's
// end, so a truncated or hostile file ends the read with an alert, never a fault.
#include <cstring>

#include "kel/kel_alert.h"
#include "objects/seq_internal.h"

namespace {

constexpr int32_t kDefaultTps = 192;  // 96 ticks per quarter note at 120 beats per minute

struct Reader {
  const unsigned char *p;
  size_t pos, end;
  bool more() const { return pos < end; }
  bool byte(int *out) {
    if (pos >= end) return false;
    *out = p[pos++];
    return true;
  }
  // A variable-length quantity of at most four bytes.
  bool vlq(uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
      int c;
      if (!byte(&c)) return false;
      v = (v << 7) | (uint32_t)(c & 0x7F);
      if (!(c & 0x80)) break;
    }
    *out = v;
    return true;
  }
};

uint32_t be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
int be16(const unsigned char *p) { return p[0] << 8 | p[1]; }

// Ticks per second of a division: ticks per quarter note at 120 beats per minute, or frames per
// second times ticks per frame. The division's tick unit that tempo events scale.
void division_rates(int division, int32_t *tps, int32_t *unit) {
  if (division & 0x8000) *unit = -(int32_t)(int8_t)(division >> 8) * (division & 0xFF);
  else *unit = division;
  *tps = (division & 0x8000) ? *unit : division * 2;
}

// The packer of system-exclusive bytes: four to an event, the first of a packet with its delay.
struct SysexPacker {
  seq_events &ev;
  int filled = 4;  // slots used in the newest event; 4: the next byte takes a new event
  bool add(int64_t *delay, uint8_t b) {
    if (filled == 4) {
      if (!seq_addevent(ev, *delay, b)) return false;
      *delay = 0;
      filled = 1;
      return true;
    }
    ev.back().b[filled++] = b;
    return true;
  }
};

bool truncated(void) {
  ouchstring("bad MIDI file (truncated)");
  return false;
}
bool store_full(const char *name) {
  ouchstring("%s: bad midi file", name);
  return false;
}

void put_vlq(std::vector<unsigned char> &out, uint32_t v) {
  unsigned char b[4];
  int n = 0;
  do {
    b[n++] = (unsigned char)(v & 0x7F);
    v >>= 7;
  } while (v && n < 4);
  while (n-- > 0) out.push_back((unsigned char)(b[n] | (n ? 0x80 : 0)));
}

// A delta of any size: beyond what four bytes hold, the time is carried by empty text events.
void put_delta(std::vector<unsigned char> &out, uint64_t ticks) {
  constexpr uint32_t kMax = 0x0FFFFFFF;
  while (ticks > kMax) {
    put_vlq(out, kMax);
    out.insert(out.end(), {0xFF, 0x01, 0x00});
    ticks -= kMax;
  }
  put_vlq(out, (uint32_t)ticks);
}

}  // namespace

bool smf_read(const unsigned char *data, size_t size, bool header, const char *name, seq_events &ev) {
  ev.clear();
  Reader r{data, 0, size};
  int32_t tps = kDefaultTps, unit = 96;
  if (header) {
    if (size >= 4 && std::memcmp(data, "MThd", 4) != 0) {
      post("%s: bad midi file", name);
      return false;
    }
    if (size < 22 || be32(data + 4) != 6) return store_full(name);
    if (be16(data + 8) != 0) {
      ouchstring("%s: sorry, I take single-track files only", name);
      return false;
    }
    division_rates(be16(data + 12), &tps, &unit);
    r.pos = 22;
    // The track ends where its chunk says when that lies inside the file; a chunk length that
    // does not fit is ignored and the track runs to the end of the file.
    const uint32_t tracklen = be32(data + 18);
    if (std::memcmp(data + 14, "MTrk", 4) == 0 && tracklen > 0 && tracklen <= size - 22) r.end = 22 + tracklen;
  }
  if (tps <= 0) tps = kDefaultTps;
  post("seq: reading: %s", name);
  int64_t carry = 0;  // the time below 1 ms, in 1/1024 ms
  int status = 0;
  SysexPacker pack{ev};
  bool sysexopen = false;  // a packet ended without its 247
  while (r.more()) {
    uint32_t delta;
    if (!r.vlq(&delta)) return truncated();
    carry += delta > 1023 ? ((int64_t)delta * 1000 / tps) * 1024 : (int64_t)delta * 1024000 / tps;
    int64_t delay = carry >> 10;
    carry &= 1023;
    int c;
    if (!r.byte(&c)) return truncated();
    if (sysexopen && c != 0xF7) {
      // A message broken off before its 247 is closed, unless a continuation packet follows.
      int64_t none = 0;
      if (!pack.add(&none, 247)) return store_full(name);
      sysexopen = false;
    }
    if (c == 0xF0 || c == 0xF7) {
      uint32_t len;
      if (!r.vlq(&len)) return truncated();
      pack.filled = 4;  // every packet starts an event of its own
      if (c == 0xF0 && !pack.add(&delay, 0xF0)) return store_full(name);
      for (uint32_t i = 0; i < len; i++) {
        if (!r.more()) {
          // The packet runs past the end: what is there is stored and the message closed.
          pack.add(&delay, 247);
          return truncated();
        }
        const uint8_t b = data[r.pos++];
        if (b & 0x80 && !(b == 247 && i == len - 1)) {
          pack.add(&delay, 247);
          return store_full(name);
        }
        if (!pack.add(&delay, b)) return store_full(name);
      }
      sysexopen = len == 0 ? (c == 0xF0 || sysexopen) : data[r.pos - 1] != 247;
      continue;
    }
    if (c >= 0xF0) {
      int type;
      uint32_t len;
      if (!r.byte(&type) || !r.vlq(&len)) return truncated();
      if (len > r.end - r.pos) return truncated();
      if (type == 81 && len >= 3) {
        const uint32_t tempo = (uint32_t)data[r.pos] << 16 | (uint32_t)data[r.pos + 1] << 8 | data[r.pos + 2];
        // A tempo of 0, or one so slow that the rate rounds to 0, is ignored.
        const int64_t t = tempo ? (int64_t)(60000000 / tempo) * unit / 60 : 0;
        if (t > 0 && t <= INT32_MAX) tps = (int32_t)t;
      }
      r.pos += len;
      // The event's time stays in the sequence as a filler.
      if (delay > 0 && !seq_addevent(ev, delay, SEQ_FILLER)) return store_full(name);
      continue;
    }
    int d1, d2 = 0;
    if (c & 0x80) {
      status = c;
      if (!r.byte(&d1)) return truncated();
    } else {
      d1 = c;
    }
    if (seq_msglength(status) != 2 && !r.byte(&d2)) return truncated();
    if (!seq_addevent(ev, delay, (uint8_t)status, (uint8_t)d1, (uint8_t)d2)) return store_full(name);
  }
  if (sysexopen) {
    int64_t none = 0;
    pack.add(&none, 247);
  }
  return true;
}

void smf_write(const seq_events &ev, std::vector<unsigned char> &out) {
  static const unsigned char kHeader[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60,
                                            'M', 'T', 'r', 'k', 0, 0, 0, 0};
  out.assign(kHeader, kHeader + sizeof kHeader);
  uint64_t acc = 0;  // ticks in 1/1024, the fraction carried
  bool insysex = false;
  for (const seq_event &e : ev) {
    const uint64_t d = e.delay;
    acc += d > 60000 ? ((d * 1024) / 125) * 24 : d * 24576 / 125;
    const int status = e.b[0];
    // Fillers carry only time, also inside a system-exclusive message.
    if (status == SEQ_FILLER) continue;
    // An event with no status byte (from a malformed file) and a system message, which a file
    // cannot hold outside an escape, write nothing.
    if (!insysex && (status < 0x80 || status > 0xF0)) continue;
    put_delta(out, acc >> 10);
    acc &= 1023;
    if (insysex || status == 0xF0) {
      uint8_t bytes[4];
      bool goes_on;
      const int n = seq_sysexbytes(e, bytes, &goes_on);
      const int skip = status == 0xF0 && !insysex ? 1 : 0;
      out.push_back(skip ? 0xF0 : 0xF7);
      put_vlq(out, (uint32_t)(n - skip));
      out.insert(out.end(), bytes + skip, bytes + n);
      insysex = goes_on;
      continue;
    }
    out.push_back((unsigned char)status);
    out.push_back(e.b[1]);
    if (seq_msglength(status) == 3) out.push_back(e.b[2]);
  }
  put_delta(out, acc >> 10);
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  const uint32_t len = (uint32_t)(out.size() - 22);
  for (int i = 0; i < 4; i++) out[18 + i] = (unsigned char)(len >> (24 - 8 * i));
}
