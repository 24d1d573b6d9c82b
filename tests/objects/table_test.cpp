// Tables: the table object's messages, stores shared by name, the table lines of documents,
// table files in both forms (and broken ones), the exported table calls and expr's access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "binbuf_text.h"
#include "console_capture.h"
#include "objects_cases.h"
#include "objects_support.h"
#include "temp_folder.h"
#include "kel/kel_path.h"
#include "kernel/eval_internal.h"
#include "files/files_internal.h"
#include "kernel/kernel_internal.h"
#include "objects/expr_internal.h"
#include "objects/table_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/memory.h"

namespace {

using V = std::vector<std::string>;

// The cast is unchecked, so x must come from a "table" or "vtable" box. The pointer is borrowed
// and goes stale once the object moves to another store or its last user is freed.
t_tablestore *store_of(t_object *x) { return ((t_table *)x)->store; }
// A symbol can be bound to any object, so the kind is tested before the cast. A name bound to
// something other than a store gives null, which lets a test tell "not a table" from a wrong
// table.
t_tablestore *named(const char *name) {
  t_object *s = gensym(name)->s_thing;
  return tabwind_isstore(s) ? (t_tablestore *)s : nullptr;
}
// Returns a copy, so a list taken before a message can still be compared after that message has
// resized or rewritten the store.
std::vector<int32_t> values_of(t_tablestore *s) {
  return std::vector<int32_t>(tabwind_values(s), tabwind_values(s) + s->size);
}
// File reads, file writes and redraws wait in the queue, so their results can be checked only
// after this. It runs until the queue reports nothing left, which also covers work that queued
// work adds.
void drain() {
  while (qelem_run()) {
  }
}

// Objects made through obj() belong to the fixture and are released after the test. A test that
// must watch an object's end makes it with make() and frees it itself, since a second release in
// TearDown would hit a dead object.
class Tables : public ::testing::Test {
 protected:
  // Output recorded by an earlier test is thrown away first, so each rec_take() in a test sees
  // that test's own output.
  void SetUp() override {
    rec_take();
    saved_default_ = path_getdefault();
  }
  // Objects go in reverse order of creation, then the default folder is put back, as tests point
  // it at temporary folders that vanish. The queue is drained last, so work left by the releases
  // does not run inside the next test.
  void TearDown() override {
    for (auto it = objs_.rbegin(); it != objs_.rend(); ++it) release(*it);
    path_setdefault(saved_default_, 0);
    drain();
  }
  // A failed creation returns null and is not kept, so TearDown releases only real objects.
  t_object *obj(const std::string &box) {
    t_object *x = make(box);
    if (x) objs_.push_back(x);
    return x;
  }
  // Table messages take a folder as a path id, not as text. The file part that path_frompathname
  // also fills in is not used.
  short folder(const TempFolder &t) {
    short id = 0;
    char file[KEL_MAX_FILENAME];
    EXPECT_EQ(path_frompathname(t.path().c_str(), &id, file), 0);
    return id;
  }
  std::vector<t_object *> objs_;
  short saved_default_ = 0;
};

// ---- Messages -------------------------------------------------------------------------------

TEST_F(Tables, MessagesAndTheirOutputs) {
  // Each case gives a box, its messages as inlet and text, and the full output expected. Quantiles
  // take a share of the sum and give the first index whose running sum reaches it: of four 1s,
  // 16384/32768 is 2, reached at index 1, and 0.6 is 2.4, reached at index 2. A bit field is named
  // by its highest bit and its width: "setbits 0 7 4 15" fills bits 7 down to 4, giving 240.
  check_cases({
      {"table", {{0, "length"}}, V{"0 int 128"}},
      // A list stores its value at its index; a right-inlet value is stored by the next index.
      {"table", {{0, "list 1 5"}, {0, "int 1"}}, V{"0 int 5"}},
      {"table", {{1, "int 7"}, {0, "int 3"}, {0, "int 3"}}, V{"0 int 7"}},
      {"table", {{0, "int 3"}}, V{"0 int 0"}},
      {"table", {{1, "int 7"}, {0, "cancel"}, {0, "int 3"}}, V{"0 int 0"}},
      {"table", {{0, "list 2.9 4.2"}, {0, "float 2.5"}}, V{"0 int 4"}},
      {"table", {{0, "list 2 foo"}, {0, "int 2"}}, V{"0 int 0"}},
      // Indexes clip into the table.
      {"table", {{0, "set 127 9"}, {0, "int 500"}, {0, "set 0 -4"}, {0, "int -5"}}, V{"0 int 9", "0 int -4"}},
      {"table", {{1, "int 6"}, {0, "int 1000"}, {0, "int 127"}}, V{"0 int 6"}},
      // next and prev: the first after creation or goto outputs without moving; both wrap.
      {"table", {{0, "set 10 100 110"}, {0, "goto 10"}, {0, "next"}, {0, "next"}}, V{"0 int 100", "0 int 110"}},
      {"table", {{0, "set 127 42"}, {0, "prev"}, {0, "prev"}}, V{"0 int 0", "0 int 42"}},
      {"table", {{0, "set 0 3"}, {0, "goto 127"}, {0, "next"}, {0, "next"}}, V{"0 int 0", "0 int 3"}},
      {"table", {{0, "set 0 3"}, {0, "goto 900"}, {0, "next"}, {0, "goto -3"}, {0, "next"}}, V{"0 int 0", "0 int 3"}},
      // Statistics.
      {"table", {{0, "size 4"}, {0, "set 0 1 1 1 1"}, {0, "quantile 16384"}}, V{"0 int 1"}},
      {"table", {{0, "size 4"}, {0, "set 0 1 3 5 7"}, {0, "inv 5"}, {0, "inv 4"}, {0, "inv 0"}, {0, "inv 9"}},
       V{"0 int 2", "0 int 1", "0 int 0", "0 int 3"}},
      {"table", {{0, "size 3"}, {0, "set 0 3 -5 7"}, {0, "sum"}, {0, "min"}, {0, "max"}, {0, "length"}},
       V{"0 int 5", "0 int -5", "0 int 7", "0 int 3"}},
      {"table", {{0, "size 2"}, {0, "set 0 2147483647 1"}, {0, "sum"}}, V{"0 int -2147483648"}},
      {"table", {{0, "size 4"}, {0, "set 0 1 1 1 1"}, {0, "fquantile 0.6"}, {0, "fquantile 2."}},
       V{"0 int 2", "0 int 3"}},
      {"table", {{0, "bang"}}, V{"0 int 0"}},
      // Fill and resize: new values are 0, a size below 1 counts as 1.
      {"table", {{0, "const 4"}, {0, "int 50"}, {0, "clear"}, {0, "int 50"}}, V{"0 int 4", "0 int 0"}},
      {"table", {{0, "const 4"}, {0, "size 130"}, {0, "int 129"}, {0, "int 127"}}, V{"0 int 0", "0 int 4"}},
      {"table", {{0, "size -3"}, {0, "length"}, {0, "size 0"}, {0, "length"}}, V{"0 int 1", "0 int 1"}},
      // Load mode stores successive indexes as values, up to the size.
      {"table", {{0, "size 2"}, {0, "load"}, {0, "int 9"}, {0, "int 8"}, {0, "int 7"}, {0, "normal"}, {0, "dump"}},
       V{"0 int 9", "0 int 8"}},
      {"table", {{0, "load"}, {0, "int 9"}, {1, "int 5"}, {0, "int 0"}, {0, "int 0"}}, V{"0 int 5"}},
      // Dump ranges.
      {"table", {{0, "size 5"}, {0, "set 0 1 2 3 4 5"}, {0, "dump 3"}, {0, "dump 1 2"}, {0, "dump 3 100"}},
       V{"0 int 4", "0 int 5", "0 int 2", "0 int 3", "0 int 4", "0 int 5"}},
      {"table", {{0, "size 3"}, {0, "set 0 1 2 3"}, {0, "dump foo"}, {0, "dump foo 1"}}, V{"0 int 1", "0 int 2", "0 int 3", "0 int 1", "0 int 2"}},
      {"table", {{0, "dump 2 1"}}, V{}},
      // Bit fields.
      {"table", {{0, "setbits 0 7 4 15"}, {0, "int 0"}, {0, "getbits 0 7 4"}}, V{"0 int 240", "0 int 15"}},
      {"table", {{0, "setbits 1 31 32 -1"}, {0, "int 1"}, {0, "getbits 1 31 32"}}, V{"0 int -1", "0 int -1"}},
      {"table", {{0, "set 2 255"}, {0, "setbits 2 3 4 0"}, {0, "int 2"}, {0, "getbits 2 0 4"}, {0, "getbits 2 3 0"}},
       V{"0 int 240", "0 int 0", "0 int 0"}},
      {"table", {{0, "setbits 500 7 4 15"}, {0, "getbits -1 7 4"}, {0, "int 127"}}, V{"0 int 0"}},
      // "set": a bad start refuses all, a bad value stops there.
      {"table", {{0, "set foo 1"}, {0, "set 1 5 x 6"}, {0, "dump 0 3"}}, V{"0 int 0", "0 int 5", "0 int 0", "0 int 0"}},
      {"table", {{0, "set -5 8"}, {0, "set 126 1 2 3 4"}, {0, "int 0"}, {0, "int 127"}}, V{"0 int 8", "0 int 2"}},
  });
}

TEST_F(Tables, ConsoleLinesOfBadArguments) {
  t_object *t = obj("table");
  // The capture starts after the table is made, so the list compared below holds the lines of
  // these messages and no others.
  ConsoleCapture cap;
  send(t, 0, "dump 2 1");
  send(t, 0, "send");
  send(t, 0, "send 5");
  send(t, 0, "set foo 1");
  // Unlike the bad start above, this line stores the 1 before it stops at "bar", and it posts a
  // different error.
  send(t, 0, "set 0 1 bar");
  send(t, 0, "size 2147483647");  // refused before any memory is asked for
  // This is 2 to the 26th plus 1. It is refused with the same line as the far larger size above.
  send(t, 0, "size 67108865");
  // A refused size leaves the table at the 128 values it was created with.
  EXPECT_EQ(store_of(t)->size, 128);
  EXPECT_EQ(cap.lines(), (V{error_line("table: dump: bad arguments"),
                             error_line("table: missing or incorrect arguments to send"),
                             error_line("table: missing or incorrect arguments to send"),
                             error_line("tabwind_set: bad onset"), error_line("tabwind: bad input"),
                             error_line("Out of memory"), error_line("Out of memory")}));
}

// A random index is the quantile of the generator's next value: on 0, 0, 1 it is 2 except
// for a remainder of 0, which gives index 0.
TEST_F(Tables, BangDrawsAnIndexWeightedByTheValues) {
  t_object *t = obj("table");
  watch(t, 0, "0");
  send(t, 0, "size 3");
  send(t, 0, "set 0 0 0 1");
  for (int seed = 1; seed < 40; seed++) {
    // Seeding twice with the same number lets the test see the value that bang is about to draw.
    // The running sums are 0, 0 and 1: a remainder of 0 is reached at index 0 already, while a
    // larger one is reached only at index 2.
    rerand_seed(seed);
    const t_atom_long r = rerand() % 32768;
    rerand_seed(seed);
    send(t, 0, "bang");
    EXPECT_EQ(rec_take(), (V{r == 0 ? "0 int 0" : "0 int 2"})) << seed;
  }
}

TEST_F(Tables, SendHandsValuesToANamedObject) {
  t_object *t = obj("table");
  t_object *rx = recorder("rx");
  // "send" finds its target through the symbol's binding, so binding the recorder by hand is
  // enough to receive the values.
  gensym("tbl_rx")->s_thing = rx;
  send(t, 0, "set 0 11 22");
  send(t, 0, "send tbl_rx 1");
  // The index clips to 127, whose value is 0, so this gives "rx int 0" and not an error.
  send(t, 0, "send tbl_rx 900");
  send(t, 0, "send tbl_rx length");
  send(t, 0, "send tbl_rx 2 33");   // stores, sends nothing
  send(t, 0, "send tbl_rx 2");
  // Neither an unknown word nor an unbound name, as in the next line, sends anything: the four
  // outputs below come from the earlier messages.
  send(t, 0, "send tbl_rx foo");
  send(t, 0, "send tbl_nobody 1");
  EXPECT_EQ(rec_take(), (V{"rx int 22", "rx int 0", "rx int 128", "rx int 33"}));
  // Unbound by hand, so that no later lookup of the name finds the recorder.
  gensym("tbl_rx")->s_thing = nullptr;
}

// ---- Stores shared by name -----------------------------------------------------------------

TEST_F(Tables, ObjectsOfOneNameShareTheirValues) {
  ConsoleCapture cap;
  // Made with make(), because the test frees both itself to follow the store's reference count
  // down to zero.
  t_object *a = make("table tbl_shared"), *b = make("table tbl_shared");
  ASSERT_TRUE(a && b);
  // Two objects but one warning: the first looks for a file of that name, while the second finds
  // the store already bound and joins it.
  EXPECT_EQ(cap.lines(), V{warning_line("tbl_shared: can't open")});
  t_tablestore *s = named("tbl_shared");
  ASSERT_EQ(store_of(a), s);
  EXPECT_EQ(store_of(b), s);
  EXPECT_EQ(s->refcount, 2);
  EXPECT_TRUE(tabwind_shown(s));
  watch(b, 0, "b");
  send(a, 0, "list 1 5");
  send(b, 0, "int 1");
  EXPECT_EQ(rec_take(), V{"b int 5"});

  t_atom_long **h = nullptr, size = 0;
  // table_get returns 0 on success and fills in the handle and the size. It returns 1 when the
  // name has no table, as the end of this test shows.
  ASSERT_EQ(table_get(gensym("tbl_shared"), &h, &size), 0);
  EXPECT_EQ(size, 128);
  EXPECT_EQ((*h)[1], 5);
  send(a, 0, "size 200");  // the handle keeps its identity when the table grows
  t_atom_long **h2 = nullptr;
  ASSERT_EQ(table_get(gensym("tbl_shared"), &h2, &size), 0);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(size, 200);

  // The store lives while one of its objects does; saved, it goes with the last one unasked.
  freeobject(a);
  EXPECT_EQ(named("tbl_shared"), s);
  EXPECT_EQ(s->refcount, 1);
  // A changed store would ask about saving when its last object goes, so the mark is cleared
  // before the release.
  tabwind_setdirty(s, 0);
  release(b);
  EXPECT_EQ(gensym("tbl_shared")->s_thing, nullptr);
  EXPECT_EQ(table_get(gensym("tbl_shared"), &h, &size), 1);
}

TEST_F(Tables, NamesBoundToOtherObjectsAndRefer) {
  t_object *other = recorder("other");
  gensym("tbl_taken")->s_thing = other;
  t_atom_long **h = nullptr, size = 0;
  // A name bound to an object of another kind fails just as an unbound one does, instead of being
  // read as a table.
  EXPECT_EQ(table_get(gensym("tbl_taken"), &h, &size), 1);
  EXPECT_EQ(table_dirty(gensym("tbl_taken")), 1);
  EXPECT_EQ(table_get(gensym("tbl_never_bound"), &h, &size), 1);
  ConsoleCapture cap;
  t_object *t = obj("table tbl_taken");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cap.lines(), V{"tbl_taken: already exists"});
  // The table is still made, but with an unnamed store of its own, and the existing binding of the
  // name is left alone.
  EXPECT_EQ(store_of(t)->name, nullptr);
  EXPECT_EQ(gensym("tbl_taken")->s_thing, other);
  gensym("tbl_taken")->s_thing = nullptr;

  // refer moves an object onto another store; the one it leaves goes when unused.
  t_object *named_one = obj("table tbl_target");
  send(named_one, 0, "list 3 77");
  watch(t, 0, "t");
  t_tablestore *old = store_of(t);
  // An unknown name must leave the object on its present store. If it dropped that store first,
  // the next refer would start from nothing.
  send(t, 0, "refer tbl_nothing_here");
  send(t, 0, "refer tbl_target");
  EXPECT_EQ(store_of(t), named("tbl_target"));
  EXPECT_FALSE(object_isvalid(old));
  EXPECT_EQ(named("tbl_target")->refcount, 2);
  send(t, 0, "int 3");
  // Referring to the store already in use must leave the count at 2: one for named_one and one for
  // t.
  send(t, 0, "refer tbl_target");
  EXPECT_EQ(named("tbl_target")->refcount, 2);
  EXPECT_EQ(rec_take(), V{"t int 77"});
}

// ---- Documents ------------------------------------------------------------------------------

std::string saved_lines(t_object *table) {
  // The save method is looked up by name and called directly, so the lines can be checked without
  // a patcher file.
  t_binbuf *b = binbuf_new();
  // A store notes the event number of its last save and leaves out its values when asked again
  // under the same number. Without a new number, a second call here could return text with no "#T
  // set" lines.
  evnum_incr();  // a save happens in an event of its own
  ((void *(*)(void *, t_binbuf *, t_atom_long))getfn(table, gensym("save")))(table, b, 12);
  std::string text = binbuf_gettext(b);
  freeobject(b);
  return text;
}
// Expected text goes through a binbuf as the saved text does, so spacing and line breaks match and
// only the content is compared.
std::string text_of_lines(const std::string &lines) {
  t_binbuf *b = binbuf_new();
  binbuf_settext(b, lines);
  std::string text = binbuf_gettext(b);
  freeobject(b);
  return text;
}

TEST_F(Tables, DocumentLinesReadBackAndSaveIdentically) {
  // 300 values in three "#T set" lines of 128, 128 and 44; signed display and zoom codes.
  std::string set_lines;
  for (int start = 0; start < 300; start += 128) {
    set_lines += "#T set " + std::to_string(start);
    // The values differ at every index, from -1000 at 0 to 1093 at 299, so a line stored at the
    // wrong start would show.
    for (int k = start; k < start + 128 && k < 300; k++) set_lines += " " + std::to_string(k * 7 - 1000);
    set_lines += ";\n";
  }
  // The arguments are the size, the four sides of the window, a packed number, the range and the
  // name. In 9819 the last two digits are flags, 19 = 16 + 2 + 1, for embedded, signed and shown.
  // The next two, 98, are the y zoom, where 98 stands for -2. Nothing is left for x, so its zoom
  // is 0.
  const std::string table_lines = "#N vtable 300 100 120 400 320 9819 64 tbl_doc;\n" + set_lines;
  const std::string doc = "#N vpatcher 10 10 300 300;\n" + table_lines +
                          "#P newobj 20 20 60 196617 table tbl_doc;\n#P pop;\n";
  t_patcher *p = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  _sym_P->s_thing = nullptr;
  ASSERT_NE(p, nullptr);
  t_tablestore *s = named("tbl_doc");
  ASSERT_NE(s, nullptr);
  // The "#N vtable" line binds #T to its store, which is how the "#T set" lines that follow find
  // it.
  EXPECT_EQ(gensym("#T")->s_thing, &s->ob);
  ASSERT_EQ(s->size, 300);
  EXPECT_EQ(tabwind_values(s)[299], 299 * 7 - 1000);
  EXPECT_EQ(s->range, 64);
  EXPECT_TRUE(s->signeddisplay && s->embed && !s->noask && !s->notenames);
  EXPECT_EQ(s->xzoom, 0);
  EXPECT_EQ(s->yzoom, -2);
  EXPECT_FALSE(s->dirty);  // the document's own lines do not mark it changed
  ASSERT_NE(s->users, nullptr);
  t_object *t = &s->users->ob;

  const std::string saved = saved_lines(t);
  EXPECT_EQ(saved, text_of_lines(table_lines));
  size_t sets = 0;
  // Each search starts one character after the last hit, so every "#T set" is counted once.
  for (size_t at = saved.find("#T set"); at != std::string::npos; at = saved.find("#T set", at + 1)) sets++;
  EXPECT_EQ(sets, 3u);
  // A second object of the same store in the same save writes the values once.
  EXPECT_EQ(s->saveserial, evnum_get());
  // Saved again with the event number unchanged, the store must leave out its "#T set" lines.
  t_binbuf *b = binbuf_new();
  tabwind_save(s, b);
  EXPECT_EQ(binbuf_gettext(b).find("#T set"), std::string::npos);
  freeobject(b);

  // Freeing the patcher frees the table box, the store's last user. The store then goes too and
  // must clear both its name and #T, or later "#T" lines would reach freed memory.
  freeobject(p);
  EXPECT_EQ(gensym("tbl_doc")->s_thing, nullptr);
  EXPECT_EQ(gensym("#T")->s_thing, nullptr);
}

// Two documents holding boxes of one embedded table, saved one after the other in one event:
// each file holds the values, as each document must read them back on its own.
TEST_F(Tables, TwoDocumentsSavedInOneEventBothHoldTheValues) {
  const std::string doc = "#N vpatcher 10 10 300 300;\n#N vtable 3 100 120 400 320 9819 64 tbl_two;\n"
                          "#T set 0 5 6 7;\n#P newobj 20 20 60 196617 table tbl_two;\n#P pop;\n";
  t_patcher *a = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  _sym_P->s_thing = nullptr;
  // The second load brings the same table name, so its box joins the store that the first document
  // made.
  t_patcher *b = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  _sym_P->s_thing = nullptr;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TempFolder dir;
  const short id = folder(dir);
  ASSERT_EQ(patcher_saveto(a, "a.pat", id), 0);
  // The test does not move the event number between the two saves, so this second file shows that
  // the once-per-save rule does not carry over from one document to the next.
  ASSERT_EQ(patcher_saveto(b, "b.pat", id), 0);
  for (const char *name : {"a.pat", "b.pat"}) EXPECT_NE(dir.read(name).find("#T set 0 5 6 7"), std::string::npos) << name;
  freeobject(a);
  freeobject(b);
}

// A table that cannot be made leaves its "#T set" lines without a receiver: they never reach
// the table of an earlier line.
TEST_F(Tables, DataLinesOfATableNotMadeReachNoOtherTable) {
  // The second table asks for 2147483647 values and is refused. If #T stayed bound to tbl_first,
  // the line "#T set 0 7 7 7" would turn its 1 2 3 into 7 7 7.
  const std::string doc =
      "#N vpatcher 10 10 300 300;\n"
      "#N vtable 3 100 100 400 400 16 128 tbl_first;\n#T set 0 1 2 3;\n#P newobj 20 20 60 196617 table tbl_first;\n"
      "#N vtable 2147483647 100 100 400 400 16 128 tbl_huge;\n#T set 0 7 7 7;\n#P newobj 20 60 60 196617 table;\n"
      "#P pop;\n";
  ConsoleCapture cap;
  t_patcher *p = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  _sym_P->s_thing = nullptr;
  // A table that cannot be made does not stop the load: the document still comes back as a
  // patcher.
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(cap.has(error_line("table: not enough memory"))) << cap.text();
  EXPECT_EQ(values_of(named("tbl_first")), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(gensym("tbl_huge")->s_thing, nullptr);
  freeobject(p);
  EXPECT_EQ(gensym("tbl_first")->s_thing, nullptr);
}

TEST_F(Tables, VtableArgumentsAtTheirLimits) {
  struct Case {
    std::string args;
    int32_t size;
    int16_t rect[4];
    int8_t xzoom, yzoom;
    int32_t range;
    bool shown;
  };
  // The sixth number packs x zoom * 10000 + y zoom * 100 + flags, with negative zooms written as
  // 100 less: 990216 is x 99, so -1, y 2 and flags 16. Flag 1 shows the window. A size of 0 counts
  // as 1, a range of 1 becomes 2, and a missing range is 128. With too few arguments the numbers
  // are ignored and the defaults apply.
  const std::vector<Case> cases = {
      // A rectangle narrower or lower than 50, or off the screen's corner, becomes the largest.
      // The zooms then pass through the window's fit: a table too small for 48 columns or 32
      // rows is zoomed in, at most 8:1.
      {"300 20 20 40 40 16", 300, {0, 0, 32000, 32000}, 0, 0, 128, false},
      {"10 -5 20 200 200 16 1", 10, {0, 0, 32000, 32000}, -3, -3, 2, false},
      {"0 100 100 400 400 60017", 1, {100, 100, 400, 400}, -3, 0, 128, true},
      {"5 100 100 400 400 990016 7", 5, {100, 100, 400, 400}, -3, -2, 7, false},  // x gives up first
      {"5 100 100 400 400 7016", 5, {100, 100, 400, 400}, -3, -3, 128, false},  // y code 70: zoom in 30 clamps to 3
      {"5 100 100 400 400 foo 7", 5, {100, 100, 400, 400}, -3, -3, 7, false},
      // Tables large enough keep the document's zooms.
      {"1000 100 100 1400 900 30016 500", 1000, {100, 100, 1400, 900}, 3, 0, 500, false},
      {"1000 100 100 1400 900 990216 500", 1000, {100, 100, 1400, 900}, -1, 2, 500, false},
      {"", 128, {0, 0, 210, 167}, 0, 0, 128, false},
      {"12 tbl_short", 128, {0, 0, 210, 167}, 0, 0, 128, false},
  };
  for (const Case &c : cases) {
    // Each table is made and released within its round, so no case meets a store left by another.
    t_object *t = make("vtable " + c.args);
    ASSERT_NE(t, nullptr) << c.args;
    t_tablestore *s = store_of(t);
    EXPECT_EQ(s->size, c.size) << c.args;
    // Compared as text, so a failure prints all four sides at once.
    EXPECT_EQ((V{std::to_string(s->left), std::to_string(s->top), std::to_string(s->right), std::to_string(s->bottom)}),
              (V{std::to_string(c.rect[0]), std::to_string(c.rect[1]), std::to_string(c.rect[2]),
                 std::to_string(c.rect[3])}))
        << c.args;
    EXPECT_EQ(s->xzoom, c.xzoom) << c.args;
    EXPECT_EQ(s->yzoom, c.yzoom) << c.args;
    EXPECT_EQ(s->range, c.range) << c.args;
    EXPECT_EQ(tabwind_shown(s), c.shown) << c.args;
    release(t);
  }
  EXPECT_EQ(gensym("tbl_short")->s_thing, nullptr);
}

TEST_F(Tables, StorePstateAndPresetLines) {
  t_object *t = obj("table");
  send(t, 0, "size 130");
  send(t, 0, "set 128 5 6");
  send(t, 0, "flags 1 0 1 1");
  t_tablestore *s = store_of(t);
  t_binbuf *b = binbuf_new();
  tabwind_pstate(s, b);
  // The line gives the four flags in the order the "flags" message took them, and then the size,
  // 130.
  EXPECT_EQ(binbuf_gettext(b), text_of_lines("table 1 0 1 1 130 128"));
  freeobject(b);

  t_binbuf *preset = binbuf_new();
  // The preset message writes into whatever is bound to _preset, so the binbuf is bound just for
  // that one message.
  gensym("_preset")->s_thing = (t_object *)preset;
  send(t, 0, "preset");
  gensym("_preset")->s_thing = nullptr;
  t_atom_long type = 0, val = 0;
  t_atom a;
  std::vector<t_atom> atoms;
  while (!binbuf_getatom(preset, &type, &val, &a)) atoms.push_back(a);
  freeobject(preset);
  // The 130 values take two messages, each with four leading atoms (object, "table", "set", start)
  // and one closing atom. The first is 4 + 128 + 1 = 133 atoms and the second 4 + 2 + 1 = 7. So
  // the second start, 128, is at 133 + 3 and its first value, 5, at 133 + 4.
  ASSERT_EQ(atoms.size(), (size_t)(4 + 128 + 1 + 4 + 2 + 1));
  EXPECT_EQ(atoms[0].a_w.w_obj, (void *)t);
  EXPECT_EQ(atoms[1].a_w.w_sym, gensym("table"));
  EXPECT_EQ(atoms[2].a_w.w_sym, gensym("set"));
  EXPECT_EQ(atoms[133 + 3].a_w.w_long, 128);
  EXPECT_EQ(atoms[133 + 4].a_w.w_long, 5);
}

// ---- Table files ----------------------------------------------------------------------------

TEST_F(Tables, FilesWrittenInBothFormsReadBackIdentically) {
  TempFolder tmp;
  const short path = folder(tmp);
  t_object *t = obj("table");
  t_tablestore *s = store_of(t);
  send(t, 0, "size 300");
  // Only every third index is set: index 0 gets -7 and index 3 gets 2993, with zeros between. The
  // text file must therefore begin "table -7 0 0 2993".
  for (int k = 0; k < 300; k += 3) send(t, 0, "list " + std::to_string(k) + " " + std::to_string(k * 1000 - 7));
  const std::vector<int32_t> want = values_of(s);
  // Form 0 writes text and form 1 binary. The arguments of "saveto" are the file name, the
  // folder's path id and this form.
  for (int form : {0, 1}) {
    const std::string name = form ? "tvals.klb" : "tvals.txt";
    t_atom args[3];
    atom_setsym(args, gensym(name.c_str()));
    atom_setlong(args + 1, path);
    atom_setlong(args + 2, form);
    typedmess(s, gensym("saveto"), 3, args);
    ASSERT_TRUE(tmp.exists(name));
    if (!form) {
      EXPECT_EQ(tmp.read(name).rfind("table -7 0 0 2993 ", 0), 0u);
    }
    // Written again over the old file, it is replaced whole.
    typedmess(s, gensym("saveto"), 3, args);

    // A new table has 128 values, so reading 300 back also shows that a read resizes the table to
    // the file.
    t_object *back = obj("table");
    path_setdefault(path, 0);
    send(back, 0, "read " + name);
    drain();
    EXPECT_EQ(values_of(store_of(back)), want) << name;
    EXPECT_FALSE(store_of(back)->dirty);
  }
  // Other folders' names never hold the temporary files of a write.
  EXPECT_TRUE(tmp.exists("tvals.txt") && tmp.exists("tvals.klb"));
  size_t files = 0;
  // Each file was written twice, so anything beyond the two named files would be a leftover of a
  // write.
  for (auto &e : std::filesystem::directory_iterator(tmp.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(Tables, BrokenTableFilesGiveTheirConsoleLines) {
  TempFolder tmp;
  const short path = folder(tmp);
  path_setdefault(path, 0);
  // A good binary file, for its truncated copies.
  {
    t_object *t = obj("table");
    send(t, 0, "size 40");
    send(t, 0, "const 123456");
    t_atom args[3];
    atom_setsym(args, gensym("good.klb"));
    atom_setlong(args + 1, path);
    atom_setlong(args + 2, 1);
    typedmess(store_of(t), gensym("saveto"), 3, args);
  }
  const std::string good = tmp.read("good.klb");
  // Ensures that the copies cut to half and to 3 bytes below really are incomplete files.
  ASSERT_GT(good.size(), 20u);
  struct Case {
    std::string name, bytes;
    std::vector<int32_t> values;  // empty: the table keeps its values
    std::string line;             // a console line the read must post
  };
  // A text file must start with the word "table", and whole numbers are read until something else
  // comes: "4 5 six 7" keeps 4 and 5 and warns about the rest. A file with the bare word gives one
  // value, 0. A file that is refused outright changes nothing.
  const std::vector<Case> cases = {
      {"t_empty.txt", "", {}, error_line("t_empty.txt: not a function table")},
      {"t_other.txt", "foo 1 2 3", {}, error_line("t_other.txt: not a function table")},
      {"t_num.txt", "1 2 3", {}, error_line("t_num.txt: not a function table")},
      {"t_bare.txt", "table", {0}, ""},
      {"t_bag.txt", "table 4 5 six 7", {4, 5}, warning_line("extra baggage after table")},
      {"t_semi.txt", "table 4 5; table 6", {4, 5}, warning_line("extra baggage after table")},
      {"t_cut.txt", "table 4 5 6", {4, 5, 6}, ""},
      {"t_float.txt", "table 4 5.5", {4}, warning_line("extra baggage after table")},
      {"t_half.klb", good.substr(0, good.size() / 2), {}, error_line("t_half.klb: read failed")},
      {"t_head.klb", good.substr(0, 3), {}, error_line("t_head.klb: read failed")},
      {"t_junk.klb", std::string("\x02\0\0\0\xff\xfe\xfd\x80\x7f", 9), {}, error_line("t_junk.klb: read failed")},
  };
  for (const Case &c : cases) {
    tmp.write(c.name, c.bytes);
    t_object *t = obj("table");
    // Filled with 9s, so a failed read that cleared or resized the table would differ from the
    // copy taken next.
    send(t, 0, "const 9");
    const std::vector<int32_t> before = values_of(store_of(t));
    ConsoleCapture cap;
    send(t, 0, "read " + c.name);
    drain();
    EXPECT_EQ(values_of(store_of(t)), c.values.empty() ? before : c.values) << c.name;
    if (!c.line.empty()) {
      EXPECT_TRUE(cap.has(c.line)) << c.name << "\n" << cap.text();
    } else {
      EXPECT_EQ(cap.lines(), V{}) << c.name;
    }
  }
}

TEST_F(Tables, CreationReadsTheTableFileOfItsName) {
  TempFolder tmp;
  path_setdefault(folder(tmp), 0);
  tmp.write("tbl_fromfile", "table 3 1 4 1 5");
  tmp.write("tbl_badfile", "nothing here");
  ConsoleCapture cap;
  t_object *a = obj("table tbl_fromfile");
  EXPECT_EQ(values_of(named("tbl_fromfile")), (std::vector<int32_t>{3, 1, 4, 1, 5}));
  // The window takes the table's name as its title.
  EXPECT_STREQ(store_of(a)->window->w_title, "tbl_fromfile");
  t_object *b = obj("table tbl_badfile");
  // A file that is not a table leaves the new object with the default 128 values.
  EXPECT_EQ(store_of(b)->size, 128);
  // Saved with the patcher: no file is looked for.
  t_object *c = obj("vtable 4 100 100 400 400 16 128 tbl_fromfile2");
  EXPECT_EQ(store_of(c)->size, 4);
  // No ask on close: no warning either.
  t_object *d = obj("vtable 4 100 100 400 400 4 128 tbl_nofile");
  EXPECT_EQ(store_of(d)->size, 4);
  // The error for the bad file is the only line: the good file and the two vtable boxes post
  // nothing.
  EXPECT_EQ(cap.lines(), V{error_line("tbl_badfile: not a function table")});
}

TEST_F(Tables, WriteAsksForAFileAndReadWithoutANameOpensTheDialog) {
  TempFolder tmp;
  // The dialog's answer is a plain function, so the lambda can capture nothing. The path has to be
  // static for it to be reached.
  static std::string answer;
  answer = tmp / "asked.txt";
  filedialog_setanswer([](short, const char *, const char *, short, const char *, char *chosen, size_t size) -> short {
    std::snprintf(chosen, size, "%s", answer.c_str());
    return 0;
  });
  t_object *t = obj("table");
  send(t, 0, "size 3");
  send(t, 0, "set 0 7 8 9");
  send(t, 0, "write");
  drain();
  EXPECT_EQ(tmp.read("asked.txt").rfind("table 7 8 9", 0), 0u);
  t_object *u = obj("table");
  send(u, 0, "read");
  drain();
  EXPECT_EQ(values_of(store_of(u)), (std::vector<int32_t>{7, 8, 9}));
  // With no answer set, the dialog counts as cancelled. This also keeps the lambda from answering
  // dialogs in later tests.
  filedialog_setanswer(nullptr);
  send(u, 0, "read");  // cancelled: nothing changes
  drain();
  EXPECT_EQ(store_of(u)->size, 3);
}

// ---- Exported calls and other users ----------------------------------------------------------

TEST_F(Tables, TableDirtyRedrawsOnceASecondAfterTheFirstCall) {
  // With no other clocks and the time at 0, the due times below are exact.
  clocklist_empty();
  sched_setlogicaltime(0);
  t_object *t = obj("table tbl_dirty");
  t_tablestore *s = store_of(t);
  // Making the table may already have queued a redraw, so the mark is cleared and the queue run
  // before the first call that counts.
  tabwind_setdirty(s, 0);
  drain();
  EXPECT_EQ(table_dirty(gensym("tbl_dirty")), 0);
  EXPECT_TRUE(s->redrawpending);
  EXPECT_EQ(s->redrawclock->c_due, 1000);
  sched_setlogicaltime(400);
  // Further calls must not push the redraw back: it stays due at 1000, not 1400. Otherwise a table
  // written to without pause would never be redrawn.
  for (int i = 0; i < 9; i++) EXPECT_EQ(table_dirty(gensym("tbl_dirty")), 0);
  EXPECT_EQ(s->redrawclock->c_due, 1000);
  EXPECT_TRUE(s->dirty);
  EXPECT_TRUE(s->window->w_dirty);
  sched_setlogicaltime(999);
  sched_poll();
  EXPECT_FALSE(s->redrawqelem->q_queued);
  sched_setlogicaltime(1000);
  sched_poll();
  // The clock only queues the redraw. The drawing itself happens when the queue runs, and only
  // then is the pending mark cleared, so that a later change can start a new second.
  EXPECT_TRUE(s->redrawqelem->q_queued);
  drain();
  EXPECT_FALSE(s->redrawpending);

  // A value stored on the timer thread leaves the drawing to the same delayed redraw.
  *systimer_intimerflag() = 1;
  send(t, 0, "list 1 5");
  *systimer_intimerflag() = 0;
  EXPECT_TRUE(s->redrawpending);
  // The time is still 1000, so one second later is 2000.
  EXPECT_EQ(s->redrawclock->c_due, 2000);
  EXPECT_FALSE(s->redrawqelem->q_queued);
  // The redraw clock is still waiting, so the list is emptied to keep it from firing in a later
  // test.
  clocklist_empty();
}

TEST_F(Tables, TableFilesAsDocumentsAndHandlesBecomeUnnamedTables) {
  t_binbuf *b = binbuf_new();
  binbuf_settext(b, "table 5 6 7");
  auto *s = (t_tablestore *)binbuf_evaldocument(b, 0, nullptr, nullptr);
  freeobject(b);
  ASSERT_TRUE(tabwind_isstore(s));
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(s->name, nullptr);
  // Three values at 8:1 fill only 24 columns, so the window gets the least width of 48 columns,
  // plus 82.
  EXPECT_EQ(s->window->w_right - s->window->w_left, 48 + 82);
  // No table object uses these stores, so the test frees them itself.
  freeobject(s);

  // A count of 0, and a handle shorter than its count, still give every index a value.
  Handle h = NewHandle(0);
  // On success the store takes over the handle, which is why the test never disposes of it here.
  s = (t_tablestore *)tabfromhandle((t_atom_long **)h, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{0}));
  freeobject(s);
  // Four bytes hold one 32-bit value, while the count asks for three, so the other two must come
  // out as 0.
  h = NewHandle(4);
  *(int32_t *)*h = 9;
  s = (t_tablestore *)tabfromhandle((t_atom_long **)h, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(values_of(s), (std::vector<int32_t>{9, 0, 0}));
  freeobject(s);
  h = NewHandle(4);
  // One more than the largest size is refused with null. The handle then still belongs to the
  // caller, who disposes of it.
  EXPECT_EQ(tabfromhandle((t_atom_long **)h, TAB_MAXSIZE + 1), nullptr);
  DisposeHandle(h);
}

TEST_F(Tables, ExpressionsReadAndStoreNamedTables) {
  tabwind_install();
  t_object *t = obj("table tbl_ex");
  send(t, 0, "size 3");
  send(t, 0, "set 0 10 20 30");
  // Index 2 gives 30 + 1 = 31, and -4 clips to index 0, which gives 10 + 1 = 11.
  check_cases({{"expr tbl_ex[$i1] + 1", {{0, "int 2"}, {0, "int -4"}}, V{"0 int 31", "0 int 11"}}});
  ex_prog p;
  ASSERT_EQ(ex_compile("size(\"tbl_ex\") + sum(\"tbl_ex\") + store(\"tbl_ex\", 1, 99)", &p), 0);
  ASSERT_TRUE(ex_run(&p));
  // The sum is 60 because it is read before the store on its right puts 99 in place of 20. The
  // store call itself gives the value it stored.
  EXPECT_EQ(p.result.v.i, 3 + 60 + 99);
  watch(t, 0, "t");
  send(t, 0, "int 1");
  EXPECT_EQ(rec_take(), V{"t int 99"});
}

TEST_F(Tables, ChangedTablesBangTheirObjectsAndTellTheirClients) {
  t_object *a = obj("table tbl_changed"), *b = obj("table tbl_changed");
  watch(a, 1, "a");
  watch(b, 1, "b");
  // One call on the shared store must reach both of its objects, each through its second outlet.
  table_changed(store_of(a));
  V got = rec_take();
  // Sorted, so the test does not depend on the order in which the store visits its objects.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (V{"a bang", "b bang"}));
}

}  // namespace
