// The binary form of message buffers: a 4-byte header and one tagged record per atom, every
// symbol's name written once at its first use and referred to by number afterwards.
#include <cstring>
#include <string>

#include "binbuf_internal.h"
#include "binform.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_console.h"
#include "kel/kel_symbol.h"

namespace {

// Turns atoms into tagged bytes and back. The high four bits of a lead byte pick the record kind
// and the low four hold a small value or a byte size. The writer numbers symbols in order of first
// use and the reader rebuilds that numbering from the same order, so one BinaryWriter or
// BinaryReader has to serve a whole stream. On reading, bf_readbytes checks the header, then
// bf_readbinbuf calls bf_getatom until the data ends or is found corrupt.
constexpr size_t kMaxName = 4095;

uint32_t get_le32(const unsigned char *b) {
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void put_le(BinaryWriter &w, uint32_t v, int size) {
  for (int i = 0; i < size; i++) w.bytes.push_back((unsigned char)(v >> (8 * i)));
}

// Numbers in the shortest form: 0..15 in the lead byte, then 1, 2 or 4 bytes.
void put_number(BinaryWriter &w, int kind, int32_t v, int small) {
  // With kind 1 and small 5, as for longs, 7 becomes the single byte 0x57, 200 becomes 0x11 0xC8
  // and -2 becomes 0x12 0xFE 0xFF.
  if (v >= 0 && v <= 15) {
    w.bytes.push_back((unsigned char)(small << 4 | v));
  } else if (v >= 16 && v <= 255) {
    // The one-byte form is read back unsigned, so it serves 16 to 255 only; a small negative
    // number takes the two-byte form, which get_long sign-extends.
    w.bytes.push_back((unsigned char)(kind << 4 | 1));
    put_le(w, (uint32_t)v, 1);
  } else if (v >= -32768 && v <= 32767) {
    w.bytes.push_back((unsigned char)(kind << 4 | 2));
    put_le(w, (uint32_t)v, 2);
  } else {
    w.bytes.push_back((unsigned char)(kind << 4 | 4));
    put_le(w, (uint32_t)v, 4);
  }
}

void put_symbol(BinaryWriter &w, const t_symbol *s, int kind, int small) {
  auto found = w.ids.find(s);
  bool fresh = found == w.ids.end();
  int32_t id = fresh ? w.next_id : found->second;
  // The number goes out before the name, since the reader needs the id to know whether a name
  // follows. The first symbol "kel" gives 0x70 'k' 'e' 'l' 0; its next use gives 0x70 alone.
  put_number(w, kind, id, small);
  if (!fresh) return;
  w.ids.emplace(s, w.next_id++);
  const char *name = s->s_name;
  w.bytes.insert(w.bytes.end(), name, name + std::strlen(name) + 1);
}

bool corrupt_truncated(const BinaryReader &r) {
  if (r.name)
    error("%s: error reading file", r.name);
  else
    error("binary data: error reading file");
  return false;
}

bool take(BinaryReader &r, size_t n, const unsigned char **out) {
  // Comparing with the bytes left, instead of adding n to the cursor first, keeps the pointer
  // inside the data. On failure the cursor does not move.
  if ((size_t)(r.end - r.p) < n) return corrupt_truncated(r);
  *out = r.p;
  r.p += n;
  return true;
}

bool get_long(BinaryReader &r, int size, int32_t *v) {
  const unsigned char *b;
  switch (size) {
    case 1:
      if (!take(r, 1, &b)) return false;
      *v = b[0];
      return true;
    // The cast to 16 bits restores the sign: 0xFE 0xFF comes back as -2.
    case 2:
      if (!take(r, 2, &b)) return false;
      *v = (int16_t)(b[0] | b[1] << 8);
      return true;
    case 4:
      if (!take(r, 4, &b)) return false;
      *v = (int32_t)get_le32(b);
      return true;
    default:
      error("bf_getlong: data size error %d", size);
      return false;
  }
}

// A symbol by id: the next new id brings its name; an earlier one is looked up.
bool get_symbol(BinaryReader &r, int32_t id, t_symbol **s) {
  if (id >= 0 && (size_t)id < r.symbols.size()) {
    *s = r.symbols[(size_t)id];
    return true;
  }
  // Ids must arrive without gaps: with three symbols known, 0 to 2 are lookups, 3 defines a new
  // one, and 4 or a negative id is corrupt.
  if (id < 0 || (size_t)id != r.symbols.size()) {
    error("bad symbol id %d", (int)id);
    return false;
  }
  // The search for the closing zero stops at the end of the data, so an unterminated name is
  // reported as cut short.
  const void *nul = std::memchr(r.p, 0, (size_t)(r.end - r.p));
  if (!nul) return corrupt_truncated(r);
  size_t n = (size_t)((const unsigned char *)nul - r.p);
  // A longer name is cut to kMaxName bytes, yet the cursor still skips all n bytes and the zero,
  // so the next record starts at the right place.
  std::string name((const char *)r.p, n < kMaxName ? n : kMaxName);
  r.p += n + 1;
  *s = gensym(name.c_str());
  // The position in this list is the symbol's id, so the push must happen once per new name and in
  // reading order.
  r.symbols.push_back(*s);
  return true;
}

}  // namespace

void bf_putheader(BinaryWriter &w, bool protected_document) {
  put_le(w, protected_document ? BF_VERSION_PROTECTED : BF_VERSION_ORDINARY, 4);
}

bool bf_putatom(BinaryWriter &w, const t_atom *a) {
  switch (a->a_type) {
    case A_LONG:
      put_number(w, 1, a->a_w.w_long, 5);
      return true;
    case A_FLOAT: {
      uint32_t bits;
      // The float's bit pattern is copied, not its value converted, so it survives the round trip
      // exactly.
      std::memcpy(&bits, &a->a_w.w_float, 4);
      w.bytes.push_back(0x24);
      put_le(w, bits, 4);
      return true;
    }
    case A_SYM:
      put_symbol(w, a->a_w.w_sym, 3, 7);
      return true;
    case A_DOLLSYM:
      put_symbol(w, a->a_w.w_sym, 13, 9);
      return true;
    case A_SEMI:
      w.bytes.push_back(0xA0);
      return true;
    case A_COMMA:
      w.bytes.push_back(0xB0);
      return true;
    case A_DOLLAR:
      // The number shares the lead byte, which has room for 0 to 15: 3 is written as 0xC3.
      w.bytes.push_back((unsigned char)(0xC0 | (a->a_w.w_long & 15)));
      return true;
    default:
      post_checkfailed("bf_putatom");
      return false;
  }
}

// An atom with no binary record adds no bytes and the loop goes on with the next one. A null
// buffer writes nothing.
void bf_putbinbuf(BinaryWriter &w, binbuf *b) {
  t_atom_long type = 0, value = 0;
  t_atom a;
  while (b && !binbuf_getatom(b, &type, &value, &a)) bf_putatom(w, &a);
}

int32_t bf_version(const unsigned char *b) {
  return (int32_t)get_le32(b);
}

bool bf_version_accepted(int32_t v) {
  return v == BF_VERSION_ORDINARY || v == BF_VERSION_PROTECTED || v == BF_VERSION_ACCEPTED;
}

bool bf_isoldformat(const unsigned char *b) { return b[3] == 1; }

int bf_getatom(BinaryReader &r, t_atom *a) {
  // Set before the first read, so that at the end of the data or on a corrupt record the caller
  // finds A_NOTHING and not a stale atom.
  a->a_type = A_NOTHING;
  a->a_w.w_long = 0;
  if (r.p >= r.end) return BF_END;
  unsigned lead = *r.p++;
  int low = (int)(lead & 15);
  int32_t v = 0;
  t_symbol *s = nullptr;
  switch (lead >> 4) {
    case 1:
      if (!get_long(r, low, &v)) return BF_CORRUPT;
      a->a_type = A_LONG;
      a->a_w.w_long = v;
      return BF_ATOM;
    case 5:
      a->a_type = A_LONG;
      a->a_w.w_long = low;
      return BF_ATOM;
    case 2: {
      const unsigned char *b;
      if (low != 4) {
        error("unknown floating-point size");
        return BF_CORRUPT;
      }
      if (!take(r, 4, &b)) return BF_CORRUPT;
      uint32_t bits = get_le32(b);
      a->a_type = A_FLOAT;
      std::memcpy(&a->a_w.w_float, &bits, 4);
      return BF_ATOM;
    }
    case 3:
    case 13:
      if (!get_long(r, low, &v)) return BF_CORRUPT;
      [[fallthrough]];
    case 7:
    case 9:
      // Kinds 3 and 13 arrive here with v already read from the following bytes; for 7 and 9 the
      // id is in the lead byte itself.
      if ((lead >> 4) == 7 || (lead >> 4) == 9) v = low;
      if (!get_symbol(r, v, &s)) return BF_CORRUPT;
      a->a_type = ((lead >> 4) == 3 || (lead >> 4) == 7) ? A_SYM : A_DOLLSYM;
      a->a_w.w_sym = s;
      return BF_ATOM;
    case 10:
      a->a_type = A_SEMI;
      return BF_ATOM;
    case 11:
      a->a_type = A_COMMA;
      return BF_ATOM;
    case 12:
      a->a_type = A_DOLLAR;
      a->a_w.w_long = low;
      return BF_ATOM;
    default:
      error("bad file byte %d", (int)lead);
      return BF_CORRUPT;
  }
}

short bf_readbinbuf(BinaryReader &r, binbuf *b) {
  binbuf_clear(b);
  // The flag stays set from an earlier failure on this thread, so without this a good read could
  // be taken for a failed one.
  binbuf_growfailed_clear();
  t_atom a;
  for (;;) {
    int got = bf_getatom(r, &a);
    if (got == BF_END) return 0;
    // Either kind of failure empties the buffer, so the caller is not left with the first part of
    // a stream.
    if (got == BF_CORRUPT || binbuf_addatoms(b, 1, &a, 1, 1) || binbuf_growfailed()) {
      binbuf_clear(b);
      return 1;
    }
  }
}

short bf_readbytes(const unsigned char *bytes, size_t size, const char *name, binbuf *b, int32_t *version) {
  binbuf_clear(b);
  if (!name) name = "binary data";
  if (size < 4) {
    error("%s: error %d reading file", name, -39);
    return 1;
  }
  if (bf_isoldformat(bytes)) {
    error("%s: can't read old format files", name);
    return 1;
  }
  // Stored before the version is judged, so a caller that gets -1 can still see which version was
  // found. Data that is too short or of the old form leaves it untouched.
  if (version) *version = bf_version(bytes);
  if (!bf_version_accepted(bf_version(bytes))) {
    error("%s: bad magic number", name);
    return -1;
  }
  BinaryReader r;
  r.p = bytes + 4;
  r.end = bytes + size;
  r.name = name;
  return bf_readbinbuf(r, b);
}

extern "C" short bf_isdocumentstart(const unsigned char *bytes, t_atom_long count) {
  // Five bytes are needed: the four of the header and the first record's lead byte.
  if (!bytes || count < 5) return 0;
  if (bytes[0] != BF_VERSION_ORDINARY && bytes[0] != BF_VERSION_PROTECTED) return 0;
  // The first record of every document is the symbol "kel" with id 0: lead byte 0x70.
  return bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[4] == 'p';
}
