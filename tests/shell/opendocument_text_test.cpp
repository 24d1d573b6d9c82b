// A document named on the command line that is a plain text file opens in a text editor, and
// that is all: no error, no failure. A ".pat" file that builds no patcher still fails.
#include <string>

#include "console_capture.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/windows/text_window.h"
#include "temp_folder.h"
#include "wind_fixture.h"

namespace {

class OpenDocumentText : public WindTest {
 protected:
  void SetUp() override {
    WindTest::SetUp();
    textwindow_init();
  }
  void TearDown() override {
    for (t_ed *e : editors())
      if (object_isvalid(e)) freeobject((t_object *)e);
    WindTest::TearDown();
  }
  static std::vector<t_ed *> editors() {
    std::vector<t_ed *> found;
    for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
      if (t_ed *e = ed_fromwind(wind_fromwindow(w))) found.push_back(e);
    return found;
  }
};

TEST_F(OpenDocumentText, ATextFileOpensInTheEditorWithoutAnError) {
  TempFolder tmp;
  tmp.write("notes.txt", "first line\nsecond line\n");
  ConsoleCapture cap;
  EXPECT_EQ(shell_opendocument((tmp / "notes.txt").c_str()), 0);
  EXPECT_EQ(cap.text().find("not a patcher document"), std::string::npos) << cap.text();
  const std::vector<t_ed *> shown = editors();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(textctl_text(ed_control(shown[0])), "first line\nsecond line\n");
}

TEST_F(OpenDocumentText, APatcherFileOfNoDocumentStillFails) {
  TempFolder tmp;
  tmp.write("text.pat", "some text\n");
  ConsoleCapture cap;
  EXPECT_EQ(shell_opendocument((tmp / "text.pat").c_str()), -1);
  EXPECT_NE(cap.text().find("not a patcher document"), std::string::npos) << cap.text();
}

}  // namespace
