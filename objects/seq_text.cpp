// The text form of a sequence: one message per line, its absolute time in ms and its bytes.
#include "kel/kel_alert.h"
#include "objects/seq_internal.h"

namespace {

bool is_long(const std::vector<t_atom> &a, size_t i) { return i < a.size() && a[i].a_type == A_LONG; }

bool bad_line(void) {
  ouchstring("bad MIDI file (truncated)");
  return false;
}

}  // namespace

bool seqtext_read(const std::vector<t_atom> &a, seq_events &ev) {
  ev.clear();
  int64_t previous = 0;
  bool insysex = false;
  size_t i = 0;
  while (is_long(a, i) && is_long(a, i + 1)) {
    const int64_t time = (int32_t)a[i++].a_w.w_long;
    // Times that go backwards give a delay of 0, never a wrapped one.
    const int64_t delay = time - previous;
    previous = time;
    uint8_t b[4] = {0, 0, 0, 0};
    const int first = (int)(a[i].a_w.w_long & 0xFF);
    if (insysex || first == 0xF0) {
      if (insysex && (first & 0x80) && first != 247) return bad_line();
      // Up to four bytes; a status byte ends the message as its 247, and what follows it on
      // the line is passed over.
      int stored = 0;
      insysex = true;
      for (int n = 0; n < 4 && is_long(a, i); n++, i++) {
        if (!insysex) continue;
        int v = (int)(a[i].a_w.w_long & 0xFF);
        if ((v & 0x80) && !(n == 0 && v == 0xF0)) v = 247;
        if (v == 247) insysex = false;
        b[stored++] = (uint8_t)v;
      }
    } else {
      if (first == SEQ_FILLER) return bad_line();
      const int n = seq_msglength(first) == 2 ? 2 : 3;
      for (int k = 0; k < n; k++, i++) {
        if (!is_long(a, i)) return bad_line();
        b[k] = (uint8_t)(a[i].a_w.w_long & 0xFF);
      }
    }
    if (i >= a.size() || a[i].a_type != A_SEMI) return bad_line();
    i++;
    if (!seq_addevent(ev, delay, b[0], b[1], b[2], b[3])) return bad_line();
  }
  return true;
}

void seqtext_write(const seq_events &ev, t_binbuf *bb) {
  int64_t time = 0;
  bool insysex = false;
  for (const seq_event &e : ev) {
    time += e.delay;
    t_atom line[6];
    int n = 0;
    if (e.b[0] == SEQ_FILLER) continue;  // its time still counts
    if (insysex || e.b[0] == 0xF0) {
      uint8_t bytes[4];
      const int k = seq_sysexbytes(e, bytes, &insysex);
      atom_setlong(line + n++, (t_atom_long)time);
      for (int j = 0; j < k; j++) atom_setlong(line + n++, bytes[j]);
    } else {
      atom_setlong(line + n++, (t_atom_long)time);
      const int k = seq_msglength(e.b[0]) == 2 ? 2 : 3;
      for (int j = 0; j < k; j++) atom_setlong(line + n++, e.b[j]);
    }
    line[n].a_type = A_SEMI;
    line[n++].a_w.w_long = 0;
    binbuf_append(bb, nullptr, (short)n, line);
  }
}
