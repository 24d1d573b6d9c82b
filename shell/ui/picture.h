// The picture object of a document and the picture box that shows it: the shared record and the
// calls the box makes on the picture it took over.
#pragma once

#include <cstdint>

#include "kel/kel.h"
#include "toolbox/memory.h"

// A picture read from "#K" lines. The bytes stay in file order (big-endian header and
// opcodes), so they are written back exactly as read and played without conversion.
struct t_picture {
  t_object p_ob;
  Handle p_data;           // p_words * 4 bytes; null until "replace" sizes it
  t_atom_long p_words;     // the word count of "replace"
  uint8_t *p_filled;       // one mark a word, set once a "set" line stored it
  t_atom_long p_nfilled;   // words marked
  int16_t p_splitlast;     // the last word came on a line of its own (a picture of 4k+1..3 bytes)
  int16_t p_owned;         // a box took the picture over
  int16_t p_reported;      // a damaged picture was reported once
};

// The object as a picture, or null when it is none (or no live object).
t_picture *picture_of(t_object *x);
// Every word was stored since the last "replace", and the picture has a header.
bool picture_complete(const t_picture *x);
// The "#N picture", "#K replace" and "#K set" lines of the picture.
void picture_save(const t_picture *x, t_binbuf *b);
