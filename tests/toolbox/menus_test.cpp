// The Menu Manager: metacharacters, item states, key equivalents, the menu bar and tracking.
#include <algorithm>
#include <string>

#include "canvas.h"
#include "platform/toolbox/host_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "ui_fixture.h"

namespace {

class Menus : public UiTest {
 protected:
  static MenuHandle menu(int16_t id, const char *title, const char *items) {
    Str255 t, i;
    tb_cstr_to_pstr(title, t);
    tb_cstr_to_pstr(items, i);
    MenuHandle m = NewMenu(id, t);
    MacAppendMenu(m, i);
    return m;
  }
  static std::string text(MenuHandle m, int item) {
    Str255 s;
    GetMenuItemText(m, int16_t(item), s);
    return std::string(reinterpret_cast<char *>(s + 1), s[0]);
  }
};

TEST_F(Menus, AppendHonoursMetacharactersAndSetTextIsLiteral) {
  MenuHandle m = menu(128, "File", "New/N;Open…/O;(Close;-;<BBold!x;Save As");
  ASSERT_EQ(CountMItems(m), 6);
  EXPECT_EQ(text(m, 1), "New");
  int16_t cmd, mark, style;
  GetItemCmd(m, 1, &cmd);
  EXPECT_EQ(cmd, 'N');
  EXPECT_FALSE(IsMenuItemEnabled(m, 3));
  EXPECT_FALSE(IsMenuItemEnabled(m, 4));  // separator
  EXPECT_TRUE(IsMenuItemEnabled(m, 5));
  GetItemStyle(m, 5, &style);
  GetItemMark(m, 5, &mark);
  EXPECT_EQ(style, bold);
  EXPECT_EQ(mark, 'x');
  EXPECT_EQ(text(m, 5), "Bold");
  Str255 lit;
  tb_cstr_to_pstr("A/B;(C", lit);
  SetMenuItemText(m, 6, lit);
  EXPECT_EQ(text(m, 6), "A/B;(C");
  EXPECT_EQ(CountMItems(m), 6);

  // Deleting an item moves the states of those below it up.
  DeleteMenuItem(m, 2);
  EXPECT_EQ(text(m, 2), "Close");
  EXPECT_FALSE(IsMenuItemEnabled(m, 2));
  EXPECT_TRUE(IsMenuItemEnabled(m, 4));
  DisableItem(m, 0);
  EXPECT_FALSE(IsMenuItemEnabled(m, 0));
  CheckItem(m, 1, true);
  GetItemMark(m, 1, &mark);
  EXPECT_EQ(mark, checkMark);
  DisposeMenu(m);
}

// A menu may hold up to 256 items; every one of them can be disabled, and inserting or
// deleting items carries the states across the 31 that have a bit in enableFlags.
TEST_F(Menus, ItemsPastThirtyOneKeepTheirOwnState) {
  MenuHandle m = menu(129, "Long", "");
  for (int i = 1; i <= 256; ++i) {
    Str255 t;
    tb_cstr_to_pstr(("Item " + std::to_string(i)).c_str(), t);
    MacAppendMenu(m, t);
  }
  ASSERT_EQ(CountMItems(m), 256);
  for (int item : {31, 32, 40, 200, 256}) DisableItem(m, int16_t(item));
  for (int item : {30, 31, 32, 33, 40, 41, 200, 255, 256}) {
    const bool off = item == 31 || item == 32 || item == 40 || item == 200 || item == 256;
    EXPECT_EQ(IsMenuItemEnabled(m, int16_t(item)), !off) << item;
  }
  Str255 one;
  tb_cstr_to_pstr("(New first", one);
  InsertMenuItem(m, one, 0);  // every state moves down one
  EXPECT_FALSE(IsMenuItemEnabled(m, 1));
  EXPECT_TRUE(IsMenuItemEnabled(m, 31));
  EXPECT_FALSE(IsMenuItemEnabled(m, 32));
  EXPECT_FALSE(IsMenuItemEnabled(m, 33));
  EXPECT_FALSE(IsMenuItemEnabled(m, 41));
  EXPECT_TRUE(IsMenuItemEnabled(m, 40));
  DeleteMenuItem(m, 1);
  DeleteMenuItem(m, 1);  // and up one more: items 31 and 32 (disabled) now have bits 30, 31
  EXPECT_TRUE(IsMenuItemEnabled(m, 29));
  EXPECT_FALSE(IsMenuItemEnabled(m, 30));
  EXPECT_FALSE(IsMenuItemEnabled(m, 31));
  EXPECT_TRUE(IsMenuItemEnabled(m, 32));
  EXPECT_FALSE(IsMenuItemEnabled(m, 39));
  EnableItem(m, 39);
  EXPECT_TRUE(IsMenuItemEnabled(m, 39));
  DisposeMenu(m);
}

TEST_F(Menus, MenuKeyFindsEnabledItemsOfEnabledMenus) {
  MenuHandle file = menu(129, "File", "New/N;Open/O;Quit/Q");
  MenuHandle edit = menu(130, "Edit", "Undo/Z;Cut/X;(Copy/C");
  MacInsertMenu(file, 0);
  MacInsertMenu(edit, 0);
  EXPECT_EQ(MenuKey('q'), 129 << 16 | 3);
  EXPECT_EQ(MenuKey('X'), 130 << 16 | 2);
  EXPECT_EQ(MenuKey('c'), 0);  // disabled item
  DisableItem(file, 0);
  EXPECT_EQ(MenuKey('n'), 0);  // disabled menu
  EXPECT_EQ(MenuKey('k'), 0);
  EXPECT_EQ(GetMenuHandle(130), edit);
  MacDeleteMenu(130);
  EXPECT_EQ(GetMenuHandle(130), nullptr);
  EXPECT_EQ(MenuKey('x'), 0);
  DisposeMenu(file);
  DisposeMenu(edit);
}

// Where the Edit title stands in a bar of File and Edit: File's title starts at 10, Edit's
// follows it.
int edit_title_h() {
  Canvas c(4, 4);
  TextFont(systemFont);
  TextSize(12);
  return 10 + StringWidth(reinterpret_cast<const uint8_t *>("\x04" "File")) + 16 + 10;
}

TEST_F(Menus, MenuSelectTracksAcrossTitlesAndItems) {
  MenuHandle file = menu(129, "File", "New;Open;(Close;Quit");
  MenuHandle edit = menu(130, "Edit", "Undo;Cut");
  MacInsertMenu(file, 0);
  MacInsertMenu(edit, 0);
  // File's title starts at 10; Edit's follows it. Items are 16 pixels high below the bar.
  const int editH = edit_title_h();
  const int fileH = 20;
  auto itemV = [](int n) { return kMenuBarHeight + 1 + (n - 1) * kMenuItemHeight + 8; };
  int timer = 0;
  tb_set_eventtimer_hook([](void *c) { ++*static_cast<int *>(c); }, &timer);

  press_path(pt(fileH, 10), {pt(fileH, itemV(1)), pt(fileH, itemV(4))});
  EventRecord ev = next();
  ASSERT_EQ(ev.what, mouseDown);
  ASSERT_EQ(FindWindow(ev.where, nullptr), inMenuBar);
  EXPECT_EQ(MenuSelect(ev.where), 129 << 16 | 4);
  EXPECT_GE(timer, 3);

  // Over to Edit, down to Cut.
  press_path(pt(fileH, 10), {pt(editH, 10), pt(editH, itemV(2))});
  ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 130 << 16 | 2);
  // A disabled item, or a release outside, chooses nothing.
  press_path(pt(fileH, 10), {pt(fileH, itemV(3))});
  ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 0);
  press_path(pt(fileH, 10), {pt(600, 600)});
  ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 0);
  HiliteMenu(0);
  DisposeMenu(file);
  DisposeMenu(edit);
}

// Patch code run by the event timer while a menu is open disposes of that menu, or deletes its
// items: the tracking goes on and chooses nothing from what is gone.
TEST_F(Menus, MenusDisposedOrEmptiedWhileOpenChooseNothing) {
  static MenuHandle file;
  auto itemV = [](int n) { return kMenuBarHeight + 1 + (n - 1) * kMenuItemHeight + 8; };
  for (bool dispose : {true, false}) {
    file = menu(129, "File", "New;Open;Save;Quit");
    MacInsertMenu(file, 0);
    static bool disposing;
    static int visits;
    disposing = dispose, visits = 0;
    tb_set_eventtimer_hook(
        [](void *) {
          if (++visits != 2) return;
          if (disposing) {
            DisposeMenu(file);
            file = nullptr;
          } else {
            while (CountMItems(file) > 0) DeleteMenuItem(file, 1);
          }
        },
        nullptr);
    press_path(pt(20, 10), {pt(20, itemV(1)), pt(20, itemV(3)), pt(20, itemV(4))});
    EventRecord ev = next();
    ASSERT_EQ(ev.what, mouseDown);
    visits = 0;
    EXPECT_EQ(MenuSelect(ev.where), 0) << dispose;
    tb_set_eventtimer_hook(nullptr, nullptr);
    HiliteMenu(0);
    if (file) DisposeMenu(file);
  }
}

// The first press of a run may come before anything was drawn: the titles are still found
// where the bar draws them.
TEST_F(Menus, APressBeforeTheFirstDrawingFindsTheTitleUnderIt) {
  MenuHandle file = menu(129, "File", "New;Open");
  MenuHandle edit = menu(130, "Edit", "Undo;Cut");
  MacInsertMenu(file, 0);
  MacInsertMenu(edit, 0);
  const int editH = edit_title_h();
  MacSetPort(nullptr);
  ASSERT_EQ(tbx::desktop().surface, nullptr);
  const int cutV = kMenuBarHeight + 1 + kMenuItemHeight + 8;
  press_path(pt(editH, 10), {pt(editH, cutV)});
  EventRecord ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 130 << 16 | 2);
  HiliteMenu(0);
  DisposeMenu(file);
  DisposeMenu(edit);
}

TEST_F(Menus, PopUpAnswersTheItemUnderTheRelease) {
  MenuHandle m = menu(200, "pop", "one;two;three");
  MacInsertMenu(m, hierMenu);
  // Item 2 is placed at top 100: item 3 is then 16 pixels lower.
  press_path(pt(60, 108), {pt(60, 124)});
  EventRecord ev = next();
  ASSERT_EQ(ev.what, mouseDown);
  EXPECT_EQ(PopUpMenuSelect(m, 100, 50, 2), 200 << 16 | 3);
  DisposeMenu(m);
}

TEST_F(Menus, MenuBarListRoundTrips) {
  MenuHandle a = menu(1, "A", "x"), b = menu(2, "B", "y");
  MacInsertMenu(a, 0);
  MacInsertMenu(b, 1);  // before A
  Handle saved = GetMenuBar();
  ClearMenuBar();
  EXPECT_EQ(GetMenuHandle(1), nullptr);
  SetMenuBar(saved);
  EXPECT_EQ(GetMenuHandle(1), a);
  EXPECT_EQ(GetMenuHandle(2), b);
  DisposeHandle(saved);
  // A list of the wrong size is refused whole.
  Handle bad = NewHandle(3);
  ClearMenuBar();
  SetMenuBar(bad);
  EXPECT_EQ(GetMenuHandle(1), nullptr);
  DisposeHandle(bad);
  DisposeMenu(a);
  DisposeMenu(b);
}

}  // namespace

namespace {

TEST_F(Menus, SubmenusOpenBesideTheirItemAndAnswerTheirOwnItems) {
  MenuHandle file = menu(129, "File", "New;More;Quit");
  MenuHandle more = menu(201, "more", "alpha;beta");
  SetItemCmd(file, 2, hMenuCmd);
  SetItemMark(file, 2, 201);
  MacInsertMenu(file, 0);
  MacInsertMenu(more, hierMenu);
  int width;
  {
    Canvas c(4, 4);
    TextFont(systemFont);
    TextSize(12);
    width = std::max({40, TextWidth("New", 0, 3) + 48, TextWidth("More", 0, 4) + 48, TextWidth("Quit", 0, 4) + 48});
  }
  auto itemV = [](int n) { return kMenuBarHeight + 1 + (n - 1) * kMenuItemHeight + 8; };
  // The submenu's top lines up with its item: its second item lies one item lower.
  const int subH = 10 + width - 2 + 10, subBetaV = int(kMenuBarHeight) + 2 * int(kMenuItemHeight) + 1 + 8;
  press_path(pt(20, 10), {pt(20, itemV(2)), pt(subH, subBetaV)});
  EventRecord ev = next();
  ASSERT_EQ(ev.what, mouseDown);
  EXPECT_EQ(MenuSelect(ev.where), 201 << 16 | 2);
  // Released on the parent item itself: nothing chosen.
  press_path(pt(20, 10), {pt(20, itemV(2))});
  ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 0);
  // Moving on to another item closes the submenu: that item is chosen.
  press_path(pt(20, 10), {pt(20, itemV(2)), pt(20, itemV(3))});
  ev = next();
  EXPECT_EQ(MenuSelect(ev.where), 129 << 16 | 3);
  HiliteMenu(0);
  DisposeMenu(file);
  DisposeMenu(more);
}

}  // namespace
