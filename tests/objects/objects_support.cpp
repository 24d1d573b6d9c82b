// Test harness for the built-in objects.
#include "objects_support.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "kernel/inout_internal.h"

namespace {

// The t_object comes first so that a pointer to the recorder is also a pointer to its object
// header.
struct Recorder {
  t_object ob;
  t_symbol *tag;
};
t_class *recorder_class = nullptr;
// Every recorder made since the last release, including the senders that send makes; release frees
// them all.
std::vector<t_object *> recorders;

// Puts a space before each atom, so the result can follow a selector directly and is empty for no
// atoms. Floats use the stream's default format: six significant digits and no trailing point, so
// 2.0 reads "2", just like an int.
std::string text_of(short argc, const t_atom *argv) {
  std::string out;
  for (short i = 0; i < argc; i++) {
    out += " ";
    if (argv[i].a_type == A_LONG) out += std::to_string(argv[i].a_w.w_long);
    else if (argv[i].a_type == A_FLOAT) {
      std::ostringstream s;
      s << argv[i].a_w.w_float;
      out += s.str();
    } else if (argv[i].a_type == A_SYM) out += argv[i].a_w.w_sym->s_name;
    else out += "?";
  }
  return out;
}
void log_line(Recorder *x, const std::string &line) { rec_log().push_back(std::string(x->tag->s_name) + " " + line); }
void *rec_bang(Recorder *x) { return log_line(x, "bang"), nullptr; }
void *rec_int(Recorder *x, t_atom_long n) { return log_line(x, "int " + std::to_string(n)), nullptr; }
// NaN gets a fixed spelling because the stream's text for it can vary with the platform and the
// sign.
void *rec_float(Recorder *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  return log_line(x, std::isnan(f) ? "float nan" : "float" + text_of(1, &a)), nullptr;
}
void *rec_list(Recorder *x, t_symbol *, long argc, t_atom *argv) {
  return log_line(x, "list" + text_of((short)argc, argv)), nullptr;
}
void *rec_anything(Recorder *x, t_symbol *s, long argc, t_atom *argv) {
  return log_line(x, std::string(s->s_name) + text_of((short)argc, argv)), nullptr;
}

}  // namespace

std::vector<std::string> &rec_log() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string> rec_take() {
  std::vector<std::string> out;
  out.swap(rec_log());
  return out;
}

// A word is a number if it starts with a digit, or with '-' or '.' followed by a digit or '.'; a
// lone "-" stays a symbol. A '.', 'e' or 'E' anywhere in a number makes it a float: "-5" is a
// long, "-.5" and "1e3" are floats.
std::vector<t_atom> atoms_of(const std::string &text) {
  std::vector<t_atom> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    t_atom a;
    char *end = nullptr;
    const bool numeric = !word.empty() && (isdigit((unsigned char)word[0]) ||
                                           ((word[0] == '-' || word[0] == '.') && word.size() > 1 &&
                                            (isdigit((unsigned char)word[1]) || word[1] == '.')));
    if (numeric && word.find_first_of(".eE") == std::string::npos) {
      long long v = std::strtoll(word.c_str(), &end, 10);
      atom_setlong(&a, (t_atom_long)v);
    } else if (numeric) {
      atom_setfloat(&a, std::strtod(word.c_str(), &end));
    } else {
      atom_setsym(&a, gensym(word.c_str()));
    }
    out.push_back(a);
  }
  return out;
}

// The first word names the class and the rest are its arguments, so empty text or a leading number
// gives nullptr.
t_object *make(const std::string &text) {
  std::vector<t_atom> a = atoms_of(text);
  if (a.empty() || a[0].a_type != A_SYM) return nullptr;
  return (t_object *)newinstance(a[0].a_w.w_sym, (short)(a.size() - 1), a.data() + 1);
}

t_object *recorder(const std::string &tag) {
  // The class is built on the first call and shared by all later recorders.
  if (!recorder_class) {
    recorder_class = class_new("objrecorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
    class_addmethod(recorder_class, (method)rec_bang, "bang", 0);
    class_addmethod(recorder_class, (method)rec_int, "int", A_LONG, 0);
    class_addmethod(recorder_class, (method)rec_float, "float", A_FLOAT, 0);
    class_addmethod(recorder_class, (method)rec_list, "list", A_GIMME, 0);
    class_addmethod(recorder_class, (method)rec_anything, "anything", A_GIMME, 0);
    class_register(gensym("box"), recorder_class);
  }
  auto *x = (Recorder *)object_alloc(recorder_class);
  x->tag = gensym(tag.c_str());
  recorders.push_back(&x->ob);
  return &x->ob;
}

// An outlet index past the last one connects nothing and reports nothing.
void watch(t_object *x, int outlet, const std::string &tag) {
  t_outlet *o = x->o_outlet;
  for (int i = 0; o && i < outlet; i++) o = o->o_next;
  if (o) outlet_add(o, recorder(tag));
}

// Tags each recorder with its outlet's index, which is why expected lines begin with a number, as
// in "0 int 7".
void watch_all(t_object *x) {
  for (int i = 0, n = outlet_count(x); i < n; i++) watch(x, i, std::to_string(i));
}

int outlet_count(t_object *x) {
  int n = 0;
  for (t_outlet *o = x->o_outlet; o; o = o->o_next) n++;
  return n;
}

int inlet_count(t_object *x) {
  // Starts at 1 because the leftmost inlet is the object itself and is not in the o_inlet list.
  int n = 1;
  for (t_inlet *i = x->o_inlet; i; i = i->i_next) n++;
  return n;
}

void send(t_object *x, int inlet, const std::string &message) {
  std::vector<t_atom> a = atoms_of(message);
  if (a.empty() || a[0].a_type != A_SYM) return;
  void *to = x;
  if (inlet > 0) {
    t_inlet *in = x->o_inlet;
    // Inlet 1 is the head of the list, so inlet 2 takes one step. Running off the end leaves null
    // and the message is dropped.
    for (int i = 1; in && i < inlet; i++) in = in->i_next;
    to = in;
  }
  if (!to) return;
  // Delivered through an outlet connected to the inlet, as a patch cord delivers it.
  t_object *from = recorder("sender");
  t_outlet *o = (t_outlet *)outlet_new(from, nullptr);
  outlet_add(o, to);
  t_symbol *s = a[0].a_w.w_sym;
  const short argc = (short)(a.size() - 1);
  t_atom *argv = a.data() + 1;
  // int and float take the typed calls only with exactly one argument; "int 1 2" goes out as an
  // ordinary message with the selector int.
  if (s == gensym("bang")) outlet_bang(o);
  else if (s == gensym("int") && argc == 1) outlet_int(o, atom_getlong(argv));
  else if (s == gensym("float") && argc == 1) outlet_float(o, atom_getfloat(argv));
  else if (s == gensym("list")) outlet_list(o, s, argc, argv);
  else outlet_anything(o, s, argc, argv);
  // Takes the cord off so that the sender, which lives until release, keeps no connection to an
  // object freed before it.
  outlet_rm(o, to);
}

// Frees the object before the recorders its outlets are corded to. A null x still clears the
// recorders and the log, for tests whose object is already gone. Recorders watching other objects
// are freed too.
void release(t_object *x) {
  if (x) freeobject(x);
  for (t_object *r : recorders) freeobject(r);
  recorders.clear();
  rec_log().clear();
}

std::vector<std::string> run(const std::string &box, const std::vector<Input> &inputs) {
  rec_log().clear();
  t_object *x = make(box);
  if (!x) return {"no object"};
  watch_all(x);
  for (const Input &in : inputs) send(x, in.inlet, in.message);
  // The log has to be taken before release, which empties it.
  std::vector<std::string> out = rec_take();
  release(x);
  return out;
}
