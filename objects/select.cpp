// The select object (also sel): a bang for an input equal to one of its arguments, else the
// input goes on unmatched.
#include "objects/objects_internal.h"

namespace {

// Compares an input with stored arguments and bangs the outlet of the first equal one, or passes
// the input to the reject outlet. It has two forms, fixed in select_new: one long value that the
// right inlet can replace, or an array of arguments with an outlet for each. The handlers differ
// only in the match test and the reject call they hand to select_pass, which knows both forms.
struct Select {
  t_object ob;
  t_outlet *reject;
  t_outlet **outlets;  // general form: one per argument
  t_atom *args;
  int32_t count;
  t_atom value;  // single-value form
  t_outlet *match;
};
t_messlist *select_class = nullptr;

// The single form never assigns outlets, so this test relies on newobject leaving the field null.
bool select_single(Select *x) { return x->outlets == nullptr; }

// The first argument matching, in argument order, bangs; else the message goes on unmatched.
template <typename Match, typename Reject>
void *select_pass(Select *x, Match matches, Reject reject) {
  if (select_single(x)) {
    if (matches(x->value)) return outlet_bang(x->match);
    return reject(x->reject);
  }
  // Returning at the first match means duplicates stay silent: with the arguments 5 5, only the
  // left outlet bangs. The route object, by contrast, writes to all matches.
  for (int32_t i = 0; i < x->count; i++)
    if (matches(x->args[i])) return outlet_bang(x->outlets[i]);
  return reject(x->reject);
}
void *select_int(Select *x, t_atom_long n) {
  return select_pass(
      x, [n](const t_atom &a) { return a.a_type == A_LONG && a.a_w.w_long == n; },
      [n](t_outlet *o) { return outlet_int(o, n); });
}
void *select_float(Select *x, double f) {
  return select_pass(
      x,
      [f](const t_atom &a) {
        // A float can match a long argument once f2i has converted it, whereas select_int accepts
        // long arguments only.
        return (a.a_type == A_FLOAT && a.a_w.w_float == (t_atom_float)f) || (a.a_type == A_LONG && a.a_w.w_long == f2i(f));
      },
      [f](t_outlet *o) { return outlet_float(o, f); });
}
void *select_anything(Select *x, t_symbol *s, long argc, t_atom *argv) {
  return select_pass(
      x, [s](const t_atom &a) { return a.a_type == A_SYM && a.a_w.w_sym == s; },
      [&](t_outlet *o) { return outlet_anything(o, s, (short)argc, argv); });
}
// The reject call puts the symbol selector back in front of the atom. Capturing the local atom by
// reference works because select_pass calls it before returning.
void *select_symbol(Select *x, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return select_pass(
      x, [s](const t_atom &v) { return v.a_type == A_SYM && v.a_w.w_sym == s; },
      [&](t_outlet *o) { return outlet_anything(o, _sym_symbol, 1, &a); });
}
void *select_bang(Select *x) {
  // The single form holds a long, which no selector equals, so a bang goes straight through to
  // reject. In the general form an argument bang can match.
  if (select_single(x)) return select_anything(x, _sym_bang, 0, nullptr);
  return select_symbol(x, _sym_bang);
}
void *select_in1(Select *x, t_atom_long n) { return atom_setlong(&x->value, n), nullptr; }
void select_free(Select *x) {
  if (x->outlets) freebytes(x->outlets, (short)(x->count * sizeof(t_outlet *)));
  if (x->args) freebytes(x->args, (short)(x->count * sizeof(t_atom)));
}


void *select_new(t_symbol *, long argc, t_atom *argv) {
  if (!select_class) {
    objclass_begin("select");
    setup(&select_class, (method)select_new, (method)select_free, sizeof(Select), nullptr, A_GIMME, 0);
    addint((method)select_int);
    addfloat((method)select_float);
    addbang((method)select_bang);
    addinx((method)select_in1, 1);
    addmess((method)select_symbol, "symbol", A_SYM, 0);
    addmess((method)select_anything, "anything", A_GIMME, 0);
    addmess((method)nullfn, "assist", A_CANT, 0);
    class_end(&select_class);
    if (!select_class) return nullptr;
  }
  auto *x = (Select *)newobject(select_class);
  if (!x) return nullptr;
  // One float or one symbol still gets the general form, and with it no right inlet. A lone
  // placeholder counts as a long 0.
  const bool single = argc <= 0 || (argc == 1 && (argv[0].a_type == A_LONG || atom_isplaceholder(&argv[0])));
  if (single) {
    atom_setlong(&x->value, argc == 1 && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0);
    intin(x, 1);
    x->reject = (t_outlet *)outlet_new(x, nullptr);
    x->match = (t_outlet *)bangout(x);
    return x;
  }
  if (argc > 256) argc = 256;
  x->outlets = (t_outlet **)getbytes((short)(argc * sizeof(t_outlet *)));
  x->args = (t_atom *)getbytes((short)(argc * sizeof(t_atom)));
  // The count is set before the allocation check because select_free needs it to size whichever
  // array was obtained.
  x->count = (int32_t)argc;
  if (!x->outlets || !x->args) return freeobject(x), nullptr;
  x->reject = (t_outlet *)outlet_new(x, nullptr);
  for (long i = argc - 1; i >= 0; i--) {
    x->args[i] = argv[i];
    x->outlets[i] = (t_outlet *)bangout(x);
  }
  return x;
}

}  // namespace

void objects_select_init(void) {
  object_maker_addcreator(gensym("select"), (method)select_new, A_GIMME, 0);
  object_maker_addcreator(gensym("sel"), (method)select_new, A_GIMME, 0);
}
