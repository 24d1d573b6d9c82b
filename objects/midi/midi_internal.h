// What the MIDI layer's files share: the manager's state (drivers, port lists, channel
// counts), the input queue, the per-kind lists of input objects and the argument parser.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "kel/kel.h"
#include "kel/kel_midi.h"

// ---- The MIDI manager (sysmidi) ------------------------------------------------------------

// Start-up: makes the manager bound to #SM, loads the drivers from the "mididrivers" folder
// (or the default driver found on the search path), reads their preference files and installs
// the queue's side of the scheduler's tick.
void sysmidi_init(void);
// Frees the manager, its drivers, ports and queue, and empties the object lists' heads (tests).
void sysmidi_reset(void);
// At quit: writes each driver's preference file, then sends each driver "stop".
void sysmidi_stop(void);
// Whether a driver is loaded (the File menu's MIDI Setup item).
int sysmidi_hasdrivers(void);
// How many driver objects start-up has made since the last reset (tests).
long sysmidi_driversmade(void);
// Sends openports to every driver, once.
void sysmidi_openports(void);
// The port listing of "midilist" and midiout's "info" (nothing without a manager).
void sysmidi_list(void);
// The kel receiver's "midi" message: the first atom is the selector.
void sysmidi_message(short argc, t_atom *argv);
// 16 × the number of input or output ports as counted at the end of start-up; 16 before and
// without a manager.
int32_t sysmidi_inchannels(void);
int32_t sysmidi_outchannels(void);
// The ports of a list, in order (a copy: main thread).
std::vector<t_sysmidi_port *> sysmidi_ports(bool input);
// The port of a list with that name, or null.
t_sysmidi_port *sysmidi_portnamed(t_symbol *name, bool input);
// The drivers in load order.
std::vector<t_sysmidi_driver *> sysmidi_drivers(void);
// The default driver's name, used by createinport and the old preference file's fallback.
extern const char *const sysmidi_defaultdriver;

// Preference files "midi@<driver>.txt" in the preferences folder.
void sysmidi_prefsread(t_sysmidi_driver *d);
void sysmidi_prefswrite(t_sysmidi_driver *d);
// The file name of a driver's preferences, or false when the name cannot name a file safely.
bool sysmidi_prefsname(t_symbol *driver, char *out, size_t size);

// ---- The input queue ------------------------------------------------------------------------

// The MIDI lock: between driver threads writing the queue and the tick reading it; also
// guards changes of the port lists. Recursive, so an input hook may enqueue.
std::recursive_mutex &midi_lock(void);
void midiqueue_init(void);
void midiqueue_free(void);
// Takes the oldest record: 0 with its port (null when the port was deleted meanwhile), its
// bytes (valid until the next call), its time and count; -1 when there is none or a writer is
// busy.
int sysmidi_dequeue(t_sysmidi_port **port, unsigned char **data, double *time, t_atom_long *count);
// Delivers one record to the input objects at the given logical time.
void sched_midiinput(double time, t_atom_long count, unsigned char *data, t_sysmidi_port *port);
// The scheduler's pass: one record taken and delivered; non-zero when there was one.
int midiqueue_takeone(double now);

// ---- The per-kind lists of input objects ------------------------------------------------------

enum midi_kind : int16_t {
  MIDI_MIDIIN,
  MIDI_SYSEXIN,
  MIDI_RTIN,
  MIDI_PGMIN,
  MIDI_TOUCHIN,
  MIDI_BENDIN,
  MIDI_NOTEIN,
  MIDI_CTLIN,
  MIDI_POLYIN,
  MIDI_OUTPUTS,  // every output object, told when its port is deleted; never delivered to
  MIDI_NKINDS
};

// The start of every MIDI object of the built-in classes: how its kind's list links it, and
// its port (null: none, or all ports) with the letter of the port named for it.
struct t_midilink {
  t_object ob;
  t_midilink *next;
  int16_t kind;
  char letter;
  t_sysmidi_port *port;
};

// Pushes at the head of its kind's list; unlinks (safe while the list is being delivered).
void midilist_push(t_midilink *x, midi_kind kind);
void midilist_unlink(t_midilink *x);
bool midilist_empty(midi_kind kind);
// The three delivery calls: input1 (bytes), input1 (one value), input2 (two values).
void midilist_bytes(midi_kind kind, t_atom_long count, t_sysmidi_port *port, unsigned char *data);
void midilist_one(midi_kind kind, t_atom_long channel, t_sysmidi_port *port, t_atom_long value);
void midilist_two(midi_kind kind, t_atom_long channel, t_sysmidi_port *port, t_atom_long v1, t_atom_long v2);
// Calls fn for each object of the list (for the deleted-port fallback).
void midilist_each(midi_kind kind, void (*fn)(t_midilink *x, void *arg), void *arg);
// A port is gone: every MIDI object that used it takes the port of its list with its letter,
// else the list's first port, else none; objects of other classes in patchers that answer
// inportdeleted or outportdeleted are told.
void midilist_portdeleted(t_sysmidi_port *port, bool input);
// Sends through the port's driver.
void midi_send(t_sysmidi_port *port, t_atom_long count, t_atom_long status, t_atom_long d1, t_atom_long d2);

// ---- The MIDI objects -----------------------------------------------------------------------

// The creators of the MIDI object names.
void objects_midiin_init(void);
void objects_midiout_init(void);

// What the argument parser found.
struct t_midiargs {
  int16_t id;           // port id (of the found port, or the list's first port)
  t_atom_long n1, n2;   // the two numbers, 0 when absent
  short after;          // atoms after the port
  char letter;          // abbreviation of the named port
  bool found;           // a port was named and found
};
// [port] [n1 [n2]]; false after "<class>: bad argument".
bool midi_parseargs(t_symbol *cls, short argc, t_atom *argv, bool input, t_midiargs *out);
// Port name lookup: by name, else a letter a..z by abbreviation; false with the first port's
// id (0 for an empty list) when not found.
bool midi_lookupport(t_symbol *name, bool input, int16_t *id, char *letter);
// A MIDI object's creation: the drivers' ports opened once, the arguments parsed, the object
// allocated (null after "<class>: bad argument").
void *midi_newobject(t_messlist *table, t_symbol *s, long argc, t_atom *argv, bool input, t_midiargs *a);
// The "port" message: the port found by name or letter, with its letter; false (nothing
// changed) when none is found.
bool midi_setport(t_midilink *x, t_symbol *name, bool input);
// The object's port was deleted: it falls back as midi_fallbackport says.
void midi_portgone(t_midilink *x, t_sysmidi_port *port, bool input);
// The free function of every MIDI object: unlinked from its list.
void *midi_free(t_midilink *x);
// The port of a list whose abbreviation is the letter, else the list's first port, else null.
t_sysmidi_port *midi_fallbackport(char letter, bool input);
// The first port of a list whose channel offset is the given one, or null.
t_sysmidi_port *midi_portatoffset(int64_t offset, bool input);
// The port of a list with that id, or null.
t_sysmidi_port *midi_porttoid(int16_t id, bool input);
// Frees the deleted ports: called when a record is taken out, the previous delivery over.
void midi_freedeadports(void);
// Whether the pointer is a port of the input list (the MIDI lock held; never dereferenced).
bool midi_isinputport(const t_sysmidi_port *p);
