// Shape and text commands: the GL calls each one makes, recorded through the function table,
// and the pen afterwards.
#include <cmath>
#include <cstdio>

#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

// Sends shape, pen and text messages to a sketch and checks the GL calls they cause, plus the pen
// and settings left behind. SetUp makes the sketch and then empties the shared call log, so a test
// starts without the calls of creation; the log only grows, so tests clear it again between
// messages. Exact results are compared as text, while args_of reads the numbers back out of the
// log for checks that need a tolerance. The last text test reads the bitmap's pixels instead of
// the log.
struct V {
  float x, y, z;
};

// The arguments of every recorded call of one name, in order.
std::vector<V> args_of(const std::vector<std::string> &calls, const char *name) {
  std::vector<V> out;
  // The bracket is part of the prefix, so a name matches only as a whole: "Normal3f(" does not
  // match a call logged as "Normal3fv(...)".
  const std::string prefix = std::string(name) + "(";
  for (const std::string &c : calls) {
    if (c.rfind(prefix, 0) != 0) continue;
    V v{0, 0, 0};
    // Components the call does not have keep their 0: "TexCoord2f(0,1)" gives {0, 1, 0}. The log
    // prints floats with six significant digits, so computed values come back rounded and are best
    // compared with a tolerance.
    std::sscanf(c.c_str() + prefix.size(), "%f,%f,%f", &v.x, &v.y, &v.z);
    out.push_back(v);
  }
  return out;
}
// Compares the whole text, arguments included: "Begin(8)" counts only that primitive, and a logged
// "-0" does not match "0".
size_t count_of(const std::vector<std::string> &calls, const std::string &text) {
  return (size_t)std::count(calls.begin(), calls.end(), text);
}
// The calls from the first Begin on (the shape transform before it is checked separately).
std::vector<std::string> from_begin(const std::vector<std::string> &calls) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind("Begin(", 0) == 0) return {calls.begin() + (long)i, calls.end()};
  // Without a Begin the result is empty, so a caller that indexes it relies on the shape having
  // drawn something.
  return {};
}

class SketchShapes : public SketchTest {
 protected:
  void SetUp() override {
    // The base class must run first: it resets the recorder and installs the recording table that
    // make() then draws through.
    SketchTest::SetUp();
    x = make();
    ASSERT_NE(x, nullptr);
    clear_calls();
  }
  t_sketch *x = nullptr;
};

// Both messages carry the same offset, yet the second segment runs from 1 to 2: line is relative
// to the pen and leaves the pen at its end.
TEST_F(SketchShapes, LinesChainFromThePen) {
  send(x, "line", {F(1), F(0), F(0)});
  send(x, "line", {F(1), F(0), F(0)});
  const std::vector<std::string> expected = {"Begin(1)", "Vertex3f(0,0,0)", "Vertex3f(1,0,0)", "End()",
                                             "Begin(1)", "Vertex3f(1,0,0)", "Vertex3f(2,0,0)", "End()"};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(x->pen[0], 2);
}

TEST_F(SketchShapes, FlatFiguresAndThePen) {
  send(x, "point", {F(1), F(2), F(3)});
  EXPECT_EQ(calls(), (std::vector<std::string>{"Begin(0)", "Vertex3f(1,2,3)", "End()"}));
  EXPECT_EQ(x->pen[1], 2);
  clear_calls();
  // Only x is given; the missing y and z become 0 and do not keep the pen's 2 and 3.
  send(x, "lineto", {F(4)});
  EXPECT_EQ(calls(), (std::vector<std::string>{"Begin(1)", "Vertex3f(1,2,3)", "Vertex3f(4,0,0)", "End()"}));
  clear_calls();
  send(x, "linesegment", {F(1), F(1), F(1), F(2), F(2), F(2)});
  EXPECT_EQ(calls(), (std::vector<std::string>{"Begin(1)", "Vertex3f(1,1,1)", "Vertex3f(2,2,2)", "End()"}));
  // A segment with both ends given ignores the pen as its start but still moves it to the second
  // end, here from 4 to 2.
  EXPECT_EQ(x->pen[0], 2);
}

TEST_F(SketchShapes, TriangleAndQuadNormals) {
  send(x, "quad", {F(0), F(0), F(0), F(1), F(0), F(0), F(1), F(1), F(0), F(0), F(1), F(0)});
  EXPECT_EQ(calls().front(), "Begin(7)");
  std::vector<V> normals = args_of(calls(), "Normal3f");
  ASSERT_EQ(normals.size(), 4u);
  // The quad lies flat in the xy plane, so its normal must be a unit vector along z. The sign is
  // left open, but the corners have to agree on it.
  for (const V &n : normals) {
    EXPECT_FLOAT_EQ(n.x, normals[0].x);
    EXPECT_FLOAT_EQ(std::fabs(n.z), 1);
    EXPECT_FLOAT_EQ(n.z, normals[0].z);
  }
  EXPECT_EQ(x->pen[1], 1);
  clear_calls();
  // The three points are on one line, so the edges' cross product is zero. The normal has to stay
  // (0,0,0); dividing by its zero length would log a NaN.
  send(x, "tri", {F(0), F(0), F(0), F(1), F(1), F(1), F(2), F(2), F(2)});
  EXPECT_EQ(calls().front(), "Begin(4)");
  EXPECT_EQ(count_of(calls(), "Normal3f(0,0,0)"), 3u);
  clear_calls();
  send(x, "frametri", {F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0)});
  EXPECT_EQ(calls().front(), "Begin(2)");
}

TEST_F(SketchShapes, CircleFanUnderTheShapeTransform) {
  send(x, "moveto", {F(0.5), F(0.25)});
  send(x, "shapeorient", {F(10), F(20), F(30)});
  send(x, "shapeslice", {L(4)});
  send(x, "circle");
  const std::vector<std::string> transform = {"MatrixMode(5888)",  "PushMatrix()",        "Translatef(0.5,0.25,0)",
                                              "Rotatef(10,1,0,0)", "Rotatef(20,0,1,0)", "Rotatef(30,0,0,1)"};
  // Stops the test if the log is too short, since the next line builds a range from the first six
  // calls.
  ASSERT_GE(calls().size(), transform.size());
  // The order matters: the translation to the pen comes before the rotations about x, y and z, so
  // the shape turns about the pen and not about the world's origin.
  EXPECT_EQ(std::vector<std::string>(calls().begin(), calls().begin() + 6), transform);
  EXPECT_EQ(calls().back(), "PopMatrix()");
  std::vector<std::string> fan = from_begin(calls());
  EXPECT_EQ(fan[0], "Begin(6)");
  EXPECT_EQ(fan[1], "Normal3f(0,0,1)");
  EXPECT_EQ(fan[2], "Vertex3f(0,0,0)");
  std::vector<V> v = args_of(fan, "Vertex3f");
  ASSERT_EQ(v.size(), 6u);  // the centre, then 5 perimeter points
  // Four slices step by 90 degrees, so the fifth perimeter point falls on the first again and
  // closes the circle. v[1] is at 0 degrees and v[2] at 90, which is why its y is 1.
  EXPECT_NEAR(v[5].x, v[1].x, 1e-5);
  EXPECT_NEAR(v[5].y, v[1].y, 1e-5);
  EXPECT_NEAR(v[2].y, 1, 1e-6);
  EXPECT_EQ(count_of(fan, "Normal3f(0,0,1)"), 6u);
}

// No slices: the perimeter point is at the start angle, never a NaN from 0 / 0.
TEST_F(SketchShapes, ZeroSlicesDrawNoNanAndNoSolids) {
  // Without arguments the slice counts become zero, the case in which an angle step would divide
  // by zero.
  send(x, "shapeslice");
  send(x, "circle");
  std::vector<V> v = args_of(calls(), "Vertex3f");
  ASSERT_EQ(v.size(), 2u);
  // The log ends with the last vertex, End and PopMatrix, so the third entry from the end is the
  // perimeter point.
  EXPECT_EQ(calls()[calls().size() - 3], "Vertex3f(1,0,0)");
  // sscanf reads a logged "nan" or "inf" back as such, so a bad coordinate really fails here.
  for (const V &p : v) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  clear_calls();
  send(x, "framecircle", {F(2), F(90)});
  EXPECT_EQ(count_of(calls(), "Begin(3)"), 1u);
  for (const V &p : args_of(calls(), "Vertex3f")) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // A solid is built from strips between slices, so with none there must be no vertex at all,
  // unlike the circle, which keeps its centre and one point.
  for (const char *solid : {"sphere", "cylinder", "torus", "plane", "cube"}) {
    clear_calls();
    send(x, solid);
    EXPECT_EQ(args_of(calls(), "Vertex3f").size(), 0u) << solid;
  }
}

TEST_F(SketchShapes, SolidsBlocksAndCounts) {
  // The first number divides each strip along its length, the second sets how many strips there
  // are: 3 strips of (4 + 1) * 2 = 10 vertices make 30.
  send(x, "shapeslice", {L(4), L(3)});
  struct Case {
    const char *msg;
    size_t blocks, vertices;
  } cases[] = {{"sphere", 3, 3 * 10}, {"cylinder", 3, 3 * 10}, {"torus", 3, 3 * 10}, {"plane", 3, 3 * 10}};
  for (const Case &c : cases) {
    clear_calls();
    send(x, c.msg);
    EXPECT_EQ(count_of(calls(), "Begin(8)"), c.blocks) << c.msg;
    EXPECT_EQ(args_of(calls(), "Vertex3f").size(), c.vertices) << c.msg;
    EXPECT_EQ(args_of(calls(), "TexCoord2f").size(), c.vertices) << c.msg;
  }
  // The sphere's first vertex is its north pole at texture (0, 0).
  clear_calls();
  // The radius scales the vertex to z = 2, while the normal keeps its length of 1.
  send(x, "sphere", {F(2)});
  std::vector<std::string> s = from_begin(calls());
  EXPECT_EQ(s[1], "Normal3f(0,0,1)");
  EXPECT_EQ(s[2], "TexCoord2f(0,0)");
  EXPECT_EQ(s[3], "Vertex3f(0,0,2)");
  // The cylinder's top edge has radius 1 at z = 1.
  clear_calls();
  send(x, "cylinder", {F(1), F(0.5)});
  std::vector<V> cv = args_of(calls(), "Vertex3f");
  EXPECT_FLOAT_EQ(cv[0].x, 1);
  EXPECT_FLOAT_EQ(cv[0].z, 1);
  // A strip alternates between two rings. The height runs from 1 to -1 in 3 stacks, so the second
  // vertex is one stack lower, at 1 - 2/3.
  EXPECT_NEAR(cv[1].z, 1 - 2.f / 3, 1e-5);
  std::vector<V> cn = args_of(calls(), "Normal3f");
  EXPECT_FLOAT_EQ(cn[0].z, 0.5f);
}

TEST_F(SketchShapes, CubeCellsAndFaceOrder) {
  send(x, "shapeslice", {L(3)});
  send(x, "cube");
  EXPECT_EQ(count_of(calls(), "Begin(8)"), 6u);
  // With 3 slices a face is one strip of four vertices, and 6 * 4 = 24.
  EXPECT_EQ(args_of(calls(), "Vertex3f").size(), 24u);
  std::vector<V> n = args_of(calls(), "Normal3f");
  // Each face logs four normals, so n[4 * f] is the first one of face f: both z faces, then y and
  // x with the negative side first.
  const V order[6] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(n[4 * f].x, order[f].x) << f;
    EXPECT_EQ(n[4 * f].y, order[f].y) << f;
    EXPECT_EQ(n[4 * f].z, order[f].z) << f;
  }
  // First face, first vertex: (X (1 - 2s), Y (2t - 1), Z) at s = t = 0.
  EXPECT_EQ(args_of(calls(), "Vertex3f")[0].x, 1);
  EXPECT_EQ(args_of(calls(), "Vertex3f")[0].y, -1);
  clear_calls();
  // One slice leaves no cell to fill, so the cube draws nothing.
  send(x, "shapeslice", {L(1)});
  send(x, "cube");
  EXPECT_EQ(args_of(calls(), "Vertex3f").size(), 0u);
}

TEST_F(SketchShapes, RoundedPlaneClampsItsRadius) {
  send(x, "shapeslice", {L(2), L(2)});
  send(x, "roundedplane", {F(5)});
  // R = 1 = the half sizes: the corner centres meet at the middle.
  std::vector<std::string> c = from_begin(calls());
  EXPECT_EQ(c[0], "Begin(6)");
  // Two calls come between Begin and the fan's first vertex, its centre, which is why the index is
  // 3.
  EXPECT_EQ(c[3], "Vertex3f(0,0,0)");
  clear_calls();
  send(x, "roundedplane", {F(0)});
  std::vector<std::string> d = from_begin(calls());
  // A radius of 0: each arc point is the corner's centre.
  std::vector<V> v = args_of(d, "Vertex3f");
  // v[0] is the first fan's centre and v[1] to v[5] are its arc, all collapsed onto the corner
  // (-1, 1).
  for (int k = 1; k <= 5; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, -1);
    EXPECT_FLOAT_EQ(v[k].y, 1);
  }
  // Even with a radius of 0 the four corner fans are still sent.
  EXPECT_EQ(count_of(calls(), "Begin(6)"), 4u);
}

TEST_F(SketchShapes, PenSettingsWithoutDrawing) {
  send(x, "font");
  EXPECT_EQ(x->font, gensym("Arial"));
  send(x, "font", {S("Sans Serif")});
  EXPECT_EQ(x->font, gensym("Arial"));
  send(x, "font", {L(5)});
  EXPECT_EQ(x->font, gensym(""));
  send(x, "fontsize");
  EXPECT_EQ(x->fontsize, 9);
  // Only the horizontal word is given; the vertical alignment falls back to bottom.
  send(x, "textalign", {S("right")});
  EXPECT_EQ(x->halign, gensym("right"));
  EXPECT_EQ(x->valign, gensym("bottom"));
  send(x, "shapeprim", {S("tri_fan")});
  EXPECT_EQ(x->prim, GL_TRIANGLE_FAN);
  // An unknown name selects the quad strip and does not keep the fan set just before.
  send(x, "shapeprim", {S("nonsense")});
  EXPECT_EQ(x->prim, GL_QUAD_STRIP);
  send(x, "shapeslice", {L(5), L(6)});
  // The arguments are stored from the back: the first goes to slot 2 and the second to slot 1.
  EXPECT_EQ(x->slices[2], 5);
  EXPECT_EQ(x->slices[1], 6);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SketchShapes, TextMovesThePenByItsWidth) {
  std::vector<double> info = floats_of(send(x, "gettextinfo", {S("hello")}));
  ASSERT_EQ(info.size(), 2u);
  EXPECT_GT(info[0], 0);
  EXPECT_GT(info[1], 0);
  send(x, "text", {S("hello")});
  // 32 sketch pixels span two world units (aspect 1, ortho -1..1).
  EXPECT_NEAR(x->pen[0], info[0] / 16.0, 1.5 / 16);
  EXPECT_NEAR(x->pen[1], 0, 1e-3);
  for (const char *align : {"center", "right"}) {
    // A bare moveto puts the pen back at the origin. Centred and right-aligned text must then
    // leave it there; only left-aligned text advances it.
    send(x, "moveto");
    send(x, "textalign", {S(align)});
    send(x, "text", {S("hello")});
    EXPECT_NEAR(x->pen[0], 0, 1.5 / 16) << align;
  }
}

TEST_F(SketchShapes, TextExtentWithFsaaIsHalvedFromTheDoubledFont) {
  std::vector<double> with = floats_of(send(x, "gettextinfo", {S("abc")}));
  object_attr_setlong(x, gensym("fsaa"), 0);
  // With fsaa off, 18 measures directly what fsaa measures inside for the default size 9.
  send(x, "fontsize", {F(18)});
  std::vector<double> doubled = floats_of(send(x, "gettextinfo", {S("abc")}));
  ASSERT_EQ(with.size(), 2u);
  // The cast cuts off the fraction: a doubled width of 31 gives 31.5 / 2 = 15.75, so 15.
  EXPECT_EQ(with[0], (t_atom_long)((doubled[0] + 0.5) / 2));
  EXPECT_EQ(with[1], (t_atom_long)((doubled[1] + 0.5) / 2));
}

// Text is drawn by the CPU into the bitmap, and later GL drawing keeps it.
TEST_F(SketchShapes, TextShowsInLaterGlDrawing) {
  // Without fsaa the bitmap is 32 by 32, the range the loops below read.
  object_attr_setlong(x, gensym("fsaa"), 0);
  send(x, "moveto", {F(-0.9), F(0)});
  send(x, "fontsize", {F(14)});
  send(x, "text", {S("WWWW")});
  send(x, "glcolor", {F(0), F(0), F(1)});
  send(x, "moveto", {F(0), F(0.9)});
  // The circle is small and far above the text, so it makes GL draw again without covering the
  // letters.
  send(x, "circle", {F(0.05)});
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  int dark = 0, blue = 0;
  float c[4];
  for (int py = 0; py < 32; ++py)
    for (int px = 0; px < 32; ++px) {
      sketch_dib_getpixel(dib, px, py, c);
      // The white background counts as neither: dark needs all channels low, blue needs a high
      // blue with a low red.
      if (c[0] < 0.5f && c[1] < 0.5f && c[2] < 0.5f) ++dark;
      if (c[2] > 0.5f && c[0] < 0.5f) ++blue;
    }
  EXPECT_GT(dark, 10);
  EXPECT_GT(blue, 0);
}

}  // namespace
