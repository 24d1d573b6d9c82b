// An object box's image through the "thisobject" of its inspector: the file reported, a picture
// set (and drawn in place of the box's text), and removed again; a box that shows no images
// refuses one.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/media_internal.h"
#include "shell/ui/number.h"
#include "shell/windows/insp_window.h"
#include "temp_folder.h"
#include "uibox_fixture.h"

namespace {

// An inspector whose bridge prints what it reports.
const char *kPrintingInspector =
    "#N vpatcher 300 60 520 220;\n"
    "#P newex 20 60 120 196617 thisobject;\n"
    "#P newex 20 100 60 196617 print insp;\n"
    "#P connect 1 0 0 0;\n"
    "#P pop;\n";

const std::vector<std::string> kNone{"insp: imagefilename <none>"};

std::string picture_bytes(const std::string &name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/images/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The picture is decoded on a worker thread, through the helper library built beside the tests.
class InspectorImageThreads : public UiBoxTest {
 protected:
  void SetUp() override {
    UiBoxTest::SetUp();
    number_classinit();
    media::xqt_setlibrary(KEL_BINARY_DIR "/support/KelQuicktime.so");
    folder.write("print-insp.pat", kPrintingInspector);
    folder.write("number-insp.pat", kPrintingInspector);
    const std::string bytes = picture_bytes("redblue.png");
    ASSERT_FALSE(bytes.empty());
    folder.write("redblue.png", bytes);
    path_addnamed(PATH_LIST_SEARCH, folder.path().c_str(), 0, 0);
    inspector_init();
  }
  void TearDown() override {
    for (t_patcher *ip : inspectors)
      if (ispatcher(ip)) freeobject(&ip->p_ob);
    inspectors.clear();
    media::xqt_setlibrary(nullptr);
    UiBoxTest::TearDown();
  }
  // The bridge of the box's inspector, opened for it.
  t_object *bridge(t_patcher *p, t_box *b) {
    t_patcher *ip = inspector_open(box_object(b), p, b);
    if (!ip) return nullptr;
    inspectors.push_back(ip);
    settle();
    return box(ip, 1);
  }
  static void imagefilename(t_object *bridge, const char *file = nullptr) {
    t_atom a;
    atom_setsym(&a, gensym(file ? file : ""));
    typedmess(bridge, gensym("imagefilename"), file ? 1 : 0, &a);
    settle();
  }
  // What the bridge reports for "imagefilename" without an argument: the console's lines
  // without the blank the printer ends a line with.
  static std::vector<std::string> reported(t_object *bridge) {
    ConsoleCapture cap;
    imagefilename(bridge);
    std::vector<std::string> out = cap.lines();
    for (std::string &l : out)
      while (!l.empty() && l.back() == ' ') l.pop_back();
    return out;
  }

  TempFolder folder;
  std::vector<t_patcher *> inspectors;
};

TEST_F(InspectorImageThreads, ImagefilenameReportsSetsAndRemovesTheObjectBoxImage) {
  t_patcher *p = open("#P newex 40 30 60 196617 print pic;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 0);
  t_object *to = bridge(p, b);
  ASSERT_NE(to, nullptr);
  ASSERT_EQ(object_classname(to), gensym("thisobject"));
  EXPECT_EQ(reported(to), kNone);

  // The box answers "getimage" with the record the bridge gave it.
  imagefilename(to, "redblue.png");
  method getimage = zgetfn(b, gensym("getimage"));
  ASSERT_NE(getimage, nullptr);
  auto *image = (t_boximage *)getimage(b);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(reported(to), std::vector<std::string>{"insp: imagefilename redblue.png"});
  typedmess(to, gensym("imagesettings"), 0, nullptr);

  // Drawn in place of the text once the worker has decoded it: red above, blue below.
  for (int i = 0; i < 500 && !boximage_loaded(image); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    settle();
  }
  ASSERT_EQ(boximage_loaded(image), 1);
  settle();
  dump(p->p_wind, "inspector-objectimage.png");
  EXPECT_EQ(pixel(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 2), 0xFF0000u);
  EXPECT_EQ(pixel(p->p_wind, b->b_rect.left + 5, b->b_rect.bottom - 2), 0x0000FFu);
  // Saved with the box.
  EXPECT_NE(saved(p).find("#P objectimage redblue.png 60 17 1;"), std::string::npos) << saved(p);

  // "<none>" takes it away: the box shows its text again.
  imagefilename(to, "<none>");
  EXPECT_EQ(getimage(b), nullptr);
  EXPECT_EQ(reported(to), kNone);
  EXPECT_EQ(saved(p).find("objectimage"), std::string::npos);
  EXPECT_NE(pixel(p->p_wind, b->b_rect.left + 5, b->b_rect.top + 2), 0xFF0000u);
}

// An interface box shows no images: the console says so and nothing is kept.
TEST_F(InspectorImageThreads, ABoxThatShowsNoImagesRefusesOne) {
  t_patcher *p = open("#P number 40 30 50 9 0 0 0 3;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 0);
  t_object *to = bridge(p, b);
  ASSERT_NE(to, nullptr);
  ConsoleCapture cap;
  imagefilename(to, "redblue.png");
  EXPECT_NE(cap.text().find("number: doesn't understand \"setimage\""), std::string::npos) << cap.text();
  EXPECT_EQ(boximage_ofbox(b), nullptr);
  EXPECT_EQ(reported(to), kNone);
}

// Once the box is gone the bridge neither reports nor sets an image, and touches nothing freed.
TEST_F(InspectorImageThreads, NothingAfterTheBoxIsFreed) {
  t_patcher *p = open("#P newex 40 30 60 196617 print pic;\n#P newex 40 80 60 196617 print other;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = patcher_boxat(p, 1);
  t_object *to = bridge(p, b);
  ASSERT_NE(to, nullptr);
  // The inspector is dirty, so it stays open after its object goes.
  wind_dirty(inspectors.back()->p_wind);
  freeobject((t_object *)b);
  settle();
  ASSERT_TRUE(ispatcher(inspectors.back()));
  ConsoleCapture cap;
  imagefilename(to);
  imagefilename(to, "redblue.png");
  typedmess(to, gensym("imagesettings"), 0, nullptr);
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(boximage_ofbox(patcher_boxat(p, 0)), nullptr);
  inspectors.back()->p_wind->w_dirty = 0;
}

}  // namespace
