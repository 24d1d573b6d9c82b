// The console's line store: breaks, appending, long lines, dropping old lines, the error count.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"

namespace {

TEST(Console, PostStartsLinesAndPostatomAppends) {
  ConsoleCapture console;
  post("a");
  t_atom five{};
  five.a_type = A_LONG;
  five.a_w.w_long = 5;
  postatom(&five);
  post("b");
  poststring("c");
  xsetpost();
  poststring("d");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"a5 ", "bc", "d"}));
  // post_getpos gives the zero-based index of the last line and that line's length: three lines
  // give 2, and "d" gives 1.
  short line = -1, length = -1;
  post_getpos(&line, &length);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(length, 1);
}

TEST(Console, EmptyConsoleAndEmptyLines) {
  ConsoleCapture console;
  short line = -1, length = -1;
  post_getpos(&line, &length);
  // An empty store answers 0 and 0. Starting both values at -1 proves that the call wrote them.
  EXPECT_EQ(line, 0);
  EXPECT_EQ(length, 0);
  post("x\n\ny");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"x", "", "y"}));
}

TEST(Console, PrefixesAndErrorCount) {
  ConsoleCapture console;
  t_atom_long before = errorcount_get();
  error("thing %d", 3);
  post_warning("careful");
  post_checkfailed("broken");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"\xA5 error: thing 3", "\xA5 warning: careful",
                                                       "\xA5 check failed: broken"}));
  // Three lines were printed, but only the one from error() counts.
  EXPECT_EQ(errorcount_get(), before + 1);
  // The old count is not what comes back: at least one error was counted above, yet the call
  // returns 0.
  EXPECT_EQ(errorcount_set(0), 0);
  EXPECT_EQ(errorcount_get(), 0);
}

TEST(Console, TextIsCutToItsBuffer) {
  ConsoleCapture console;
  std::string long_text(3000, 'x');
  post("%s", long_text.c_str());
  post_warning("%s", long_text.c_str());
  auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 1023u);
  // The 255 characters include the warning prefix, so the long text itself is cut even shorter.
  EXPECT_EQ(lines[1].size(), 255u);
}

TEST(Console, LongLinesContinueOnANewLine) {
  ConsoleCapture console;
  std::string base(2000, 'a');
  poststring("\n");
  poststring(base.c_str());
  poststring(std::string(47, 'b').c_str());  // 2000 + 47 + 1 fits in 2048
  poststring(std::string(48, 'c').c_str());  // does not: a new line
  auto lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], base + std::string(47, 'b'));
  EXPECT_EQ(lines[1], std::string(48, 'c'));
  // A single piece longer than a line stays whole.
  post("%s", "");
  // This has to be poststring, because post would cut the text to 1023 characters before it
  // reached the line store.
  poststring(std::string(3000, 'd').c_str());
  EXPECT_EQ(console.lines().back().size(), 3000u);
}

TEST(Console, TheOldestThousandLinesAreDropped) {
  ConsoleCapture console;
  for (int i = 0; i < 20000; i++) post("line %d", i);
  // Filling the store to 20,000 lines drops the oldest 1,000 in one go, so 19,000 remain and "line
  // i" is now found at index i - 1000.
  EXPECT_EQ(console_linecount(), 19000);
  EXPECT_STREQ(console_line(0), "line 1000");
  EXPECT_STREQ(console_line(18999), "line 19999");
  console_clear();
  EXPECT_EQ(console_linecount(), 0);
}

// Every way of moving to a new line keeps the store inside its 20,000 lines.
TEST(Console, LineBreaksNeverRunPastTheStore) {
  struct Case {
    const char *name;
    void (*fill)();
  };
  const Case cases[] = {
      {"breaks in one text", [] { poststring(std::string(21000, '\n').c_str()); }},
      {"empty posts", [] { for (int i = 0; i < 21002; i++) post("%s", ""); }},
      {"xsetpost", [] { for (int i = 0; i < 21002; i++) xsetpost(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case gives each fill an empty store to start from.
    ConsoleCapture console;
    c.fill();
    post("last");
    long count = console_linecount();
    ASSERT_GT(count, 0);
    // The store never stays full: the line that would fill it triggers the drop, so the highest
    // count seen is one below the maximum.
    ASSERT_LE(count, CONSOLE_MAXLINES - 1);
    EXPECT_STREQ(console_line(count - 1), "last");
    for (long i = 0; i < count; i++) ASSERT_NE(console_line(i), nullptr);
    // The index just past the end must give null, even though lines were stored there before the
    // drop.
    EXPECT_EQ(console_line(count), nullptr);
  }
}

// An atom's trailing space belongs to its text: a word gives "<word >", while an empty or null
// symbol gives "<>" with no space left behind.
TEST(Console, PostatomPrintsNothingForEmptyTexts) {
  t_symbol empty_name{(char *)"", nullptr};
  t_symbol word{(char *)"word", nullptr};
  struct Case {
    int16_t type;
    t_symbol *sym;
    const char *text;
  };
  const Case cases[] = {
      {A_SEMI, nullptr, ""},       {A_COMMA, nullptr, ""},       {A_SYM, &empty_name, ""},
      {A_SYM, nullptr, ""},        {A_SYM, &word, "word "},      {A_DOLLSYM, &word, "$word "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ConsoleCapture console;
    post("<");
    t_atom a{};
    a.a_type = c.type;
    a.a_w.w_sym = c.sym;
    postatom(&a);
    poststring(">");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{std::string("<") + c.text + ">"}));
  }
}

std::string hooked;
// The hook is a plain function pointer without a context argument, so the text is copied into a
// global that the test can read after the call.
void error_hook(const char *text) { hooked = text; }

TEST(Console, ErrorHookReceivesTheText) {
  console_seterrorhook(error_hook);
  error("hooked %s", "text");
  console_seterrorhook(nullptr);
  // The hook gets the bare message, without the prefix that the console line carries.
  EXPECT_EQ(hooked, "hooked text");
}

}  // namespace

#include "kernel/kernel_internal.h"
#include "temp_folder.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"

namespace {

// Points at a local of the running test, because the create callback has no context argument. It
// must be set before "saveto" is sent and cleared before that folder goes away.
TempFolder *save_folder = nullptr;

// Creates the file in the test's folder, or opens it without truncation.
short create_in_folder(const char *name, short path, uint32_t type, short *ref) {
  (void)path;
  FSSpec spec;
  std::string full = *save_folder / name;
  OSErr err = ASI_FullPathToFSSpec(full.c_str(), &spec);
  // fnfErr only means the file does not exist yet; the spec is still filled in and good for
  // creating it.
  if (err && err != fnfErr) return err;
  err = FSpCreate(&spec, 0, type, 0);
  // An existing file is accepted and keeps its contents, which leaves the shortening to "saveto".
  if (err && err != dupFNErr) return err;
  int16_t r = 0;
  err = FSpOpenDF(&spec, fsRdWrPerm, &r);
  *ref = r;
  return err;
}

short refuse(const char *, short, uint32_t, short *) { return -43; }

TEST(Console, SavetoWritesEachLineWithCrLfAndCutsTheRest) {
  TempFolder folder;
  save_folder = &folder;
  // These 23 characters are longer than the 6 bytes saved below, so a missing cut would leave old
  // text at the end.
  folder.write("console.txt", "this old text is longer");
  ConsoleCapture console;
  post("a");
  post("b");
  console_setcreatefile(create_in_folder);
  EXPECT_EQ(object_method(console_object(), gensym("saveto"), (void *)"console.txt", (void *)(intptr_t)-1), nullptr);
  EXPECT_EQ(folder.read("console.txt"), "a\r\nb\r\n");

  console_setcreatefile(refuse);
  // Success returns null and a failed create returns 1, with the callback's error code in the
  // console message.
  EXPECT_EQ(object_method(console_object(), gensym("saveto"), (void *)"x.txt", (void *)(intptr_t)-1), (void *)1);
  EXPECT_TRUE(console.has(error_line("x.txt: error -43 creating file")));
  console_setcreatefile(nullptr);
  save_folder = nullptr;
}

TEST(Console, CopyCutClearAndTheMenuState) {
  ConsoleCapture console;
  int16_t record[16] = {};
  object_method(console_object(), gensym("chkmenu"), record);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[3], 1);
  post("a");
  post("b");
  object_method(console_object(), gensym("chkmenu"), record);
  EXPECT_EQ(record[0], 1);
  object_method(console_object(), gensym("copy"));
  Handle h = NewHandle(0);
  // The scrap holds "a\nb\n" and a terminating zero byte, 4 + 1 = 5. The comparison passes the
  // length explicitly to keep that zero.
  ASSERT_EQ(GetScrap(h, 0x54455854, nullptr), 5);
  EXPECT_EQ(std::string(*h, 5), std::string("a\nb\n\0", 5));
  // Emptying the scrap first means the next 5 bytes can only come from "cut", not from the earlier
  // "copy".
  ZeroScrap();
  object_method(console_object(), gensym("cut"));
  EXPECT_EQ(GetScrap(h, 0x54455854, nullptr), 5);
  EXPECT_EQ(console_linecount(), 0);
  DisposeHandle(h);
}

int redraws = 0;
void count_redraw() { redraws++; }

TEST(Console, PostsRedrawOnceOnTheMainThread) {
  // Runs whatever earlier tests left queued, so that only this test's redraws are counted.
  while (qelem_run()) {
  }
  console_setredrawhook(count_redraw);
  redraws = 0;
  post("one");
  poststring("two");
  error("three");
  post_checkfailed("four");
  // Posting only queues the redraw. The hook runs inside qelem_run, and the posts before it share
  // one call.
  EXPECT_EQ(redraws, 0);
  qelem_run();
  EXPECT_EQ(redraws, 1);
  post_checkfailed("alone");  // a check report does not ask for drawing
  qelem_run();
  EXPECT_EQ(redraws, 1);
  console_setredrawhook(nullptr);
}

}  // namespace

#include "tests/toolbox/canvas.h"
#include "toolbox/fonts.h"

namespace {

// Whether anything was drawn in the band of one line.
bool row_inked(const Canvas &canvas, int top, int height, int width) {
  for (int v = top; v < top + height; v++)
    for (int h = 0; h < width; h++)
      if (!canvas.white(h, v)) return true;
  return false;
}

TEST(Console, DisplayRecentDrawsTheNewestPageOrAnOlderOne) {
  ConsoleCapture console;
  for (int i = 0; i < 25; i++) post("%s", i % 2 ? "" : "XXXX");  // even lines have text
  Canvas canvas(120, 400);
  ASSERT_EQ(canvas.error(), noErr);
  FontInfo fi;
  GetFontInfo(&fi);
  int height = fi.ascent + fi.descent + fi.leading;
  // The extra half line of height must not bring in an eleventh line.
  Rect r{0, 0, int16_t(10 * height + height / 2), 120};  // ten lines fit
  t_symbol *offset = gensym("__postoffset__");
  struct Case {
    intptr_t asked, kept;
    bool first_row_inked;  // the page's first line: 15 (empty), 5 (empty), 0 (text)
  };
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, true}, {9, 2, true}, {-4, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    // The canvas is shared by the cases, so ink from the previous page has to go first.
    EraseRect(&r);
    // The symbol's pointer field carries the page number as a plain integer, and drawing writes
    // the corrected number back into it.
    offset->s_thing = (t_object *)c.asked;
    post_displayrecent(&r);
    EXPECT_EQ((intptr_t)offset->s_thing, c.kept);
    EXPECT_EQ(row_inked(canvas, 0, height, 120), c.first_row_inked);
    // Text and empty lines alternate, so the second row must be the opposite of the first; this
    // catches a page that is off by one line.
    EXPECT_NE(row_inked(canvas, height, height, 120), c.first_row_inked);
    EXPECT_FALSE(row_inked(canvas, 10 * height, 400 - 10 * height, 120));  // nothing below the page
  }
  // The symbol outlives the test, so its page number is cleared for later drawing.
  offset->s_thing = nullptr;
}

}  // namespace
