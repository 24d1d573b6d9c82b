// Typed dispatch: lookup order, conversions of every type code, defaults, gimme, the limits and
// the console texts of every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

// What the last method received, as text.
std::string got;

// The atom is zeroed first, so a shorter value written to the union leaves no stray bytes behind
// it.
t_atom L(t_atom_long v) {
  t_atom a{};
  a.a_type = A_LONG;
  a.a_w.w_long = v;
  return a;
}
// The value is stored as a float, so a number such as 3e10 is already rounded to 30000001024
// before dispatch sees it.
t_atom F(float v) {
  t_atom a{};
  a.a_type = A_FLOAT;
  a.a_w.w_float = v;
  return a;
}
t_atom S(const char *s) {
  t_atom a{};
  a.a_type = A_SYM;
  a.a_w.w_sym = gensym(s);
  return a;
}
t_atom O(void *o) {
  t_atom a{};
  a.a_type = A_OBJ;
  a.a_w.w_obj = (t_object *)o;
  return a;
}

// Each of these methods writes its arguments to got and returns null through the comma expression.
// The text shows both which method ran and what the conversion gave it; std::to_string prints
// doubles with six decimals, hence "2.000000" in the tables.
void *m_int(t_object *, t_atom_long n) { return got = "int " + std::to_string(n), nullptr; }
void *m_float(t_object *, double f) { return got = "float " + std::to_string(f), nullptr; }
void *m_sym(t_object *, t_symbol *s) { return got = std::string("sym ") + s->s_name, nullptr; }
void *m_obj(t_object *, t_object *o) { return got = std::string("obj ") + object_classname(o)->s_name, nullptr; }
void *m_ldf(t_object *, t_atom_long n, double f) { return got = std::to_string(n) + " " + std::to_string(f), nullptr; }
void *m_lllf(t_object *, t_atom_long a, t_atom_long b, t_atom_long c, double f) {
  return got = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(f), nullptr;
}
void *m_fsf(t_object *, double a, t_symbol *s, double b) {
  return got = std::to_string(a) + " " + s->s_name + " " + std::to_string(b), nullptr;
}
void *m_six(t_object *, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d, t_atom_long e, t_atom_long f) {
  return got = "six " + std::to_string(a + b + c + d + e + f), nullptr;
}
void *m_seven(t_object *, t_atom_long, t_atom_long, t_atom_long, t_atom_long, t_atom_long, t_atom_long, t_atom_long) {
  return got = "seven", nullptr;
}
void *m_defs(t_object *, t_atom_long n, double f, t_symbol *s) {
  return got = "defs " + std::to_string(n) + " " + std::to_string(f) + " [" + s->s_name + "]", nullptr;
}
// Atom types are recorded, not values: in the expected texts 1 is a long, 2 a float, 3 a symbol
// and 4 an object. The result, count plus 100, lets a caller check that the return value comes
// through unchanged.
void *m_gimme(t_object *, t_symbol *s, long ac, t_atom *av) {
  got = std::string("gimme ") + s->s_name + " " + std::to_string(ac);
  for (long i = 0; i < ac; i++) got += " " + std::to_string(av[i].a_type);
  return (void *)(intptr_t)(ac + 100);
}
// Registered as A_LONG, A_GIMME, yet called with the plain gimme arguments. The leading long is
// not passed on its own and is left out of the count: three atoms arrive as a count of 2.
void *m_long_then_gimme(t_object *, t_symbol *s, long ac, t_atom *) {
  return got = std::string("lg ") + s->s_name + " " + std::to_string(ac), nullptr;
}
void *m_anything(t_object *, t_symbol *s, long ac, t_atom *) {
  return got = std::string("anything ") + s->s_name + " " + std::to_string(ac), nullptr;
}
void *m_private(t_object *) { return got = "private", nullptr; }
void *m_wrapper(t_object *, t_atom_long n) { return got = "wrapper " + std::to_string(n), nullptr; }
void *m_cantarg(t_object *) { return got = "cantarg", nullptr; }
// An A_GIMMEBACK method has two results: the atom written through rv, here the square of the first
// long or -1 without arguments, and the returned 7. It writes to rv unconditionally, so rv must
// point to an atom.
void *m_back(t_object *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  *rv = L(ac ? av[0].a_w.w_long * av[0].a_w.w_long : -1);
  return (void *)(intptr_t)7;
}

// Each type list must end in 0, which is how the variadic call finds its end. The two classes
// differ only in name and in the "anything" method, so a test can send the same unknown message
// with and without a catch-all.
t_class *probe_class(bool with_anything) {
  t_class *c = class_new(with_anything ? "probe_any" : "probe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)m_int, "int", A_LONG, 0);
  class_addmethod(c, (method)m_float, "float", A_FLOAT, 0);
  class_addmethod(c, (method)m_sym, "sym", A_SYM, 0);
  class_addmethod(c, (method)m_obj, "obj", A_OBJ, 0);
  class_addmethod(c, (method)m_ldf, "ldf", A_LONG, A_DEFFLOAT, 0);
  class_addmethod(c, (method)m_lllf, "lllf", A_LONG, A_LONG, A_LONG, A_FLOAT, 0);
  class_addmethod(c, (method)m_fsf, "fsf", A_FLOAT, A_SYM, A_FLOAT, 0);
  class_addmethod(c, (method)m_six, "six", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
  // Seven longs are one more than a message can pass. The method can be registered, but sending
  // "seven" is refused as too long, while "six" just fits.
  class_addmethod(c, (method)m_seven, "seven", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)m_defs, "defs", A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0);
  class_addmethod(c, (method)m_gimme, "gimme", A_GIMME, 0);
  class_addmethod(c, (method)m_long_then_gimme, "lg", A_LONG, A_GIMME, 0);
  class_addmethod(c, (method)m_private, "private", A_CANT, 0);
  // A_CANT stands second here, so the refusal comes during argument conversion, after the first
  // long has been accepted.
  class_addmethod(c, (method)m_cantarg, "cantarg", A_LONG, A_CANT, 0);
  class_addmethod(c, (method)m_back, "back", A_GIMMEBACK, 0);
  // This shares the name "private" with the A_CANT method above. A typed message reaches the
  // wrapper, so sending "private" with 5 gives "wrapper 5" and not "private".
  class_addtypedwrapper(c, (method)m_wrapper, "private", A_LONG, 0);
  if (with_anything) class_addmethod(c, (method)m_anything, "anything", A_GIMME, 0);
  class_register(nullptr, c);
  return c;
}

// The classes are built once for the suite, while each test gets a new object of each class and an
// empty got. Tests that bind a symbol or send to the object maker change state outside the
// fixture, so they must undo any binding to memory that is about to go away.
class Dispatch : public testing::Test {
 public:
  static void SetUpTestSuite() {
    plain_class = probe_class(false);
    any_class = probe_class(true);
  }
  void SetUp() override {
    x = object_alloc(plain_class);
    y = object_alloc(any_class);
    got.clear();
  }
  void TearDown() override {
    freeobject(x);
    freeobject(y);
  }
  // The atoms are taken by value because typedmess wants a mutable array; the caller's table entry
  // stays unchanged whatever happens to the copy.
  void *send(t_object *to, const char *sel, std::vector<t_atom> atoms) {
    return typedmess(to, gensym(sel), (short)atoms.size(), atoms.data());
  }
  static t_class *plain_class;
  static t_class *any_class;
  t_object *x = nullptr;
  t_object *y = nullptr;
};
t_class *Dispatch::plain_class = nullptr;
t_class *Dispatch::any_class = nullptr;

TEST_F(Dispatch, ConversionsOfEveryTypeCode) {
  t_object *other = object_alloc(plain_class);
  // Binding the symbol to an object lets an A_OBJ argument be given by name: the symbol
  // "probe_bound" is resolved through s_thing to other.
  gensym("probe_bound")->s_thing = other;
  // Floats sent to a long are cut toward zero, -3.9 to -3. Beyond 32 bits the low bits remain:
  // 30000001024 - 6 * 4294967296 = 4230197248, then cast to t_atom_long. Symbols such as "#1"
  // count as zero for numbers. Missing default arguments become 0, 0.0 and the empty symbol, and
  // "fix" runs the "int" method.
  struct Case {
    const char *sel;
    std::vector<t_atom> atoms;
    std::string expected;
  } cases[] = {
      {"int", {L(7)}, "int 7"},
      {"int", {F(-3.9f)}, "int -3"},
      {"int", {F(3e10f)}, "int " + std::to_string((t_atom_long)(uint32_t)(uint64_t)30000001024LL)},
      {"int", {S("#1")}, "int 0"},
      {"float", {L(2)}, "float 2.000000"},
      {"float", {F(2.5f)}, "float 2.500000"},
      {"float", {S("#2")}, "float 0.000000"},
      {"sym", {S("hello")}, "sym hello"},
      {"obj", {S("probe_bound")}, "obj probe"},
      {"obj", {O(other)}, "obj probe"},
      {"ldf", {L(4)}, "4 0.000000"},
      {"ldf", {L(4), F(1.5f)}, "4 1.500000"},
      {"lllf", {L(1), L(2), L(3), F(4.5f)}, "1 2 3 4.500000"},
      {"fsf", {F(1.25f), S("mid"), L(3)}, "1.250000 mid 3.000000"},
      {"six", {L(1), L(2), L(3), L(4), L(5), L(6)}, "six 21"},
      {"defs", {}, "defs 0 0.000000 []"},
      {"defs", {L(9), F(0.5f), S("s")}, "defs 9 0.500000 [s]"},
      {"gimme", {L(1), S("a"), F(2)}, "gimme gimme 3 1 3 2"},
      {"gimme", {}, "gimme gimme 0"},
      {"lg", {L(1), L(2), L(3)}, "lg lg 2"},
      {"lg", {L(1)}, "lg lg 0"},
      {"fix", {L(3)}, "int 3"},
      {"private", {L(5)}, "wrapper 5"},
  };
  for (auto &c : cases) {
    ConsoleCapture console;
    // Without this, a message that called nothing could pass on the text left by the case before
    // it. The empty console checked below shows that a valid conversion also posts nothing.
    got.clear();
    send(x, c.sel, c.atoms);
    EXPECT_EQ(got, c.expected) << c.sel;
    EXPECT_EQ(console.text(), "") << c.sel;
  }
  // The symbol outlives the object, so the binding is removed before the object is freed;
  // otherwise a later look-up by this name would reach a freed object.
  gensym("probe_bound")->s_thing = nullptr;
  freeobject(other);
}

TEST_F(Dispatch, RefusalsAndTheirConsoleLines) {
  // Zeroed memory that was never allocated as an object. Bound to a symbol, it takes the look-up
  // past "no such object" to the check for a garbage object.
  char foreign[64] = {};
  gensym("probe_garbage")->s_thing = (t_object *)foreign;
  // The rows also fix the order of the checks: "classname" without arguments is reported as
  // missing arguments, and only with one is its type code found unusable. Extra arguments are not
  // a refusal: "int" with 1 and 2 posts a warning and still runs with 1. The receiver is a pointer
  // to a fixture member, resolved against this test's own objects in the loop.
  struct Case {
    t_object *Dispatch::*to;
    const char *sel;
    std::vector<t_atom> atoms;
    std::string line;
    std::string expected_got;  // what was still called, if anything
  } cases[] = {
      {&Dispatch::x, "int", {S("foo")}, error_line("probe: bad arguments for message \"int\""), ""},
      {&Dispatch::x, "float", {S("foo")}, "probe: bad arguments for message \"float\"", ""},
      {&Dispatch::x, "sym", {L(1)}, "probe: bad arguments for message \"sym\"", ""},
      {&Dispatch::x, "obj", {L(1)}, error_line("probe: bad arguments for message \"obj\""), ""},
      {&Dispatch::x, "obj", {S("probe_nobody")}, error_line("probe_nobody: no such object"), ""},
      {&Dispatch::x, "obj", {S("probe_garbage")}, check_line("probe_garbage: garbage object"), ""},
      {&Dispatch::x, "int", {}, error_line("probe: missing arguments for message \"int\""), ""},
      {&Dispatch::x, "int", {L(1), L(2)}, warning_line("probe: extra arguments for message \"int\""), "int 1"},
      {&Dispatch::x, "seven", {L(1), L(2), L(3), L(4), L(5), L(6), L(7)},
       error_line("probe: message too long (\"seven\")"), ""},
      {&Dispatch::x, "lllf", {L(1), L(2), L(3), F(4)}, "", "1 2 3 4.000000"},
      {&Dispatch::x, "nothing_here", {}, error_line("probe: doesn't understand \"nothing_here\""), ""},
      {&Dispatch::x, "classname", {}, error_line("probe: missing arguments for message \"classname\""), ""},
      {&Dispatch::x, "classname", {L(1)}, check_line("unknown message argument type"), ""},
      {&Dispatch::x, "cantarg", {L(1), L(2)}, check_line("unknown message argument type"), ""},
      {&Dispatch::y, "nothing_here", {L(1)}, "", "anything nothing_here 1"},
  };
  for (auto &c : cases) {
    ConsoleCapture console;
    got.clear();
    send(this->*c.to, c.sel, c.atoms);
    EXPECT_EQ(console.text(), c.line) << c.sel;
    EXPECT_EQ(got, c.expected_got) << c.sel;
  }
  gensym("probe_garbage")->s_thing = nullptr;
}

TEST_F(Dispatch, ErrorLinesCountAndPlainLinesDoNot) {
  // The counter is shared by the whole program, so it is zeroed first. The bad "int" argument
  // posts through the error form and raises it to 1; the bad "float" argument posts a plain line
  // and leaves it there.
  errorcount_set(0);
  send(x, "int", {S("foo")});
  EXPECT_EQ(errorcount_get(), 1);
  send(x, "float", {S("foo")});
  EXPECT_EQ(errorcount_get(), 1);
}

TEST_F(Dispatch, CorruptAndFreedReceivers) {
  char foreign[64] = {};
  t_object *dead = object_alloc(plain_class);
  freeobject(dead);
  // Unrelated memory, a freed object and null all take the same path: one console line naming the
  // message, and a null result. The receiver is checked before the method look-up, since "int"
  // would otherwise be found without its argument.
  for (void *bad : {(void *)foreign, (void *)dead, (void *)nullptr}) {
    ConsoleCapture console;
    EXPECT_EQ(typedmess(bad, gensym("int"), 0, nullptr), nullptr);
    EXPECT_EQ(console.text(), check_line("typedmess: int: corrupt object"));
  }
}

// A missing method and a bad receiver give different results in zgetfn: null for the first, nullfn
// for the second. A caller that tests for null therefore learns only that the method is absent.
// The other two getters give nullfn in both cases, which can be called without a test.
TEST_F(Dispatch, Getters) {
  ConsoleCapture console;
  EXPECT_EQ(getfn(x, gensym("int")), (method)m_int);
  EXPECT_EQ(getfn(x, gensym("absent")), (method)nullfn);
  EXPECT_EQ(egetfn(x, gensym("absent")), (method)nullfn);
  EXPECT_EQ(zgetfn(x, gensym("absent")), nullptr);
  // The getters see neither "anything" nor "fix".
  EXPECT_EQ(zgetfn(y, gensym("fix")), nullptr);
  // "absent" was looked up three times on a good object, yet there is exactly one error line, so
  // two of those look-ups are silent.
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("probe: doesn't understand \"absent\"")});

  char foreign[64] = {};
  ConsoleCapture bad;
  // Each getter is given its own name, so the three console lines show which call posted each of
  // them.
  EXPECT_EQ(getfn(foreign, gensym("a")), (method)nullfn);
  EXPECT_EQ(egetfn(foreign, gensym("b")), (method)nullfn);
  EXPECT_EQ(zgetfn(foreign, gensym("c")), (method)nullfn);
  EXPECT_EQ(bad.lines(), (std::vector<std::string>{check_line("getfn (a): corrupt object"),
                                                   check_line("egetfn (b): corrupt object"),
                                                   check_line("zgetfn (c): corrupt object")}));
}

TEST_F(Dispatch, TypedObjectMethods) {
  // rv starts at 99 so that an untouched result cannot be mistaken for the expected 25.
  t_atom five = L(5), rv = L(99);
  EXPECT_EQ(object_method_typed(x, gensym("back"), 1, &five, &rv), 7);
  EXPECT_EQ(rv.a_type, A_LONG);
  EXPECT_EQ(rv.a_w.w_long, 25);
  // The method needs an atom to write its result to, so a null rv is reported as an error here,
  // whereas "int" below accepts it.
  EXPECT_EQ(object_method_typed(x, gensym("back"), 1, &five, nullptr), KEL_ERR_GENERIC);
  EXPECT_EQ(object_method_typed(x, gensym("gimme"), 1, &five, &rv), KEL_ERR_NONE);
  // The 101 that m_gimme returns is not passed on: the call reports success, and rv is set to
  // A_NOTHING, clearing the 25 from the call before.
  EXPECT_EQ(rv.a_type, A_NOTHING);
  EXPECT_EQ(got, "gimme gimme 1 1");
  EXPECT_EQ(object_method_typed(x, gensym("int"), 1, &five, nullptr), KEL_ERR_NONE);
  EXPECT_EQ(got, "int 5");
  // "int" is a method of this class, but a null method record is not replaced by a look-up of the
  // name; the call fails.
  EXPECT_EQ(object_method_typedfun(x, nullptr, gensym("int"), 0, nullptr, nullptr), KEL_ERR_GENERIC);
  t_messlist *priv = class_mess(plain_class, gensym("private"));
  EXPECT_EQ(object_method_typedfun(x, priv, gensym("private"), 0, nullptr, nullptr), KEL_ERR_GENERIC);
}

// The object the creators below hand back. The test sets it beforehand to an object the fixture
// owns, so nothing is allocated and TearDown still does the freeing.
void *made = nullptr;
// A creator has no receiver parameter: its first parameter is the first message argument, where a
// method would have the object.
void *maker_creator(t_atom_long n, double f) {
  got = "made " + std::to_string(n) + " " + std::to_string(f);
  return made;
}
void *maker_gimme(t_symbol *s, long ac, t_atom *) {
  got = std::string("made gimme ") + s->s_name + " " + std::to_string(ac);
  return made;
}

TEST_F(Dispatch, ObjectMakerCallsCreatorsWithoutAnObject) {
  ASSERT_NE(object_maker, nullptr);
  EXPECT_EQ(gensym("#N")->s_thing, object_maker);
  object_maker_addcreator(gensym("probe_made"), (method)maker_creator, A_LONG, A_DEFFLOAT, 0);
  object_maker_addcreator(gensym("probe_made_g"), (method)maker_gimme, A_GIMME, 0);
  // Using x first and then y shows that the newest object follows each creator's result and is not
  // just left over from the first call.
  made = x;
  t_atom three = L(3);
  EXPECT_EQ(typedmess(object_maker, gensym("probe_made"), 1, &three), x);
  EXPECT_EQ(got, "made 3 0.000000");
  EXPECT_EQ(newest_object_get(), x);
  made = y;
  EXPECT_EQ(typedmess(object_maker, gensym("probe_made_g"), 1, &three), y);
  EXPECT_EQ(got, "made gimme probe_made_g 1");
  EXPECT_EQ(newest_object_get(), y);
}

// Methods that declare their long arguments as C long, int or t_atom_long: each records what
// it received at full width.
std::vector<long long> seen;
void *w_long1(t_object *, long a) { return seen = {a}, nullptr; }
void *w_int1(t_object *, int a) { return seen = {a}, nullptr; }
// The double is stored as a whole number so that all arguments fit one vector; the float values
// sent to these methods must therefore have no fraction.
void *w_long_double(t_object *, long a, double f) { return seen = {a, (long long)f}, nullptr; }
void *w_long_sym_long(t_object *, long a, t_symbol *, long b) { return seen = {a, b}, nullptr; }
void *w_long4(t_object *, long a, long b, long c, long d) { return seen = {a, b, c, d}, nullptr; }
void *w_mixed5(t_object *, long a, int b, double f, t_atom_long c, long d) { return seen = {a, b, (long long)f, c, d}, nullptr; }
void *w_long6(t_object *, long a, long b, long c, long d, long e, long f) { return seen = {a, b, c, d, e, f}, nullptr; }
void *w_maker_long(long a, long b) { return seen = {a, b}, nullptr; }
void *w_maker_long4(long a, t_symbol *, long b, long c) { return seen = {a, b, c}, nullptr; }

// Negative longs reach a method sign-extended to the register's width, whether the method
// declares them long, int or t_atom_long, in registers and on the stack (the sixth long after
// the object), with and without the object.
TEST_F(Dispatch, LongArgumentsArriveSignExtendedWhateverTheDeclaredType) {
  t_class *c = class_new("probe_widths", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)w_long1, "long1", A_LONG, 0);
  class_addmethod(c, (method)w_int1, "int1", A_LONG, 0);
  class_addmethod(c, (method)w_long_double, "ld", A_LONG, A_FLOAT, 0);
  class_addmethod(c, (method)w_long_sym_long, "lsl", A_LONG, A_SYM, A_DEFLONG, 0);
  class_addmethod(c, (method)w_long4, "long4", A_LONG, A_LONG, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)w_mixed5, "mixed5", A_LONG, A_LONG, A_FLOAT, A_LONG, A_LONG, 0);
  class_addmethod(c, (method)w_long6, "long6", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
  class_register(nullptr, c);
  // Without the object, every argument moves one place forward, so the creators test different
  // positions from the methods above.
  object_maker_addcreator(gensym("probe_widths_made"), (method)w_maker_long, A_LONG, A_LONG, 0);
  object_maker_addcreator(gensym("probe_widths_made4"), (method)w_maker_long4, A_LONG, A_SYM, A_LONG, A_LONG, 0);
  t_object *w = object_alloc(c);
  // The extremes show a wrong extension clearly: where long has 64 bits, a zero-extended INT32_MIN
  // would arrive as 2147483648 instead of -2147483648, and -1 as 4294967295.
  const t_atom_long lo = INT32_MIN, hi = INT32_MAX;
  struct {
    t_object *to;
    const char *sel;
    std::vector<t_atom> args;
    std::vector<long long> expected;
  } cases[] = {
      {w, "long1", {L(-1)}, {-1}},
      {w, "long1", {F(-2.75f)}, {-2}},
      {w, "int1", {L(-5)}, {-5}},
      {w, "ld", {L(lo), F(-3)}, {lo, -3}},
      {w, "lsl", {L(-7), S("a"), L(hi)}, {-7, hi}},
      {w, "lsl", {L(-7), S("a")}, {-7, 0}},
      {w, "long4", {L(-1), L(-2), L(-3), L(lo)}, {-1, -2, -3, lo}},
      {w, "mixed5", {L(-1), L(-2), F(-9), L(-3), L(-4)}, {-1, -2, -9, -3, -4}},
      {w, "long6", {L(-1), L(hi), L(-3), L(lo), L(-5), L(-6)}, {-1, hi, -3, lo, -5, -6}},
      {object_maker, "probe_widths_made", {L(-1), L(lo)}, {-1, lo}},
      {object_maker, "probe_widths_made4", {L(-1), S("b"), L(-2), L(-3)}, {-1, -2, -3}},
  };
  for (auto &k : cases) {
    seen.clear();
    send(k.to, k.sel, k.args);
    EXPECT_EQ(seen, k.expected) << k.sel;
  }
  freeobject(w);
}

// Every signature a message can call: sequences of longs (one word) and floats (two words) of
// at most six words. Each method records its arguments in order.
std::vector<double> shape_seen;
// The pack A is the whole signature after the object, so one template yields a real function for
// each shape. The braces evaluate the arguments from left to right, and storing all of them as
// double lets longs and floats be compared in one vector.
template <typename... A>
void *shape_method(t_object *, A... a) {
  return shape_seen = {(double)a...}, nullptr;
}
template <typename... A>
void *shape_creator(A... a) {
  return shape_seen = {(double)a...}, nullptr;
}

// One signature in both call forms. is_float holds one entry per argument in order, and both the
// registered type codes and the test values are derived from it.
struct Shape {
  method with_object, without_object;
  std::vector<bool> is_float;
};

// Words counts the words used so far. Each step records the current signature, then extends it by
// a long (one word) and by a double (two words) where they fit. The constexpr conditions are
// needed: an ordinary if would still instantiate the next level, and the recursion would never
// end.
template <int Words, typename... A>
void each_shape(std::vector<Shape> &out) {
  out.push_back({(method)shape_method<A...>, (method)shape_creator<A...>, {std::is_same_v<A, double>...}});
  if constexpr (Words + 1 <= 6) each_shape<Words + 1, A..., long>(out);
  if constexpr (Words + 2 <= 6) each_shape<Words + 2, A..., double>(out);
}

TEST_F(Dispatch, EverySignatureOfUpToSixWordsGetsItsArgumentsInPlace) {
  std::vector<Shape> shapes;
  each_shape<0>(shapes);
  // There are 1, 1, 2, 3, 5, 8 and 13 sequences that fill exactly 0 to 6 words, 33 in total, the
  // empty signature included.
  EXPECT_EQ(shapes.size(), 33u);
  t_class *c = class_new("probe_shapes", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  std::vector<std::vector<int>> codes;
  for (size_t i = 0; i < shapes.size(); i++) {
    // Unused codes stay 0, which ends the type list early: a double and a long give A_FLOAT,
    // A_LONG, 0. With six longs, the literal 0 at the end of the call closes the list.
    std::vector<int> k(7, 0);
    for (size_t j = 0; j < shapes[i].is_float.size(); j++) k[j] = shapes[i].is_float[j] ? A_FLOAT : A_LONG;
    std::string name = "shape" + std::to_string(i);
    class_addmethod(c, shapes[i].with_object, name.c_str(), k[0], k[1], k[2], k[3], k[4], k[5], 0);
    object_maker_addcreator(gensym(("probe_" + name).c_str()), shapes[i].without_object, (short)k[0], k[1], k[2],
                            k[3], k[4], k[5], 0);
  }
  class_register(nullptr, c);
  t_object *w = object_alloc(c);
  for (size_t i = 0; i < shapes.size(); i++) {
    std::vector<t_atom> args;
    std::vector<double> expected;
    for (size_t j = 0; j < shapes[i].is_float.size(); j++) {
      if (shapes[i].is_float[j]) {
        // Each value depends on its position, so a swapped or shifted argument shows up: at
        // position 2 a float is 2.5 and a long is -2007. The halves are exact in a float and can
        // be compared with ==.
        args.push_back(F(j + 0.5f));
        expected.push_back(j + 0.5);
      } else {
        args.push_back(L(-1000 * (t_atom_long)j - 7));
        expected.push_back(-1000.0 * j - 7);
      }
    }
    // The name is rebuilt from the same index as at registration; the two loops must form it
    // identically, or the message finds no method.
    std::string name = "shape" + std::to_string(i);
    shape_seen.clear();
    send(w, name.c_str(), args);
    EXPECT_EQ(shape_seen, expected) << name;
    shape_seen.clear();
    send(object_maker, ("probe_" + name).c_str(), args);
    EXPECT_EQ(shape_seen, expected) << "probe_" << name;
  }
  freeobject(w);
}

TEST_F(Dispatch, MessageVcallBuildsAtoms) {
  // The "x" in the format takes no argument and makes no atom: five letters and four values give
  // four atoms. The 1 needs its cast because variadic arguments are not converted to the type the
  // callee reads. The result is 4 + 100.
  void *r = message_vcall(x, (method)m_gimme, gensym("v"), "lxsfo", (t_atom_long)1, gensym("a"), 2.5, x);
  EXPECT_EQ((intptr_t)r, 104);
  EXPECT_EQ(got, "gimme v 4 1 3 2 4");
}

}  // namespace

namespace {

// A stand-in attribute: answers its name, its accessors and whether users may get or set it.
struct FakeAttr {
  // The object header must come first, because the same pointer is used both as t_object and as
  // FakeAttr.
  t_object ob;
  t_symbol *name;
  long canget, canset;
};
std::string accessed;
void *fake_getname(FakeAttr *a) { return a->name; }
void *fake_setter(t_object *, FakeAttr *a, long ac, t_atom *) {
  return accessed = std::string("set ") + a->name->s_name + " " + std::to_string(ac), nullptr;
}
// The atom goes back to the caller through av, so it has to outlive this call and is allocated
// from the kernel instead of being a local variable.
void *fake_getter(t_object *, FakeAttr *, t_atom_long *ac, t_atom **av) {
  *ac = 1;
  *av = (t_atom *)kel_getbytes(sizeof(t_atom));
  **av = L(11);
  return nullptr;
}
// Any name other than "get" yields the setter, so the fake does not depend on the exact name used
// to ask for it.
void *fake_getmethod(FakeAttr *, t_symbol *which) {
  return which == gensym("get") ? (void *)fake_getter : (void *)fake_setter;
}
// The flag itself travels in the pointer result: 0 becomes null and means no, anything else yes.
void *fake_canget(FakeAttr *a) { return (void *)a->canget; }
void *fake_canset(FakeAttr *a) { return (void *)a->canset; }
// This reads av[0] without looking at ac, which holds here because fake_getter supplies exactly
// one atom.
void *owner_dumpout(t_object *, t_symbol *name, long ac, t_atom *av) {
  return accessed = std::string("dump ") + name->s_name + " " + std::to_string(ac) + " " +
                    std::to_string(av[0].a_w.w_long), nullptr;
}

TEST(DispatchAttributes, AttributeMessagesFollowTheUserFlags) {
  t_class *ac = class_new("fakeattr", nullptr, nullptr, sizeof(FakeAttr), nullptr, 0);
  class_addmethod(ac, (method)fake_getname, "getname", A_CANT, 0);
  class_addmethod(ac, (method)fake_getmethod, "getmethod", A_CANT, 0);
  class_addmethod(ac, (method)fake_canget, "usercanget", A_CANT, 0);
  class_addmethod(ac, (method)fake_canset, "usercanset", A_CANT, 0);
  auto make_attr = [&](const char *name, long canget, long canset) {
    auto *a = (FakeAttr *)object_alloc(ac);
    a->name = gensym(name);
    a->canget = canget;
    a->canset = canset;
    return (t_object *)a;
  };
  t_class *oc = class_new("attrowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // Registered so that a refused attribute message falling through to the catch-all would leave
  // its text in got.
  class_addmethod(oc, (method)m_anything, "anything", A_GIMME, 0);
  class_addmethod(oc, (method)owner_dumpout, "dumpout", A_CANT, 0);
  class_addattr(oc, make_attr("open", 1, 1));
  class_addattr(oc, make_attr("sealed", 0, 0));
  class_register(nullptr, oc);
  t_object *x = object_alloc(oc);

  ConsoleCapture console;
  t_atom args[2] = {L(1), L(2)};
  accessed.clear();
  got.clear();
  typedmess(x, gensym("open"), 2, args);
  EXPECT_EQ(accessed, "set open 2");
  accessed.clear();
  // "get" before the attribute's name runs its getter, and the atoms go to the owner's "dumpout"
  // under the plain name: "open", one atom, value 11.
  typedmess(x, gensym("getopen"), 0, nullptr);
  EXPECT_EQ(accessed, "dump open 1 11");
  // Users may not set or get it: nothing is called, nothing is posted, not even "anything".
  accessed.clear();
  typedmess(x, gensym("sealed"), 1, args);
  typedmess(x, gensym("getsealed"), 0, nullptr);
  EXPECT_EQ(accessed, "");
  EXPECT_EQ(got, "");
  EXPECT_EQ(console.text(), "");
  // object_method reaches the accessor whatever the user flags say.
  object_method(x, gensym("sealed"), (void *)1, args);
  EXPECT_EQ(accessed, "set sealed 1");
  freeobject(x);
}

}  // namespace
