// Registered objects: reference counts, name clashes, clients and notification, unique names.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_notify.h"
#include "kernel/objsys_internal.h"

namespace {

// Checks the registry that maps a name space and a name to an object, counts its registrations and
// passes notifications to attached clients. Most tests use Thing, whose notify method appends
// "name message" to the vector in heard, so expected deliveries can be compared as a list. The
// tests call the registry directly and then look at return values, object_isvalid and the heard
// list. Names stay in the registry until their object is unregistered or freed, so the tests use
// name spaces or names of their own and free what they made. Later parts cover objects inside a
// box, registration during a free, and several threads.
struct Thing {
  t_object ob;
  void *obex;
  std::vector<std::string> *heard;  // notifications received, as "name message"
};

// Returns the class of that name, building and registering it on the first call only, so that
// things made under one name share one class. The clash tests depend on this, as the registry
// treats objects of the same class differently.
t_class *thing_class(const char *name) {
  t_class *c = class_findbyname(gensym("nobox"), gensym(name));
  if (c) return c;
  c = class_new(name, nullptr, nullptr, sizeof(Thing), nullptr, 0);
  // The unary plus turns the captureless lambda into a plain function pointer, which can then be
  // cast to method.
  class_addmethod(
      c,
      (method) + [](Thing *x, t_symbol *name, t_symbol *msg, void *, void *) -> void * {
        if (x->heard) x->heard->push_back(std::string(name->s_name) + " " + msg->s_name);
        return nullptr;
      },
      "notify", A_CANT, 0);
  class_addmethod(
      c, (method) + [](Thing *) -> void * { return nullptr; }, "newcopy", A_CANT, 0);
  class_register(gensym("nobox"), c);
  return c;
}

// The vector isn't owned. It must outlive the object or at least its last notification, and null
// means that messages are ignored.
Thing *thing(const char *cls = "regthing", std::vector<std::string> *heard = nullptr) {
  auto *x = (Thing *)object_alloc(thing_class(cls));
  x->heard = heard;
  return x;
}

TEST(Registry, SameObjectTwiceIsCountedAndFreedTwice) {
  std::vector<std::string> heard;
  Thing *a = thing();
  Thing *client = thing("regthing", &heard);
  t_symbol *ns = gensym("regtest"), *name = gensym("twice");
  EXPECT_EQ(object_register(ns, name, a), a);
  EXPECT_EQ(object_register(ns, name, a), a);
  EXPECT_EQ(object_attach(ns, name, client), a);
  EXPECT_EQ(object_attach(ns, name, client), a);  // no duplicate entry
  object_notify(a, gensym("changed"), nullptr);
  // One entry, although the client was attached twice.
  EXPECT_EQ(heard, (std::vector<std::string>{"twice changed"}));
  // Two registrations are counted: the first unregister returns -1 and leaves the object
  // registered, with nothing told to the client. The second returns 0 and sends "free".
  EXPECT_EQ(object_unregister(a), -1);
  EXPECT_TRUE(heard.size() == 1);
  EXPECT_EQ(object_unregister(a), 0);
  EXPECT_EQ(heard.back(), "twice free");
  EXPECT_EQ(object_attach(ns, name, client), nullptr);  // gone
  t_symbol *found_ns = nullptr, *found = nullptr;
  EXPECT_EQ(object_findregisteredbyptr(&found_ns, &found, a), -1);
  EXPECT_EQ(found, nullptr);
  freeobject(a);
  freeobject(client);
}

TEST(Registry, FreeingARegisteredObjectTwiceRegisteredTakesTwoFrees) {
  Thing *a = thing();
  object_register(nullptr, gensym("freetwice"), a);
  object_register(nullptr, gensym("freetwice"), a);
  // With two registrations counted, this free only gives one back and the object stays valid. The
  // next one really frees it.
  freeobject(a);
  EXPECT_TRUE(object_isvalid(a));
  freeobject(a);
  EXPECT_FALSE(object_isvalid(a));
}

TEST(Registry, NameClashes) {
  ConsoleCapture console;
  t_symbol *ns = gensym("clash");
  Thing *first = thing();
  Thing *same_class = thing();
  Thing *other_class = thing("regother");
  EXPECT_EQ(object_register(ns, gensym("taken"), first), first);
  EXPECT_EQ(object_register(ns, gensym("taken"), same_class), first);  // the second is disposed of
  // same_class must not be used or freed from here on. The caller goes on with the returned first,
  // whose count is now 2.
  EXPECT_FALSE(object_isvalid(same_class));
  EXPECT_EQ(object_register(ns, gensym("taken"), other_class), nullptr);
  // An object of another class is disposed of as well, but the result is null because the holder
  // of the name can't stand in for it.
  EXPECT_FALSE(object_isvalid(other_class));
  // Registered in another name space: refused, nothing changes.
  EXPECT_EQ(object_register(gensym("elsewhere"), gensym("x"), first), nullptr);
  EXPECT_TRUE(console.has(error_line("object_register: object already registered in clash, cannot reregister in elsewhere")));
  t_symbol *found_ns, *found;
  EXPECT_EQ(object_findregisteredbyptr(&found_ns, &found, first), 0);
  EXPECT_EQ(found_ns, ns);
  EXPECT_EQ(found, gensym("taken"));
  // The same-class registration counted twice.
  EXPECT_EQ(object_unregister(first), -1);
  EXPECT_EQ(object_unregister(first), 0);
  freeobject(first);
}

// Unlike the newcomers in NameClashes, held is already registered under "mine" when it clashes.
// The call returns null but keeps the object, its name and both references, hence the two frees at
// the end.
TEST(Registry, AClashNeverDisposesOfAnObjectAnOlderRegistrationHolds) {
  t_symbol *ns = gensym("clashheld");
  Thing *held = thing();
  Thing *other = thing("regother");
  object_register(ns, gensym("mine"), held);
  object_register(ns, gensym("mine"), held);  // two references
  object_register(ns, gensym("theirs"), other);
  EXPECT_EQ(object_register(ns, gensym("theirs"), held), nullptr);
  EXPECT_TRUE(object_isvalid(held));
  t_symbol *found = nullptr;
  EXPECT_EQ(object_findregisteredbyptr(nullptr, &found, held), 0);
  EXPECT_EQ(found, gensym("mine"));
  freeobject(held);
  freeobject(held);
  freeobject(other);
}

TEST(Registry, EmptyNameUnregistersAndNullNameIsUnique) {
  Thing *a = thing();
  t_symbol *ns = gensym("emptyname");
  EXPECT_EQ(object_register(ns, gensym("e"), a), a);
  // The empty name takes the registration away, yet the object itself is still returned.
  EXPECT_EQ(object_register(ns, _sym_nothing, a), a);
  t_symbol *found;
  EXPECT_EQ(object_findregisteredbyptr(nullptr, &found, a), -1);
  EXPECT_EQ(object_register(ns, nullptr, a), a);
  ASSERT_EQ(object_findregisteredbyptr(nullptr, &found, a), 0);
  // A null name gets a generated one: 10 characters, starting with u.
  EXPECT_EQ(found->s_name[0], 'u');
  EXPECT_EQ(std::string(found->s_name).size(), 10u);
  EXPECT_NE(symbol_unique(), symbol_unique());
  freeobject(a);
}

TEST(Registry, ReregisteringUnderAnotherNameMovesTheRegistration) {
  Thing *a = thing();
  t_symbol *ns = gensym("move");
  object_register(ns, gensym("old"), a);
  EXPECT_EQ(object_register(ns, gensym("new"), a), a);
  t_symbol *found;
  object_findregisteredbyptr(nullptr, &found, a);
  EXPECT_EQ(found, gensym("new"));
  // Nothing is registered under the old name any more, so there is nothing to attach to.
  EXPECT_EQ(object_attach(ns, gensym("old"), a), nullptr);
  freeobject(a);
}

TEST(Registry, DetachAndFreeingEitherSideLeavesNoDanglingClient) {
  std::vector<std::string> heard;
  t_symbol *ns = gensym("clients");
  Thing *a = thing();
  Thing *c1 = thing("regthing", &heard);
  Thing *c2 = thing("regthing", &heard);
  object_register(ns, gensym("src"), a);
  object_attach(ns, gensym("src"), c1);
  object_attach(ns, gensym("src"), c2);
  EXPECT_EQ(object_detach(ns, gensym("src"), c2), 0);
  EXPECT_EQ(object_detach(ns, gensym("src"), c2), 0);  // not attached: nothing changes
  EXPECT_EQ(object_detach(ns, gensym("nosuch"), c2), -1);
  EXPECT_EQ(object_detach(ns, _sym_nothing, c2), -1);
  object_attach(ns, gensym("src"), c2);
  freeobject(c1);  // a freed client is never notified
  object_notify(a, gensym("ping"), nullptr);
  // Both clients write to the same list. A single entry therefore shows that only c2 heard the
  // ping, and that attaching it again after the detach worked.
  EXPECT_EQ(heard, (std::vector<std::string>{"src ping"}));
  freeobject(a);  // the registered side: its clients hear "free"
  EXPECT_EQ(heard.back(), "src free");
  freeobject(c2);
  // Not registered and not in a box: nothing happens.
  Thing *lone = thing();
  EXPECT_EQ(object_notify(lone, gensym("x"), nullptr), 0);
  freeobject(lone);
}

TEST(Registry, UniqueNames) {
  t_symbol *ns = gensym("uniq");
  Thing *a = thing(), *b = thing(), *c = thing(), *d = thing();
  object_register(ns, gensym("foo"), a);
  object_register(ns, gensym("foo[1]"), b);
  EXPECT_EQ(object_register_unique(ns, gensym("foo"), c), gensym("foo[2]"));
  // A number at the end of the wanted name is replaced, not extended: foo[1] goes back to foo, and
  // with foo, foo[1] and foo[2] taken, the next is foo[3] rather than foo[1][1].
  EXPECT_EQ(object_register_unique(ns, gensym("foo[1]"), d), gensym("foo[3]"));
  for (Thing *x : {a, b, c, d}) freeobject(x);
}

}  // namespace

namespace {

struct Boxed {
  t_object ob;
  void *obex;
};

TEST(Registry, NotificationTravelsUpToTheBox) {
  static t_class *bc = nullptr;
  if (!bc) {
    bc = class_new("regboxed", nullptr, nullptr, sizeof(Boxed), nullptr, 0);
    // Tells the class where its objects keep the obex pointer, the slot that object_obex_store
    // needs below.
    class_obexoffset_set(bc, offsetof(Boxed, obex));
    bc->c_flags |= CLASS_FLAG_BOX;
  }
  std::vector<std::string> heard;
  Thing *box = thing();
  Thing *client = thing("regthing", &heard);
  object_register(gensym("boxes"), gensym("thebox"), box);
  object_attach(gensym("boxes"), gensym("thebox"), client);
  auto *x = (Boxed *)object_alloc(bc);
  object_obex_store(x, gensym("#B"), (t_object *)box);
  // x itself was never registered. The notification goes to the box stored under #B, so the client
  // hears it under the box's name, "thebox".
  object_notify(x, gensym("changed"), nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"thebox changed"}));
  freeobject(x);  // the box belongs to others: it outlives the object
  EXPECT_TRUE(object_isvalid(box));
  freeobject(client);
  freeobject(box);
}

}  // namespace

namespace {

// A client that, told that its registration is freed, registers an object under the same
// name at once and keeps what it got back.
struct Reviver {
  t_object ob;
  t_symbol *ns;
  t_symbol *name;
  void *candidate;
  void *got;
  // Limits the attempt to the first "free" message.
  bool told;
};

// Runs inside the freeobject call on the registered object, so object_register is entered again
// while that free is still under way. Symbols are unique, which lets the message be compared by
// pointer.
void *reviver_notify(Reviver *x, t_symbol *, t_symbol *msg, void *, void *) {
  if (msg == _sym_free && !x->told) {
    x->told = true;
    x->got = object_register(x->ns, x->name, x->candidate);
  }
  return nullptr;
}

TEST(Registry, RegisteringANameWhileItsFreeIsToldIsRefused) {
  // Kept across runs, because the class is created once and is not looked up by name.
  static t_class *rc = nullptr;
  if (!rc) {
    rc = class_new("regreviver", nullptr, nullptr, sizeof(Reviver), nullptr, 0);
    class_addmethod(rc, (method)reviver_notify, "notify", A_CANT, 0);
  }
  struct Case {
    const char *what;
    bool same_object;  // the dying object itself, or another of its class
  };
  for (Case c : {Case{"another object", false}, Case{"the dying object", true}}) {
    SCOPED_TRACE(c.what);
    t_symbol *ns = gensym("revive"), *name = gensym("dying");
    Thing *a = thing();
    Thing *b = thing();
    ASSERT_EQ(object_register(ns, name, a), a);
    auto *client = (Reviver *)object_alloc(rc);
    client->ns = ns;
    client->name = name;
    client->candidate = c.same_object ? (void *)a : (void *)b;
    // Preset to a non-null value, so that the null checked after the free can only come from the
    // refused registration.
    client->got = a;
    client->told = false;
    // Attached only once its fields are set, since object_alloc is not relied on to fill them and
    // reviver_notify reads them.
    object_attach(ns, name, client);
    ConsoleCapture console;
    freeobject(a);
    EXPECT_TRUE(client->told);
    EXPECT_EQ(client->got, nullptr);  // never the object being freed
    EXPECT_TRUE(console.has(error_line("object_register: dying is being freed, cannot register")));
    EXPECT_TRUE(object_isvalid(b));   // a refused object is left to its owner
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
    // Once the free is over the name is free again.
    EXPECT_EQ(object_register(ns, name, b), b);
    // Both cases use the same name, so the second pass also needs the first to have left it free.
    EXPECT_EQ(object_findregistered(ns, name), b);
    freeobject(b);
    freeobject(client);
  }
}

// Clients come and go on one thread while others free objects: every free asks the index of
// attached clients whether the freed object is one of them.
KEL_THREAD_TEST(RegistryThreads, AttachAndDetachWhileOtherThreadsFreeObjects) {
  t_symbol *ns = gensym("regthreads"), *name = gensym("watched");
  // This first call makes sure that the class exists before the other threads start. They then
  // only look it up and never race to register it.
  Thing *watched = thing();
  Thing *steady = thing();
  object_register(ns, name, watched);
  object_attach(ns, name, steady);  // the index is never empty meanwhile
  std::vector<Thing *> clients;
  for (int i = 0; i < 16; i++) clients.push_back(thing());
  std::atomic<bool> done{false};
  std::vector<std::thread> freers;
  for (int t = 0; t < 2; t++)
    freers.emplace_back([&] {
      while (!done.load()) freeobject(thing());
    });
  // 300 rounds with 16 clients give 4800 attaches and as many detaches, while two threads keep
  // freeing objects that were never attached.
  for (int round = 0; round < 300; round++) {
    for (Thing *c : clients) EXPECT_EQ(object_attach(ns, name, c), watched);
    for (Thing *c : clients) EXPECT_EQ(object_detach(ns, name, c), 0);
  }
  // Has to come before the joins, as the freeing threads loop until they see it.
  done = true;
  for (auto &t : freers) t.join();
  for (Thing *c : clients) freeobject(c);
  freeobject(steady);
  freeobject(watched);
}

}  // namespace
