// The binary form of message buffers in memory: the writer that encodes atoms into tagged
// records with each symbol's name written once, and the reader that decodes them without ever
// reading past its data or taking a symbol that was not defined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kel/kel_types.h"

struct binbuf;

struct BinaryWriter {
  std::vector<unsigned char> bytes;
  std::unordered_map<const t_symbol *, int32_t> ids;
  int32_t next_id = 0;
};

// The 4-byte header: 3 for a protected document, else 2.
void bf_putheader(BinaryWriter &w, bool protected_document);
// One atom's record; false (after the failed check "bf_putatom") for a type that has none.
bool bf_putatom(BinaryWriter &w, const t_atom *a);
// Every atom of the buffer from its start.
void bf_putbinbuf(BinaryWriter &w, struct binbuf *b);

enum { BF_ATOM = 0, BF_END = 1, BF_CORRUPT = -1 };

struct BinaryReader {
  const unsigned char *p = nullptr;
  const unsigned char *end = nullptr;
  const char *name = nullptr;  // for error lines; null when the data has no file name
  std::vector<t_symbol *> symbols;
};

// The header's version: the 32-bit little-endian value of the first 4 bytes (count >= 4).
int32_t bf_version(const unsigned char *bytes);
bool bf_version_accepted(int32_t version);
// Whether the first 4 bytes are of the older form (the fourth byte is 1).
bool bf_isoldformat(const unsigned char *bytes);
// The next atom: BF_ATOM with it, BF_END at the end of the data, or BF_CORRUPT after an
// error line (a bad lead byte or size, a record or name cut short, an undefined symbol).
int bf_getatom(BinaryReader &r, t_atom *a);
// Decodes all records after the header into the buffer (emptied first). 0; 1 after an error
// line for corrupt data or a buffer that cannot grow (the buffer is then empty).
short bf_readbinbuf(BinaryReader &r, struct binbuf *b);

// A whole binary stream in memory, header included, into the buffer (emptied first): 0; 1 after
// an error line for data too short, of the older form or corrupt; -1 after "%s: bad magic
// number". The header's version is stored when version is non-null.
short bf_readbytes(const unsigned char *bytes, size_t size, const char *name, struct binbuf *b, int32_t *version);
