// Documents that do not close what they open: abstractions that end the patcher loading them or
// stop before their "pop", documents cut off after an inner "pop" (text and binary), chains of
// abstractions deeper than the evaluator's stack, and subpatchers nested past the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "document_folder.h"

namespace {

class DocumentBounds : public DocumentFolder {};

// A document with the box "badabs" between two probes and a cord from the first to the last.
const char kHolder[] =
    "kel v2;\n#N vpatcher 10 10 300 200;\n"
    "#P newex 10 10 60 196617 tprobe first 1 1;\n"
    "#P newex 10 40 60 196617 badabs;\n"
    "#P newex 10 80 60 196617 tprobe last 1 1;\n"
    "#P connect 2 0 0 0;\n#P pop;\n";

struct BadAbstraction {
  const char *name;
  const char *text;
  const char *error;  // the console line that says what was wrong with it
};

const BadAbstraction kBadAbstractions[] = {
    // It ends the patcher that is loading it, which would come back to sit in its own box.
    {"PopsItsLoader", "kel v2;\n#P pop;\n", "patcher: \"pop\" of a patcher the document did not begin"},
    {"PopsItsLoaderTwice", "kel v2;\n#P pop;\n#P pop;\n", "patcher: \"pop\" of a patcher the document did not begin"},
    // It stops inside its patcher: no box of an unfinished patcher.
    {"EndsBeforePop", "kel v2;\n#N vpatcher 0 0 100 100;\n#P newex 10 10 60 196617 tprobe cut 1 1;\n",
     "patcher: document ends before \"pop\""},
    // It stops after an inner "pop": the inner patcher is no abstraction either.
    {"EndsAfterInnerPop",
     "kel v2;\n#N vpatcher 0 0 100 100;\n#N vpatcher 0 0 50 50;\n#P newex 10 10 60 196617 tprobe cut 1 1;\n"
     "#P pop;\n",
     "patcher: document ends before \"pop\""},
};

class AbstractionBounds : public DocumentBounds, public testing::WithParamInterface<BadAbstraction> {};

TEST_P(AbstractionBounds, GivesAPlaceholderBox) {
  dir.write("badabs.pat", GetParam().text);
  ConsoleCapture console;
  t_patcher *p = load_text(kHolder);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(console.has(error_line(GetParam().error))) << console.text();
  EXPECT_TRUE(console.has(error_line("badabs: No such object"))) << console.text();
  // Only the document's own probes were told "loadbang"; the cut abstraction's went with it.
  std::vector<std::string> loadbangs;
  for (const std::string &line : probe_log())
    if (line.rfind("loadbang ", 0) == 0) loadbangs.push_back(line);
  EXPECT_EQ(loadbangs, (std::vector<std::string>{"loadbang last", "loadbang first"}));
  auto boxes = boxes_of(p);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(box_tag(boxes[1]), "bogus");
  EXPECT_EQ(fanout_of(boxes[2], 0), std::vector<std::string>{"last"});
  EXPECT_EQ(p->p_box, nullptr);
  probe_log().clear();
  made.clear();
  freeobject(p);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang last", "freebang first"}));
}

INSTANTIATE_TEST_SUITE_P(Abstractions, AbstractionBounds, testing::ValuesIn(kBadAbstractions),
                         [](const testing::TestParamInfo<BadAbstraction> &info) {
                           return std::string(info.param.name);
                         });

// A document cut off after an inner "pop" is not opened as its inner patcher, in either form.
TEST_F(DocumentBounds, DocumentCutAfterAnInnerPopIsNotOpened) {
  const std::string text =
      "kel v2;\n#N vpatcher 10 10 300 200;\n#P newex 10 10 60 196617 tprobe outer 1 1;\n"
      "#N vpatcher 20 20 200 200;\n#P newex 10 10 60 196617 tprobe inner 1 1;\n#P pop;\n";
  dir.write("cut.pat", text);
  t_binbuf *b = binbuf_new();
  binbuf_settext(b, text);
  ASSERT_EQ(binbuf_write(b, "cutbin.pat", folder, 1), 0);
  freeobject((t_object *)b);
  for (const char *name : {"cut.pat", "cutbin.pat"}) {
    probe_log().clear();
    kel_doeventtimerproc();
    ConsoleCapture console;
    EXPECT_EQ(load(name), nullptr) << name;
    EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: document ends before \"pop\"")}) << name;
    EXPECT_EQ(_sym_P->s_thing, nullptr) << name;
    // Both patchers are gone, and neither was told "loadbang".
    EXPECT_EQ(probe_log(), (std::vector<std::string>{"freebang outer", "freebang inner"})) << name;
  }
}

// Each abstraction of the chain holds the next: deeper than the evaluator's stack reaches, the
// innermost ones cannot be read, and every box still holds a patcher of its own or a placeholder.
TEST_F(DocumentBounds, ChainOfAbstractionsDeeperThanTheStack) {
  const int kDepth = 130;
  for (int i = 0; i < kDepth; i++) {
    std::string text = "kel v2;\n#N vpatcher 0 0 100 100;\n";
    if (i + 1 < kDepth) text += "#P newex 10 10 60 196617 chain" + std::to_string(i + 1) + ";\n";
    text += "#P pop;\n";
    dir.write("chain" + std::to_string(i) + ".pat", text);
  }
  ConsoleCapture console;
  t_patcher *p = load_text("kel v2;\n#N vpatcher 0 0 100 100;\n#P newex 10 10 60 196617 chain0;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  // Down the chain: each level's box holds the next patcher, which sits in that box only.
  int depth = 0;
  for (t_patcher *q = p; q; depth++) {
    ASSERT_LE(boxes_of(q).size(), 1u);
    if (!q->p_firstbox) break;
    t_object *x = q->p_firstbox->b_obj;
    if (!ispatcher(x)) {
      EXPECT_EQ(object_classname(x), gensym("bogus"));
      break;
    }
    ASSERT_NE(x, (t_object *)q);
    EXPECT_EQ(((t_patcher *)x)->p_box, q->p_firstbox);
    q = (t_patcher *)x;
  }
  EXPECT_GT(depth, 2);
  EXPECT_EQ(_sym_P->s_thing, nullptr);
}

// A document of subpatchers nested n deep, each in a box of the one above; the deepest holds
// the box given.
std::string nested_document(int n, const std::string &deepest = "tprobe deepest 1 1") {
  std::string text = "kel v2;\n";
  for (int i = 0; i < n; i++) text += "#N vpatcher 0 0 100 100;\n";
  text += "#P newex 10 10 60 196617 " + deepest + ";\n";
  for (int i = 1; i < n; i++) text += "#P pop;\n#P newobj 10 10 50 196617 p;\n";
  text += "#P pop;\n";
  return text;
}

// Nesting as deep as a document may go loads, saves the same text and frees.
TEST_F(DocumentBounds, NestingToTheLimitLoadsSavesAndFrees) {
  const std::string text = nested_document(PATCHER_MOSTNESTED + 1);
  ConsoleCapture console;
  t_patcher *p = load_text(text);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(console.lines().empty()) << console.text();
  EXPECT_EQ(probe_log(), std::vector<std::string>{"loadbang deepest"});
  const std::string saved = save(p, "saved.pat");
  t_patcher *again = load("saved.pat");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(save(again, "again.pat"), saved);
}

// Deeper nesting is refused with one console line, and nothing of the document stays.
TEST_F(DocumentBounds, NestingPastTheLimitIsRefused) {
  struct {
    int depth;
    const char *deepest;
  } const cases[] = {
      {PATCHER_MOSTNESTED + 2, "tprobe deepest 1 1"},
      {40000, "tprobe deepest 1 1"},
      // A subpatcher box at the deepest level allowed would be one level deeper.
      {PATCHER_MOSTNESTED + 1, "p deeper"},
  };
  for (const auto &c : cases) {
    const int depth = c.depth;
    probe_log().clear();
    ConsoleCapture console;
    EXPECT_EQ(load_text(nested_document(depth, c.deepest)), nullptr) << depth;
    EXPECT_EQ(console.lines(), std::vector<std::string>{error_line("patcher: subpatchers nested deeper than " +
                                                                   std::to_string(PATCHER_MOSTNESTED) + " levels")})
        << depth;
    EXPECT_TRUE(probe_log().empty()) << depth;
    EXPECT_EQ(_sym_P->s_thing, nullptr);
  }
}

}  // namespace
