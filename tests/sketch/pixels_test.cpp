// Coordinates, pixels and transfers, and the coherence of GL's pixels with the bitmap's: what
// GL draws shows in CPU reads, and what the CPU writes shows in later GL drawing.
#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

class SketchPixels : public SketchTest {
 protected:
  void SetUp() override {
    SketchTest::SetUp();
    x = make();
    ASSERT_NE(x, nullptr);
  }
  std::vector<double> pixel(t_sketch *s, int px, int py) { return floats_of(send(s, "getpixel", {L(px), L(py)})); }
  t_sketch *x = nullptr;
};

TEST_F(SketchPixels, WorldAndScreen) {
  std::vector<double> s = floats_of(send(x, "worldtoscreen", {F(0), F(0), F(0)}));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], 16);
  EXPECT_EQ(s[1], 16);
  EXPECT_NEAR(s[2], 3.0 / 101, 1e-6);
  std::vector<double> w = floats_of(send(x, "screentoworld", {F(s[0]), F(s[1]), F(s[2])}));
  ASSERT_EQ(w.size(), 3u);
  for (double v : w) EXPECT_NEAR(v, 0, 1e-5);
  w = floats_of(send(x, "screentoworld"));
  for (double v : w) EXPECT_NEAR(v, 0, 1e-5);
  s = floats_of(send(x, "worldtoscreen", {F(1), F(1), F(0)}));
  EXPECT_EQ(s[0], 32);
  EXPECT_EQ(s[1], 0);
}

// The Part's own check: right after the view set-up the pixels are white, though GL drew the
// clear into its own buffer.
TEST_F(SketchPixels, GetPixelRightAfterTheSetUpIsWhite) {
  EXPECT_EQ(pixel(x, 0, 0), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(pixel(x, 31, 31), (std::vector<double>{1, 1, 1, 1}));
  object_attr_setlong(x, gensym("fsaa"), 0);
  EXPECT_EQ(pixel(x, 5, 5), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(pixel(x, -1, 0), (std::vector<double>{0, 0, 0, 1}));
}

TEST_F(SketchPixels, GlDrawingShowsInReads) {
  send(x, "glcolor", {F(1), F(0), F(0)});
  send(x, "moveto", {F(0), F(0)});
  send(x, "circle", {F(0.5)});
  EXPECT_EQ(pixel(x, 16, 16), (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(pixel(x, 1, 1), (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(SketchPixels, SetPixelUnderFsaaWritesItsBlock) {
  send(x, "setpixel", {L(3), L(4), F(1), F(0), F(0)});
  t_sketch_dib *dib = x->bitmap;
  float c[4];
  for (int by = 7; by <= 10; ++by)
    for (int bx = 5; bx <= 8; ++bx) {
      sketch_dib_getpixel(dib, bx, by, c);
      const bool inside = bx >= 6 && bx <= 7 && by >= 8 && by <= 9;
      EXPECT_EQ(c[1], inside ? 0 : 1) << bx << "," << by;
    }
}

// What the CPU writes shows in later GL drawing: a red pixel set by the CPU survives a blue
// circle drawn elsewhere, and is blended over by a half-transparent one drawn on it.
TEST_F(SketchPixels, SetPixelShowsInLaterGlDrawing) {
  send(x, "setpixel", {L(2), L(2), F(1), F(0), F(0)});
  send(x, "glcolor", {F(0), F(0), F(1)});
  send(x, "moveto", {F(0), F(0)});
  send(x, "circle", {F(0.3)});
  EXPECT_EQ(pixel(x, 2, 2), (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(pixel(x, 16, 16), (std::vector<double>{0, 0, 1, 1}));
  send(x, "setpixel", {L(16), L(16), F(0), F(1), F(0)});
  send(x, "glcolor", {F(1), F(1), F(1), F(0.5)});
  send(x, "moveto", {F(-1), F(1)});
  send(x, "shapeslice", {L(2), L(2)});
  send(x, "plane", {F(0.1)});
  std::vector<double> kept = pixel(x, 16, 16);
  EXPECT_EQ(kept[1], 1);
  EXPECT_EQ(kept[2], 0);
}

TEST_F(SketchPixels, CopyPixelsBetweenSketches) {
  t_sketch *src = make();
  send(src, "glclearcolor", {F(0), F(1), F(0), F(1)});
  send(src, "glclear");
  object_attr_setlong(src, gensym("fsaa"), 0);
  send(src, "glclearcolor", {F(0), F(1), F(0), F(1)});
  send(src, "glclear");
  send(x, "gldisable", {S("blend")});
  send(x, "copypixels", {O(src), L(4), L(4), L(0), L(0), L(8), L(8)});
  EXPECT_EQ(pixel(x, 5, 5), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(pixel(x, 13, 13), (std::vector<double>{1, 1, 1, 1}));
  // The whole source with width and height 0; nothing for a source that is no sketch.
  send(x, "copypixels", {O(src)});
  EXPECT_EQ(pixel(x, 31, 31), (std::vector<double>{0, 1, 0, 1}));
  t_atomarray *other = atomarray_new(0, nullptr);
  send(x, "copypixels", {O(other), L(0), L(0)});
  freeobject(other);
}

// And the copy shows in later GL drawing too.
TEST_F(SketchPixels, CopiedPixelsShowInLaterGlDrawing) {
  t_sketch *src = make();
  object_attr_setlong(src, gensym("fsaa"), 0);
  send(src, "glclearcolor", {F(1), F(0), F(1), F(1)});
  send(src, "glclear");
  send(x, "gldisable", {S("blend")});
  send(x, "copypixels", {O(src), L(0), L(0), L(0), L(0), L(4), L(4)});
  send(x, "glcolor", {F(0), F(0), F(0)});
  send(x, "moveto", {F(0.5), F(-0.5)});
  send(x, "circle", {F(0.1)});
  EXPECT_EQ(pixel(x, 1, 1), (std::vector<double>{1, 0, 1, 1}));
  EXPECT_EQ(pixel(x, 24, 24), (std::vector<double>{0, 0, 0, 1}));
}

// Without a depth buffer the depth read fails in GL: the answer is 0, never an unset value.
TEST_F(SketchPixels, DepthAtPixel) {
  object_attr_setlong(x, gensym("defaultmode"), 1);
  std::vector<double> d = floats_of(send(x, "depthatpixel", {F(3), F(3)}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], 1);
  object_attr_setlong(x, gensym("depthbuffer"), 0);
  d = floats_of(send(x, "depthatpixel", {F(3), F(3)}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], 0);
}

TEST_F(SketchPixels, GetNativeShowsEverythingGlDrew) {
  send(x, "glclearcolor", {F(0), F(0), F(0), F(1)});
  send(x, "glclear");
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  EXPECT_EQ(*(uint32_t *)dib->bits, 0xFF000000u);
}

}  // namespace

namespace {

// The upload of CPU-written pixels never takes an entry of the caller's own attribute stack:
// with the stack full it waits, and the caller's pushes and pops stay matched.
TEST_F(SketchPixels, CpuUploadNeverPopsTheCallersAttributes) {
  GLint max_depth = 0;
  sketch_gl()->GetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &max_depth);
  ASSERT_GT(max_depth, 0);
  for (GLint i = 0; i < max_depth; ++i) send(x, "glpushattrib");
  send(x, "setpixel", {L(1), L(1), F(1), F(0), F(0)});
  ConsoleCapture console;
  send(x, "point", {F(0.5), F(0.5)});
  EXPECT_TRUE(console.has(error_line("sketch: the attribute stack is full: pixels written by the CPU wait for GL")))
      << console.text();
  for (GLint i = 0; i < max_depth; ++i) send(x, "glpopattrib");
  EXPECT_EQ(sketch_gl()->GetError(), (GLenum)GL_NO_ERROR);
  // Once there is room the pixel reaches GL, and later drawing keeps it.
  send(x, "point", {F(0.5), F(0.5)});
  EXPECT_EQ(floats_of(send(x, "getpixel", {L(1), L(1)})), (std::vector<double>{1, 0, 0, 1}));
}

// GL's own stacks under- and overflow inside GL: reported at the next check, never a crash.
TEST_F(SketchPixels, MatrixStackUnderflowIsReported) {
  send(x, "glpopmatrix");
  ConsoleCapture console;
  send(x, "default2d");
  EXPECT_TRUE(console.has(error_line("sketch - sketch poly_mode:: GL Error: Stack underflow"))) << console.text();
  for (int i = 0; i < 100; ++i) send(x, "glpushmatrix");
  ConsoleCapture again;
  send(x, "default2d");
  EXPECT_TRUE(again.has(error_line("sketch - sketch poly_mode:: GL Error: Stack overflow"))) << again.text();
}

}  // namespace
