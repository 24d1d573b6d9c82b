// Object images after a resize: the picture is drawn stretched while the box changes size, and
// rescaled again on the worker once the box has kept its new size for the settle time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../toolbox/canvas.h"
#include "console_capture.h"
#include "document_folder.h"
#include "files/files_internal.h"
#include "kernel/kernel_internal.h"
#include "media/media_internal.h"
#include "patcher_support.h"

namespace {

class BoxImageResizeThreads : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    document_kel_receiver();
    media::xqt_setlibrary(KEL_BINARY_DIR "/support/KelQuicktime.so");
    ASSERT_EQ(open_folder(), 0);
    before = path_getdefault();
    path_setdefault_single(folder);
    std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/images/redblue.png", std::ios::binary);
    dir.write("redblue.png", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    sched_restart();
    sched_resume();
    sched_setoverdrive(0);
    sched_setlogicaltime(0);
    box.b_rect = t_boxrect{10, 20, 30, 60};  // top, left, bottom, right: 40 x 20
  }
  void TearDown() override {
    path_setdefault_single(before);
    free_loaded();
    media::xqt_setlibrary(nullptr);
  }
  // Logical time moves to t ms: due clocks fire and queued elements run.
  void at(double t) {
    sched_setlogicaltime(t);
    sched_poll();
    qelem_run();
  }
  // Whether the picture's halves meet in a blend (the Mitchell filter's rows), rather than
  // the sharp edge of the 4 x 4 picture stretched: the box's row just above its middle.
  static bool blended_middle(Canvas &c, const t_boxrect &r) {
    const uint32_t above = c.rgb((r.left + r.right) / 2, (r.top + r.bottom) / 2 - 1);
    return (above & 0xFF) > 0x10 && (above >> 16 & 0xFF) < 0xF0;
  }
  short before = 0;
  t_box box{};
};

TEST_F(BoxImageResizeThreads, ABoxThatSettlesAtANewSizeGetsThePictureRescaledToIt) {
  ConsoleCapture console;
  t_boximage *x = boximage_new(&box, gensym("redblue.png"), 40, 20, 0);
  Canvas canvas(200, 120);
  boximage_draw(x);
  boximage_wait(x);
  ASSERT_EQ(boximage_draw(x), 1);
  EXPECT_TRUE(blended_middle(canvas, box.b_rect)) << canvas.art();

  // Resized: stretched at once, while the size may still change.
  box.b_rect = t_boxrect{10, 20, 90, 180};  // 160 x 80
  at(10);
  ASSERT_EQ(boximage_draw(x), 1);
  EXPECT_FALSE(blended_middle(canvas, box.b_rect));
  at(200);
  boximage_draw(x);
  boximage_wait(x);
  boximage_draw(x);
  EXPECT_FALSE(blended_middle(canvas, box.b_rect)) << "rescaled before the size settled";

  // 250 ms without a change: the settle clock queues the redraw, which rescales on the worker.
  at(260);
  boximage_draw(x);
  boximage_wait(x);
  ASSERT_EQ(boximage_draw(x), 1);
  EXPECT_TRUE(blended_middle(canvas, box.b_rect)) << canvas.art();
  EXPECT_EQ(canvas.count(0xFFFFFFu), 200 * 120 - 160 * 80);
  EXPECT_EQ(console.text(), "");
  boximage_free(x);
}

// A box freed while its settle clock is pending or its rescale runs leaves nothing behind that
// could fire or touch it later.
TEST_F(BoxImageResizeThreads, FreedWhileSettlingOrRescaling) {
  ConsoleCapture console;
  for (int rescaling = 0; rescaling < 2; rescaling++) {
    t_boximage *x = boximage_new(&box, gensym("redblue.png"), 40, 20, 0);
    Canvas canvas(200, 120);
    boximage_draw(x);
    boximage_wait(x);
    box.b_rect = t_boxrect{10, 20, 50, 100};
    sched_setlogicaltime(0);
    boximage_draw(x);
    if (rescaling) {
      at(300);
      boximage_draw(x);  // the worker starts
    }
    boximage_free(x);
    at(1000);
    box.b_rect = t_boxrect{10, 20, 30, 60};
  }
  EXPECT_EQ(console.text(), "");
}

}  // namespace
