// Delivery of MIDI input: the per-kind lists of input objects, the three delivery calls, and
// the dispatch of one record by its status byte with running status kept per port.
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "patcher/patcher_internal.h"

namespace {

t_midilink *heads[MIDI_NKINDS];

// A delivery in progress walks its list with the next object held here, so an object unlinked
// during the walk (freed by what an outlet reached) moves the cursor on instead of leaving it
// on freed memory. Nested deliveries chain their cursors.
struct Cursor {
  t_midilink *next;
  Cursor *outer;
};
Cursor *cursors = nullptr;

// Calls visit for each object of a list from first on, through a cursor.
template <typename Visit>
void walk(t_midilink *first, Visit visit) {
  Cursor c{nullptr, cursors};
  cursors = &c;
  for (t_midilink *x = first; x; x = c.next) {
    c.next = x->next;
    visit(x);
  }
  cursors = c.outer;
}

// The objects of an input kind's list share a class: the first one's method serves them all.
template <typename Call>
void deliver(midi_kind kind, const char *selector, Call call) {
  t_midilink *first = heads[kind];
  if (!first) return;
  method fn = zgetfn(first, gensym(selector));
  if (!fn) return;
  walk(first, [&](t_midilink *x) { call(fn, x); });
}

}  // namespace

void midilist_push(t_midilink *x, midi_kind kind) {
  OverdriveLock lock;
  x->kind = kind;
  x->next = heads[kind];
  heads[kind] = x;
}

void midilist_unlink(t_midilink *x) {
  OverdriveLock lock;
  if (x->kind < 0 || x->kind >= MIDI_NKINDS) return;
  for (Cursor *c = cursors; c; c = c->outer)
    if (c->next == x) c->next = x->next;
  for (t_midilink **at = &heads[x->kind]; *at; at = &(*at)->next)
    if (*at == x) {
      *at = x->next;
      break;
    }
  x->next = nullptr;
  x->kind = -1;
}

bool midilist_empty(midi_kind kind) { return heads[kind] == nullptr; }

void midilist_bytes(midi_kind kind, t_atom_long count, t_sysmidi_port *port, unsigned char *data) {
  deliver(kind, "input1", [&](method fn, t_midilink *x) {
    ((void *(*)(void *, t_sysmidi_port *, unsigned char *, t_atom_long))fn)(x, port, data, count);
  });
}

void midilist_one(midi_kind kind, t_atom_long channel, t_sysmidi_port *port, t_atom_long value) {
  deliver(kind, "input1", [&](method fn, t_midilink *x) {
    ((void *(*)(void *, t_sysmidi_port *, t_atom_long, t_atom_long))fn)(x, port, value, channel);
  });
}

void midilist_two(midi_kind kind, t_atom_long channel, t_sysmidi_port *port, t_atom_long v1, t_atom_long v2) {
  deliver(kind, "input2", [&](method fn, t_midilink *x) {
    ((void *(*)(void *, t_sysmidi_port *, t_atom_long, t_atom_long, t_atom_long))fn)(x, port, v1, v2, channel);
  });
}

void midilist_each(midi_kind kind, void (*fn)(t_midilink *x, void *arg), void *arg) {
  walk(heads[kind], [&](t_midilink *x) { fn(x, arg); });
}

void sched_midiinput(double time, t_atom_long count, unsigned char *data, t_sysmidi_port *port) {
  if (!port || count <= 0) return;
  evnum_incr();
  sched_setlogicaltime(time);
  port->p_recdata = data;
  port->p_reclength = count;
  const unsigned char first = data[0];
  if (first >= 248) {
    midilist_bytes(MIDI_RTIN, 1, port, data);
    return;
  }
  midilist_bytes(MIDI_MIDIIN, count, port, data);
  const unsigned char *d = data;
  t_atom_long n = count;
  if (first >= 128) {
    port->p_inkind = (first >> 4) & 7;
    port->p_inchannel = port->p_offset + (first & 15);
    if ((first == 240 || first == 247) && !midilist_empty(MIDI_SYSEXIN)) {
      port->p_insysex = 1;
    } else {
      d++;
      n--;
    }
  }
  const t_atom_long channel = port->p_inchannel + 1;
  // A message whose data bytes are not all in the record is not delivered: its missing bytes
  // would be read from beyond the record.
  switch (port->p_inkind) {
    case 0:
      if (n >= 2) midilist_two(MIDI_NOTEIN, channel, port, d[0], 0);
      break;
    case 1:
      if (n >= 2) midilist_two(MIDI_NOTEIN, channel, port, d[0], d[1]);
      break;
    case 2:
      if (n >= 2) midilist_two(MIDI_POLYIN, channel, port, d[0], d[1]);
      break;
    case 3:
      if (n >= 2) midilist_two(MIDI_CTLIN, channel, port, d[0], d[1]);
      break;
    case 4:
      if (n >= 1) midilist_one(MIDI_PGMIN, channel, port, d[0]);
      break;
    case 5:
      if (n >= 1) midilist_one(MIDI_TOUCHIN, channel, port, d[0]);
      break;
    case 6:
      if (n >= 2) midilist_one(MIDI_BENDIN, channel, port, d[1]);
      break;
    default:
      break;
  }
  if (port->p_insysex) {
    midilist_bytes(MIDI_SYSEXIN, count, port, data);
    for (t_atom_long i = 0; i < count; i++)
      if (data[i] == 247) port->p_insysex = 0;
  }
}

namespace {

struct Deleted {
  t_sysmidi_port *port;
  bool input;
  t_symbol *selector;
};

void fall_back(t_midilink *x, void *arg) {
  auto *del = (Deleted *)arg;
  midi_portgone(x, del->port, del->input);
}

bool is_builtin(t_object *o) {
  for (int k = 0; k < MIDI_NKINDS; k++)
    for (t_midilink *x = heads[k]; x; x = x->next)
      if (&x->ob == o) return true;
  return false;
}

t_atom_long tell_patcher(t_patcher *p, void *arg) {
  auto *del = (Deleted *)arg;
  for (t_box *b = p->p_firstbox; b; b = b->b_next) {
    t_object *o = box_object(b);
    if (is_builtin(o)) continue;
    if (method f = zgetfn(o, del->selector)) ((void *(*)(void *, t_sysmidi_port *))f)(o, del->port);
  }
  return 0;
}

}  // namespace

void midilist_portdeleted(t_sysmidi_port *port, bool input) {
  Deleted del{port, input, gensym(input ? "inportdeleted" : "outportdeleted")};
  if (input) {
    for (int k = MIDI_MIDIIN; k <= MIDI_POLYIN; k++) midilist_each((midi_kind)k, fall_back, &del);
  } else {
    midilist_each(MIDI_OUTPUTS, fall_back, &del);
  }
  patcher_eachdo(tell_patcher, &del);
}

void midi_send(t_sysmidi_port *port, t_atom_long count, t_atom_long status, t_atom_long d1, t_atom_long d2) {
  auto *d = port ? (t_sysmidi_driver *)port->p_driver : nullptr;
  if (d && d->d_send) d->d_send(&d->d_ob, port, count, status, d1, d2);
}
