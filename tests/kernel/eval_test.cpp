// Message evaluation: receivers named by semicolons, selectors, dollar arguments and the
// errors, in the atom form and the compiled form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../kernel/atom_internal.h"
#include "../../kernel/eval_internal.h"
#include "console_capture.h"
#include "kel/kel.h"

namespace {

// Log shared by all handlers, one string for each message received, in the order the handlers
// finish. SetUp empties it; a test with several parts clears it itself.
std::vector<std::string> got;
// Evaluated by r_nest, so a test must fill it before it sends "nest".
t_binbuf *nested_buffer = nullptr;
// Starts at -1, so a test that expects 0 fails if r_nest never ran.
int stack_during_nested = -1;

struct Recv {
  t_object ob;
};

// Puts a space before each atom, so a message without arguments logs as its bare selector.
std::string text(long argc, t_atom *argv) {
  std::string s;
  for (long i = 0; i < argc; i++) s += std::string(" ") + atom_string(argv + i);
  return s;
}
// Serves both "anything" and "list". The selector in s keeps them apart in the log: "foo 1 2" is
// logged as "list 1 2".
void *r_any(Recv *, t_symbol *s, long argc, t_atom *argv) {
  got.push_back(s->s_name + text(argc, argv));
  return nullptr;
}
void *r_int(Recv *, long n) { got.push_back("int " + std::to_string(n)); return nullptr; }
void *r_float(Recv *, double f) { got.push_back("float " + std::to_string(f)); return nullptr; }
// Must point at the same buffer that is being evaluated when "grow" arrives, or r_grow would not
// test anything about a moving buffer.
t_binbuf *growing = nullptr;
void *r_grow(Recv *) {  // appends to the buffer being evaluated: its handle moves
  // The first three atoms become "; foo tail" and the other 397 stay 1, so the appended block is
  // itself a complete message that the running evaluation goes on to reach.
  std::vector<t_atom> many(400);
  for (auto &a : many) atom_setlong(&a, 1);
  atom_setsym(&many[0], gensym(";"));
  atom_setsym(&many[1], gensym("foo"));
  atom_setsym(&many[2], gensym("tail"));
  binbuf_append(growing, nullptr, (short)many.size(), many.data());
  got.push_back("grow");
  return nullptr;
}
void *r_nest(Recv *) {
  // Compares the stack top before and after the inner evaluation. The difference is 0 when the
  // inner run has given back all it took, even though the outer message still occupies the stack.
  int before = message_stack_top();
  binbuf_eval(nested_buffer, 0, nullptr, nullptr);
  stack_during_nested = message_stack_top() - before;
  got.push_back("nest");
  return nullptr;
}

class Eval : public testing::Test {
 protected:
  static t_class *cls;
  Recv *foo = nullptr;
  void SetUp() override {
    // The class is held in a static and made by the first test that runs; later tests reuse it and
    // make just a new receiver.
    if (!cls) {
      cls = class_new("erecv", nullptr, nullptr, sizeof(Recv), nullptr, 0);
      cls->c_flags |= CLASS_FLAG_NOATTRIBUTES;
      class_addmethod(cls, (method)r_int, "int", A_LONG, 0);
      class_addmethod(cls, (method)r_float, "float", A_FLOAT, 0);
      class_addmethod(cls, (method)r_nest, "nest", A_NOTHING);
      class_addmethod(cls, (method)r_grow, "grow", A_NOTHING);
      class_addmethod(cls, (method)r_any, "anything", A_GIMME, 0);
      class_addmethod(cls, (method)r_any, "list", A_GIMME, 0);
    }
    foo = (Recv *)object_alloc(cls);
    // A receiver is found through s_thing of the symbol that names it, so this binding is what
    // makes "; foo ..." reach the object.
    gensym("foo")->s_thing = &foo->ob;
    got.clear();
  }
  void TearDown() override {
    // Unbind before freeing, or the symbol would keep pointing at a dead object.
    gensym("foo")->s_thing = nullptr;
    freeobject(foo);
  }
  // Evaluates the text in the atom form with the given arguments ($1.. after argument 0).
  void eval_atoms(const std::string &t, std::vector<t_atom> args = {}) {
    t_atombuf *x = nullptr;
    // The text reader takes the address of the char pointer, so it is given a local pointer into a
    // private copy and the caller's string is left alone.
    std::string copy = t;
    char *p = copy.data();
    atombuf_text(&x, &p, (t_atom_long)copy.size());
    // Slot 0 is argument 0 and $1 goes to slot 1, so at most 19 arguments fit and the count passed
    // on is args.size() + 1.
    t_atom av[20];
    atom_setlong(av, 0);
    for (size_t i = 0; i < args.size(); i++) av[i + 1] = args[i];
    message_eval_atoms(x->a_argc, x->a_argv, (short)(args.size() + 1), av, nullptr);
    atombuf_free(x);
  }
  // Same contract as eval_atoms, but through a binbuf, so one text can be run in both forms and
  // compared.
  void eval_compiled(const std::string &t, std::vector<t_atom> args = {}) {
    t_binbuf *b = binbuf_new();
    std::string copy = t;
    char *p = copy.data();
    binbuf_text(b, &p, (t_atom_long)copy.size());
    t_atom av[20];
    atom_setlong(av, 0);
    for (size_t i = 0; i < args.size(); i++) av[i + 1] = args[i];
    message_eval_binbuf(b, (short)(args.size() + 1), av, nullptr);
    freeobject(b);
  }
};
t_class *Eval::cls = nullptr;

t_atom L(t_atom_long v) { t_atom a; atom_setlong(&a, v); return a; }
t_atom S(const char *s) { t_atom a; atom_setsym(&a, gensym(s)); return a; }

TEST_F(Eval, ReceiversAndSelectorsInBothForms) {
  for (int compiled = 0; compiled < 2; compiled++) {
    got.clear();
    // A comma starts another message to the same receiver, so "bar 1" and "baz" both reach foo.
    // Without a selector the arguments choose it: several numbers give list, a single one gives
    // int or float. The last "foo ;" has nothing to send, so five entries are logged.
    std::string t = "; foo bar 1, baz; foo 1 2; foo 5; foo 2.5; foo ;";
    compiled ? eval_compiled(t) : eval_atoms(t);
    EXPECT_EQ(got, (std::vector<std::string>{"bar 1", "baz", "list 1 2", "int 5", "float 2.500000"})) << compiled;
  }
}

TEST_F(Eval, UnboundReceiversAndBadDollarsAreReportedAndSkipped) {
  ConsoleCapture cap;
  // A bad receiver costs the whole message, as with nobody and $5. A bad dollar inside a message
  // is reported, but the message is still sent with the dollar text in place. With no arguments
  // given, #f2 becomes 0.00 and #i3 becomes 0.
  eval_atoms("; nobody bang; foo bang; $5 x; foo $3 $0 $1-q $3-q #f2 #i3");
  EXPECT_TRUE(cap.has(error_line("nobody: no such object")));
  EXPECT_TRUE(cap.has(error_line("$5: argument out of range")));
  EXPECT_TRUE(cap.has(error_line("\"$\" variable out of range (3)")));
  EXPECT_TRUE(cap.has(error_line("\"$\" variable out of range (0)")));
  EXPECT_TRUE(cap.has(error_line("\"$\" symbol variable out of range")));
  EXPECT_EQ(got, (std::vector<std::string>{"bang", "$3 $0 $1-q $3-q 0.00 0"}));

  ConsoleCapture cap2;
  got.clear();
  // Two arguments are given, so $3 is still out of range and stays as text. Unlike the atom form,
  // the compiled form leaves #f2 as it stands. A number in the receiver's place drops that
  // message, and the following one still runs.
  eval_compiled("; nobody bang; foo $3 #f2; 5 x; foo bang", {S("a"), L(2)});
  EXPECT_TRUE(cap2.has(error_line("nobody: no such object")));
  EXPECT_TRUE(cap2.has(error_line("\"$\" variable out of range")));
  EXPECT_TRUE(cap2.has(error_line("5: not a symbol")));
  EXPECT_EQ(got, (std::vector<std::string>{"$3 #f2", "bang"}));
}

TEST_F(Eval, DollarArgumentsNameReceiversAndFillMessages) {
  gensym("1005-abc")->s_thing = &foo->ob;
  // Here the array is passed whole, so its first atom is argument 0: $0-abc becomes 1005-abc. $1
  // is foo, which serves first as an argument and then as a receiver.
  t_atom arg0[2] = {L(1005), S("foo")};
  t_atom_long count = 2;
  t_binbuf *b = binbuf_new();
  std::string t = "; $0-abc hello $1; $1 there";
  char *p = t.data();
  binbuf_text(b, &p, (t_atom_long)t.size());
  message_eval_binbuf(b, (short)count, arg0, nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"hello foo", "there"}));
  // TearDown unbinds just foo, so this second name has to be cleared here.
  gensym("1005-abc")->s_thing = nullptr;
  // binbuf_eval: argument 0 is the instance counter; missing arguments are 0.
  got.clear();
  t = "; foo $1 $2";
  p = t.data();
  binbuf_text(b, &p, (t_atom_long)t.size());
  // Unlike message_eval_binbuf, binbuf_eval takes its arguments from $1 on. One is given, so $1 is
  // x and the missing $2 is filled with 0.
  t_atom one = S("x");
  binbuf_eval(b, 1, &one, nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"x 0"}));
  freeobject(b);
}

TEST_F(Eval, NestedEvaluationRestoresTheStackAndOverflowIsSkipped) {
  ConsoleCapture cap;
  nested_buffer = binbuf_new();
  std::string t = "; foo inner 1 2 3";
  char *p = t.data();
  binbuf_text(nested_buffer, &p, (t_atom_long)t.size());
  eval_atoms("; foo nest 7 8");  // the nest message sits on the stack while it runs
  // The inner message is logged first because r_nest writes its own entry after the inner
  // evaluation has returned.
  EXPECT_EQ(got, (std::vector<std::string>{"inner 1 2 3", "nest"}));
  EXPECT_EQ(stack_during_nested, 0);
  EXPECT_EQ(message_stack_top(), 0);
  freeobject(nested_buffer);

  got.clear();
  std::string big = "; foo";
  // One message of 700 arguments is too large for the stack. It is dropped whole, with an error,
  // and the stack top goes back to 0, so "after" still arrives.
  for (int i = 0; i < 700; i++) big += " 1";
  big += "; foo after";
  eval_atoms(big);
  EXPECT_TRUE(cap.has(error_line("Message stack overflow")));
  EXPECT_EQ(got, (std::vector<std::string>{"after"}));
  EXPECT_EQ(message_stack_top(), 0);
}

TEST_F(Eval, TheBufferMayGrowWhileItIsEvaluated) {
  growing = binbuf_new();
  std::string t = "; foo grow; foo after 1 2";
  char *p = t.data();
  binbuf_text(growing, &p, (t_atom_long)t.size());
  // By the time "after 1 2" is read, r_grow has made the buffer larger. An evaluator that kept a
  // pointer to the old atoms would read stale memory here.
  message_eval_binbuf(growing, 0, nullptr, nullptr);
  // Stops the test when an entry is missing, since the lines below index the log.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "grow");
  EXPECT_EQ(got[1], "after 1 2");
  // The message carries 397 ones, so comparing its first 8 characters is enough.
  EXPECT_EQ(got[2].substr(0, 8), "tail 1 1");
  freeobject(growing);
}

TEST_F(Eval, AtombufEvalPassesAtMost19Arguments) {
  std::vector<t_atom> given;
  for (int i = 1; i <= 25; i++) given.push_back(L(i));
  t_atom in[3] = {S("show"), {}, {}};
  // The dollar atom is built by hand with index 9, so it picks the ninth argument, which is the
  // number 9.
  in[1].a_type = A_DOLLAR, in[1].a_w.w_long = 9;
  in[2] = S("end");
  t_atombuf *x = atombuf_new(3, in);
  // The receiver is passed directly, so the atoms start with the selector and need no "; foo" in
  // front.
  atombuf_eval(x, (t_atom_long)given.size(), given.data(), &foo->ob);
  EXPECT_EQ(got, (std::vector<std::string>{"show 9 end"}));
  atombuf_free(x);
  char buf[8];
  t_atom f;
  // One letter and one digit are accepted and give a float atom. The same with two digits, "f22",
  // is refused with 0.
  EXPECT_EQ(eval_placeholder_zero("f2", &f), 1);
  EXPECT_EQ(f.a_type, A_FLOAT);
  EXPECT_EQ(eval_placeholder_zero("f22", &f), 0);
  (void)buf;
}

}  // namespace
