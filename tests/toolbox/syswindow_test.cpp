// The platform layer's menus and system-window list.
#include <string>

#include "toolbox/fonts.h"
#include "toolbox/syswindow.h"
#include "ui_fixture.h"

namespace {

// Drives a menu through append, lookup and removal, swaps the system font and back, and shows,
// hides and disposes of windows to follow the system-window list. The item helper reads one item's
// text back as a std::string, so the menu test can compare what was appended with what was stored.
// The font and floating-window tests change state that belongs to no single window, so each puts
// it back before it ends.
class SysMenu : public UiTest {};

std::string item(MenuHandle m, int i) {
  char buf[256];
  sysmenu_gettext(m, int16_t(i), buf);
  return buf;
}

TEST_F(SysMenu, AppendItemKeepsKeyEquivalentsOrAppendsLiterally) {
  MenuHandle m = sysmenu_new(300, "Extras");
  sysmenu_appenditem(m, "Open/O");    // the key equivalent is honoured
  sysmenu_appenditem(m, "1/2");       // starts with a digit: literal
  sysmenu_appenditem(m, "-minus");    // a blank in front
  sysmenu_appenditem(m, "");          // a blank
  sysmenu_appenditem(m, "R&D;(x");    // ampersands doubled, metacharacters literal
  sysmenu_appendseparator(m);
  ASSERT_EQ(sysmenu_itemcount(m), 6);
  EXPECT_EQ(item(m, 1), "Open");
  int16_t cmd;
  GetItemCmd(m, 1, &cmd);
  EXPECT_EQ(cmd, 'O');
  EXPECT_EQ(item(m, 2), "1/2");
  EXPECT_EQ(item(m, 3), " -minus");
  EXPECT_EQ(item(m, 4), " ");
  EXPECT_EQ(item(m, 5), "R&&D;(x");
  // In the Toolbox's menu syntax an open parenthesis disables an item. Item 5 staying enabled
  // therefore shows that its parenthesis was taken as text; item 6 is the separator.
  EXPECT_TRUE(IsMenuItemEnabled(m, 5));
  EXPECT_FALSE(IsMenuItemEnabled(m, 6));
  sysmenu_appenditem(m, std::string(300, 'a').c_str());
  EXPECT_EQ(item(m, 7).size(), 255u);
  char title[256];
  sysmenu_gettitle(m, title);
  EXPECT_STREQ(title, "Extras");
  EXPECT_EQ(sysmenu_getid(m), 300);
  sysmenu_insertsubmenu(m);
  EXPECT_EQ(sysmenu_menufromid(300), m);
  // Deleting ends only the lookup by id: the handle stays valid for the two calls below, and
  // disposing of it has to come last.
  sysmenu_deletemh(m);
  EXPECT_EQ(sysmenu_menufromid(300), nullptr);
  sysmenu_deleteallitems(m);
  EXPECT_EQ(sysmenu_itemcount(m), 0);
  sysmenu_dispose(m);
}

TEST_F(SysMenu, SetFontTwiceRestoresTheSystemFont) {
  const int16_t f0 = LMGetSysFontFam(), s0 = LMGetSysFontSize();
  int16_t f = geneva, s = 10;
  sysmenu_setfont(&f, &s);
  EXPECT_EQ(LMGetSysFontFam(), geneva);
  EXPECT_EQ(LMGetSysFontSize(), 10);
  sysmenu_setfont(&f, &s);
  EXPECT_EQ(LMGetSysFontFam(), f0);
  EXPECT_EQ(LMGetSysFontSize(), s0);
}

// Only the addresses of these two matter; they serve as the owners kept in the windows' reference
// constants.
int owner_a, owner_b;
int floats(void *owner) { return owner == &owner_b; }

TEST_F(SysMenu, SystemWindowListHoldsShownWindowsNewestFirst) {
  WindowPtr a = window(10, 30, 100, 100, "a", documentProc, false);
  WindowPtr b = window(200, 30, 300, 100, "b", documentProc, false);
  SetWRefCon(a, reinterpret_cast<intptr_t>(&owner_a));
  SetWRefCon(b, reinterpret_cast<intptr_t>(&owner_b));
  syswindow_show(a);
  syswindow_show(b);
  // A second show neither adds an entry nor moves the window to the front: b stays at 0, a at 1,
  // and index 2 is past the end.
  syswindow_show(a);  // already listed
  EXPECT_EQ(syswindow_owner(0), &owner_b);
  EXPECT_EQ(syswindow_owner(1), &owner_a);
  EXPECT_EQ(syswindow_owner(2), nullptr);
  EXPECT_TRUE(syswindow_isvisible(a));
  EXPECT_EQ(syswindow_wind(a), &owner_a);
  syswindow_set_floatingtest(floats);
  EXPECT_TRUE(syswindow_isfloating(b));
  EXPECT_FALSE(syswindow_isfloating(a));
  syswindow_set_floatingtest(nullptr);
  syswindow_hide(a);
  EXPECT_FALSE(syswindow_inlist(a));
  EXPECT_FALSE(syswindow_isvisible(a));
  EXPECT_EQ(syswindow_wind(a), nullptr);
  syswindow_size(b, 50, 40, 0);
  EXPECT_EQ(b->portRect.right, 50);
  // A disposed window leaves the list.
  DisposeWindow(b);
  EXPECT_EQ(syswindow_owner(0), nullptr);
}

}  // namespace
