// The open and save dialogs with no script on a display with input: the Toolbox's chooser
// shows on the desktop in the default folder, offers the wanted types' files, and its choice
// comes back as a name, a folder id and a type; the next dialog starts where the last choice
// was made.
#include <string>

#include "app_fixture.h"
#include "kel/kel_filedialog.h"
#include "platform/toolbox/ui_internal.h"
#include "toolbox/events.h"

namespace {

const tbx::Backend kInput{"input", true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class FileDialogOnScreen : public DocsFolderTest {
 protected:
  void SetUp() override {
    DocsFolderTest::SetUp();
    tbx::ui_reset();
    filedialog_reset();
    tbx::set_backend(&kInput);
    path_setdefault(docs, 0);
    tmp.write("docs/a.txt", "hello");
    tmp.write("docs/b.klb", "binary");
    tmp.write("docs/c.pat", "patch");
    tmp.mkdir("other");
    tmp.write("other/z.txt", "z");
  }
  void TearDown() override {
    tbx::set_backend(nullptr);
    filedialog_reset();
    tbx::ui_reset();
    DocsFolderTest::TearDown();
  }
  static void keys(const std::string &text) {
    for (char c : text) tb_post_key(keyDown, uint8_t(c), 0, 0);
  }
};

TEST_F(FileDialogOnScreen, OpenListsTheWantedTypesAndAnswersNameFolderAndType) {
  const t_fourcc types[1] = {FILETYPE_TEXT};
  char name[KEL_MAX_FILENAME] = "";
  short path = 0;
  t_fourcc type = 0;
  // "All Documents" for text leaves the binary document out: "b" finds nothing, and Return
  // opens the first entry.
  keys("b\r");
  ASSERT_EQ(open_dialog(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "a.txt");
  EXPECT_EQ(path, docs);
  EXPECT_EQ(type, FILETYPE_TEXT);
  keys("c\r");
  ASSERT_EQ(open_dialog(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "c.pat");
  // Escape cancels: the dialog answers 1.
  keys("\x1b");
  EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 1);
}

TEST_F(FileDialogOnScreen, SaveAddsTheFirstTypesSuffixAndSetsTheBinaryFlag) {
  char name[KEL_MAX_FILENAME] = "";
  short path = 0, bin = 7;
  keys("new\r");
  ASSERT_EQ(saveas_dialog(name, &path, &bin), 0);
  EXPECT_STREQ(name, "new.klb");
  EXPECT_EQ(path, docs);
  EXPECT_EQ(bin, 2);
  // Up to the temporary folder, into "other": the next dialog starts there.
  tb_post_key(keyDown, 30, 0, cmdKey);
  keys("o\rz\r");
  const t_fourcc types[1] = {FILETYPE_TEXT};
  t_fourcc type = 0;
  ASSERT_EQ(open_dialog(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "z.txt");
  keys("\r");
  ASSERT_EQ(open_dialog(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "z.txt");
  EXPECT_EQ(path, folder_id(tmp / "other/"));
}

TEST_F(FileDialogOnScreen, TheFolderChooserListsFoldersOnlyAndChoosesTheFolderShown) {
  // From docs up to the temporary folder, into "other", which holds no folder: Return there
  // chooses it.
  tb_post_key(keyDown, 30, 0, cmdKey);
  keys("o\r\r");
  short path = 0;
  ASSERT_EQ(getfolder(&path), 0);
  EXPECT_EQ(path, folder_id(tmp / "other/"));
  keys("\x1b");
  EXPECT_EQ(getfolder(&path), 1);
  EXPECT_EQ(path, -1);
}

}  // namespace
