// The "#P objectimage" line read back: the box made last gets the image record with the line's
// file, size and frame, and saving writes the document again byte for byte; a line after a box
// that shows no images, or in a patcher without boxes, makes none.
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "document_folder.h"
#include "patcher_support.h"

namespace {

class ObjectImageLine : public DocumentFolder {};

const std::string kHead = "kel v2;\n#N vpatcher 10 20 310 220;\n#P window setfont Geneva 9.;\n";

TEST_F(ObjectImageLine, ReadBackAndSavedAgainByteForByte) {
  const std::string text = kHead +
                           "#P newex 10 10 60 196617 tprobe pic 1 1;\n#P objectimage redblue.png 40 20 1;\n"
                           "#P newex 10 50 60 196617 tprobe plain 1 1;\n#P pop;\n";
  t_patcher *p = load_text(text);
  ASSERT_NE(p, nullptr);
  t_box *plainbox = boxes_of(p).at(0), *pic = boxes_of(p).at(1);
  EXPECT_EQ(boximage_ofbox(plainbox), nullptr);
  t_boximage *x = boximage_ofbox(pic);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(boximage_box(x), pic);
  EXPECT_EQ(plain(save(p, "saved.pat")), text);
}

TEST_F(ObjectImageLine, MissingNumbersAreZero) {
  const std::string text = kHead + "#P newex 10 10 60 196617 tprobe pic 1 1;\n#P objectimage redblue.png;\n#P pop;\n";
  t_patcher *p = load_text(text);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(plain(save(p, "saved.pat")).find("#P objectimage redblue.png 0 0 0;\n"), std::string::npos);
}

TEST_F(ObjectImageLine, OnlyObjectBoxesTakeImages) {
  ConsoleCapture cap;
  t_patcher *p = load_text(kHead + "#P objectimage redblue.png 40 20 1;\n"
                                   "#P comment 10 10 60 196617 hello;\n#P objectimage redblue.png 40 20 1;\n#P pop;\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(boximage_ofbox(boxes_of(p).at(0)), nullptr);
  // The box stands in for an interface box here: one console error, and no record.
  ASSERT_EQ(cap.lines().size(), 1u) << cap.text();
  EXPECT_NE(cap.text().find("doesn't understand \"setimage\""), std::string::npos) << cap.text();
}

}  // namespace
