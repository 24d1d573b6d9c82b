// Fan-out order survives saving: an outlet whose cords end at one point feeds them in the same
// order after the document is saved and read back, and saving that again writes the same text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document_folder.h"

namespace {

class FanoutRoundTrip : public DocumentFolder {};

// Boxes: src with two outlets, then destinations; cords made by hand in the order given.
struct Case {
  const char *name;
  std::vector<std::pair<const char *, std::pair<int, int>>> boxes;  // tag and place
  std::vector<std::pair<int, const char *>> cords;                  // src outlet, destination tag
};

const Case kCases[] = {
    {"TwoMadeInBoxOrder", {{"d", {100, 100}}, {"e", {100, 100}}}, {{0, "d"}, {0, "e"}}},
    {"TwoMadeAgainstBoxOrder", {{"d", {100, 100}}, {"e", {100, 100}}}, {{0, "e"}, {0, "d"}}},
    {"ThreeAndOneApart", {{"d", {100, 100}}, {"e", {100, 100}}, {"f", {100, 100}}, {"k", {200, 100}}},
     {{0, "e"}, {0, "k"}, {0, "d"}, {0, "f"}}},
    // A second outlet's cords between them in the document make reading re-sort the first.
    {"OtherOutletBetween", {{"d", {100, 100}}, {"e", {100, 100}}, {"f", {50, 100}}, {"g", {150, 100}}},
     {{0, "d"}, {1, "f"}, {0, "e"}, {1, "g"}}},
};

TEST_F(FanoutRoundTrip, CoincidentCordsFeedInTheSameOrderAfterSaveAndLoad) {
  for (const Case &c : kCases) {
    std::string text = "kel v2;\n#N vpatcher 10 10 400 300;\n#P newex 10 10 60 196617 tprobe src 0 2;\n";
    for (auto &b : c.boxes)
      text += "#P newex " + std::to_string(b.second.first) + " " + std::to_string(b.second.second) +
              " 40 196617 tprobe " + b.first + " 1 1;\n";
    text += "#P pop;\n";
    t_patcher *p = load_text(text);
    ASSERT_NE(p, nullptr) << c.name;
    auto tagged = [](t_patcher *q, const std::string &tag) -> t_box * {
      for (t_box *b : boxes_of(q))
        if (box_tag(b) == tag) return b;
      return nullptr;
    };
    for (auto &cord : c.cords)
      ASSERT_NE(patcher_connectobj(p, tagged(p, "src"), cord.first, tagged(p, cord.second), 0, 0, 0), nullptr)
          << c.name;
    const auto first0 = fanout_of(tagged(p, "src"), 0), first1 = fanout_of(tagged(p, "src"), 1);
    const std::string saved = save(p, "saved.pat");
    t_patcher *again = load("saved.pat");
    ASSERT_NE(again, nullptr) << c.name;
    EXPECT_EQ(fanout_of(tagged(again, "src"), 0), first0) << c.name << "\n" << saved;
    EXPECT_EQ(fanout_of(tagged(again, "src"), 1), first1) << c.name << "\n" << saved;
    EXPECT_EQ(save(again, "again.pat"), saved) << c.name;
  }
}

// Cords of one outlet that end at one point feed in the order they were read, whether or not
// a later cord line makes reading sort that outlet again.
TEST_F(FanoutRoundTrip, TiesFeedInTheOrderTheyAreRead) {
  const std::string boxes =
      "kel v2;\n#N vpatcher 10 10 400 300;\n#P newex 10 10 60 196617 tprobe src 0 2;\n"
      "#P newex 100 100 40 196617 tprobe d 1 1;\n#P newex 100 100 40 196617 tprobe e 1 1;\n"
      "#P newex 50 100 40 196617 tprobe f 1 1;\n#P newex 150 100 40 196617 tprobe g 1 1;\n"
      "#P connect 4 1 1 0;\n#P connect 4 0 2 0;\n#P connect 4 0 3 0;\n#P connect 4 1 0 0;\n";
  struct {
    const char *rest;
    std::vector<std::string> order;
  } const cases[] = {
      {"#P pop;\n", {"e", "d"}},
      {"#P connect 4 0 0 0;\n#P pop;\n", {"g", "e", "d"}},
  };
  for (const auto &c : cases) {
    t_patcher *p = load_text(boxes + c.rest);
    ASSERT_NE(p, nullptr);
    t_box *src = boxes_of(p)[4];
    EXPECT_EQ(fanout_of(src, 0), c.order) << c.rest;
    EXPECT_EQ(fanout_of(src, 1), (std::vector<std::string>{"g", "f"}));
  }
}

}  // namespace
