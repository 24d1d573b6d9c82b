// Layer order: the selected boxes brought to the front or sent to the back of the box list,
// background boxes kept behind, several selected boxes moved one after another.
#include <cctype>
#include <string>
#include <vector>

#include "patcher_support.h"

namespace {

struct LayerCase {
  const char *list;        // the box list from its head (the back); upper case: background
  const char *selected;    // the selected boxes
  bool front;
  const char *expected;
};

class Layers : public ProbePatcherTest, public testing::WithParamInterface<LayerCase> {
 protected:
  // Makes the boxes so that the list runs as written (the newest box is the head).
  void make(const std::string &list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const std::string tag(1, char(std::tolower(*it)));
      t_box *b = probe(tag.c_str(), 10, 10);
      ASSERT_NE(b, nullptr);
      if (std::isupper(*it)) b->b_flagsc |= BOXC_BACKGROUND;
    }
  }
  std::string order() {
    std::string s;
    for (t_box *b : boxes_of(p)) {
      const std::string tag = box_tag(b);
      s += (b->b_flagsc & BOXC_BACKGROUND) ? char(std::toupper(tag[0])) : tag[0];
    }
    return s;
  }
};

TEST_P(Layers, SelectedBoxesMove) {
  const LayerCase &c = GetParam();
  make(c.list);
  ASSERT_EQ(order(), c.list);
  for (t_box *b : boxes_of(p))
    if (std::string(c.selected).find(box_tag(b)[0]) != std::string::npos) b->b_flagsa |= BOXA_SELECTED;
  if (c.front)
    patcher_bringtofront(p);
  else
    patcher_sendtoback(p);
  EXPECT_EQ(order(), c.expected);
  // Box numbers of cord lines follow the new list.
  EXPECT_EQ(patcher_boxat(p, 0), boxes_of(p)[0]);
  EXPECT_EQ(patcher_boxat(p, (t_atom_long)boxes_of(p).size() - 1), boxes_of(p).back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layers,
    testing::Values(LayerCase{"abc", "b", true, "acb"}, LayerCase{"abc", "b", false, "bac"},
                    LayerCase{"abc", "", true, "abc"}, LayerCase{"abc", "c", true, "abc"},
                    // Two selected boxes keep their order among themselves.
                    LayerCase{"abc", "ac", true, "bac"}, LayerCase{"abc", "bc", false, "bca"},
                    // A background box brought forward stops before the foreground boxes.
                    LayerCase{"Xab", "x", true, "Xab"}, LayerCase{"XYa", "x", true, "YXa"},
                    // A foreground box sent back stays in front of the background boxes.
                    LayerCase{"aXb", "a", false, "Xab"}, LayerCase{"XYab", "b", false, "XYba"},
                    // A background box sent back passes foreground boxes to the head.
                    LayerCase{"aX", "x", false, "Xa"},
                    // With every foreground box already moved a background box goes to the end.
                    LayerCase{"aXY", "ay", true, "XaY"}, LayerCase{"a", "a", false, "a"}));

}  // namespace
