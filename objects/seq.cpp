// The seq object: records MIDI bytes with the time between messages and plays them back at a
// speed factor or locked to outside ticks. Its recorder and player are shared with follow.
#include <string>

#include "kernel/kernel_internal.h"
#include "objects/seq_internal.h"
#include "patcher/patcher_internal.h"

namespace {

// Bytes arriving as numbers go through seq_recordbyte, which gathers them into messages and stores
// each with the time since the last. seq_start arms the clock, and each firing sends the due
// events through seq_emit and sets the clock for the next one. When playback follows ticks,
// seq_tick also sets the clock and moves the deadline that holds schedule_next back. Recorder and
// player share the store and insysex, so starting, recording and appending begin with seq_stop.
t_messlist *seq_class = nullptr;

double logical_now(void) {
  double t;
  clock_getftime(&t);
  return t;
}

// ---- Recording ----

// A new event after the time since the last recorded one; a full store ends the recording.
bool record_event(t_seq *x, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const double now = logical_now();
  const double gap = now - x->lastrec;
  x->lastrec = now;
  if (seq_addevent(*x->events, gap > 0 ? (int64_t)gap : 0, b0, b1, b2, b3)) return true;
  error("seq: sequence full");
  x->recording = 0;
  x->insysex = 0;
  return false;
}

// Packs a run four bytes to an event: 240 1 2 3 4 247 becomes {240, 1, 2, 3} and {4, 247, 0, 0}.
// Bytes that join an event leave lastrec alone, so the next gap counts from that event's first
// byte.
void record_sysexbyte(t_seq *x, uint8_t b) {
  if (b == 240 || x->sxcount >= 4 || x->events->empty()) {
    if (!record_event(x, b, 0, 0, 0)) return;
    x->sxcount = 1;
  } else {
    x->events->back().b[x->sxcount++] = b;
  }
  if (b == 247) x->insysex = 0;
}

// ---- Playback ----

// Sends the event at the position; false when a message sent from it stopped or restarted
// the player.
bool play_event(t_seq *x, const seq_event &e) {
  // A byte sent can lead back to a stop or start on this object before seq_emit returns. A restart
  // sets playing to 1 again, so only the generation reveals it.
  const uint32_t gen = x->generation;
  uint8_t bytes[4];
  int n = 0;
  if (e.b[0] == SEQ_FILLER) {
    // A filler sends nothing, also between the events of a system-exclusive message.
  } else if (x->insysex || e.b[0] == 0xF0) {
    bool goes_on;
    n = seq_sysexbytes(e, bytes, &goes_on);
    // Set before the bytes go out, so a stop caused by the closing 247 itself adds no second one.
    x->insysex = goes_on;
  } else if (e.b[0] >= 0x80) {
    // A message sends its own length; a status of 0 (a malformed file) sends nothing.
    n = seq_msglength(e.b[0]);
    for (int i = 0; i < n; i++) bytes[i] = e.b[i];
  }
  for (int i = 0; i < n; i++) {
    seq_emit(x, bytes[i]);
    if (x->generation != gen || !x->playing) return false;
  }
  return true;
}

// Sets the clock for the next event's delay at the current factor; in tick mode only when
// that time falls before the sync deadline.
void schedule_next(t_seq *x, int32_t delay) {
  const double after = (double)((int64_t)delay * x->factor / 1024);
  // Past the deadline no clock is set, and playback rests until seq_tick sets it. The -1 of a
  // synced start is always past, so nothing plays before ticks arrive.
  if (x->syncdeadline != 0 && logical_now() + after >= x->syncdeadline) return;
  clock_fdelay(x->clock, after);
}

void *seq_clockfire(t_seq *x) {
  seq_events &ev = *x->events;
  while (x->playing && x->pos < ev.size()) {
    // A copy, because a receiver may clear or replace the store while the bytes go out.
    const seq_event e = ev[x->pos];
    if (!play_event(x, e)) return nullptr;
    if (++x->pos >= ev.size()) {
      // The player is at rest before the bang goes out, so a start the bang triggers keeps its own
      // state.
      x->playing = 0;
      x->generation++;
      if (x->endout) outlet_bang(x->endout);
      return nullptr;
    }
    const int32_t d = ev[x->pos].delay;
    if (d != 0) {
      x->elapsed = i32_add(x->elapsed, d);
      schedule_next(x, d);
      return nullptr;
    }
  }
  return nullptr;
}

// ---- Messages ----

void *seq_int(t_seq *x, t_atom_long n) { return seq_recordbyte(x, (int32_t)n), nullptr; }
void *seq_float(t_seq *x, double f) { return seq_recordbyte(x, f2i(f)), nullptr; }
void *seq_bang(t_seq *x) { return seq_start(x, 1024); }

void *seq_record(t_seq *x) {
  seq_stop(x);
  x->events->clear();
  x->recording = 1;
  x->received = 0;
  x->insysex = 0;
  // The first event's delay counts from the record message, not from the last event of an earlier
  // recording.
  x->lastrec = logical_now();
  return nullptr;
}
void *seq_append(t_seq *x) {
  seq_stop(x);
  x->recording = 1;
  x->received = 0;
  x->lastrec = logical_now();
  return nullptr;
}

void *seq_tick(t_seq *x) {
  const int32_t now = f2i(logical_now());
  const int32_t previous = x->lasttick;
  x->lasttick = now;
  if (!x->playing || x->syncdeadline == 0) return nullptr;
  const int32_t count = x->tickcount;
  x->tickcount = i32_add(count, 1);
  if (count == 0) return nullptr;  // the first tick after start only counts
  int32_t interval = i32_sub(now, previous);
  interval = interval < 2 ? 2 : interval > 1200 ? 1200 : interval;
  x->factor = 21333 / interval;
  // Sequence time for this tick: 48 ticks make 1000 ms and the rest count 21333/1024 ms each, so a
  // count of 60 gives 1000 + 249. Splitting off whole groups of 48 keeps rounding from adding up.
  const int64_t expected = (int64_t)(count / 48) * 1000 + ((int64_t)(count % 48) * 21333) / 1024;
  x->syncdeadline = (double)now + 40;
  const int64_t d = ((int64_t)x->elapsed - expected) * x->factor / 1024;
  // An event already late fires at once; for one 40 ms or more ahead the clock is left as it is.
  if (d < 40) clock_fdelay(x->clock, d < 0 ? 0 : (double)d);
  return nullptr;
}

void *seq_delay(t_seq *x, t_atom_long n) {
  seq_events &ev = *x->events;
  if (ev.empty()) {
    post_warning("seq: empty");
    return nullptr;
  }
  const int32_t v = (int32_t)n;
  if (v >= 65535) {
    error("seq: delay limited to 65535");
    return nullptr;
  }
  ev[0].delay = (uint16_t)(v < 0 ? 0 : v);
  if (ev.size() > 1 && ev[1].b[0] == 0) ev[1].delay = 0;
  return nullptr;
}

// Every delay scaled; a delay that no longer fits goes into fillers, so no time wraps.
void *seq_hook(t_seq *x, double f) {
  seq_stop(x);
  seq_events old;
  // The store is rebuilt from empty, since scaling can change the number of events: a delay of
  // 40000 doubled becomes a filler of 65535 and an event at 14465.
  old.swap(*x->events);
  for (const seq_event &e : old) {
    double scaled = (double)e.delay * f;
    if (!(scaled > 0)) scaled = 0;  // negative factors and not-a-number give 0
    if (scaled > (double)SEQ_MAXGAP) scaled = (double)SEQ_MAXGAP;
    if (!seq_addevent(*x->events, (int64_t)scaled, e.b[0], e.b[1], e.b[2], e.b[3])) break;
  }
  return nullptr;
}

void *seq_print(t_seq *x) {
  const seq_events &ev = *x->events;
  if (ev.empty()) {
    post("midiseq: no sequence");
    return nullptr;
  }
  post("midiseq:");
  bool insysex = false;
  const size_t shown = ev.size() < 16 ? ev.size() : 16;
  for (size_t i = 0; i < shown; i++) {
    const seq_event &e = ev[i];
    if (e.b[0] == SEQ_FILLER) {
      post("(%d) (null)", (int)e.delay);
    } else if (insysex || e.b[0] == 0xF0) {
      std::string text = std::string("(") + std::to_string(e.delay) + (insysex ? ")-> " : ") ");
      uint8_t bytes[4];
      const int n = seq_sysexbytes(e, bytes, &insysex);
      for (int k = 0; k < n; k++) text += std::to_string(bytes[k]) + " ";
      post("%s", text.c_str());
    } else if (seq_msglength(e.b[0]) == 2) {
      post("(%d) %d %d", (int)e.delay, e.b[0], e.b[1]);
    } else {
      post("(%d) %d %d %d", (int)e.delay, e.b[0], e.b[1], e.b[2]);
    }
  }
  if (ev.size() > 16) post("...");
  return nullptr;
}

void *seq_free(t_seq *x) { return seq_teardown(x), nullptr; }

void *seq_new(t_symbol *name) {
  if (!seq_class) {
    objclass_begin("seq");
    setup(&seq_class, (method)seq_new, (method)seq_free, sizeof(t_seq), nullptr, A_DEFSYM, 0);
    addint((method)seq_int);
    addfloat((method)seq_float);
    addmess((method)seq_tick, "tick", 0);
    addmess((method)seq_hook, "hook", A_FLOAT, 0);
    addmess((method)nullfn, "ext", A_LONG, 0);
    seq_addmethods();
    class_end(&seq_class);
    if (!seq_class) return nullptr;
  }
  auto *x = (t_seq *)newobject(seq_class);
  if (!x) return nullptr;
  t_outlet *endout = (t_outlet *)bangout(x);
  seq_setup(x, (t_outlet *)intout(x), endout);
  if (name && name->s_name[0]) {
    x->filename = name;
    seq_read(x, name);
  }
  return x;
}

}  // namespace

void seq_setup(t_seq *x, t_outlet *out, t_outlet *endout) {
  x->events = new seq_events;
  x->out = out;
  x->sink = nullptr;
  x->endout = endout;
  x->pos = 0;
  x->elapsed = x->tickcount = x->lasttick = 0;
  x->syncdeadline = 0;
  x->factor = 1024;
  x->clock = clock_new(x, (method)seq_clockfire);
  x->lastrec = 0;
  x->filename = gensym("");
  x->path = seq_loadpath();
  x->playing = x->recording = x->following = x->insysex = x->received = x->msglen = x->sxcount = 0;
  x->generation = 0;
}

void seq_emit(t_seq *x, int32_t b) {
  if (x->sink) x->sink(x, b);
  else outlet_int(x->out, b);
}

void seq_teardown(t_seq *x) {
  if (x->clock) {
    // The clock goes first, so no firing can reach a deleted store.
    clock_unset(x->clock);
    freeobject(x->clock);
    x->clock = nullptr;
  }
  delete x->events;
  x->events = nullptr;
}

short seq_loadpath(void) {
  t_object *p = _sym_P->s_thing;
  return p && ispatcher(p) ? ((t_patcher *)p)->p_path : 0;
}

// received counts the bytes held in msg, status included, and 0 means no status yet. It falls back
// to 1 after a whole message, so 144 60 100 62 90 stores two events that both begin with 144.
void seq_recordbyte(t_seq *x, int32_t n) {
  if (!x->recording) return;
  const uint8_t b = (uint8_t)(n & 0xFF);
  // 254 marks fillers in the store, so a recorded one would be played as silence.
  if (b == SEQ_FILLER) return;
  if (x->insysex) {
    if (!(b & 0x80) || b == 240 || b == 247) {
      record_sysexbyte(x, b);
      return;
    }
    post("seq: unterminated sysex");
    // Another status byte closes the run with an added 247 and is then recorded as usual.
    record_sysexbyte(x, 247);
  }
  if (b == 240) {
    x->insysex = 1;
    x->received = 0;
    record_sysexbyte(x, b);
    return;
  }
  if (b & 0x80) {
    if (x->received > 1) post("midiseq: truncated midi message");
    x->msg[0] = b;
    x->received = 1;
    x->msglen = (uint8_t)seq_msglength(b);
    if (x->msglen <= 1) {
      // A one-byte message is whole at once and leaves no status for data bytes to follow.
      record_event(x, b, 0, 0, 0);
      x->received = 0;
    }
    return;
  }
  if (!x->received) return;  // no status yet
  x->msg[x->received++] = b;
  if (x->received == x->msglen) {
    record_event(x, x->msg[0], x->msg[1], x->msglen > 2 ? x->msg[2] : 0, 0);
    x->received = 1;  // running status: the status stays
  }
}

void *seq_start(t_seq *x, t_atom_long n) {
  int32_t t = (int32_t)n;
  // The sign is read before t is replaced: a negative argument asks for ticks, 0 for normal speed.
  const double deadline = t < 0 ? -1 : 0;
  if (t < 1) t = 1024;
  seq_stop(x);
  x->syncdeadline = deadline;
  x->pos = 0;
  x->insysex = 0;
  const seq_events &ev = *x->events;
  if (ev.empty()) return nullptr;
  x->playing = 1;
  // 1024 keeps the stored delays; 2048 gives a factor of 512, half the delays and twice the speed.
  x->factor = 1048576 / t;
  x->elapsed = ev[0].delay;
  x->tickcount = 0;
  if (x->syncdeadline == 0) clock_fdelay(x->clock, (double)((int64_t)x->factor * ev[0].delay / 1024));
  return nullptr;
}

void *seq_stop(t_seq *x) {
  // The flags are still needed here: a recording gets its 247 in the store, while playback sends
  // it so the receiver is not left inside the message.
  if (x->insysex) {
    post("seq: incomplete sysex");
    if (x->recording) record_sysexbyte(x, 247);
    else if (x->playing) seq_emit(x, 247);
    x->insysex = 0;
  }
  x->playing = x->recording = x->following = 0;
  x->generation++;
  clock_unset(x->clock);
  return nullptr;
}

void seq_addmethods(void) {
  addbang((method)seq_bang);
  addmess((method)seq_record, "record", 0);
  addmess((method)seq_append, "append", 0);
  addmess((method)seq_start, "start", A_DEFLONG, 0);
  addmess((method)seq_stop, "stop", 0);
  addmess((method)seq_delay, "delay", A_LONG, 0);
  addmess((method)seq_print, "print", 0);
  addmess((method)seq_readmessage, "read", A_GIMME, 0);
  addmess((method)seq_writemessage, "write", A_GIMME, 0);
  addmess((method)seq_dumpmessage, "dump", A_GIMME, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
}

void objects_seq_init(void) { object_maker_addcreator(gensym("seq"), (method)seq_new, A_DEFSYM, 0); }
