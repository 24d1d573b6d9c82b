// seq's "dump": the bytes of the file the open dialog chooses, as decimal numbers each followed
// by a space, in a new text editor window; a cancelled dialog opens none.
#include <gtest/gtest.h>

#include <cstring>

#include "console_capture.h"
#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_ed.h"
#include "kernel/kernel_internal.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/windows/text_window.h"
#include "clocked_test.h"
#include "objects_support.h"
#include "temp_folder.h"

namespace {

std::string g_dumpchosen;
short dump_answer(short, const char *, const char *, short, const char *, char *chosen, size_t size) {
  if (g_dumpchosen.empty() || g_dumpchosen.size() >= size) return 1;
  std::strcpy(chosen, g_dumpchosen.c_str());
  return 0;
}

class SeqDump : public ClockedTest {
 protected:
  void SetUp() override {
    ClockedTest::SetUp();
    g_dumpchosen.clear();
    filedialog_setanswer(dump_answer);
  }
  void TearDown() override {
    ClockedTest::TearDown();
    filedialog_reset();
  }
  static void drain() {
    while (qelem_run()) {
    }
  }
  // The text editors now shown.
  static std::vector<t_ed *> editors() {
    std::vector<t_ed *> out;
    for (t_wind *w = wind_front(); w; w = wind_next(w))
      if (t_ed *e = ed_fromwind(w)) out.push_back(e);
    return out;
  }
};

TEST_F(SeqDump, ShowsTheFileBytesInATextWindow) {
  TempFolder tmp;
  tmp.write("d.mid", std::string("MThd\0\xff\x80", 7));
  t_object *s = obj("seq");
  const size_t before = editors().size();
  send(s, 0, "dump");  // cancelled: no window
  drain();
  EXPECT_EQ(editors().size(), before);
  g_dumpchosen = tmp / "d.mid";
  send(s, 0, "dump");
  drain();
  std::vector<t_ed *> eds = editors();
  ASSERT_EQ(eds.size(), before + 1);
  t_ed *e = eds.front();
  EXPECT_EQ(textctl_text(ed_control(e)), "77 84 104 100 0 255 128 ");
  EXPECT_FALSE(ed_wind(e)->w_dirty);
  freeobject((t_object *)e);
}

}  // namespace
