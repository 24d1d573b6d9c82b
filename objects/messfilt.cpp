// The messfilt object: messages routed by their selector.
#include "objects/objects_internal.h"

namespace {

// Compares a message's selector with the stored symbols and sends it out at each match, or out of
// reject when there is none. The typed methods supply their fixed selector and a lambda for the
// output, and messfilt_pass does the matching and the choice of outlet. An int thus matches the
// symbol int, not a number given as argument.
constexpr int kMessfiltMax = 10;
struct Messfilt {
  t_object ob;
  int16_t count;
  t_outlet *reject;
  struct {
    t_outlet *out;
    t_symbol *sel;  // null for an argument that is no symbol: it never matches
  } entries[kMessfiltMax];
};
t_messlist *messfilt_class = nullptr;

// Tests the entries from the last to the first; every match fires, the rightmost first.
template <typename Send>
void messfilt_pass(Messfilt *x, t_symbol *sel, Send send_to) {
  bool matched = false;
  // A selector given twice fires both its outlets, since the loop does not stop at a match.
  for (int i = x->count - 1; i >= 0; i--)
    if (x->entries[i].sel == sel) matched = true, send_to(x->entries[i].out, false);
  if (!matched) send_to(x->reject, true);
}
void *messfilt_bang(Messfilt *x) {
  messfilt_pass(x, _sym_bang, [](t_outlet *o, bool) { outlet_bang(o); });
  return nullptr;
}
void *messfilt_int(Messfilt *x, t_atom_long n) {
  messfilt_pass(x, _sym_int, [n](t_outlet *o, bool) { outlet_int(o, n); });
  return nullptr;
}
void *messfilt_float(Messfilt *x, double f) {
  messfilt_pass(x, _sym_float, [f](t_outlet *o, bool) { outlet_float(o, f); });
  return nullptr;
}
void *messfilt_list(Messfilt *x, t_symbol *s, long argc, t_atom *argv) {
  messfilt_pass(x, _sym_list, [&](t_outlet *o, bool) { outlet_list(o, s, (short)argc, argv); });
  return nullptr;
}
void *messfilt_anything(Messfilt *x, t_symbol *s, long argc, t_atom *argv) {
  messfilt_pass(x, s, [&](t_outlet *o, bool reject) {
    // A match strips the selector: with foo as argument, foo 1 2 leaves as 1 2, while bar 1 goes
    // to reject whole, as bar 1.
    if (reject) outlet_anything(o, s, (short)argc, argv);
    else outlet_message(o, (short)argc, argv);
  });
  return nullptr;
}

void *messfilt_new(t_symbol *, long argc, t_atom *argv) {
  if (!messfilt_class) {
    objclass_begin("messfilt");
    setup(&messfilt_class, (method)messfilt_new, nullptr, sizeof(Messfilt), nullptr, A_GIMME, 0);
    addbang((method)messfilt_bang);
    addint((method)messfilt_int);
    addfloat((method)messfilt_float);
    addmess((method)messfilt_list, "list", A_GIMME, 0);
    addmess((method)messfilt_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_setname("route", nullptr);
    class_end(&messfilt_class);
    if (!messfilt_class) return nullptr;
  }
  auto *x = (Messfilt *)newobject(messfilt_class);
  if (!x) return nullptr;
  // Arguments past the tenth get no outlet; with none at all, everything goes to reject.
  x->count = (int16_t)(argc > kMessfiltMax ? kMessfiltMax : argc < 0 ? 0 : argc);
  // Made first to end up rightmost; the loop then works leftwards, so entry 0 gets the left
  // outlet.
  x->reject = (t_outlet *)outlet_new(x, nullptr);
  for (int i = x->count - 1; i >= 0; i--) {
    x->entries[i].sel = argv[i].a_type == A_SYM ? argv[i].a_w.w_sym : nullptr;
    x->entries[i].out = (t_outlet *)outlet_new(x, nullptr);
  }
  return x;
}

}  // namespace

void objects_messfilt_init(void) {
  object_maker_addcreator(gensym("messfilt"), (method)messfilt_new, A_GIMME, 0);
}
