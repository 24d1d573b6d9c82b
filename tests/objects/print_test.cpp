// The print object's console lines and the error object's share of the console's error lines.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <thread>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects_support.h"

namespace {

// One row of the print table: the box text, the message sent to it, and the single console line it
// must produce.
struct PrintCase {
  std::string box;
  std::string message;
  std::string line;
};

// The name is the box argument, or "print" without one. Floats print with six decimals, in the
// name as well, and lists and other messages keep a space after the last atom, so "foo 1 2" ends
// in a space while "int 5" does not.
TEST(Print, EachMessageIsOneLineLedByTheName) {
  const PrintCase cases[] = {
      {"print 3", "bang", "3: bang"},
      {"print", "int 5", "print: 5"},
      {"print", "int -7", "print: -7"},
      {"print x", "float 2.5", "x: 2.500000"},
      {"print", "list 1 2.5 a", "print: 1 2.500000 a "},
      {"print", "foo 1 2", "print: foo 1 2 "},
      {"print 1.5", "bang", "1.500000: bang"},
  };
  for (const auto &c : cases) {
    ConsoleCapture cap;
    t_object *x = make(c.box);
    ASSERT_NE(x, nullptr) << c.box;
    send(x, 0, c.message);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line}) << c.box << " / " << c.message;
    release(x);
  }
}

TEST(Print, AnEmptyListPrintsTheNameAndTheColon) {
  ConsoleCapture cap;
  t_object *x = make("print");
  // Sent directly with a count of 0 and no atom array, which exercises the path where there is
  // nothing to read.
  typedmess(x, gensym("list"), 0, nullptr);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"print: "});
  release(x);
}

// Follows a console error from error() through the active error objects to their recorders.
// Objects put in objs_ belong to the fixture, which frees them after the test.
class ErrorObj : public ::testing::Test {
 protected:
  // Drops whatever earlier tests logged, since the tests compare the whole log.
  void SetUp() override { rec_take(); }
  void TearDown() override {
    for (t_object *x : objs_) release(x);
    // Runs the queue until it is empty, so work left by one test is not delivered in the next.
    while (qelem_run()) {
    }
  }
  t_object *error_obj(const std::string &box, const std::string &tag) {
    t_object *x = make(box);
    watch(x, 0, tag);
    objs_.push_back(x);
    return x;
  }
  std::vector<t_object *> objs_;
};

TEST_F(ErrorObj, ActiveObjectsReceiveErrorLinesNewestFirst) {
  t_object *older = error_obj("error 1", "old");
  error_obj("error 1", "new");
  t_object *off = error_obj("error 0", "off");
  error("x: bad %d", 3);
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"new error x: bad 3", "old error x: bad 3"}));

  send(off, 0, "int 1");
  send(older, 0, "float 0.5");  // truncated to 0: inactive
  error("again");
  // "off" now leads, being the newest object, and "old" has dropped out.
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"off error again", "new error again"}));
}

// An error object's output that itself raises an error is not dispatched again.
TEST_F(ErrorObj, AnErrorRaisedByTheDispatchIsNotDispatchedAgain) {
  t_object *x = error_obj("error 1", "e");
  t_object *bad = make("int");  // "int" does not understand "error": an error line
  objs_.push_back(bad);
  // The outlet now feeds both the recorder and the int object, whose complaint is a second error
  // raised while the first is still being dispatched.
  outlet_add(x->o_outlet, bad);
  ConsoleCapture cap;
  error("first");
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"e error first"}));
  // Both errors still reach the console; only the second dispatch is held back.
  EXPECT_GE(cap.lines().size(), 2u);
}

KEL_THREAD_TEST_F(ErrorObj, AnErrorFromAnotherThreadIsHandedToTheMainThread) {
  error_obj("error 1", "e");
  std::thread t([] { error("from thread"); });
  // Joining first means error() has returned, so an empty log shows that the line is waiting in
  // the queue and not merely late.
  t.join();
  EXPECT_TRUE(rec_take().empty());
  while (qelem_run()) {
  }
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"e error from thread"}));
}

TEST_F(ErrorObj, FreeingAnActiveObjectTakesItOffTheList) {
  // Made without error_obj() because the test frees it itself; in objs_ it would be freed twice.
  t_object *x = make("error 1");
  freeobject(x);
  // Walks the list of active objects, where an entry left behind would point at freed memory.
  error("nobody");
  EXPECT_TRUE(rec_take().empty());
}

}  // namespace
