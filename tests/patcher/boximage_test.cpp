// Object images: a picture decoded through the image layer and rescaled on the worker, drawn
// into its box; pictures too large, damaged or missing refused with a console error, once; the
// image line of a saved box; and a box freed while its picture decodes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../toolbox/canvas.h"
#include "console_capture.h"
#include "files/files_internal.h"
#include "media/media_internal.h"
#include "document_folder.h"
#include "patcher_support.h"
#include "thread_test.h"

namespace {

std::string image_fixture(const std::string &name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/patcher/images/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BoxImage : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    document_kel_receiver();
    media::xqt_setlibrary(KEL_BINARY_DIR "/support/KelQuicktime.so");
    ASSERT_EQ(open_folder(), 0);
    before = path_getdefault();
    path_setdefault_single(folder);
    box.b_rect = t_boxrect{10, 20, 30, 60};  // top, left, bottom, right
  }
  void TearDown() override {
    path_setdefault_single(before);
    free_loaded();
    media::xqt_setlibrary(nullptr);
  }
  void copy_image(const std::string &name) {
    const std::string bytes = image_fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    dir.write(name, bytes);
  }
  short before = 0;
  t_box box{};
};

TEST_F(BoxImage, DecodedOnTheWorkerAndDrawnStretchedIntoTheBox) {
  copy_image("redblue.png");
  ConsoleCapture console;
  t_boximage *x = boximage_new(&box, gensym("redblue.png"), 40, 20, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(boximage_ofbox(&box), x);
  Canvas canvas(80, 50);
  EXPECT_EQ(boximage_draw(x), 0);  // decoding: nothing drawn yet
  boximage_wait(x);
  ASSERT_EQ(boximage_loaded(x), 1) << console.text();
  EXPECT_EQ(boximage_draw(x), 1);
  // The 4 by 4 picture rescaled to the 40 by 20 box fills it: red above, blue below (the filter
  // blends the rows next to the middle), white around.
  EXPECT_EQ(canvas.rgb(21, 11), 0xFF0000u) << canvas.art();
  EXPECT_EQ(canvas.rgb(58, 12), 0xFF0000u);
  EXPECT_EQ(canvas.rgb(21, 28), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(58, 29), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(19, 15), 0xFFFFFFu);
  EXPECT_EQ(canvas.rgb(60, 15), 0xFFFFFFu);
  EXPECT_EQ(canvas.rgb(30, 30), 0xFFFFFFu);
  EXPECT_EQ(canvas.count(0xFFFFFFu), 80 * 50 - 40 * 20);
  for (int y = 10; y < 30; y++)
    for (int x0 = 20; x0 < 60; x0++) {
      const uint32_t c = canvas.rgb(x0, y);
      if (y < 20) EXPECT_GT(c >> 16 & 0xFF, c & 0xFF) << x0 << "," << y;
      else EXPECT_GT(c & 0xFF, c >> 16 & 0xFF) << x0 << "," << y;
    }
  EXPECT_EQ(console.text(), "");
  boximage_free(x);
  EXPECT_EQ(boximage_ofbox(&box), nullptr);
}

// JPEG and GIF pictures reach the box through the same image layer.
TEST_F(BoxImage, JpegAndGifPicturesAreShownToo) {
  for (const char *file : {"redblue.jpg", "redblue.gif"}) {
    SCOPED_TRACE(file);
    copy_image(file);
    ConsoleCapture console;
    t_boximage *x = boximage_new(&box, gensym(file), 40, 20, 0);
    Canvas canvas(80, 50);
    boximage_draw(x);
    boximage_wait(x);
    ASSERT_EQ(boximage_loaded(x), 1) << console.text();
    EXPECT_EQ(boximage_draw(x), 1);
    const uint32_t top = canvas.rgb(40, 12), bottom = canvas.rgb(40, 27);
    EXPECT_GT(top >> 16 & 0xFF, 0xF0u) << std::hex << top;
    EXPECT_LT(top & 0xFF, 0x10u) << std::hex << top;
    EXPECT_GT(bottom & 0xFF, 0xF0u) << std::hex << bottom;
    EXPECT_LT(bottom >> 16 & 0xFF, 0x10u) << std::hex << bottom;
    EXPECT_EQ(canvas.count(0xFFFFFFu), 80 * 50 - 40 * 20);
    EXPECT_EQ(console.text(), "");
    boximage_free(x);
  }
}

struct Refused {
  const char *name;
  const char *file;
  std::string message;
};

class BoxImageRefused : public BoxImage, public testing::WithParamInterface<Refused> {};

// A picture whose header asks for a million by a million pixels is refused from its header,
// before its pixels are allocated; a damaged or foreign file is refused when decoding fails.
TEST_P(BoxImageRefused, WithAConsoleErrorOnceAndNothingDrawn) {
  const Refused &r = GetParam();
  if (std::string(r.file) != "missing.png") copy_image(r.file);
  ConsoleCapture console;
  t_boximage *x = boximage_new(&box, gensym(r.file), 40, 20, 0);
  Canvas canvas(80, 50);
  for (int i = 0; i < 3; i++) {
    boximage_draw(x);
    boximage_wait(x);
  }
  EXPECT_EQ(boximage_loaded(x), 0);
  EXPECT_EQ(console.lines(), std::vector<std::string>{error_line(r.message)});
  EXPECT_EQ(canvas.count(0xFFFFFFu), 80 * 50);
  boximage_free(x);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoxImageRefused,
    testing::Values(Refused{"Huge", "huge.png", "huge.png: error -1 opening object image file"},
                    Refused{"Truncated", "truncated.png", "truncated.png: error -1 opening object image file"},
                    Refused{"NotAPicture", "notapicture.png", "notapicture.png: error -1 opening object image file"},
                    Refused{"Missing", "missing.png", "missing.png: object image file not found"}),
    [](const testing::TestParamInfo<Refused> &i) { return std::string(i.param.name); });

TEST_F(BoxImage, ANewFileIsTriedAgainAndTheEmptyFileFreesTheRecord) {
  copy_image("redblue.png");
  ConsoleCapture console;
  t_boximage *x = boximage_new(&box, gensym("missing.png"), 40, 20, 0);
  boximage_draw(x);
  boximage_setfile(x, gensym("redblue.png"));
  boximage_draw(x);
  boximage_wait(x);
  EXPECT_EQ(boximage_loaded(x), 1);
  EXPECT_EQ(console.lines().size(), 1u);
  box_setimage(&box, gensym(""));
  EXPECT_EQ(boximage_ofbox(&box), nullptr);
}

TEST_F(BoxImage, SavedBoxWritesItsImageLine) {
  t_patcher *p = load_text("kel v2;\n#N vpatcher 10 20 310 220;\n#P window setfont Geneva 9.;\n"
                           "#P newex 10 10 60 196617 tprobe pic 1 1;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  t_box *b = boxes_of(p).at(0);
  boximage_new(b, gensym("redblue.png"), 40, 20, 1);
  EXPECT_NE(plain(save(p, "saved.pat")).find("#P newex 10 10 60 196617 tprobe pic 1 1;\n#P objectimage redblue.png 40 20 1;\n"),
            std::string::npos);
}

class BoxImageThreads : public BoxImage {};

// The box goes while its picture is being decoded: the worker is stopped and joined, and neither
// it nor the ready element touches the freed record afterwards.
KEL_THREAD_TEST_F(BoxImageThreads, BoxFreedWhileItsPictureDecodes) {
  copy_image("large.png");
  ConsoleCapture console;
  for (int round = 0; round < 4; round++) {
    t_patcher *p = load_text("kel v2;\n#N vpatcher 10 20 310 220;\n#P newex 10 10 60 196617 tprobe pic 1 1;\n#P pop;\n",
                             "doc" + std::to_string(round) + ".pat");
    ASSERT_NE(p, nullptr);
    t_box *b = boxes_of(p).at(0);
    t_boximage *x = boximage_new(b, gensym("large.png"), 40, 20, 0);
    Canvas canvas(80, 50);
    boximage_draw(x);
    freeobject((t_object *)b);
    EXPECT_EQ(boximage_ofbox(b), nullptr);
    qelem_run();
  }
  EXPECT_EQ(console.text(), "");
}

}  // namespace
