// Cords removed by "script" while their outlet delivers: the outlet "src" feeds the script box
// "s" (rightmost, so first) and then the probe "v"; the script runs while the walk is at "s".
// A removed cord gets nothing more and the walk never reads a freed connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "patcher_support.h"

namespace {

std::string document(const std::string &words) {
  return "kel v2;\r\n#N vpatcher 10 10 410 310;\r\n"
         "#P newex 10 10 60 196617 tprobe src 0 1;\r\n#P objectname src;\r\n"
         "#P newex 10 100 60 196617 tprobe v 0 0;\r\n#P objectname v;\r\n"
         "#P newex 200 100 60 196617 tscript s " + words + ";\r\n#P objectname s;\r\n"
         "#P connect 2 0 0 0;\r\n#P connect 2 0 1 0;\r\n#P pop;\r\n";
}

struct Removal {
  const char *words;                  // the script the box "s" sends on bang
  std::vector<std::string> received;  // the probes' log after one bang out of "src"
  std::vector<std::string> fanout;    // what "src" feeds afterwards, when it is still there
};

const Removal kRemovals[] = {
    {"disconnect src 0 v 0", {"done s"}, {"s"}},
    {"delete v", {"done s"}, {"s"}},
    {"delete src", {"done s"}, {}},
    {"disconnect src 0 s 0", {"done s", "bang v"}, {"v"}},
    {"delete s", {"done s", "bang v"}, {"v"}},
};

TEST(ScriptCordRemoval, ARemovedCordGetsNothingMoreFromTheWalk) {
  probe_classes_init();
  for (const Removal &r : kRemovals) {
    t_patcher *p = load_text(document(r.words));
    ASSERT_NE(p, nullptr) << r.words;
    _sym_P->s_thing = nullptr;
    t_box *src = patcher_getnamedbox(p, gensym("src"));
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(cords_of(p).size(), 2u);
    probe_log().clear();
    outlet_bang(src->b_ob.o_outlet);
    EXPECT_EQ(probe_log(), r.received) << r.words;
    EXPECT_EQ(delivery_depth(), 0);
    qelem_run();  // boxes deleted by script are freed here
    if (patcher_getnamedbox(p, gensym("src")) == src) {
      // The outlet's list still delivers to what is left, once each.
      std::vector<std::string> fed;
      probe_log().clear();
      outlet_bang(src->b_ob.o_outlet);
      for (const std::string &line : probe_log()) fed.push_back(line == "done s" ? "s" : line.substr(5));
      EXPECT_EQ(fed, r.fanout) << r.words;
    }
    freeobject(p);
    qelem_run();
  }
}

}  // namespace
