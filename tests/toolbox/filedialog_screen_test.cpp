// The file chooser on the desktop, answered with injected keys and clicks: type filters,
// choosing by the first letters of a name, arrows, Return and Escape, double clicks, the
// folder pop-up, the save dialog's name field and its replace question, and folders that
// cannot be read.
#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/png_write.h"
#include "temp_folder.h"
#include "toolbox/dialogs.h"
#include "toolbox/menus.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

uint32_t test_ticks = 1000;
uint32_t ticks() { return test_ticks; }

// The dialog's place on the 1024 x 768 desktop: 440 wide, centred, a third of the free height
// down; the list's rows start 40 below the content's top, 16 high.
constexpr int kDialogLeft = (1024 - 440) / 2;
constexpr int kOpenHeight = 320, kSaveHeight = 348;
constexpr int top_of(int height) { return (768 - height) / 3; }

const char kFilters[] = "All Files (*.*)\0*.*\0Text (*.txt)\0*.txt\0";

class FileChooser : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tbx::set_backend(&kInputBackend);
    tbx::set_tick_source(ticks);
    tmp.write("alpha.txt", "a");
    tmp.write("beta.pat", "b");
    tmp.write("bravo.txt", "c");
    tmp.write(".hidden.txt", "h");
    tmp.mkdir("sub");
    tmp.write("sub/inner.txt", "i");
  }
  void TearDown() override {
    tbx::set_tick_source(nullptr);
    tbx::set_backend(nullptr);
    tb_set_eventtimer_hook(nullptr, nullptr);
    UiTest::TearDown();
  }
  // Runs the chooser; answers the chosen full name, or "" when cancelled.
  std::string run(int16_t kind, const std::string &folder, int16_t first = 2, const char *name = "",
                  const char *defext = "txt") {
    TbFileChooser req{kind, nullptr, kFilters, first, defext, folder.c_str(), name};
    char path[1024] = "unchanged";
    const int16_t r = tb_file_chooser(&req, path, sizeof path);
    EXPECT_EQ(GetWindowList(), nullptr);  // the dialog's window is gone
    if (!r) {
      EXPECT_STREQ(path, "unchanged");
      return "";
    }
    return path;
  }
  static void keys(const std::string &text, uint16_t mods = 0) {
    for (char c : text) tb_post_key(keyDown, uint8_t(c), 0, mods);
  }
  static void click(Point p) {
    tb_post_mouse(mouseDown, p, 0);
    tb_post_mouse(mouseUp, p, 0);
  }
  static Point row(int height, int r) { return pt(kDialogLeft + 60, top_of(height) + 40 + r * 16 + 8); }
  TempFolder tmp;
};

TEST_F(FileChooser, KeysChooseByFirstLettersArrowsAndReturnWithinTheFilter) {
  struct Case {
    const char *what;
    int16_t first_filter;
    std::string keys;  // '\r' Return, '\x1e' up, '\x1f' down, '\x1b' Escape
    std::string chosen;  // relative to the folder; "" for a cancel
  } cases[] = {
      {"first letters", 2, "br\r", "bravo.txt"},
      {"one letter finds the first match", 2, "b\r", "bravo.txt"},  // beta.pat is filtered out
      {"all files", 1, "be\r", "beta.pat"},
      {"arrows (the folder comes first)", 2, "\x1f\x1f\r", "bravo.txt"},
      {"up past the top stays on the first", 2, "\x1f\x1e\x1e\x1f\r", "alpha.txt"},
      {"into a folder", 2, "s\r\r", "sub/inner.txt"},
      {"Escape", 2, "a\x1b", ""},
      {"hidden files are not listed", 1, ".\r\r", "sub/inner.txt"},  // no match: Return opens "sub"
  };
  for (const Case &c : cases) {
    keys(c.keys);
    const std::string got = run(kDialogOpenFile, tmp.path(), c.first_filter);
    EXPECT_EQ(got, c.chosen.empty() ? "" : tmp / c.chosen) << c.what;
    FlushEvents(everyEvent, 0);
  }
}

TEST_F(FileChooser, TypedLettersStartAgainAfterAPause) {
  tb_post_key(keyDown, 'b', 0, 0);
  test_ticks += 120;  // two seconds later "a" is a new prefix, not "ba"
  tb_post_key(keyDown, 'a', 0, 0);
  tb_post_key(keyDown, '\r', 0, 0);
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), tmp / "alpha.txt");
}

TEST_F(FileChooser, ADoubleClickOpensAndTheFolderPopUpGoesUp) {
  // Rows: sub, alpha.txt, bravo.txt. A single click selects; a double click opens.
  click(row(kOpenHeight, 1));
  test_ticks += 100;
  click(row(kOpenHeight, 2));
  click(row(kOpenHeight, 2));
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), tmp / "bravo.txt");
  // Clicks too far apart are two single clicks: Return then opens the selection.
  click(row(kOpenHeight, 1));
  test_ticks += 100;
  click(row(kOpenHeight, 1));
  keys("\r");
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), tmp / "alpha.txt");
  // In "sub", the pop-up lists sub, then its parent: choosing the parent goes up.
  const int top = top_of(kOpenHeight);
  Point popup = pt(kDialogLeft + 100, top + 20);
  Point parent = pt(kDialogLeft + 40, top + 10 + 1 + 16 + 8);
  press_path(popup, {parent});
  keys("br\r");
  EXPECT_EQ(run(kDialogOpenFile, tmp / "sub"), tmp / "bravo.txt");
}

TEST_F(FileChooser, TheListScrollsByItsBarAndKeepsTheSelectionInView) {
  tmp.mkdir("many");
  for (int i = 0; i < 20; i++) tmp.write("many/f" + std::to_string(100 + i) + ".txt", "");
  const int top = top_of(kOpenHeight);
  // The bar's down arrow: the first row now shows the second file.
  click(pt(kDialogLeft + 412, top + 40 + 12 * 16 - 8));
  click(row(kOpenHeight, 0));
  click(row(kOpenHeight, 0));
  EXPECT_EQ(run(kDialogOpenFile, tmp / "many"), tmp / "many/f101.txt");
  // Arrows past the last row scroll it into view: the fourteenth file sits on the last row.
  keys(std::string(13, '\x1f'));
  click(row(kOpenHeight, 11));
  click(row(kOpenHeight, 11));
  EXPECT_EQ(run(kDialogOpenFile, tmp / "many"), tmp / "many/f113.txt");
}

TEST_F(FileChooser, TheCancelButtonAndTheCloseBoxCancel) {
  const int top = top_of(kOpenHeight);
  click(pt(kDialogLeft + 285, top + kOpenHeight - 22));
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), "");
  click(pt(kDialogLeft - 1 + 8 + 5, top - 19 + 4 + 5));
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), "");
  // The Open button opens the selection.
  keys("b");
  click(pt(kDialogLeft + 370, top + kOpenHeight - 22));
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), tmp / "bravo.txt");
}

TEST_F(FileChooser, SavingTakesTheNameFieldAddsTheExtensionAndAsksBeforeReplacing) {
  ConsoleCapture console;
  // The suggested name is selected: typing replaces it.
  keys("report\r");
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), tmp / "report.txt");
  keys("notes.md\r");  // a name with an extension keeps it
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), tmp / "notes.md");
  // An existing file: Escape dismisses the question (No) and the dialog stays; Return is Yes.
  keys("alpha\r\x1b\r\r");
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), tmp / "alpha.txt");
  EXPECT_TRUE(console.has("\"alpha.txt\" already exists. Do you want to replace it?")) << console.text();
  // A folder's name enters the folder; clicking a file takes its name.
  keys("sub\r");
  click(row(kSaveHeight, 0));  // inner.txt
  keys("\r\r");
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), tmp / "sub/inner.txt");
  // Escape cancels, and a name with a slash is refused.
  keys("a/b\r\x1b");
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), "");
}

// Removes the folder "doomed" at the dialog's first wait, after it was listed.
void remove_doomed(void *ctx) {
  std::error_code ec;
  fs::remove_all(*static_cast<std::string *>(ctx), ec);
}

TEST_F(FileChooser, AFolderThatCannotBeReadIsReportedAndTheDialogStays) {
  ConsoleCapture console;
  // A starting folder that is gone: an empty list, an error, and Escape still cancels.
  keys("\r\x1b");
  EXPECT_EQ(run(kDialogOpenFile, tmp / "missing"), "");
  EXPECT_TRUE(console.has(error_line(tmp / "missing" + ": error -43 reading folder"))) << console.text();
  // A listed folder that vanished before it was opened: the list stays where it was.
  tmp.mkdir("doomed");
  std::string doomed = tmp / "doomed";
  tb_set_eventtimer_hook(remove_doomed, &doomed);
  keys("d\r");
  keys("br\r");
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), tmp / "bravo.txt");
  EXPECT_TRUE(console.has(error_line(doomed + ": error -43 reading folder"))) << console.text();
}

// What the dialog shows, seen at its first wait: the selected first row inverted, rows past the
// entries blank, and a picture of the desktop for a person to look at.
struct Seen {
  std::string png;
  uint32_t selected = 0, empty = 0;
  bool taken = false;
};
uint32_t desktop_rgb(const PixMap *pm, int h, int v) {
  const auto *p = reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(v) * size_t(pm->rowBytes & 0x3FFF) + size_t(h) * 4;
  return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void look(void *ctx) {
  auto *seen = static_cast<Seen *>(ctx);
  if (seen->taken) return;
  seen->taken = true;
  const PixMap *pm = tb_desktop_composite();
  tb_pixmap_write_png(pm, seen->png.c_str());
  const int top = top_of(kOpenHeight);
  seen->selected = desktop_rgb(pm, kDialogLeft + 300, top + 40 + 8);
  seen->empty = desktop_rgb(pm, kDialogLeft + 300, top + 40 + 5 * 16 + 8);
}

TEST_F(FileChooser, TheDialogShowsTheListWithTheSelection) {
  Seen seen;
  seen.png = tmp / "chooser.png";
  tb_set_eventtimer_hook(look, &seen);
  keys("\x1b");
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), "");
  ASSERT_TRUE(seen.taken);
  EXPECT_EQ(seen.selected, 0x000000u);
  EXPECT_EQ(seen.empty, 0xFFFFFFu);
  if (const char *keep = std::getenv("KEL_KEEP_PNG")) fs::copy_file(seen.png, keep, fs::copy_options::overwrite_existing);
  // The save dialog: the suggested name is in its field, and no row of the list is selected.
  Seen saving;
  saving.png = tmp / "save.png";
  tb_set_eventtimer_hook(look, &saving);
  keys("\x1b");
  EXPECT_EQ(run(kDialogSaveFile, tmp.path(), 1, "untitled"), "");
  ASSERT_TRUE(saving.taken);
  EXPECT_EQ(saving.selected, 0xFFFFFFu);
  if (const char *keep = std::getenv("KEL_KEEP_SAVE_PNG")) fs::copy_file(saving.png, keep, fs::copy_options::overwrite_existing);
}

TEST_F(FileChooser, AHookAnswersInsteadAndNothingIsShown) {
  tb_set_dialog_hook(
      [](int16_t kind, const char *, char *reply, size_t size, void *) -> int16_t {
        std::snprintf(reply, size, "%s", kind == kDialogOpenFile ? "/from/the/script" : "");
        return 1;
      },
      nullptr);
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), "/from/the/script");
  tb_set_dialog_hook(nullptr, nullptr);
  tbx::set_backend(nullptr);  // no display: cancelled at once
  EXPECT_EQ(run(kDialogOpenFile, tmp.path()), "");
}

}  // namespace
