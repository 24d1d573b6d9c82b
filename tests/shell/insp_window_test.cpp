// Inspectors: a number box's inspector document opened through "info", a value set in its own
// number box reaching the inspected box, its "thisobject" reporting and forwarding, and the
// box freed while it is open.
#include <string>
#include <vector>

#include "objects/table_internal.h"
#include "shell/ui/number.h"
#include "shell/ui/uibox.h"
#include "shell/windows/insp_window.h"
#include "temp_folder.h"
#include "uibox_fixture.h"

namespace {

// The inspector of number boxes: a number box to type into, feeding "thisobject" (matching
// "min" and "max"), whose left outlet prints.
const char *kNumberInspector =
    "#N vpatcher 300 60 520 220;\n"
    "#P number 20 20 50 9 0 0 0 3;\n"
    "#P newex 20 60 120 196617 thisobject min max;\n"
    "#P newex 20 100 60 196617 print insp;\n"
    "#P connect 2 0 1 0;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

class Inspector : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    number_classinit();
    folder.write("number-insp.pat", kNumberInspector);
    path_addnamed(PATH_LIST_SEARCH, folder.path().c_str(), 0, 0);
    inspector_init();
  }
  void TearDown() override {
    for (t_patcher *ip : inspectors)
      if (ispatcher(ip)) freeobject(&ip->p_ob);
    inspectors.clear();
    UiBoxTest::TearDown();
  }
  // The inspected document: one number box with a print after it.
  t_patcher *inspected() {
    return open("#P number 40 30 50 9 0 0 0 3;\n#P newex 40 200 60 196617 print nb;\n#P connect 1 0 0 0;\n");
  }
  // "info" to the box, as the patcher sends it.
  t_patcher *info(t_box *b) {
    method m = zgetfn(box_object(b), gensym("info"));
    if (m) m(box_object(b));
    settle();
    t_patcher *ip = inspector_find(box_object(b));
    if (ip) inspectors.push_back(ip);
    return ip;
  }
  static void type(const char *keys) {
    for (const char *k = keys; *k; k++) tb_post_key(keyDown, uint8_t(*k), 0, 0);
    settle();
  }
  static bool shown(t_wind *w) {
    for (t_wind *f = wind_front(); f; f = wind_next(f))
      if (f == w) return true;
    return false;
  }

  TempFolder folder;
  std::vector<t_patcher *> inspectors;
};

TEST_F(Inspector, InfoOpensTheDocumentOnceAndItsBoxChangesTheInspected) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 1);
  ASSERT_EQ(object_classname(b), gensym("number"));
  t_patcher *ip = info(b);
  ASSERT_NE(ip, nullptr);
  EXPECT_TRUE(ip->p_wind->w_vis);
  EXPECT_EQ(wind_front(), ip->p_wind);
  Str255 title;
  GetWTitle((WindowPtr)ip->p_wind->w_syswind, title);
  EXPECT_EQ(std::string((const char *)title + 1, title[0]), "number Inspector");

  // A value entered in the inspector's own number box reaches the inspected box through
  // "thisobject", and the inspected box sends it on.
  ConsoleCapture cap;
  send_int(box(ip, 2), 42);
  settle();
  EXPECT_EQ(number_value((t_number *)b).a_w.w_long, 42);
  EXPECT_NE(cap.text().find("nb: 42"), std::string::npos) << cap.text();
  dump(ip->p_wind, "inspector-number.png");
  // The inspector's number box shows its value in dark pixels on the light box.
  int dark = 0;
  for (int v = 20; v < 35; v++)
    for (int h = 30; h < 68; h++) dark += pixel(ip->p_wind, h, v) == 0x000000;
  EXPECT_GT(dark, 10);
  EXPECT_EQ(pixel(ip->p_wind, 150, 150), 0xFFFFFF);

  // A second "info" brings the same window forward.
  wind_vis(p->p_wind);
  settle();
  EXPECT_EQ(info(b), ip);
  EXPECT_EQ(wind_front(), ip->p_wind);
}

TEST_F(Inspector, ThisobjectReportsStateAndMatchedMessages) {
  t_patcher *p = open("#P number 40 30 50 9 -5 9 3 3;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 0);
  ConsoleCapture cap;
  t_patcher *ip = info(b);
  ASSERT_NE(ip, nullptr);
  t_object *bridge = box(ip, 1);
  ASSERT_EQ(object_classname(bridge), gensym("thisobject"));
  typedmess(bridge, gensym("getstate"), 0, nullptr);
  settle();
  EXPECT_NE(cap.text().find("insp: state 40 30 50 9 -5 9 3 3"), std::string::npos) << cap.text();
  typedmess(bridge, gensym("classname"), 0, nullptr);
  typedmess(bridge, gensym("objectname"), 0, nullptr);
  EXPECT_NE(cap.text().find("insp: classname number"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("insp: objectname <none>"), std::string::npos) << cap.text();
}

TEST_F(Inspector, MissingDocumentIsReported) {
  t_patcher *p = open("#P flonum 40 30 50 9 0 0 0 3;\n");
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  EXPECT_EQ(info(patcher_boxat(p, 0)), nullptr);
  EXPECT_NE(cap.text().find("no inspector for flonum"), std::string::npos) << cap.text();
}

// The box freed while its inspector is open: the inspector closes and its "thisobject" sends
// nothing to the freed box (AddressSanitizer would report the touch).
TEST_F(Inspector, FreeingTheBoxClosesACleanInspector) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 1);
  t_patcher *ip = info(b);
  ASSERT_NE(ip, nullptr);
  t_object *bridge = box(ip, 1);
  t_wind *w = ip->p_wind;
  ASSERT_TRUE(shown(w));
  t_object *gone = box_object(b);
  freeobject(gone);
  // Before the queue runs, the bridge already forwards nothing.
  send_int(bridge, 7);
  settle();
  EXPECT_FALSE(ispatcher(ip));
  EXPECT_EQ(inspector_find(gone), nullptr);
  EXPECT_FALSE(shown(w));
}

TEST_F(Inspector, FreeingTheBoxKeepsADirtyInspectorWithoutTarget) {
  t_patcher *p = inspected();
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 1);
  t_patcher *ip = info(b);
  ASSERT_NE(ip, nullptr);
  wind_dirty(ip->p_wind);
  t_object *bridge = box(ip, 1);
  freeobject(box_object(b));
  settle();
  ASSERT_TRUE(ispatcher(ip));
  EXPECT_TRUE(ip->p_wind->w_vis);
  ConsoleCapture cap;
  send_int(bridge, 7);
  typedmess(bridge, gensym("getstate"), 0, nullptr);
  settle();
  EXPECT_EQ(cap.text(), "");
  ip->p_wind->w_dirty = 0;
}

}  // namespace

namespace {

// An inspector document that says when it is loaded.
const char *kSayingInspector =
    "#N vpatcher 300 60 520 220;\n"
    "#P newex 20 20 60 196617 loadbang;\n"
    "#P newex 20 60 80 196617 print opened;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

class InspectorOthers : public Inspector {
 protected:
  void SetUp() override {
    folder.write("slider-insp.pat", kSayingInspector);
    folder.write("table-insp.pat", kSayingInspector);
    Inspector::SetUp();
  }
};

}  // namespace

// The slider's "info" opens its inspector; the toggle has no "info"; the table's "info" shows
// its window and opens the inspector of its store, which closes when the store is freed.
TEST_F(InspectorOthers, SliderAndTableOpenTheirs) {
  t_patcher *p = open("#P slider 40 30 15 128 0 1;\n#P toggle 80 30 15 0;\n#P newex 40 200 60 196617 table tinsp;\n");
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  t_patcher *ip = info(patcher_boxat(p, 2));
  ASSERT_NE(ip, nullptr);
  EXPECT_NE(cap.text().find("opened: bang"), std::string::npos) << cap.text();
  EXPECT_EQ(zgetfn(box(p, 1), gensym("info")), nullptr);

  auto *table = (t_table *)box(p, 0);
  t_object *store = &table->store->ob;
  method m = zgetfn(&table->ob, gensym("info"));
  ASSERT_NE(m, nullptr);
  m(&table->ob);
  settle();
  t_patcher *tp = inspector_find(store);
  ASSERT_NE(tp, nullptr);
  inspectors.push_back(tp);
  EXPECT_TRUE(table->store->window && table->store->window->w_vis);
  // The document goes, and with it the table's store: its inspector closes.
  freeobject(&p->p_ob);
  settle();
  EXPECT_EQ(inspector_find(store), nullptr);
  EXPECT_FALSE(ispatcher(tp));
}
