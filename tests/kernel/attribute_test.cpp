// Attributes: typed storage and conversion, filters, object helpers, creation arguments,
// the object's own attributes, notification of changes, and the quick reference.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_attr.h"
#include "kel/kel_notify.h"

namespace {

// Runs attributes against a small test class whose fields serve as their storage. Values set by
// name are converted to the attribute's type, pass through a filter if there is one, and land in
// the field at the registered offset or go to a custom setter; reading takes the way back. The
// tests then look at the fields directly, so a wrong offset or conversion shows. Later tests add
// attributes to single objects, follow change messages to an attached client, and send a message
// through a stored outlet.
struct Owner {
  t_object ob;
  void *obex;
  double f64;
  t_atom_long size[4];
  t_atom_long sizecount;
  t_symbol *color;
  t_atom_long values[300];
  t_atom_long received;  // the count the "values" setter was given
  // A pointer and not a vector, because objects come from object_alloc, which runs no C++
  // constructor. It has to start null, as the notify method tests it and owner() does not set it.
  std::vector<std::string> *heard;
};

// Records the count and stores nothing, so a test sees how many atoms reached the setter and not
// how many were sent.
t_max_err values_set(Owner *x, void *, t_atom_long ac, t_atom *) {
  x->received = ac;
  return 0;
}

t_class *owner_class() {
  // Built once and shared by the tests, so a change to the class or to its attribute objects lasts
  // into those that run later.
  static t_class *c = nullptr;
  if (c) return c;
  c = class_new("attrholder", (method)nullfn, nullptr, sizeof(Owner), nullptr, 0);
  class_obexoffset_set(c, offsetof(Owner, obex));
  class_addattr(c, attr_offset_new("f64", gensym("float64"), 0, nullptr, nullptr, offsetof(Owner, f64)));
  class_addattr(c, attr_offset_array_new("size", gensym("long"), 4, 0, nullptr, nullptr, offsetof(Owner, sizecount),
                                         offsetof(Owner, size)));
  class_addattr(c, attr_offset_new("color", gensym("symbol"), 0, nullptr, nullptr, offsetof(Owner, color)));
  class_addattr(c, attr_offset_new("locked", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                   offsetof(Owner, received)));
  class_addattr(c, attr_offset_new("values", gensym("long"), 0, nullptr, (method)values_set, offsetof(Owner, values)));
  class_addmethod(
      c,
      (method) + [](Owner *x, t_symbol *name, t_symbol *msg, void *, void *) -> void * {
        if (x->heard) x->heard->push_back(std::string(name->s_name) + " " + msg->s_name);
        return nullptr;
      },
      "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  return c;
}

Owner *owner() { return (Owner *)object_alloc(owner_class()); }

// Passes a zero count and a null pointer, which makes "get" allocate the array that is freed here.
// x is the owner for attributes stored in an object, and may be null for those that hold their own
// values.
std::vector<t_atom_long> longs(t_object *attr, void *x) {
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  object_method(attr, gensym("get"), x, &ac, &av);
  std::vector<t_atom_long> out;
  for (t_atom_long i = 0; i < ac; i++) out.push_back(atom_getlong(&av[i]));
  if (av) freebytes(av, (short)(ac * sizeof(t_atom)));
  return out;
}

TEST(Attribute, HeldValuesConvertByType) {
  t_object *a = attribute_new("c", gensym("char"), 0, nullptr, nullptr);
  EXPECT_EQ(longs(a, nullptr), (std::vector<t_atom_long>{0}));  // a new one holds one zero
  t_atom v;
  // 300 does not fit a char and keeps its low 8 bits: 300 - 256 = 44.
  atom_setlong(&v, 300);
  object_method(a, gensym("set"), nullptr, (void *)1, &v);
  EXPECT_EQ(longs(a, nullptr), (std::vector<t_atom_long>{44}));
  t_atom three[3];
  for (int i = 0; i < 3; i++) atom_setfloat(&three[i], i + 0.5);
  t_object *f = attribute_new("f", gensym("float32"), 0, nullptr, nullptr);
  object_method(f, gensym("set"), nullptr, (void *)3, three);
  EXPECT_EQ((intptr_t)object_method(f, gensym("getsize")), 3);
  // The caller's own array takes at most its count.
  t_atom two[2];
  t_atom_long ac = 2;
  t_atom *av = two;
  object_method(f, gensym("get"), nullptr, &ac, &av);
  EXPECT_EQ(ac, 2);
  EXPECT_EQ(atom_getfloat(&two[1]), 1.5f);
  freeobject(a);
  freeobject(f);
  ConsoleCapture console;
  // An unknown type is reported but still gives a usable attribute, not null.
  t_object *odd = attribute_new("odd", gensym("bogus"), 0, nullptr, nullptr);
  EXPECT_TRUE(console.has("zek.attribute: unknown type"));
  EXPECT_EQ(longs(odd, nullptr), (std::vector<t_atom_long>{0}));
  freeobject(odd);
}

TEST(Attribute, OffsetsAndArraysInTheOwner) {
  Owner *x = owner();
  object_attr_setlong(x, gensym("f64"), 3);
  EXPECT_EQ(x->f64, 3.0);
  EXPECT_EQ(object_attr_getfloat(x, gensym("f64")), 3.0f);
  // Filling all four first shows that a shorter set lowers the stored count. The read below has
  // room for four and still returns two.
  t_atom_long four[] = {5, 6, 7, 8};
  object_attr_setlong_array(x, gensym("size"), 4, four);
  t_atom_long two[] = {1, 2};
  object_attr_setlong_array(x, gensym("size"), 2, two);
  EXPECT_EQ(x->sizecount, 2);
  t_atom_long got[4] = {};
  EXPECT_EQ(object_attr_getlong_array(x, gensym("size"), 4, got), 2);
  EXPECT_EQ(got[1], 2);
  object_attr_setsym(x, gensym("color"), gensym("red"));
  EXPECT_EQ(object_attr_getsym(x, gensym("color")), gensym("red"));
  object_attr_setlong(x, gensym("color"), 5);  // not a symbol: the empty symbol
  EXPECT_EQ(x->color, _sym_nothing);
  // 300 values: 256 are sent.
  std::vector<t_atom_long> many(300, 1);
  object_attr_setlong_array(x, gensym("values"), 300, many.data());
  EXPECT_EQ(x->received, 256);
  EXPECT_EQ(object_attr_setlong(nullptr, gensym("f64"), 1), -1);
  EXPECT_EQ(object_attr_getlong(x, gensym("nosuch")), 0);
  EXPECT_EQ(object_attr_getsym(x, gensym(std::string(300, 'n').c_str())), nullptr);
  freeobject(x);
}

TEST(Attribute, ArrayWithoutCountZeroesTheRest) {
  struct Holder {
    t_object ob;
    t_atom_long a[4];
  } h{};
  // The zero before the array's offset means that there is no count field; offset 0 lies in the
  // object header and could not hold one. With no count to lower, a short set has to clear the
  // remaining elements, and the 9s written first make that visible.
  t_object *attr = attr_offset_array_new("arr", gensym("long"), 4, 0, nullptr, nullptr, 0, offsetof(Holder, a));
  for (int i = 0; i < 4; i++) h.a[i] = 9;
  t_atom in[2];
  atom_setlong(&in[0], 1);
  atom_setlong(&in[1], 2);
  object_method(attr, gensym("set"), &h, (void *)2, in);
  EXPECT_EQ(longs(attr, &h), (std::vector<t_atom_long>{1, 2, 0, 0}));
  freeobject(attr);
}

TEST(Attribute, FlagsAndMethodTypes) {
  // Hidden from the user does not mean unreadable: usercanget is 0 while canget stays 1, so code
  // can still read the value.
  t_object *a = attribute_new("a", gensym("long"), ATTR_GET_OPAQUE_USER | ATTR_SET_USURP | ATTR_GET_DEFER, nullptr,
                              nullptr);
  EXPECT_EQ((intptr_t)object_method(a, gensym("usercanget")), 0);
  EXPECT_EQ((intptr_t)object_method(a, gensym("usercanset")), 1);
  EXPECT_EQ((intptr_t)object_method(a, gensym("canget")), 1);
  EXPECT_EQ((intptr_t)object_method(a, gensym("getmethodtype"), gensym("get")), 65);
  EXPECT_EQ((intptr_t)object_method(a, gensym("getmethodtype"), gensym("set")), 66);
  EXPECT_EQ((intptr_t)object_method(a, gensym("getmethodtype"), gensym("other")), A_GIMME);
  EXPECT_EQ((t_symbol *)object_method(a, gensym("getname")), gensym("a"));
  EXPECT_EQ(object_method(a, gensym("getmethod"), gensym("other")), nullptr);
  freeobject(a);
}

// One value sent through a clip filter. The integer field says that the atom must come out as
// A_LONG although it went in as a float.
struct ClipCase {
  const char *type;
  double scale;
  bool usescale;
  double in;
  double want;
  bool integer;
};

TEST(AttributeFilter, ClipScalesThenClips) {
  // The filter's range is left at its default, which the rows show to be 0 to 1. Scaling comes
  // first: 0.26 times 10 is 2.6, clipped to 1, whereas clipping first would leave 2. For the
  // integer types the result is cut and not rounded, so 0.7 gives 0.
  const ClipCase cases[] = {
      {"float64", 1, false, 1.5, 1.0, false},
      {"float64", 1, false, -2, 0.0, false},
      {"float64", 1, false, 0.25, 0.25, false},
      {"long", 10, true, 0.26, 1, true},
      {"char", 1, false, 0.7, 0, true},
  };
  for (const ClipCase &c : cases) {
    t_object *attr = attribute_new("v", gensym(c.type), 0, nullptr, nullptr);
    t_object *f = attr_filter_clip_new();
    object_attr_setsym(f, gensym("type"), gensym(c.type));
    if (c.usescale) {
      object_attr_setfloat(f, gensym("scale"), c.scale);
      object_attr_setlong(f, gensym("usescale"), 1);
    }
    t_atom a;
    atom_setfloat(&a, c.in);
    object_method(f, gensym("filter"), (void *)1, &a, attr, attr);
    EXPECT_EQ(a.a_type, c.integer ? A_LONG : A_FLOAT) << c.type << " " << c.in;
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), (float)c.want) << c.type << " " << c.in;
    freeobject(f);
    freeobject(attr);
  }
}

// Rewrites the atoms in place, as longs. Doubling makes a pass visible in the number, so a filter
// that ran twice or not at all would show.
t_atom_long doubling(void *, void *, t_atom_long ac, t_atom *av) {
  for (t_atom_long i = 0; i < ac; i++) atom_setlong(&av[i], atom_getlong(&av[i]) * 2);
  return 0;
}

TEST(AttributeFilter, InstallersOnTheWayInAndOut) {
  Owner *x = owner();
  t_object *f64 = object_attr_get(x, gensym("f64"));
  ASSERT_EQ(attr_addfilter_clip(f64, 0, 10, 1, 1), 0);
  object_attr_setfloat(x, gensym("f64"), 12.5);
  EXPECT_EQ(x->f64, 10.0);
  ASSERT_EQ(attr_addfilter_clip_scale(f64, 2, 0, 100, 1, 1), 0);  // replaces the first; freed
  // 4 times 2 is stored as 8, and reading divides by 2 again, so the caller gets back the number
  // it set.
  object_attr_setfloat(x, gensym("f64"), 4);
  EXPECT_EQ(x->f64, 8.0);
  EXPECT_EQ(object_attr_getfloat(x, gensym("f64")), 4.0f);  // unscaled on the way out
  t_object *attr = attribute_new("p", gensym("long"), 0, nullptr, nullptr);
  ASSERT_EQ(attr_addfilterset_proc(attr, (method)doubling), 0);
  t_atom v;
  atom_setlong(&v, 3);
  object_method(attr, gensym("set"), x, (void *)1, &v);
  EXPECT_EQ(atom_getlong(&v), 3);  // the caller's atoms are left alone
  EXPECT_EQ(longs(attr, x), (std::vector<t_atom_long>{6}));
  ASSERT_EQ(attr_addfilterget_proc(attr, (method)doubling), 0);
  EXPECT_EQ(longs(attr, x), (std::vector<t_atom_long>{12}));
  EXPECT_EQ(attr_addfilterget_proc(nullptr, (method)doubling), -1);
  // Through a set filter, a setter never gets more atoms than the filtered copy holds.
  ASSERT_EQ(attr_addfilterset_proc(object_attr_get(x, gensym("values")), (method)doubling), 0);
  std::vector<t_atom> many(300);
  for (t_atom &a : many) atom_setlong(&a, 1);
  object_method(x, gensym("values"), (void *)300, many.data());
  EXPECT_EQ(x->received, 256);
  // An object without a filter method is refused.
  EXPECT_EQ((intptr_t)object_method(attr, gensym("filterset"), attr), -1);
  freeobject(attr);
  freeobject(x);
}

TEST(AttributeArgs, GroupsApplyLeftToRight) {
  ConsoleCapture console;
  Owner *x = owner();
  // Four groups follow one plain argument, and a group runs from its @ name to the next. "locked"
  // is refused for another reason than "bogus": it exists but the user may not set it, yet the
  // message is the same.
  t_atom av[9];
  atom_setsym(&av[0], gensym("first"));
  atom_setsym(&av[1], gensym("@size"));
  atom_setlong(&av[2], 3);
  atom_setlong(&av[3], 4);
  atom_setsym(&av[4], gensym("@color"));
  atom_setsym(&av[5], gensym("red"));
  atom_setsym(&av[6], gensym("@bogus"));
  atom_setlong(&av[7], 1);
  atom_setsym(&av[8], gensym("@locked"));
  EXPECT_EQ(attr_args_offset(9, av), 1);
  // With no @ name the offset equals the count, so a loop up to it covers the plain arguments in
  // both cases.
  EXPECT_EQ(attr_args_offset(1, av), 1);
  EXPECT_EQ(attr_args_offset(0, nullptr), 0);
  attr_args_process(x, 9, av);
  EXPECT_EQ(x->sizecount, 2);
  EXPECT_EQ(x->size[1], 4);
  EXPECT_EQ(x->color, gensym("red"));
  EXPECT_TRUE(console.has(error_line("attrholder: \"bogus\" is not a valid attribute argument")));
  EXPECT_TRUE(console.has(error_line("attrholder: \"locked\" is not a valid attribute argument")));
  freeobject(x);
}

TEST(ObjectAttributes, OwnAttributesClassFirstAndNotification) {
  std::vector<std::string> heard;
  Owner *x = owner();
  Owner *client = owner();
  client->heard = &heard;
  t_object *own = attribute_new("own", gensym("long"), 0, nullptr, nullptr);
  // From here x owns the attribute, so the test must not free it unless it is chucked.
  ASSERT_EQ(object_addattr(x, own), 0);
  t_object *again = attribute_new("own", gensym("long"), 0, nullptr, nullptr);
  ASSERT_EQ(object_addattr(x, again), 0);  // replaces (and frees) the first
  EXPECT_FALSE(object_isvalid(own));
  EXPECT_EQ(object_attr_get(x, gensym("own")), again);
  // A class attribute wins over an own one of the same name.
  t_object *shadow = attribute_new("f64", gensym("long"), 0, nullptr, nullptr);
  object_addattr(x, shadow);
  EXPECT_NE(object_attr_get(x, gensym("f64")), shadow);
  object_attr_setlong(x, gensym("own"), 7);
  EXPECT_EQ(object_attr_getlong(x, gensym("own")), 7);
  // The own f64 is listed beside the class one it cannot override, so names can repeat. The
  // returned array belongs to the caller.
  t_atom_long n = 0;
  t_symbol **names = nullptr;
  object_attr_getnames(x, &n, &names);
  EXPECT_EQ(n, 7);  // five of the class, two of its own
  freebytes(names, (short)(n * sizeof(t_symbol *)));
  // attr_modified reaches registered clients, also through object_attr_setvalueof.
  object_register(gensym("attrns"), gensym("watched"), x);
  object_attach(gensym("attrns"), gensym("watched"), client);
  t_atom v;
  atom_setlong(&v, 2);
  object_attr_setvalueof(x, gensym("own"), 1, &v);
  object_attr_setlong(x, gensym("f64"), 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"watched attr_modified", "watched attr_modified"}));
  // Chucking takes the object's own attribute out and leaves it alive, so the caller has to free
  // it.
  EXPECT_EQ(object_chuckattr(x, gensym("f64")), 0);
  EXPECT_EQ(object_deleteattr(x, gensym("own")), 0);
  EXPECT_EQ(object_attr_get(x, gensym("own")), nullptr);
  EXPECT_TRUE(object_isvalid(shadow));
  freeobject(shadow);
  EXPECT_EQ(object_addattr(x, nullptr), -2);
  object_addattr(x, attribute_new("leftover", gensym("long"), 0, nullptr, nullptr));  // goes with x
  freeobject(x);
  freeobject(client);
}

TEST(ObjectAttributes, QuickrefOfTheTester) {
  t_atom arg;
  atom_setsym(&arg, gensym("foo"));
  void *x = object_new_typed(gensym("nobox"), gensym("obex_tester"), 1, &arg);
  ASSERT_TRUE(x);
  t_symbol *items[256];
  // The count goes in as zero and tells nothing about the room, so the array must be large enough
  // for whatever the object lists.
  t_atom_long n = 0;
  object_obex_quickref(x, &n, items);
  std::vector<std::string> lines;
  for (t_atom_long i = 0; i < n; i++) lines.push_back(items[i]->s_name);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[1], "Attributes:");
  EXPECT_EQ(lines[2], "    attrchar [int] (val = 0)");
  EXPECT_EQ(lines[3], "    attrfloat [float] (val = 0.00)");
  EXPECT_EQ(lines[5], "    attrintarray [int array[4]] (val = 0 10 20 30)");
  EXPECT_EQ(lines[6], "    attrsym [symbol] (val = foo)");
  EXPECT_EQ(lines[8], "Messages:");
  auto has = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("    bang "));
  EXPECT_TRUE(has("    int [int [0]]"));
  EXPECT_FALSE(has("    cant "));
  freeobject(x);
}

TEST(ObjectAttributes, ReportsBySymbolReachTheConsole) {
  ConsoleCapture console;
  Owner *x = owner();
  error_sym(x, gensym("broken"));
  post_sym(x, gensym("fine"));
  // Runs the queued work first, since the reports may still be waiting there when the calls
  // return.
  qelem_run();
  EXPECT_TRUE(console.has(error_line("attrholder: broken"))) << console.text();
  EXPECT_TRUE(console.has("attrholder: fine")) << console.text();
  freeobject(x);
}

TEST(ObjectAttributes, SymbolArraySort) {
  // Sorting is in place and by text, with a prefix before the longer name.
  t_symbol *s[] = {gensym("b"), gensym("a"), gensym("ab")};
  symbolarray_sort(3, s);
  EXPECT_EQ(s[0], gensym("a"));
  EXPECT_EQ(s[1], gensym("ab"));
  EXPECT_EQ(s[2], gensym("b"));
}

}  // namespace

namespace {

// The object header comes first so that a Listener pointer can pass as an object pointer. The
// string lives in memory from object_alloc, so the test has to construct and destroy it by hand.
struct Listener {
  t_object ob;
  std::string heard;
};

TEST(ObjectAttributes, DumpoutSendsThroughTheStoredOutlet) {
  static t_class *lc = nullptr;
  if (!lc) {
    lc = class_new("dumplistener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    class_addmethod(
        lc,
        (method) + [](Listener *x, t_symbol *s, long ac, t_atom *av) -> void * {
          x->heard = std::string(s->s_name) + " " + std::to_string(ac) + " " + atom_getsym(av)->s_name;
          return nullptr;
        },
        "color", A_GIMME, 0);
  }
  Owner *x = owner();
  EXPECT_EQ(object_obex_dumpout(x, gensym("color"), 0, nullptr), nullptr);  // no outlet: nothing
  auto *l = (Listener *)object_alloc(lc);
  new (&l->heard) std::string;
  auto *out = (t_outlet *)outlet_new(x, nullptr);
  ASSERT_EQ(outlet_add(out, l), 0);
  // object_obex_dumpout finds its outlet under this key, so the call that did nothing before now
  // reaches the listener.
  object_obex_store(x, gensym("dumpout"), (t_object *)out);
  t_atom v;
  atom_setsym(&v, gensym("red"));
  object_obex_dumpout(x, gensym("color"), 1, &v);
  EXPECT_EQ(l->heard, "color 1 red");
  // Disconnected while the outlet and the listener both still exist, so neither is left with a
  // link to a freed object.
  outlet_rm(out, l);
  freeobject(x);  // the outlet belongs to the object, not to its obex
  // Has to run before freeobject releases the memory that the string lives in.
  l->heard.~basic_string();
  freeobject(l);
}

}  // namespace
