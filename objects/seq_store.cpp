// The sequence store's events: message lengths, appending with fillers, system-exclusive runs.
#include "objects/seq_internal.h"

// Derives message lengths from the status byte, splits long delays into fillers when appending,
// and cuts system-exclusive runs at 247, so recording, playback and files share one event layout.
int seq_msglength(int status) {
  static const int kSystem[16] = {0, 2, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  if (status >= 0xF0) return kSystem[status & 0x0F];
  return status >= 0xC0 && status < 0xE0 ? 2 : 3;
}

bool seq_addevent(seq_events &ev, int64_t delay, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  if (delay < 0) delay = 0;
  if (delay > SEQ_MAXGAP) delay = SEQ_MAXGAP;
  // Taking 1 off first keeps the last part above 0: 131070 gives one filler and an event at 65535,
  // not two fillers and 0.
  const int64_t fillers = delay > SEQ_FILLERDELAY ? (delay - 1) / SEQ_FILLERDELAY : 0;
  if ((int64_t)(SEQ_MAXEVENTS - ev.size()) < fillers + 1) return false;
  ev.insert(ev.end(), (size_t)fillers, seq_event{SEQ_FILLERDELAY, {SEQ_FILLER, 0, 0, 0}});
  ev.push_back(seq_event{(uint16_t)(delay - fillers * SEQ_FILLERDELAY), {b0, b1, b2, b3}});
  return true;
}

int seq_sysexbytes(const seq_event &e, uint8_t out[4], bool *insysex) {
  int n = 0;
  *insysex = true;
  for (int i = 0; i < 4; i++) {
    out[n++] = e.b[i];
    if (e.b[i] == 247) {
      *insysex = false;
      break;
    }
  }
  return n;
}
