// Test harness for the timeline.
#include "timeline_support.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "binbuf_text.h"
#include "kernel/binform.h"
#include "kernel/inout_internal.h"

namespace {

// Lets tests play a timeline in simulated time and read back what it sent as lines of text. Probe
// objects and outlet recorders append to one shared log, and run_to moves the time on by 1 ms,
// polls the scheduler, runs the queue and collects the new lines. Each line is stamped from
// stamp_time, which set_time keeps equal to the scheduler's logical time. SetUp has to run first,
// since it registers the probe class and its action. The remaining helpers turn text or bytes into
// binbufs and timelines and back.
double stamp_time = 0;

// The object header has to come first, because the kernel handles a probe through a t_object
// pointer.
struct Probe {
  t_object ob;
  t_symbol *tag;
  t_track *track;
};
t_class *probe_class = nullptr;
// Numbers the tags p1, p2 and so on in order of creation; SetUp sets it back to 0, so expected
// lines do not depend on earlier tests.
int probe_count = 0;

// Puts a space before each atom, so the result can be joined straight to a selector and is empty
// when there are no atoms.
std::string text_of(short argc, const t_atom *argv) {
  std::string out;
  for (short i = 0; i < argc; i++) {
    out += " ";
    if (argv[i].a_type == A_LONG) out += std::to_string(argv[i].a_w.w_long);
    else if (argv[i].a_type == A_FLOAT) {
      // A stream prints 1.5 as "1.5", where std::to_string would give "1.500000".
      std::ostringstream s;
      s << argv[i].a_w.w_float;
      out += s.str();
    } else if (argv[i].a_type == A_SYM) out += argv[i].a_w.w_sym->s_name;
    else out += "?";
  }
  return out;
}

// The stamp is cut to whole milliseconds, giving lines such as "100: p1 vol 64".
void log_line(t_symbol *tag, const std::string &text) {
  probe_log().push_back(std::to_string((long)stamp_time) + ": " + tag->s_name + " " + text);
}

// Logs before it asks for the jump, so the message that caused a locate always appears ahead of
// what follows from it.
void *probe_anything(Probe *x, t_symbol *s, long argc, t_atom *argv) {
  log_line(x->tag, s->s_name + text_of((short)argc, argv));
  // "msg jump <ms>" asks its timeline to locate, from inside the play step.
  if (argc == 2 && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("jump") && x->track)
    timeline_locaterequest(x->track->t_tl, (int32_t)atom_getlong(argv + 1));
  return nullptr;
}
void *probe_int(Probe *x, t_atom_long n) { return log_line(x->tag, "int " + std::to_string(n)), nullptr; }
void *probe_eventend(Probe *x, t_symbol *s) { return log_line(x->tag, std::string("eventEnd ") + s->s_name), nullptr; }

void *probe_new() {
  auto *x = (Probe *)object_alloc(probe_class);
  x->tag = gensym(("p" + std::to_string(++probe_count)).c_str());
  // The track is whatever object the #TR symbol is bound to at creation. It may be null, and a
  // jump is then ignored.
  auto *t = (t_track *)sym_TR()->s_thing;
  x->track = t;
  // The names and data types here are the ones events in test documents must use to reach the
  // probe, such as "event int int vol".
  message_register(gensym("vol"), gensym("int"), &x->ob, nullptr, t);
  message_register(gensym("speed"), gensym("float"), &x->ob, nullptr, t);
  message_register(gensym("msg"), gensym("message"), &x->ob, nullptr, t);
  message_register(gensym("lst"), gensym("list"), &x->ob, nullptr, t);
  return x;
}

struct Recorder {
  t_object ob;
  t_symbol *tag;
};
t_class *recorder_class = nullptr;
void *rec_anything(Recorder *x, t_symbol *s, long argc, t_atom *argv) {
  return log_line(x->tag, s->s_name + text_of((short)argc, argv)), nullptr;
}

}  // namespace

std::vector<std::string> &probe_log() {
  static std::vector<std::string> log;
  return log;
}

// Swapping empties the log, so a line is handed out once and later checks see only new ones.
std::vector<std::string> probe_take() {
  std::vector<std::string> out;
  out.swap(probe_log());
  return out;
}

void probe_settime(double t) { stamp_time = t; }

void probe_register() {
  // SetUp calls this for every test, but the class is made once and kept for the whole run.
  if (probe_class) return;
  probe_class = class_new("tlprobe", (method)probe_new, nullptr, sizeof(Probe), nullptr, 0);
  class_addmethod(probe_class, (method)probe_anything, "anything", A_GIMME, 0);
  class_addmethod(probe_class, (method)probe_int, "int", A_LONG, 0);
  class_addmethod(probe_class, (method)probe_eventend, "eventEnd", A_SYM, 0);
  class_register(gensym("box"), probe_class);
}

// Splits the text at white space. A word starting with a digit, or with a minus sign and more
// behind it, becomes a whole number, so "1.5" would give 1; the rest become symbols. The caller
// has to free the timeline.
t_timeline *timeline_make(const std::string &args) {
  std::vector<t_atom> a;
  std::istringstream in(args);
  std::string w;
  while (in >> w) {
    t_atom at;
    if (!w.empty() && (isdigit((unsigned char)w[0]) || (w[0] == '-' && w.size() > 1))) atom_setlong(&at, std::stol(w));
    else atom_setsym(&at, gensym(w.c_str()));
    a.push_back(at);
  }
  return (t_timeline *)timeline_new(gensym("timeline"), (long)a.size(), a.data());
}

// The caller owns the binbuf and frees it.
t_binbuf *binbuf_fromtext(const std::string &text) {
  t_binbuf *b = binbuf_new();
  binbuf_settext(b, text);
  return b;
}

std::string binbuf_string(t_binbuf *b) { return binbuf_gettext(b); }

std::vector<unsigned char> binbuf_bytes(t_binbuf *b) {
  BinaryWriter w;
  bf_putheader(w, false);
  bf_putbinbuf(w, b);
  return std::vector<unsigned char>(w.bytes.begin(), w.bytes.end());
}

// A nonzero result from the reader means failure: the half-filled binbuf is freed and null
// returned. Otherwise the caller owns it.
t_binbuf *binbuf_frombytes(const std::vector<unsigned char> &bytes) {
  t_binbuf *b = binbuf_new();
  if (bf_readbytes(bytes.data(), bytes.size(), "test", b, nullptr) != 0) {
    freeobject(b);
    return nullptr;
  }
  return b;
}

bool timeline_readtext(t_timeline *tl, const std::string &text) {
  t_binbuf *b = binbuf_fromtext(text);
  const bool ok = timeline_readbuffer(tl, b, "test");
  freeobject(b);
  return ok;
}

std::string timeline_text(t_timeline *tl) {
  t_binbuf *b = binbuf_new();
  timeline_writelines(tl, b, true, true, gensym("append"));
  std::string out = binbuf_string(b);
  freeobject(b);
  return out;
}

// Counts from 0 and gives null when the timeline has too few tracks.
t_track *track_at(t_timeline *tl, int n) {
  t_track *t = tl->tl_first;
  while (t && n-- > 0) t = t->t_next;
  return t;
}

std::vector<t_tlevent *> events_of(t_track *t) {
  std::vector<t_tlevent *> out;
  for (t_tlevent *e = t ? t->t_first : nullptr; e; e = e->e_next) out.push_back(e);
  return out;
}

// Outlets count from 0 at the head of the list. If there is no such outlet, the recorder stays
// unconnected and logs nothing.
void watch_outlet(t_object *x, int n, const std::string &tag) {
  if (!recorder_class) {
    recorder_class = class_new("tlrecorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
    class_addmethod(recorder_class, (method)rec_anything, "anything", A_GIMME, 0);
  }
  t_outlet *o = x->o_outlet;
  for (int i = 0; o && i < n; i++) o = o->o_next;
  auto *r = (Recorder *)object_alloc(recorder_class);
  r->tag = gensym(tag.c_str());
  if (o) outlet_add(o, &r->ob);
}

void TimelineTest::SetUp() {
  // Clocks left by an earlier test go before the time returns to 0, or they could fire in this
  // one.
  clocklist_empty();
  sched_restart();
  sched_resume();
  sched_setoverdrive(0);
  sched_setpollthrottle(1000);
  set_time(0);
  probe_register();
  probe_count = 0;
  timeline_startup();
  // The reset comes before the registration, which it would otherwise wipe out.
  action_reset();
  action_register(0, gensym("tlprobe"), TLACTION_EXTERNAL);
  probe_take();
}

void TimelineTest::TearDown() {
  // Every timeline from make_timeline is freed here, so tests must not free those themselves.
  // Queued work and clocks are cleared afterwards, leaving none for the next test.
  for (t_timeline *tl : timelines_) freeobject(tl);
  timelines_.clear();
  qelem_run();
  clocklist_empty();
}

void TimelineTest::set_time(double t) {
  now_ = t;
  probe_settime(t);
  sched_setlogicaltime(t);
}

// Begins with lines logged before the call, such as direct replies to a message. If t is not later
// than the current time, those are all it returns.
std::vector<std::string> TimelineTest::run_to(double t) {
  std::vector<std::string> out = probe_take();
  while (now_ < t) {
    set_time(now_ + 1);
    sched_poll();
    qelem_run();
    for (auto &e : probe_take()) out.push_back(e);
  }
  return out;
}

t_timeline *TimelineTest::make_timeline(const std::string &args) {
  t_timeline *tl = timeline_make(args);
  // A failed creation is reported but not stored, and null goes back to the test.
  EXPECT_NE(tl, nullptr);
  if (tl) timelines_.push_back(tl);
  return tl;
}
