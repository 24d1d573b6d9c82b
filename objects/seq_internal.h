// The sequence store behind seq and follow: its events, the recorder and player that seq and
// follow share, and the Standard MIDI File and text forms of a store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "objects/objects_internal.h"

// One event: the delay in ms since the previous event, then four bytes: status, data 1, data 2
// and a fourth byte that only system-exclusive events use. Inside a system-exclusive run every
// slot holds a byte of the message (a continuation's first byte in the status slot); the run
// ends with the event that holds 247.
struct seq_event {
  uint16_t delay;
  uint8_t b[4];
};
// A filler carries a long gap and sends nothing; it may stand between the events of a system-
// exclusive message (no byte of one is 254).
constexpr uint16_t SEQ_FILLERDELAY = 65535;
constexpr uint8_t SEQ_FILLER = 254;
// The most events a store holds (6 MB, hours of dense playing): a file cannot make the reader
// allocate without bound.
constexpr size_t SEQ_MAXEVENTS = size_t(1) << 20;
// The longest gap before one event, a day (1319 fillers): a longer one is cut to it, so a few
// bytes of a file's delta cannot ask for millions of fillers.
constexpr int64_t SEQ_MAXGAP = 86400000;

using seq_events = std::vector<seq_event>;

// The length of a message by its status byte, the status included: 3 for channel messages, 2
// for program change and channel pressure, the system table for 240..255 (0 for 240).
int seq_msglength(int status);
// Appends an event after a delay: gaps of 65536 ms or more go into fillers first, a negative
// delay counts as 0 and one beyond the longest gap as that. False when the store is full
// (nothing appended).
bool seq_addevent(seq_events &ev, int64_t delay, uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0);
// The bytes an event of a system-exclusive run sends: up to four, through 247; insysex says
// whether the run goes on after it.
int seq_sysexbytes(const seq_event &e, uint8_t out[4], bool *insysex);

// ---- Standard MIDI Files ----
// Reads a file's bytes into the store (cleared first): with header the "MThd" form (format 0),
// without it a headerless track at 96 ticks per quarter note. Every length is bounded by the
// data's end. Problems are posted under the file's name; false when the read ended early (the
// store then holds what came before).
bool smf_read(const unsigned char *data, size_t size, bool header, const char *name, seq_events &ev);
// The file of a store: format 0, one track, 96 ticks per quarter note.
void smf_write(const seq_events &ev, std::vector<unsigned char> &out);

// ---- Text form ----
// One message per line: the absolute time in ms, then its bytes. The reader takes the atoms of
// a text file; false with the alert when a line does not fit.
bool seqtext_read(const std::vector<t_atom> &atoms, seq_events &ev);
void seqtext_write(const seq_events &ev, t_binbuf *b);

// ---- The object record seq and follow share ----
struct t_seq;
struct t_seq {
  t_object ob;
  seq_events *events;
  t_outlet *out;     // where playback sends bytes (seq's left outlet)
  void (*sink)(t_seq *x, int32_t b);  // else where they go instead (follow's byte parser)
  t_outlet *endout;  // bang at the end of playback; null for follow
  size_t pos;        // write cursor while recording, play position while playing
  int32_t elapsed;   // sequence time of the event scheduled next
  int32_t tickcount;
  int32_t lasttick;      // logical time of the previous tick, whole ms
  double syncdeadline;   // 0 free running; else the time beyond which no clock is set
  int32_t factor;        // playback delay = delay * factor / 1024
  t_clock *clock;
  uint8_t msg[4];        // the message being recorded
  double lastrec;        // logical time of the last recorded event
  t_symbol *filename;
  int16_t path;
  uint8_t playing, recording, following, insysex, received, msglen;
  uint8_t sxcount;       // bytes in the system-exclusive event being recorded
  uint32_t generation;   // moves on at every start and stop, so a playing loop sees them
};

// Sets up the store and the clock; frees them.
void seq_setup(t_seq *x, t_outlet *out, t_outlet *endout);
// Sends one byte of playback.
void seq_emit(t_seq *x, int32_t b);
void seq_teardown(t_seq *x);
// Adds the messages seq and follow share to the class being built.
void seq_addmethods(void);
// One byte into the recorder (only while recording).
void seq_recordbyte(t_seq *x, int32_t b);
void *seq_start(t_seq *x, t_atom_long t);
void *seq_stop(t_seq *x);
// Reads a file by name from the object's folder or the search path at once; false when none
// was found (nothing posted then).
bool seq_readnamed(t_seq *x, t_symbol *name);
// The read message's work on the main thread: the named file, else the one the open dialog
// chooses. The write message's: the file the save dialog chooses, as a MIDI file or as text.
void seq_read(t_seq *x, t_symbol *name);
void seq_write(t_seq *x);
// The read and write messages: the work is handed to the main thread's low queue.
void *seq_readmessage(t_seq *x, t_symbol *s, short argc, t_atom *argv);
void *seq_writemessage(t_seq *x, t_symbol *s, short argc, t_atom *argv);
// The dump message: the bytes of the file the open dialog chooses, as decimal numbers in a new
// text editor window; the work is done on the main thread's low queue.
void seq_dump(t_seq *x);
void *seq_dumpmessage(t_seq *x, t_symbol *s, short argc, t_atom *argv);
// The folder of the patcher being built (0 outside a load).
short seq_loadpath(void);
