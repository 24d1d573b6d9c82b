// KelRT on a virtual screen, worked with real X input: its menu bar shows the titles, a press
// on File opens the File menu with its items drawn, Alt+F opens it from the keyboard and
// Escape closes it, and Ctrl+Q quits with status 0.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelrt_on_screen.h"

namespace {

constexpr int kBar = 20, kRow = 16;

class KelRTMenus : public KelRTOnScreen {
 protected:
  void SetUp() override {
    if (!x_.running()) GTEST_SKIP() << "no Xvfb here";
    start({});
  }
};

TEST_F(KelRTMenus, TheFileMenuOpensOnAPressAndCtrlQQuits) {
  // The bar: the application glyph's title at 10-40, File's text from 48.
  ASSERT_TRUE(wait_for([&] { return dark_in(48, 4, 70, 16) > 10 && px_[size_t(5 * kWidth + 900)] == 0xFFFFFF; }))
      << "no menu bar drawn";
  // The window that shows the bar is the one the input goes to.
  ASSERT_TRUE(connect()) << "KelRT's window cannot take input";
  input_->focus();
  input_->move(56, 10);
  input_->button(1, true);
  // While the button is held the File menu is open under its title: ten rows from 40, each
  // item's text drawn, the separators' rows (4, 7, 9) without text.
  auto row_text = [&](int item) { return dark_in(40 + 16, kBar + 1 + (item - 1) * kRow + 2, 40 + 60, kBar + item * kRow - 1); };
  // The separators of rows 4 and 7: a grey line across white, whatever lies under the menu.
  auto separator = [&](int item) {
    const int mid = kBar + 1 + (item - 1) * kRow + kRow / 2;
    return at(100, mid) == 0x808080 && at(100, mid - 3) == 0xFFFFFF;
  };
  auto menu_open = [&] { return separator(4) && separator(7); };
  const bool open = wait_for(menu_open);
  std::vector<int> texts;
  for (int item = 1; item <= 10; ++item) texts.push_back(row_text(item));
  input_->move(600, 600);  // released outside: nothing chosen
  input_->button(1, false);
  ASSERT_TRUE(open) << "the File menu did not open";
  for (int item : {1, 2, 3, 5, 6, 10}) EXPECT_GT(texts[size_t(item - 1)], 10) << item;
  for (int item : {4, 7, 9}) EXPECT_EQ(texts[size_t(item - 1)], 0) << item;
  // The menu is gone again.
  EXPECT_TRUE(wait_for([&] { return !menu_open(); }));

  // Alt with File's underlined letter opens it from the keyboard; Escape closes it.
  input_->key(XK_Alt_L, true);
  input_->tap(XK_f);
  input_->key(XK_Alt_L, false);
  EXPECT_TRUE(wait_for(menu_open)) << "Alt+F did not open the File menu";
  input_->tap(XK_Escape);
  EXPECT_TRUE(wait_for([&] { return !menu_open(); }));

  ctrl_tap(XK_q);
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace
