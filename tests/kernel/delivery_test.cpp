// Inlets, outlets and delivery: conversions, list spreading, connection order and refusal,
// the stack guard on every thread, proxies and grab.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <pthread.h>

#include <atomic>
#include <thread>

#include <string>
#include <vector>

#include "../../kernel/inout_internal.h"
#include "../../kernel/kernel_internal.h"
#include "console_capture.h"
#include "kel/kel.h"

namespace {

std::vector<std::string> calls;  // what the test objects received, in order

struct Dt {
  t_object ob;
  t_outlet *out;
  t_atom_long cell;
  t_atom_long seen_inlet;   // proxy_getinlet while in the method
  t_atom_long seen_cell;
  void *self_proxy;         // a proxy the object sends itself through
  t_atom_long tag;
};

std::string tag(Dt *x) { return std::to_string(x->tag) + ":"; }
void *dt_bang(Dt *x) {
  calls.push_back(tag(x) + "bang");
  x->seen_inlet = proxy_getinlet(&x->ob);
  x->seen_cell = x->cell;
  if (x->self_proxy) {  // sends itself an int through proxy 1
    void *p = x->self_proxy;
    x->self_proxy = nullptr;
    object_method(p, gensym("int"), (void *)5);
    calls.push_back("after:" + std::to_string(proxy_getinlet(&x->ob)) + "," + std::to_string(x->cell));
  }
  return nullptr;
}
void *dt_int(Dt *x, long n) {
  calls.push_back(tag(x) + "int " + std::to_string(n));
  x->seen_inlet = proxy_getinlet(&x->ob);
  return nullptr;
}
void *nest_proxy = nullptr;
Dt *nest_owner = nullptr;
int nest_left = 0;
t_atom_long nest_seen = -1;
void *dt_float(Dt *x, double f) {
  if (x == nest_owner && nest_left > 0) {  // re-enters through the same proxy
    nest_left--;
    typedef void *(*fl)(void *, double);
    ((fl)zgetfn(nest_proxy, gensym("float")))(nest_proxy, f);
    if (nest_left == 0) nest_seen = proxy_getinlet(&x->ob);
    return nullptr;
  }
  calls.push_back(tag(x) + "float " + std::to_string(f));
  return nullptr;
}
void *dt_in1(Dt *x, long n) { calls.push_back(tag(x) + "in1 " + std::to_string(n)); return nullptr; }
void *dt_in3(Dt *x, long n) { calls.push_back(tag(x) + "in3 " + std::to_string(n)); return nullptr; }
void *dt_ft1(Dt *x, double f) { calls.push_back(tag(x) + "ft1 " + std::to_string(f)); return nullptr; }
void *dt_ft2(Dt *x, double f) { calls.push_back(tag(x) + "ft2 " + std::to_string(f)); return nullptr; }
void *dt_anything(Dt *x, t_symbol *s, long argc, t_atom *) {
  calls.push_back(tag(x) + s->s_name + " " + std::to_string(argc));
  return nullptr;
}
// Passes its int on, and echoes a bang to itself (endless recursion when wired to itself).
void *pass_int(Dt *x, long n) { outlet_int(x->out, (t_atom_long)n); return nullptr; }
void *pass_bang(Dt *x) { outlet_bang(x->out); return nullptr; }
// Sends 7 out of its outlet: grabbed, it reaches the grabber's receivers instead.
void *send7(Dt *x) { outlet_int(x->out, 7); return nullptr; }

t_class *make_class(const char *name, bool with_list, bool passer) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(Dt), nullptr, 0);
  c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
  class_addmethod(c, passer ? (method)pass_bang : (method)dt_bang, "bang", A_NOTHING);
  class_addmethod(c, passer ? (method)pass_int : (method)dt_int, "int", A_LONG, 0);
  class_addmethod(c, (method)dt_float, "float", A_FLOAT, 0);
  class_addmethod(c, (method)dt_in1, "in1", A_LONG, 0);
  class_addmethod(c, (method)dt_in3, "in3", A_LONG, 0);
  class_addmethod(c, (method)dt_ft1, "ft1", A_FLOAT, 0);
  class_addmethod(c, (method)dt_ft2, "ft2", A_FLOAT, 0);
  class_addmethod(c, (method)send7, "send7", A_NOTHING);
  if (with_list) class_addmethod(c, (method)dt_anything, "list", A_GIMME, 0);
  class_addmethod(c, (method)dt_anything, "anything", A_GIMME, 0);
  return c;
}

class Delivery : public testing::Test {
 protected:
  static t_class *plain, *passer;
  static void SetUpTestSuite() {
    if (!plain) plain = make_class("dtest", false, false);
    if (!passer) passer = make_class("dpass", false, true);
  }
  void SetUp() override { calls.clear(); }
  void TearDown() override {
    for (Dt *x : made) freeobject(x);
  }
  Dt *make(t_class *c = nullptr) {
    auto *x = (Dt *)object_alloc(c ? c : plain);
    x->tag = (t_atom_long)made.size();
    made.push_back(x);
    return x;
  }
  std::vector<Dt *> made;
};
t_class *Delivery::plain = nullptr;
t_class *Delivery::passer = nullptr;

KEL_THREAD_TEST_F(Delivery, InletsConvertBetweenIntAndFloat) {
  Dt *a = make(), *b = make();
  t_outlet *io = (t_outlet *)intout(a);
  t_outlet *fo = (t_outlet *)floatout(a);
  void *ft2 = floatin(b, 2);
  void *in1 = intin(b, 1);
  ASSERT_EQ(outlet_add(io, ft2), 0);
  ASSERT_EQ(outlet_add(fo, in1), 0);
  outlet_int(io, 5);
  outlet_float(fo, -2.7);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:ft2 5.000000", "1:in1 -2"}));
}

KEL_THREAD_TEST_F(Delivery, ListsSpreadOverInlets) {
  Dt *a = make(), *b = make();
  intin(b, 3);
  intin(b, 2);
  floatin(b, 1);
  t_outlet *lo = (t_outlet *)listout(a);
  outlet_add(lo, b);
  t_atom l[4];
  atom_setlong(l, 1), atom_setfloat(l + 1, 2.5), atom_setsym(l + 2, gensym("foo")), atom_setlong(l + 3, 4);
  outlet_list(lo, nullptr, 4, l);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:ft1 2.500000", "1:in3 4", "1:int 1"}));
  calls.clear();
  outlet_list(lo, nullptr, 1, l + 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:float 2.500000"}));
}

KEL_THREAD_TEST_F(Delivery, OrderDuplicatesAndRefusal) {
  ConsoleCapture cap;
  Dt *src = make(), *a = make(), *b = make();
  t_outlet *o = (t_outlet *)outlet_new(src, nullptr);
  outlet_add(o, a);
  outlet_add(o, b);
  outlet_add(o, b);
  EXPECT_TRUE(cap.has(warning_line("outlet_add: already in table")));
  outlet_bang(o);  // head first: the newest connection runs first, each to completion
  EXPECT_EQ(calls, (std::vector<std::string>{"2:bang", "2:bang", "1:bang"}));
  outlet_rm(o, b);
  outlet_rm(o, b);
  outlet_rm(o, b);
  EXPECT_TRUE(cap.has(check_line("outlet_rm: wasn't in table")));

  t_outlet *io = (t_outlet *)intout(src);
  void *bang_only = inlet_new(a, "bang");
  EXPECT_EQ(outlet_add(io, bang_only), 1);
  EXPECT_TRUE(cap.has(error_line("can't connect (dtest) to (dtest)")));
  EXPECT_TRUE(cap.has("(doesn't match 'int)"));
  EXPECT_EQ(io->o_connections, nullptr);
  EXPECT_EQ(outlet_canconnect(b, io), 1);
  EXPECT_EQ(outlet_isconnectedto(o, a), 1);
}

KEL_THREAD_TEST_F(Delivery, UntypedOutletsReportMissingMethodsAndGoOn) {
  ConsoleCapture cap;
  Dt *src = make(), *a = make();
  Dt *odd = (Dt *)object_alloc(class_new("dnothing", nullptr, nullptr, sizeof(Dt), nullptr, 0));
  t_outlet *o = (t_outlet *)outlet_new(src, nullptr);
  outlet_add(o, a);
  outlet_add(o, odd);
  outlet_int(o, 3);
  EXPECT_TRUE(cap.has(error_line("dnothing: doesn't understand \"int\"")));
  EXPECT_EQ(calls, (std::vector<std::string>{"1:int 3"}));
  outlet_rm(o, odd);
  freeobject(odd);
  // A typed outlet to a receiver without the method: nothing, silently.
  calls.clear();
  t_outlet *t = (t_outlet *)outlet_new(src, "fixfix");
  outlet_add(t, a);
  outlet_fixfix(t, 1, 2);
  EXPECT_TRUE(calls.empty());
}

KEL_THREAD_TEST_F(Delivery, OutletAtomsAndNumberedInletRange) {
  ConsoleCapture cap;
  Dt *src = make(), *a = make();
  t_outlet *o = (t_outlet *)outlet_new(src, nullptr);
  outlet_add(o, a);
  t_atom stop;
  atom_setsym(&stop, gensym("stop"));
  outlet_atoms(o, 1, &stop);
  t_atom two[2];
  atom_setlong(two, 1), atom_setlong(two + 1, 2);
  outlet_atoms(o, 2, two);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:stop 0", "1:int 1"}));  // the list spreads
  EXPECT_EQ(intin(a, 0), nullptr);
  EXPECT_EQ(intin(a, 10), nullptr);
  EXPECT_TRUE(cap.has("\xA5 external object error:"));
  EXPECT_TRUE(cap.has("inlet 10 out of range"));
}

KEL_THREAD_TEST_F(Delivery, DeepChainsPassAndFreeingUnlinks) {
  std::vector<Dt *> chain;
  for (int i = 0; i < 200; i++) {
    Dt *x = make(passer);
    x->out = (t_outlet *)intout(x);
    if (!chain.empty()) outlet_add(chain.back()->out, x);
    chain.push_back(x);
  }
  Dt *end = make();
  outlet_add(chain.back()->out, end);
  EXPECT_NE(outlet_int(chain.front()->out, 9), nullptr);  // far past depth 24 with ample stack
  EXPECT_EQ(calls, (std::vector<std::string>{"200:int 9"}));
  EXPECT_EQ(delivery_depth(), 0);
  // An inlet freed while a cord ends at it takes the cord with it.
  Dt *b = make();
  void *in = intin(b, 1);
  outlet_add(chain.back()->out, in);
  freeobject(b);
  made.pop_back();
  outlet_int(chain.back()->out, 1);
  EXPECT_EQ(calls.back(), "200:int 1");
}

// Recursion through a cord from an object back to itself, on a thread with the given stack.
struct Runaway {
  void *result = (void *)1;
  t_atom_long depth_after = -1;
  static void *run(void *arg) {
    auto *r = (Runaway *)arg;
    r->result = outlet_bang(r->out);
    r->depth_after = delivery_depth();
    return nullptr;
  }
  t_outlet *out = nullptr;
};

KEL_THREAD_TEST_F(Delivery, StackGuardStopsRunawayRecursionOnEveryThread) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own call stack is shorter than the recursion this needs";
#endif
  Dt *x = make(passer);
  x->out = (t_outlet *)bangout(x);
  outlet_add(x->out, x);
  for (size_t stack : {(size_t)512 * 1024, (size_t)4 * 1024 * 1024}) {
    ConsoleCapture cap;
    Runaway r;
    r.out = x->out;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, Runaway::run, &r), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(r.depth_after, 0);
    EXPECT_TRUE(cap.has(error_line("Stack overflow. Choose Resume to restart the scheduler"))) << stack;
    EXPECT_EQ(delivery_depth(), 0);  // the main thread's count is its own
  }
  ConsoleCapture cap;
  outlet_bang(x->out);  // and on the main thread
  EXPECT_TRUE(cap.has(error_line("Stack overflow. Choose Resume to restart the scheduler")));
  EXPECT_EQ(delivery_depth(), 0);
  outlet_rm(x->out, x);
}

// Two cords from an object back to itself and one on to another: each level of the recursion
// would start a second one as the first returns. After the overflow nothing more is delivered
// until the outermost delivery has returned; then delivery goes on as before.
KEL_THREAD_TEST_F(Delivery, AfterAnOverflowNothingIsDeliveredUntilTheOutermostReturns) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own call stack is shorter than the recursion this needs";
#endif
  Dt *x = make(passer), *after = make();
  x->out = (t_outlet *)bangout(x);
  outlet_add(x->out, after);
  {
    ConsoleCapture quiet;  // the warnings of the second cord to x
    outlet_add(x->out, x);
    outlet_add(x->out, x);
  }
  ConsoleCapture cap;
  EXPECT_NE(outlet_bang(x->out), nullptr);  // the outermost walk itself ran
  EXPECT_EQ(cap.lines(), std::vector<std::string>{error_line("Stack overflow. Choose Resume to restart the scheduler")});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(delivery_depth(), 0);
  sched_restart();
  while (x->out->o_connections && x->out->o_connections->receiver == x) outlet_rm(x->out, x);
  EXPECT_NE(outlet_bang(x->out), nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"1:bang"});
}

KEL_THREAD_TEST_F(Delivery, ProxiesTellTheInlet) {
  ConsoleCapture cap;
  Dt *src = make(), *x = make();
  void *p2 = proxy_new(x, 2, &x->cell);
  void *p1 = proxy_new(x, 1, &x->cell);
  t_outlet *o = (t_outlet *)outlet_new(src, nullptr);
  outlet_add(o, x->ob.o_inlet->i_next);  // the second inlet: proxy 2
  x->seen_inlet = x->seen_cell = -1;
  outlet_bang(o);
  EXPECT_EQ(x->seen_inlet, 2);
  EXPECT_EQ(x->seen_cell, 2);
  EXPECT_EQ(x->cell, 0);
  EXPECT_EQ(proxy_getinlet(&x->ob), 0);
  // Nested: inside the bang from proxy 2, the owner sends itself an int through proxy 1.
  calls.clear();
  x->self_proxy = p1;
  outlet_bang(o);
  EXPECT_EQ(x->seen_inlet, 1);  // seen by the inner int method
  EXPECT_EQ(calls.back(), "after:2,2");
  EXPECT_EQ(x->cell, 0);
  EXPECT_EQ(gensym("__proxy_getinlet__")->s_thing, (t_object *)(void *)proxy_getinlet);
  // A delivery nested twelve deep through one proxy keeps its thread stack in bounds.
  nest_proxy = p1;
  nest_owner = x;
  nest_left = 12;
  object_method(p1, gensym("float"), nullptr);
  EXPECT_EQ(nest_seen, 1);
  EXPECT_EQ(proxy_getinlet(&x->ob), 0);
  Dt *y = (Dt *)object_alloc(class_new("dnoint", nullptr, nullptr, sizeof(Dt), nullptr, 0));
  void *py = proxy_new(y, 1, nullptr);
  object_method(py, gensym("int"), (void *)3);
  EXPECT_TRUE(cap.has(error_line("dnoint doesn't understand \"int\"")));
  freeobject(y);
  (void)p2;
}

int userconnects = 0;
void *dt_userconnect(Dt *, void *) { userconnects++; return nullptr; }

// A cord into a patcher box: the patcher's inlet hands messages to the outlet of the inlet box
// inside, which is fed by that inlet; questions about the cord go through to the outside.
KEL_THREAD_TEST_F(Delivery, CordsIntoPatchersPassThroughTheFeedingInlet) {
  t_class *c = make_class("duser", false, false);
  class_addmethod(c, (method)dt_userconnect, "userconnect", A_CANT, 0);
  Dt *outside = make(c), *patcher = make(), *inletbox = make(), *inner = make();
  t_outlet *src = (t_outlet *)intout(outside);
  t_outlet *through = (t_outlet *)intout(inletbox);
  t_inlet *pin = (t_inlet *)inlet_new(patcher, nullptr);
  inlet_to(pin, through);
  through->o_feeding = pin;
  outlet_add(src, pin);
  outlet_add(through, inner);
  outlet_int(src, 4);
  EXPECT_EQ(calls, (std::vector<std::string>{"3:int 4"}));
  EXPECT_EQ(outlet_chain_typeis(through, _sym_int), 1);
  EXPECT_EQ(outlet_chain_typeis(through, _sym_float), 0);
  outlet_userconnect(through);
  EXPECT_EQ(userconnects, 1);
  outlet_userconnect(src);
  EXPECT_EQ(userconnects, 2);
  varmess(inner, gensym("in1"), (void *)(intptr_t)9, nullptr, 1, nullptr);
  EXPECT_EQ(calls.back(), "3:in1 9");
}

std::atomic<int> wrong_inlet{0};
void *check_inlet(Dt *x, long expected) {
  if (proxy_getinlet(&x->ob) != expected) wrong_inlet++;
  return nullptr;
}

KEL_THREAD_TEST_F(Delivery, ProxiesAnswerPerThread) {
  t_class *c = class_new("dthreads", nullptr, nullptr, sizeof(Dt), nullptr, 0);
  class_addmethod(c, (method)check_inlet, "int", A_LONG, 0);
  Dt *x = (Dt *)object_alloc(c);
  void *p2 = proxy_new(x, 2, nullptr);
  void *p1 = proxy_new(x, 1, nullptr);
  typedef void *(*fn)(void *, intptr_t);
  auto run = [](void *proxy, long id) {
    fn f = (fn)zgetfn(proxy, gensym("int"));
    for (int i = 0; i < 20000; i++) f(proxy, id);
  };
  std::thread a(run, p1, 1), b(run, p2, 2);
  a.join();
  b.join();
  EXPECT_EQ(wrong_inlet.load(), 0);
  freeobject(x);
}

KEL_THREAD_TEST_F(Delivery, GrabRedirectsTheReceiversOutlets) {
  Dt *grabber = make(), *inner = make(), *catcher = make(), *normal = make();
  inner->out = (t_outlet *)intout(inner);
  outlet_add(inner->out, normal);
  t_outlet *catching = (t_outlet *)intout(grabber);
  t_outlet *sending = (t_outlet *)outlet_append(grabber, nullptr);
  outlet_add(catching, catcher);
  outlet_add(sending, inner);
  outlet_grab(sending, catching, gensym("send7"), 0, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"2:int 7"}));
  calls.clear();
  outlet_int(inner->out, 8);  // restored afterwards
  EXPECT_EQ(calls, (std::vector<std::string>{"3:int 8"}));
}

// A receiver that, when banged, hands its place on the outlet to another.
t_outlet *handover_outlet = nullptr;
Dt *handover_to = nullptr;
void *handover_bang(Dt *x) {
  calls.push_back(tag(x) + "bang");
  if (handover_to) {
    outlet_rm(handover_outlet, x);
    outlet_add(handover_outlet, handover_to);
    handover_to = nullptr;
  }
  return nullptr;
}

KEL_THREAD_TEST_F(Delivery, ABangOutletFollowsEveryChangeOfItsConnections) {
  static t_class *handover = nullptr;
  if (!handover) {
    handover = class_new("dhandover", nullptr, nullptr, sizeof(Dt), nullptr, 0);
    handover->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    class_addmethod(handover, (method)handover_bang, "bang", A_NOTHING);
  }
  Dt *src = make(), *a = make(handover), *b = make(), *c = make();
  t_outlet *o = (t_outlet *)bangout(src);
  handover_outlet = o;
  outlet_add(o, a);
  outlet_bang(o);
  handover_to = b;
  outlet_bang(o);  // a leaves and b comes while a runs
  outlet_bang(o);
  outlet_add(o, c);
  outlet_bang(o);
  outlet_rm(o, b);
  outlet_bang(o);
  outlet_rm(o, c);
  outlet_bang(o);  // nobody
  EXPECT_EQ(calls, (std::vector<std::string>{"1:bang", "1:bang", "2:bang", "3:bang", "2:bang", "3:bang"}));

  // Grabbed, a single-cord bang outlet reaches the grabber's receivers, then its own again.
  calls.clear();
  Dt *grabber = make(), *inner = make(passer), *catcher = make();
  inner->out = (t_outlet *)bangout(inner);
  outlet_add(inner->out, b);
  outlet_bang(inner->out);
  t_outlet *catching = (t_outlet *)bangout(grabber);
  t_outlet *sending = (t_outlet *)outlet_append(grabber, nullptr);
  outlet_add(catching, catcher);
  outlet_add(sending, inner);
  outlet_grab(sending, catching, gensym("bang"), 0, nullptr);
  outlet_bang(inner->out);
  EXPECT_EQ(calls, (std::vector<std::string>{"2:bang", "6:bang", "2:bang"}));
}

// A cord removed while its outlet walks: the first receiver takes away the cord after its own
// (or its own), and the walk goes on with what is still connected.
struct Removal {
  t_outlet *out = nullptr;
  void *victim = nullptr;
};
Removal removal;
void *remover_act(Dt *x, const char *what) {
  calls.push_back(tag(x) + "remove " + what);
  if (removal.out) outlet_rm(removal.out, removal.victim);
  removal.out = nullptr;
  return nullptr;
}
void *remover_bang(Dt *x) { return remover_act(x, "bang"); }
void *remover_int(Dt *x, long) { return remover_act(x, "int"); }
void *remover_float(Dt *x, double) { return remover_act(x, "float"); }
void *remover_list(Dt *x, t_symbol *, long, t_atom *) { return remover_act(x, "list"); }
void *remover_anything(Dt *x, t_symbol *s, long, t_atom *) { return remover_act(x, s->s_name); }

KEL_THREAD_TEST_F(Delivery, ACordRemovedDuringItsOutletsWalkGetsNothingMore) {
  static t_class *remover = nullptr;
  if (!remover) {
    remover = class_new("dremover", nullptr, nullptr, sizeof(Dt), nullptr, 0);
    remover->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    class_addmethod(remover, (method)remover_bang, "bang", A_NOTHING);
    class_addmethod(remover, (method)remover_int, "int", A_LONG, 0);
    class_addmethod(remover, (method)remover_float, "float", A_FLOAT, 0);
    class_addmethod(remover, (method)remover_list, "list", A_GIMME, 0);
    class_addmethod(remover, (method)remover_anything, "anything", A_GIMME, 0);
  }
  const char *types[] = {"bang", "int", "float", "list", nullptr};
  struct Message {
    const char *name;
    std::string received;  // what the plain receiver logs for it
  } messages[] = {{"bang", "bang"}, {"int", "int 3"}, {"float", "float 1.500000"}, {"list", "int 3"}, {"foo", "foo 0"}};
  for (const char *type : types) {
    for (const Message &m : messages) {
      for (bool self : {false, true}) {
        Dt *src = make(), *first = make(remover), *after = make();
        t_outlet *o = (t_outlet *)outlet_new(src, type);
        outlet_add(o, after);
        outlet_add(o, first);  // pushed at the head: the walk reaches it first
        removal = Removal{o, self ? (void *)first : (void *)after};
        calls.clear();
        t_atom two[2];
        atom_setlong(two, 3), atom_setlong(two + 1, 4);
        const std::string name = m.name;
        if (name == "bang") outlet_bang(o);
        else if (name == "int") outlet_int(o, 3);
        else if (name == "float") outlet_float(o, 1.5);
        else if (name == "list") outlet_list(o, _sym_list, 2, two);
        else outlet_anything(o, gensym(m.name), 0, nullptr);
        std::vector<std::string> expected{tag(first) + "remove " + m.name};
        if (self) expected.push_back(tag(after) + m.received);
        EXPECT_EQ(calls, expected) << (type ? type : "untyped") << " outlet, " << m.name << (self ? ", itself" : "");
        EXPECT_EQ(delivery_depth(), 0);
        // What is left is delivered to once.
        calls.clear();
        outlet_bang(o);
        EXPECT_EQ(calls.size(), 1u);
      }
    }
  }
}

}  // namespace
