// The follow object: a score follower on a seq store. Played pitches are matched against the
// next notes of the score, allowing for skipped and late notes and, on request, octave errors;
// every score note passed is reported by its number.
#include <vector>

#include "objects/seq_internal.h"

namespace {

// Matches incoming pitches against a moving position in the seq store's event list. follow_follow
// arms the object and sets the position; after that follow_int takes a played pitch, either as a
// late note from the missed table or by scanning ahead, and follow_next steps by hand. seek_note
// and move_on keep position, note count and score time in step, so that the position rests on a
// note-on or at the end of the events. Playback bytes take a separate path, through follow_sink
// into follow_in1, which picks out the pitches.
constexpr int kMissed = 16;

struct Missed {
  int32_t time;  // score time
  int16_t pitch;  // 0: empty
};

struct Follow {
  // Must stay the first member: follow_sink casts the t_seq pointer it is given straight back to
  // Follow.
  t_seq seq;
  t_outlet *indexout;
  int16_t lookahead;
  int16_t window;
  int32_t notecount;
  double scoretime;
  double matchtime;
  double matchclock;
  t_outlet *pitchout;
  Missed missed[kMissed];
  int32_t parsepitch;
  uint8_t octave;
  uint8_t parsestate;
};
t_messlist *follow_class = nullptr;

bool is_note(const seq_event &e) { return (e.b[0] & 0xF0) == 0x90 && e.b[2] > 0; }
// Octave tolerance reaches one octave either way: with it on, a score note 60 accepts 48, 60 and
// 72, but not 84.
bool pitch_matches(const Follow *x, int32_t note, int32_t p) {
  return note == p || (x->octave && (note == p + 12 || note == p - 12));
}
void clear_missed(Follow *x) {
  for (Missed &m : x->missed) m = Missed{0, 0};
}
double now(void) {
  double t;
  clock_getftime(&t);
  return t;
}

// Moves the position from pos on to the first note-on with a velocity, adding the delays
// passed (its own included) to the score time.
void seek_note(Follow *x, size_t pos) {
  const seq_events &ev = *x->seq.events;
  for (x->seq.pos = pos; x->seq.pos < ev.size(); x->seq.pos++) {
    x->scoretime += ev[x->seq.pos].delay;
    if (is_note(ev[x->seq.pos])) break;
  }
}

// Moves the position to the next note.
void move_on(Follow *x) {
  if (x->seq.pos >= x->seq.events->size()) {
    post("still end of score");
    return;
  }
  x->notecount = i32_add(x->notecount, 1);
  seek_note(x, x->seq.pos + 1);
}

void *follow_int(Follow *x, t_atom_long n) {
  const int32_t p = (int32_t)n;
  if (x->seq.recording) {
    seq_recordbyte(&x->seq, 144);
    seq_recordbyte(&x->seq, p & 0x7F);
    seq_recordbyte(&x->seq, 60);
  }
  if (!x->seq.following) return nullptr;
  for (Missed &m : x->missed) {
    if (!m.pitch) continue;
    // Age is measured in score time back from the last match, so with the default window of 150 a
    // note skipped at 1000 can be claimed late until a match at 1150 or beyond.
    if (x->matchtime - m.time >= x->window) {
      m.pitch = 0;
    } else if (pitch_matches(x, m.pitch, p)) {
      m.pitch = 0;
      return nullptr;  // a note skipped before, played late: consumed
    }
  }
  const seq_events &ev = *x->seq.events;
  const size_t pos = x->seq.pos;
  const int32_t count = x->notecount;
  const double score = x->scoretime;
  std::vector<Missed> scan;
  int examined = 0;
  double base = 0;
  bool matched = false;
  while (x->seq.pos < ev.size()) {
    const seq_event &e = ev[x->seq.pos];
    if (!is_note(e)) {
      post_checkfailed("follow_check");
      break;
    }
    // The first lookahead + 1 notes are tested whatever their distance; later ones must lie within
    // window of the last of those. With 2 and 150 and notes at 0, 500, 1000, 1100 and 1200, base
    // becomes 1000, 1100 is still tested and 1200 ends the scan.
    if (examined > x->lookahead && x->scoretime - base > x->window) break;
    if (pitch_matches(x, e.b[1], p)) {
      matched = true;
      break;
    }
    scan.push_back(Missed{f2i(x->scoretime), (int16_t)e.b[1]});
    if (++examined == x->lookahead + 1) base = x->scoretime;
    move_on(x);
  }
  if (!matched) {
    // The scan moved the real position, so a pitch found nowhere must put all three back; together
    // they describe one place in the score.
    x->seq.pos = pos;
    x->notecount = count;
    x->scoretime = score;
    return nullptr;
  }
  // Taken before move_on, which advances scoretime to the next note.
  x->matchtime = x->scoretime;
  // The notes passed over are remembered, newest scans first, then what was remembered before.
  std::vector<Missed> keep;
  const size_t first = scan.size() > kMissed ? scan.size() - kMissed : 0;
  for (size_t i = first; i < scan.size(); i++) keep.push_back(scan[i]);
  for (const Missed &m : x->missed)
    if (m.pitch && keep.size() < kMissed) keep.push_back(m);
  clear_missed(x);
  for (size_t i = 0; i < keep.size(); i++) x->missed[i] = keep[i];
  move_on(x);
  x->matchclock = now();
  // Skipped notes are reported too: with a count of 4, two notes passed over and the third
  // matched, this sends 5, 6 and 7.
  for (int32_t k = i32_add(count, 1); k <= x->notecount; k++) outlet_int(x->indexout, k);
  return nullptr;
}
void *follow_float(Follow *x, double f) { return follow_int(x, f2i(f)); }

void *follow_follow(Follow *x, t_atom_long n) {
  seq_stop(&x->seq);
  clear_missed(x);
  x->notecount = 0;
  // Zeroed first because seek_note adds the opening delays to it.
  x->scoretime = 0;
  seek_note(x, 0);
  x->matchtime = 0;
  x->seq.following = 1;
  x->matchclock = now();
  // follow 3 passes three notes, reports 3 and waits for the fourth; zero or less stays on the
  // first.
  for (int32_t k = 0; k < (int32_t)n; k++) move_on(x);
  outlet_int(x->indexout, x->notecount);
  return nullptr;
}

void *follow_next(Follow *x) {
  clear_missed(x);
  if (!x->seq.following) {
    error("next: need to turn on follow");
    return nullptr;
  }
  const seq_events &ev = *x->seq.events;
  if (x->seq.pos < ev.size()) {
    const seq_event e = ev[x->seq.pos];
    if (!is_note(e)) post_checkfailed("follow_next");
    for (int i = 0; i < 3; i++) seq_emit(&x->seq, e.b[i]);
    move_on(x);
  } else {
    post("end of score");
  }
  x->matchclock = now();
  x->matchtime = 0;
  outlet_int(x->indexout, x->notecount);
  return nullptr;
}

// The bytes of playback: the pitches of note-ons go out of the right outlet.
void *follow_in1(Follow *x, t_atom_long n) {
  const int32_t b = (int32_t)n;
  if (b & 0x80) {
    x->parsestate = (b & 0xF0) == 0x90 ? 1 : 0;
  } else if (x->parsestate == 1) {
    x->parsepitch = b;
    x->parsestate = 2;
  } else if (x->parsestate == 2) {
    // Back to expecting a pitch, so running status works: 144 60 100 62 100 sends 60, then 62.
    x->parsestate = 1;
    outlet_int(x->pitchout, x->parsepitch & 0x7F);
  }
  return nullptr;
}
void follow_sink(t_seq *x, int32_t b) { follow_in1((Follow *)x, b); }

void *follow_free(Follow *x) { return seq_teardown(&x->seq), nullptr; }

void *follow_new(t_symbol *, long argc, t_atom *argv) {
  if (!follow_class) {
    objclass_begin("follow");
    setup(&follow_class, (method)follow_new, (method)follow_free, sizeof(Follow), nullptr, A_GIMME, 0);
    addint((method)follow_int);
    addfloat((method)follow_float);
    addinx((method)follow_in1, 1);
    addmess((method)follow_follow, "follow", A_DEFLONG, 0);
    addmess((method)follow_next, "next", 0);
    seq_addmethods();
    class_end(&follow_class);
    if (!follow_class) return nullptr;
  }
  auto *x = (Follow *)newobject(follow_class);
  if (!x) return nullptr;
  x->pitchout = (t_outlet *)intout(x);
  x->indexout = (t_outlet *)intout(x);
  seq_setup(&x->seq, nullptr, nullptr);
  x->seq.sink = follow_sink;
  x->lookahead = 2;
  x->window = 150;
  x->notecount = 0;
  x->scoretime = x->matchtime = x->matchclock = 0;
  clear_missed(x);
  x->parsepitch = 0;
  x->octave = 0;
  x->parsestate = 0;
  long i = 0;
  // The flag shifts what follows: -o score 4 200 has the file name at 1, lookahead at 2 and window
  // at 3. A bad argument is reported and the object is still made.
  if (i < argc && argv[i].a_type == A_SYM && argv[i].a_w.w_sym == gensym("-o")) {
    x->octave = 1;
    i++;
  }
  if (i < argc) {
    if (argv[i].a_type != A_SYM) {
      error("follow: bad filename");
    } else {
      t_symbol *name = argv[i].a_w.w_sym;
      if (!seq_readnamed(&x->seq, name)) error("follow: couldn't read %s", name->s_name);
    }
  }
  if (i + 1 < argc) {
    if (argv[i + 1].a_type != A_LONG) error("follow: third arg needs an integer");
    else x->lookahead = (int16_t)(argv[i + 1].a_w.w_long < 0 ? 0 : argv[i + 1].a_w.w_long);
  }
  if (i + 2 < argc) {
    if (argv[i + 2].a_type != A_LONG) error("follow: fourth arg needs an integer");
    else x->window = (int16_t)argv[i + 2].a_w.w_long;
  }
  return x;
}

}  // namespace

void objects_follow_init(void) { object_maker_addcreator(gensym("follow"), (method)follow_new, A_GIMME, 0); }
