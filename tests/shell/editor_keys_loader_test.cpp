// Keys and files reaching the text editor through the running program's roads: editing keys
// with Ctrl dispatched by the run loop to the front editor (word-wise deleting and moving, and
// their repeats), menu command keys still running their commands, a text file opened by the
// loader shown in an editor, and a file that cannot be read reported on the console.
#include <string>

#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_ed.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/shell_internal.h"
#include "shell/windows/text_window.h"
#include "shell/windows/wind_internal.h"
#include "temp_folder.h"

namespace {

class EditorRoads : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(resources_.ref, 0);
    // Windows other tests left shown are out of the way: the editor made here is in front.
    while (t_wind *k = wind_front()) wind_invis(k);
    menus_install();
  }
  void TearDown() override {
    for (t_wind *w = wind_front(); w;) {
      t_wind *next = wind_next(w);
      if (t_ed *e = ed_fromwind(w)) freeobject((t_object *)e);
      w = next;
    }
    shell_hooks = t_shellhooks{};
    UiTest::TearDown();
  }

  // The window events waiting (activates, updates) go through the run loop.
  static void settle() {
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  }
  static t_ed *editor(const std::string &text, size_t sela, size_t selb) {
    t_ed *e = ed_new(nullptr);
    std::string copy = text;
    char *p = copy.data();
    ed_settext(e, &p, t_atom_long(copy.size()));
    textctl_setsel(ed_control(e), sela, selb);
    settle();
    return e;
  }
  // A key as the display posts it, taken from the queue and dispatched by the run loop.
  static void press(int16_t what, uint8_t c, uint16_t mods) {
    settle();
    tb_post_key(what, c, 0, mods);
    EventRecord ev{};
    ASSERT_TRUE(WaitNextEvent(everyEvent, &ev, 0, nullptr));
    ASSERT_EQ(ev.what, what);
    main_dispatchevent(&ev);
  }
  static std::string text(t_ed *e) { return textctl_text(ed_control(e)); }
  static std::pair<size_t, size_t> sel(t_ed *e) {
    size_t a, b;
    textctl_getsel(ed_control(e), &a, &b);
    return {a, b};
  }
  static t_ed *front_editor() { return ed_fromwind(wind_front()); }
  static short folder_id(const TempFolder &dir) {
    short path = 0;
    char name[1024];
    EXPECT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
    return path;
  }

  AppResources resources_;
};

struct KeyCase {
  const char *name;
  int16_t what;
  uint8_t c;
  uint16_t mods;
  size_t sela, selb;     // the selection before, in "hello world"
  const char *after;
  size_t aftera, afterb;
};

const KeyCase kKeys[] = {
    {"ctrl backspace takes the word before", keyDown, 8, cmdKey, 11, 11, "hello ", 6, 6},
    {"ctrl delete takes the word after", keyDown, 0x7F, cmdKey, 0, 0, " world", 0, 0},
    {"ctrl left moves a word back", keyDown, 28, cmdKey, 11, 11, "hello world", 6, 6},
    {"ctrl right moves a word on", keyDown, 29, cmdKey, 0, 0, "hello world", 5, 5},
    {"ctrl home goes to the start", keyDown, 1, cmdKey, 7, 7, "hello world", 0, 0},
    {"held ctrl backspace repeats", autoKey, 8, cmdKey, 11, 11, "hello ", 6, 6},
    {"plain left moves a character", keyDown, 28, 0, 11, 11, "hello world", 10, 10},
    {"a ctrl letter no menu has types nothing", keyDown, 'j', cmdKey, 11, 11, "hello world", 11, 11},
};

TEST_F(EditorRoads, EditingKeysWithCtrlReachTheFrontEditor) {
  for (const KeyCase &c : kKeys) {
    SCOPED_TRACE(c.name);
    t_ed *e = editor("hello world", c.sela, c.selb);
    ASSERT_EQ(front_editor(), e);
    press(c.what, c.c, c.mods);
    EXPECT_EQ(text(e), c.after);
    EXPECT_EQ(sel(e), std::make_pair(c.aftera, c.afterb));
    freeobject((t_object *)e);
  }
}

// Ctrl+Z is the Edit menu's Undo: the menu runs it, and the editor never sees it as a key.
TEST_F(EditorRoads, MenuCommandKeysStillRunTheirCommands) {
  t_ed *e = editor("hello", 5, 5);
  for (char c : std::string(" you")) press(keyDown, uint8_t(c), 0);
  ASSERT_EQ(text(e), "hello you");
  press(keyDown, 'z', cmdKey);
  EXPECT_EQ(text(e), "hello");
}

// A text file handed to the loader is no document: it opens in an editor with its contents,
// titled and kept as that file, and no patcher is made.
TEST_F(EditorRoads, TheLoaderShowsATextFileInAnEditor) {
  TempFolder dir;
  dir.write("notes.txt", "first line\nsecond line\n");
  const short path = folder_id(dir);
  ConsoleCapture cap;
  EXPECT_EQ(fileload("notes.txt", path), nullptr);
  t_ed *e = front_editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text(e), "first line\nsecond line\n");
  EXPECT_STREQ(ed_wind(e)->w_title, "notes.txt");
  EXPECT_TRUE(ed_wind(e)->w_hasfile);
  EXPECT_FALSE(ed_wind(e)->w_dirty);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{}) << cap.text();
}

// A load that does not report (an abstraction, a preference file) shows no editor.
TEST_F(EditorRoads, AQuietLoadShowsNoEditor) {
  TempFolder dir;
  dir.write("notes.txt", "just words\n");
  const short path = folder_id(dir);
  t_atom args[10];
  loader_defaultargs(args);
  EXPECT_EQ(loader_loadfile("notes.txt", path, FILETYPE_TEXT, 10, args, 0), nullptr);
  EXPECT_EQ(front_editor(), nullptr);
}

TEST_F(EditorRoads, AFileThatCannotBeReadIsReportedAndShowsNoEditor) {
  TempFolder dir;
  dir.mkdir("folder.txt");
  const short path = folder_id(dir);
  struct Case {
    const char *name;
  } cases[] = {{"missing.txt"}, {"folder.txt"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture cap;
    EXPECT_EQ(fileload_type(c.name, path, FILETYPE_TEXT), nullptr);
    EXPECT_EQ(front_editor(), nullptr);
    ASSERT_EQ(cap.lines().size(), 1u) << cap.text();
    EXPECT_EQ(cap.lines()[0].rfind(error_line(std::string(c.name) + ": "), 0), 0u) << cap.text();
  }
}

}  // namespace
