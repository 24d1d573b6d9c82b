// The menu bar and its commands, driven by input injected into the Toolbox's event queue and
// dispatched by the run loop: File and Edit commands reach the front window's owner, command
// keys, disabled items, the Windows menu, the save question before a changed window closes,
// overdrive and Resume, the clipboard through Cut, Copy and Paste, and alerts from other threads.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../toolbox/canvas.h"
#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "kel/kel.h"
#include "kel/kel_alert.h"
#include "kel/kel_wind.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/host_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"
#include "thread_test.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "toolbox/scrap.h"

namespace {

using Log = std::vector<std::string>;

// A window's owner that keeps the commands it receives, answers the Edit items' questions as
// set, saves into a log and closes by hiding its window.
struct Owner {
  t_object ob;
  t_wind *wind;
  Log *log;
  int16_t selection, paste;
  const char *undo, *redo;
  int16_t savefails;
};

void note(Owner *x, const std::string &s) { x->log->push_back(s); }
void *o_undo(Owner *x) { return note(x, "undo"), nullptr; }
void *o_redo(Owner *x) { return note(x, "redo"), nullptr; }
void *o_cut(Owner *x) { return note(x, "cut"), nullptr; }
void *o_copy(Owner *x) {
  note(x, "copy");
  ZeroScrap();
  PutScrap(3, TB_FOURCC('T', 'E', 'X', 'T'), "a\rb");
  PutScrap(4, TB_FOURCC('P', 'I', 'C', 'T'), "\x00\x0a\x01\x02");
  return nullptr;
}
void *o_paste(Owner *x) {
  Handle h = NewHandle(0);
  const int32_t n = GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), nullptr);
  note(x, "paste " + (n >= 0 ? std::string(*h, size_t(n)) : std::string("none")));
  DisposeHandle(h);
  return nullptr;
}
void *o_clr(Owner *x) { return note(x, "clr"), nullptr; }
void *o_close(Owner *x) {
  note(x, "close");
  patcher_windows()->hide(x->wind);
  return nullptr;
}
void *o_help(Owner *x) { return note(x, "help"), nullptr; }
void *o_saveto(Owner *x, const char *name, short path) {
  note(x, std::string("saveto ") + name + " " + std::to_string(path));
  return (void *)(intptr_t)x->savefails;
}
void *o_chkmenu(Owner *x, int16_t *state) {
  // The record arrives zeroed, with its three preset words.
  if (state[2] != 0 || state[9] != -1 || state[17] != -1 || state[29] != -1) note(x, "bad menu state record");
  state[0] = x->selection;
  state[1] = x->paste;
  return nullptr;
}
void *o_undoitem(Owner *x, char *text) { return std::strcpy(text, x->undo), nullptr; }
void *o_redoitem(Owner *x, char *text) { return std::strcpy(text, x->redo), nullptr; }

t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("mbowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_addmethod(k, (method)o_undo, "undo", A_CANT, 0);
    class_addmethod(k, (method)o_redo, "redo", A_CANT, 0);
    class_addmethod(k, (method)o_cut, "cut", A_CANT, 0);
    class_addmethod(k, (method)o_copy, "copy", A_CANT, 0);
    class_addmethod(k, (method)o_paste, "paste", A_CANT, 0);
    class_addmethod(k, (method)o_clr, "clr", A_CANT, 0);
    class_addmethod(k, (method)o_close, "close", A_CANT, 0);
    class_addmethod(k, (method)o_help, "help", A_CANT, 0);
    class_addmethod(k, (method)o_saveto, "saveto", A_CANT, 0);
    class_addmethod(k, (method)o_chkmenu, "chkmenu", A_CANT, 0);
    class_addmethod(k, (method)o_undoitem, "undoitem", A_CANT, 0);
    class_addmethod(k, (method)o_redoitem, "redoitem", A_CANT, 0);
    return k;
  }();
  return c;
}

// The scripted answers of the desktop's dialogs, and the texts they were asked with.
struct Script {
  std::vector<int16_t> answers;
  Log seen;
};

int16_t scripted(int16_t, const char *text, char *, size_t, void *ctx) {
  auto *s = static_cast<Script *>(ctx);
  s->seen.push_back(text);
  if (s->answers.empty()) return -1;
  const int16_t a = s->answers.front();
  s->answers.erase(s->answers.begin());
  return a;
}

class MenuBarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(resources_.ref, 0);
    saved_ = kel_settings;
    // Windows other tests left shown (their owners go later) are out of the way.
    while (t_wind *k = wind_front()) wind_invis(k);
    menus_install();
    alerts_init();
    // The titles' left edges: the application glyph's title is 30 wide, the others their
    // text's width and 16, from 10.
    Canvas c(4, 4);
    TextFont(systemFont);
    TextSize(12);
    int h = 10 + 30;
    for (const char *t : {"\x04" "File", "\x04" "Edit", "\x06" "Window"}) {
      title_h_.push_back(h + 8);
      h += StringWidth(reinterpret_cast<const uint8_t *>(t)) + 16;
    }
  }
  void TearDown() override {
    for (Owner *o : owners_) {
      if (o->wind) freeobject((t_object *)o->wind);
      freeobject(&o->ob);
    }
    kel_settings = saved_;
    shell_hooks = t_shellhooks{};
    ouchstring_sethook(nullptr);
    UiTest::TearDown();
  }

  // A shown window with its owner, in front of the others.
  Owner *open(const char *title, int16_t selection = 1, int16_t paste = 1, const char *undo = "Undo Typing",
              int32_t flags = 0x13) {
    auto *o = (Owner *)object_alloc(owner_class());
    o->log = new Log;  // kept for the test's life
    logs_.emplace_back(o->log);
    o->selection = selection;
    o->paste = paste;
    o->undo = undo;
    o->redo = "";
    o->savefails = 0;
    o->wind = wind_new(o, 100, 100, 300, 300, flags);
    wind_settitle(o->wind, title, 0);
    wind_vis(o->wind);
    owners_.push_back(o);
    return o;
  }
  static bool is_shown(t_wind *w) {
    for (t_wind *k = wind_front(); k; k = wind_next(k))
      if (k == w) return true;
    return false;
  }
  static int item_v(int item) { return kMenuBarHeight + 1 + (item - 1) * kMenuItemHeight + 8; }
  int title_h(int16_t menu) const { return menu == kAppMenuID ? 20 : title_h_[size_t(menu - kFileMenuID)]; }
  // Chooses an item with the mouse: a press on the menu's title, down to the item, a release;
  // the run loop dispatches the press.
  // The window events waiting (activates, updates) go through the run loop first.
  static void settle() {
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  }

 public:
  static void settle_events() { settle(); }

 protected:
  void choose(int16_t menu, int item) {
    settle();
    const int h = title_h(menu);
    press_path(pt(h, 10), {pt(h, item_v(item))});
    EventRecord ev = next();
    ASSERT_EQ(ev.what, mouseDown);
    main_dispatchevent(&ev);
  }
  // A command key, as the display gives it.
  static void command_key(char c) {
    settle();
    tb_post_key(keyDown, uint8_t(c), 0, cmdKey);
    EventRecord ev = next();
    ASSERT_EQ(ev.what, keyDown);
    main_dispatchevent(&ev);
  }
  static std::string item_text(int16_t menu, int item) {
    Str255 s;
    GetMenuItemText(GetMenuHandle(menu), int16_t(item), s);
    return std::string(reinterpret_cast<char *>(s + 1), s[0]);
  }
  static bool checked(int16_t menu, int item) {
    int16_t mark = 0;
    GetItemMark(GetMenuHandle(menu), int16_t(item), &mark);
    return mark != noMark;
  }

  AppResources resources_;
  t_kelsettings saved_;
  std::vector<int> title_h_;
  std::vector<Owner *> owners_;
  std::vector<std::unique_ptr<Log>> logs_;
};

TEST_F(MenuBarTest, FileAndEditCommandsReachTheFrontWindowsOwner) {
  Owner *back = open("back");
  Owner *front = open("front");
  wind_filename(front->wind, "front.pat", 7, 0);
  struct Case {
    int16_t menu;
    int item;
    char key;  // its command key, 0 for none
    const char *received;
  } cases[] = {
      {kEditMenuID, kEditUndo, 'z', "undo"},   {kEditMenuID, kEditCut, 'x', "cut"},
      {kEditMenuID, kEditCopy, 'c', "copy"},   {kEditMenuID, kEditPaste, 'v', "paste a\rb"},
      {kEditMenuID, kEditClear, 0, "clr"},     {kFileMenuID, kFileSave, 's', "saveto front.pat 7"},
      {kFileMenuID, kFileClose, 'w', "close"},
  };
  for (const Case &c : cases) {
    for (bool by_key : {false, true}) {
      if (by_key && !c.key) continue;
      if (!is_shown(front->wind)) wind_vis(front->wind);
      front->log->clear();
      if (by_key)
        command_key(c.key);
      else
        choose(c.menu, c.item);
      EXPECT_EQ(*front->log, Log{c.received}) << c.received << (by_key ? " by key" : " by the mouse");
    }
  }
  EXPECT_EQ(*back->log, Log{});
  EXPECT_EQ(GetMenuHandle(kEditMenuID) ? item_text(kEditMenuID, kEditUndo) : "", "Undo Typing");
}

// Ctrl+H that no menu item claims is taken as the Help menu's first item; other unclaimed keys
// are left alone.
TEST_F(MenuBarTest, CtrlHIsTheHelpMenusFirstItem) {
  Owner *front = open("front");
  struct Case {
    char key;
    int taken;
  } cases[] = {{'h', 1}, {'H', 1}, {'j', 0}, {'z', 1}};
  for (const Case &c : cases) {
    EventRecord ev{};
    ev.what = keyDown;
    ev.message = uint8_t(c.key);
    ev.modifiers = cmdKey;
    menus_update();
    EXPECT_EQ(menus_commandkey(&ev), c.taken) << c.key;
  }
  // No menu bar of the patch's own here: the Help item reaches no window's owner.
  EXPECT_EQ(*front->log, Log{"undo"});
}

// The Help item of the application menu and wind_help give the owner its "help"; a window
// without an owner or none at all is left alone.
TEST_F(MenuBarTest, HelpGoesToTheWindowsOwner) {
  Owner *front = open("front");
  main_menuselect(int32_t(uint32_t(kAppMenuID) << 16 | kAppHelp), front->wind);
  EXPECT_EQ(*front->log, Log{"help"});
  wind_help(nullptr);
  void *owner = front->wind->w_owner;
  front->wind->w_owner = nullptr;
  wind_help(front->wind);
  front->wind->w_owner = owner;
  EXPECT_EQ(*front->log, Log{"help"});
}

// wind_save writes to the window's file and cleans it; a failed save keeps it changed; without a
// file it is Save As, whose dialog dismissed saves nothing.
TEST_F(MenuBarTest, WindSaveAndSaveAs) {
  Script s;
  tb_set_dialog_hook(scripted, &s);
  struct Case {
    bool hasfile;
    int16_t savefails;
    int result;
    Log received;
    bool dirty;
  } cases[] = {
      {true, 0, 0, {"saveto song.pat 3"}, false},
      {true, 1, 1, {"saveto song.pat 3"}, true},
      {false, 0, 1, {}, true},
  };
  for (const Case &c : cases) {
    Owner *o = open("song.pat");
    if (c.hasfile) wind_filename(o->wind, "song.pat", 3, 0);
    o->savefails = c.savefails;
    wind_dirty(o->wind);
    EXPECT_EQ(wind_save(o->wind), c.result);
    EXPECT_EQ(*o->log, c.received);
    EXPECT_EQ(o->wind->w_dirty != 0, c.dirty);
  }
  EXPECT_EQ(wind_save(nullptr), 1);
  EXPECT_EQ(wind_saveas(nullptr), 1);
  tb_set_dialog_hook(nullptr, nullptr);
}

TEST_F(MenuBarTest, DisabledItemsAreNotChosen) {
  // Nothing selected, nothing to paste, nothing to undo; no close box.
  Owner *o = open("plain", 0, 0, "", 0x03);
  for (int item : {kEditUndo, kEditCut, kEditCopy, kEditPaste, kEditClear}) choose(kEditMenuID, item);
  choose(kFileMenuID, kFileClose);
  for (char key : {'z', 'x', 'c', 'v', 'w'}) command_key(key);
  EXPECT_EQ(*o->log, Log{});
  EXPECT_TRUE(is_shown(o->wind));
  EXPECT_EQ(item_text(kEditMenuID, kEditUndo), "Undo");
  // The same window with a selection: the items come back.
  o->selection = 1;
  command_key('x');
  EXPECT_EQ(*o->log, Log{"cut"});
}

TEST_F(MenuBarTest, WithoutAWindowTheNoWindowStatesApply) {
  menus_update();
  for (int item : {kEditUndo, kEditRedo, kEditCut, kEditCopy, kEditPaste, kEditClear})
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(kEditMenuID), int16_t(item))) << item;
  for (int item : {kFileOpen, kFileClose, kFileSave, kFileSaveAs})
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(kFileMenuID), int16_t(item))) << item;
  EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(kEditMenuID), kEditResume));
  int16_t cmd = 0;
  GetItemCmd(GetMenuHandle(kEditMenuID), kEditRedo, &cmd);
  EXPECT_EQ(cmd, 'Y');
}

TEST_F(MenuBarTest, TheWindowsMenuListsWindowsByTitleWithTheFrontOneChecked) {
  open("alpha");
  Owner *beta = open("Beta");
  open("gamma");
  wind_vis(beta->wind);  // Beta in front
  menus_update();
  // With the console item: All Windows Active, a line, the console, a line, then the windows
  // in descending order of character codes.
  ASSERT_EQ(CountMItems(GetMenuHandle(kWindowsMenuID)), 7);
  EXPECT_EQ(item_text(kWindowsMenuID, 1), "All Windows Active");
  EXPECT_EQ(item_text(kWindowsMenuID, 3), "Kel");
  const std::string kind = " (mbowner)";  // their owners are no patchers
  EXPECT_EQ(item_text(kWindowsMenuID, 5), "gamma" + kind);
  EXPECT_EQ(item_text(kWindowsMenuID, 6), "alpha" + kind);
  EXPECT_EQ(item_text(kWindowsMenuID, 7), "Beta" + kind);
  EXPECT_TRUE(checked(kWindowsMenuID, 7));
  EXPECT_FALSE(checked(kWindowsMenuID, 5));
  EXPECT_FALSE(checked(kWindowsMenuID, 6));

  // Choosing alpha brings it to the front, and the menu checks it next time.
  choose(kWindowsMenuID, 6);
  ASSERT_NE(wind_front(), nullptr);
  EXPECT_STREQ(wind_front()->w_title, "alpha");
  menus_update();
  EXPECT_TRUE(checked(kWindowsMenuID, 6));
  EXPECT_FALSE(checked(kWindowsMenuID, 7));

  // Without the console item the first window is item 3.
  kel_settings.consoleinwindowsmenu = 0;
  choose(kWindowsMenuID, 3);
  EXPECT_STREQ(wind_front()->w_title, "gamma");
  EXPECT_EQ(item_text(kWindowsMenuID, 3), "gamma" + kind);

  // All Windows Active toggles and is checked.
  choose(kWindowsMenuID, 1);
  EXPECT_EQ(kel_settings.allwindowsactive, 1);
  menus_update();
  EXPECT_TRUE(checked(kWindowsMenuID, 1));
}

TEST_F(MenuBarTest, AChangedDocumentAsksBeforeItCloses) {
  Script s;
  tb_set_dialog_hook(scripted, &s);
  Owner *o = open("song.pat");
  wind_filename(o->wind, "song.pat", 3, 0);
  struct Case {
    int16_t answer;
    int16_t savefails;
    Log received;  // by the owner
    bool open_after, dirty_after;
  } cases[] = {
      {kQuestionCancel, 0, {}, true, true},
      {kQuestionNo, 0, {"close"}, false, false},               // Don't Save
      {kQuestionYes, 1, {"saveto song.pat 3"}, true, true},    // a failed save keeps it open
      {kQuestionYes, 0, {"saveto song.pat 3", "close"}, false, false},
      {-1, 0, {}, true, true},                                 // no answer: dismissed, Cancel
  };
  for (const Case &c : cases) {
    if (!is_shown(o->wind)) wind_vis(o->wind);
    o->wind->w_dirty = 1;
    o->savefails = c.savefails;
    o->log->clear();
    s.seen.clear();
    s.answers = {c.answer};
    choose(kFileMenuID, kFileClose);
    EXPECT_EQ(*o->log, c.received) << c.answer;
    EXPECT_EQ(is_shown(o->wind), c.open_after) << c.answer;
    EXPECT_EQ(o->wind->w_dirty != 0, c.dirty_after) << c.answer;
    ASSERT_EQ(s.seen.size(), 1u);
    EXPECT_NE(s.seen[0].find("Save changes to the mbowner"), std::string::npos) << s.seen[0];
    EXPECT_NE(s.seen[0].find("song.pat"), std::string::npos) << s.seen[0];
  }
  // A clean window closes without a question.
  wind_vis(o->wind);
  o->wind->w_dirty = 0;
  o->log->clear();
  s.seen.clear();
  command_key('w');
  EXPECT_EQ(*o->log, Log{"close"});
  EXPECT_TRUE(s.seen.empty());
}

// On a display the question is answered with keys: Escape is Cancel, and so is its close box.
TEST_F(MenuBarTest, EscapeOnTheSaveQuestionMeansCancel) {
  tbx::set_backend(&kInputBackend);
  Owner *o = open("tune.pat");
  o->wind->w_dirty = 1;
  tb_post_key(keyDown, 27, 0, 0);
  EXPECT_EQ(shell_closewindow(o->wind), -1);
  EXPECT_TRUE(is_shown(o->wind));
  EXPECT_TRUE(o->wind->w_dirty);
  EXPECT_EQ(*o->log, Log{});
  EXPECT_EQ(FrontWindow(), (WindowPtr)o->wind->w_syswind);  // the question's window is gone
  // The dialog is 380 wide, centred on the 1024-wide desktop at a third of its height; its
  // close box is at the left of its title bar.
  const int left = (1024 - 380) / 2, top = 768 / 3;
  Point close = pt(left - 1 + 8 + 5, top - 19 + 4 + 5);
  press_path(close, {close});
  EXPECT_EQ(shell_closewindow(o->wind), -1);
  EXPECT_TRUE(is_shown(o->wind));
  // Return takes the first button, Save.
  wind_filename(o->wind, "tune.pat", 2, 0);
  tb_post_key(keyDown, '\r', 0, 0);
  EXPECT_EQ(shell_closewindow(o->wind), 0);
  EXPECT_EQ(*o->log, (Log{"saveto tune.pat 2", "close"}));
  tbx::set_backend(nullptr);
}

TEST_F(MenuBarTest, QuitStopsAtTheWindowWhoseQuestionIsCancelled) {
  Script s{{kQuestionCancel}, {}};
  tb_set_dialog_hook(scripted, &s);
  Owner *last = open("last");
  Owner *changed = open("changed");
  Owner *first = open("first");
  changed->wind->w_dirty = 1;
  EXPECT_EQ(shell_closeallwindows(), 0);
  EXPECT_FALSE(is_shown(first->wind));
  EXPECT_TRUE(is_shown(changed->wind));
  EXPECT_TRUE(is_shown(last->wind));
  EXPECT_EQ(*last->log, Log{});
  // Don't Save lets the walk finish.
  s.answers = {kQuestionNo};
  EXPECT_EQ(shell_closeallwindows(), 1);
  EXPECT_FALSE(is_shown(changed->wind));
  EXPECT_FALSE(is_shown(last->wind));
}

// A window whose question offers no Cancel (wind_nocancel) takes No for a dismissal, once.
TEST_F(MenuBarTest, NoCancelAppliesToTheNextQuestionOnly) {
  Script s{{kQuestionCancel, kQuestionCancel}, {}};
  tb_set_dialog_hook(scripted, &s);
  Owner *o = open("once.pat");
  o->wind->w_dirty = 1;
  wind_nocancel();
  EXPECT_EQ(shell_closewindow(o->wind), 0);  // Cancel is no answer of a Yes/No question: No
  EXPECT_EQ(*o->log, Log{"close"});
  wind_vis(o->wind);
  o->wind->w_dirty = 1;
  EXPECT_EQ(shell_closewindow(o->wind), -1);
  // advise's text keeps letters, digits, blanks and plain punctuation; unanswered, it is Cancel.
  s.seen.clear();
  EXPECT_EQ(advise("Keep (it)? #%d%%", 5), kQuestionCancel);
  EXPECT_EQ(s.seen, Log{"Keep it? 5"});
}

TEST_F(MenuBarTest, OverdriveAndResume) {
  kel_settings.overdrive = 0;
  choose(kEditMenuID, kEditOverdrive);
  EXPECT_EQ(kel_settings.overdrive, 1);
  menus_update();
  EXPECT_TRUE(checked(kEditMenuID, kEditOverdrive));
  choose(kEditMenuID, kEditOverdrive);
  EXPECT_EQ(kel_settings.overdrive, 0);
  EXPECT_FALSE(checked(kEditMenuID, kEditOverdrive));

  sched_overflow();
  menus_update();
  EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(kEditMenuID), kEditResume));
  choose(kEditMenuID, kEditResume);
  EXPECT_EQ(sched_isstopped(), 0);
  EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(kEditMenuID), kEditResume));
}

// The host clipboard of a display that carries text and pictures.
std::string host_text, host_pict;
const tbx::Backend kClipboardBackend{
    "clipboard", false, nullptr, nullptr, [](const std::string &t) { host_text = t; },
    [](std::string *t) { return *t = host_text, true; }, nullptr, nullptr,
    [](const std::string &p) { host_pict = p; }, [](std::string *p) { return *p = host_pict, true; }, nullptr};

TEST_F(MenuBarTest, CopyAndPasteGoThroughTheHostClipboard) {
  tbx::set_backend(&kClipboardBackend);
  host_text.clear();
  host_pict.clear();
  Owner *o = open("clip");
  command_key('c');
  EXPECT_EQ(host_text, "a\nb");  // lines end with line feeds on the host
  EXPECT_EQ(host_pict, std::string("\x00\x0a\x01\x02", 4));
  // Another program's text comes back with carriage returns, in the Toolbox's character set.
  host_text = "x\ny \xC3\xA9";
  command_key('v');
  EXPECT_EQ(o->log->back(), "paste x\ry \x8E");
  // The picture is there too.
  Handle h = NewHandle(0);
  EXPECT_EQ(GetScrap(h, TB_FOURCC('P', 'I', 'C', 'T'), nullptr), 4);
  EXPECT_EQ(std::string(*h, 4), host_pict);
  DisposeHandle(h);
  tbx::set_backend(nullptr);
}

// The menu bar with the File menu open, as the desktop shows it while the menu is tracked.
TEST_F(MenuBarTest, TheOpenFileMenuIsDrawn) {
  struct Shot {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
  } shot;
  const int h = title_h(kFileMenuID);
  press_path(pt(h, 10), {pt(h, item_v(kFileOpen)), pt(h, item_v(kFileOpen))});
  EventRecord ev = next();
  ASSERT_EQ(ev.what, mouseDown);
  // The picture is taken on the tracking's first pump, with the menu open.
  tb_set_eventtimer_hook(
      [](void *ctx) {
        auto *s = static_cast<Shot *>(ctx);
        if (!s->pixels.empty()) return;
        const PixMap *pm = tb_desktop_composite();
        s->width = pm->bounds.right - pm->bounds.left;
        s->height = pm->bounds.bottom - pm->bounds.top;
        const int stride = pm->rowBytes & 0x3FFF;
        for (int y = 0; y < s->height; ++y)
          for (int x = 0; x < s->width; ++x) {
            const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + y * stride + x * 4;
            s->pixels.push_back(uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);  // A R G B
          }
        tb_pixmap_write_png(pm, KEL_BINARY_DIR "/menubar_file_open.png");
      },
      &shot);
  EXPECT_EQ(MenuSelect(ev.where), kFileMenuID << 16 | kFileOpen);
  HiliteMenu(0);
  tb_set_eventtimer_hook(nullptr, nullptr);
  ASSERT_FALSE(shot.pixels.empty());
  auto at = [&](int x, int y) { return shot.pixels[size_t(y * shot.width + x)]; };
  // Pixels darker than the level (blue channel) in a rectangle.
  auto dark_in = [&](int left, int top, int right, int bottom, uint32_t level = 0xC0) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += (at(x, y) & 0xFF) < level;
    return n;
  };
  const int left = h - 8;  // the File title's left edge, where its menu opens
  // The bar: white with a black line under it, the titles' texts dark, File's title inverted.
  EXPECT_EQ(at(900, 5), 0xFFFFFFu);
  EXPECT_EQ(at(900, kMenuBarHeight - 1), 0u);
  EXPECT_GT(dark_in(title_h(kEditMenuID), 3, title_h(kEditMenuID) + 20, 17), 10);
  EXPECT_GT(dark_in(left, 0, left + 10, kMenuBarHeight - 1), 50);
  // The menu: framed, ten rows; every item's text drawn (black, or grey when disabled), the
  // separators' rows only a grey line.
  const int menu_top = kMenuBarHeight, row = kMenuItemHeight;
  EXPECT_EQ(at(left, menu_top + 40), 0u);
  EXPECT_EQ(at(left + 60, menu_top + 10 * row + 1), 0u);
  for (int item = 1; item <= 10; ++item) {
    const int top = menu_top + 1 + (item - 1) * row;
    const bool separator = item == 4 || item == 7 || item == 9;
    EXPECT_EQ(dark_in(left + 16, top + 2, left + 60, top + row - 2, 0x40) == 0, separator ||
              !IsMenuItemEnabled(GetMenuHandle(kFileMenuID), int16_t(item))) << item;
    if (separator) {
      EXPECT_EQ(at(left + 30, top + row / 2), 0x808080u) << item;
    } else {
      EXPECT_GT(dark_in(left + 16, top + 2, left + 60, top + row - 2), 10) << item;
    }
  }
}

// Keys for a menu opened by its mnemonic, queued before the Alt key that opens it is dispatched
// (the menu reads them as a person types them); mods go with each of them.
void alt_keys(char title, std::initializer_list<char> then, uint16_t mods = 0) {
  MenuBarTest::settle_events();
  tb_post_key(keyDown, uint8_t(title), 0, optionKey);
  for (char c : then) tb_post_key(keyDown, uint8_t(c), 0, mods);
  EventRecord ev;
  ASSERT_TRUE(WaitNextEvent(keyDownMask, &ev, 0, nullptr));
  main_dispatchevent(&ev);
}

TEST_F(MenuBarTest, TheMenusCarryTheirMnemonics) {
  menus_update();
  struct Case {
    int16_t menu, item;
    char key;
  } cases[] = {{kFileMenuID, 0, 'F'},        {kEditMenuID, 0, 'E'},          {kWindowsMenuID, 0, 'W'},
               {kFileMenuID, kFileNew, 'N'}, {kFileMenuID, kFileSaveAs, 'a'}, {kFileMenuID, kFileQuit, 'x'},
               {kEditMenuID, kEditCut, 't'}, {kEditMenuID, kEditClear, 'l'},  {kEditMenuID, kEditRedo, 0},
               {kWindowsMenuID, 1, 'A'},     {kWindowsMenuID, 3, 0},  // "Kel" has no M
               {kAppMenuID, 0, 0}};                                   // its title is a glyph
  for (const Case &c : cases)
    EXPECT_EQ(tb_menu_mnemonic(GetMenuHandle(c.menu), c.item), uint8_t(c.key)) << c.menu << " " << c.item;
  EXPECT_EQ(item_text(kFileMenuID, kFileQuit), "Exit");
  EXPECT_EQ(item_text(kAppMenuID, kAppAbout), std::string("About ") + main_appname());
  // A new text has none until the menus are prepared again.
  Str255 t = "\x04Quit";
  SetMenuItemText(GetMenuHandle(kFileMenuID), kFileQuit, t);
  EXPECT_EQ(tb_menu_mnemonic(GetMenuHandle(kFileMenuID), kFileQuit), 0);
}

TEST_F(MenuBarTest, AltAndAMenusLetterThenAnItemsLetterChoosesIt) {
  Owner *front = open("front");
  wind_filename(front->wind, "front.pat", 7, 0);
  struct Case {
    char title;
    std::initializer_list<char> keys;
    const char *received;  // null: nothing
  } cases[] = {
      {'e', {'t'}, "cut"},
      {'E', {'C'}, "copy"},
      {'e', {'l'}, "clr"},
      {'f', {'s'}, "saveto front.pat 7"},
      {'e', {'\x1B'}, nullptr},      // Escape closes the menu
      {'e', {'q', '\x1B'}, nullptr}, // a letter no item has leaves it open
      {'f', {'\x1D', '\r'}, "undo"}, // Right goes on to Edit, Return takes its first item
      {'e', {'\x1F', '\x1E', '\r'}, "undo"},  // Down and Up again
      {'f', {'e', 'u'}, "undo"},     // another title's letter opens that menu
  };
  for (const Case &c : cases) {
    front->log->clear();
    alt_keys(c.title, c.keys);
    EXPECT_EQ(*front->log, c.received ? Log{c.received} : Log{}) << c.title << " " << int(*c.keys.begin());
    EXPECT_EQ(CountMItems(GetMenuHandle(kFileMenuID)), 10);
  }
}

TEST_F(MenuBarTest, AltWithALetterNoTitleHasGoesOn) {
  open("front");
  for (char c : {'q', 'z', '1'}) {
    EventRecord ev{};
    ev.what = keyDown;
    ev.message = uint8_t(c);
    ev.modifiers = optionKey;
    EXPECT_EQ(menus_mnemonickey(&ev), 0) << c;
  }
  EventRecord ctrl{};
  ctrl.what = keyDown;
  ctrl.message = 'f';
  ctrl.modifiers = optionKey | cmdKey;  // Ctrl with it: a command key's, not a mnemonic
  EXPECT_EQ(menus_mnemonickey(&ctrl), 0);
}

// With Alt held, a Windows-menu choice brings a window lying off the frame's client area back
// to 100 pixels from its corner before raising it; without Alt it stays where it is.
TEST_F(MenuBarTest, AltWithAWindowsMenuChoiceBringsTheWindowIntoView) {
  Owner *far = open("zfar");  // first of the windows: its title sorts highest
  open("near");
  struct Case {
    uint16_t mods;
    int left, top;
  } cases[] = {{0, 3000, 40}, {optionKey, 100, 100}};
  for (const Case &c : cases) {
    wind_setrect(far->wind, 3000, 40, 3200, 240);
    wind_vis(open("front")->wind);
    // All Windows Active, Kel, then the windows: far is the first of them.
    alt_keys('w', {'\x1F', '\x1F', '\r'}, c.mods);
    EXPECT_EQ(far->wind->w_left, c.left);
    EXPECT_EQ(far->wind->w_top, c.top);
    EXPECT_EQ(far->wind->w_right - far->wind->w_left, 200);
    EXPECT_EQ(wind_front(), far->wind);
  }
}

// Alerts raised on another thread wait for the main thread; a second one raised before the
// first shows is dropped.
class AlertThreads : public MenuBarTest {};

KEL_THREAD_TEST_F(AlertThreads, OnlyTheFirstOfTwoWaitingAlertsShows) {
  Script s;
  tb_set_dialog_hook(scripted, &s);
  alerts_init();
  std::thread other([] {
    ouchstring("first %d", 1);
    ouchstring("second");
  });
  other.join();
  EXPECT_TRUE(s.seen.empty());
  while (qelem_run()) {
  }
  EXPECT_EQ(s.seen, Log{"first 1"});
  ouchstring("on the main thread");
  EXPECT_EQ(s.seen.back(), "on the main thread");
  ouchstring_sethook(nullptr);
}

}  // namespace
