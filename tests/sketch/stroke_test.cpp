// Strokes: B-spline sampling, the parameters, and the GL calls of the two stroke kinds.
#include <cmath>

#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

// Checks strokes along two paths. The sampling tests make bare stroke objects with stroke(), set
// them up through tell() and read one value's curve back with samples(), so nothing is drawn. The
// drawing tests send beginstroke, strokeparam, strokepoint and endstroke to the sketch x and look
// at the GL calls recorded meanwhile. SetUp clears that record after making x, so a test sees none
// of the calls made by the setup. The bare strokes are freed in TearDown before the fixture below
// takes its own state down.
class SketchStrokes : public SketchTest {
 protected:
  void SetUp() override {
    SketchTest::SetUp();
    x = make();
    ASSERT_NE(x, nullptr);
    clear_calls();
  }
  // A stroke object of its own, for sampling without drawing.
  t_object *stroke(const char *cls) {
    auto *s = (t_object *)object_new(_sym_nobox, gensym(cls));
    strokes.push_back(s);
    return s;
  }
  void tell(t_object *s, const char *msg, std::vector<t_atom> args) {
    object_method(s, gensym(msg), gensym(msg), (void *)(intptr_t)args.size(), args.data());
  }
  // param picks the value followed along the stroke: 0 to 2 are x, y and z, 3 is red. The numbers
  // are copied out before the samples are freed; a null result gives an empty vector.
  std::vector<double> samples(t_object *s, int param) {
    t_sketch_pointlist *pl = sketch_stroke_pointlist(s);
    t_sketch_samples *smp = sketch_spline_sample(pl, segments_of(s));
    std::vector<double> out;
    if (!smp) return out;
    for (int i = 0; i < smp->count[param]; ++i) out.push_back(smp->values[param][i]);
    sketch_samples_free(smp);
    return out;
  }
  // Skips two 32-bit fields (8 bytes) after the header. samples() passes this number on to the
  // sampler, so a change in the order of the fields would upset the sampling tests too.
  int32_t segments_of(t_object *s) {
    // segments is the stroke's third 32-bit field after the object header.
    return *(int32_t *)((char *)s + sizeof(t_object) + 8);
  }
  void TearDown() override {
    for (t_object *s : strokes) freeobject(s);
    SketchTest::TearDown();
  }
  t_sketch *x = nullptr;
  std::vector<t_object *> strokes;
};

// The expected counts fit (points - 1) * (segments + 1): 2 points with 4 segments give 5 samples,
// 3 with 1 give 4, and 5 with 2 give 12. In the second case the join between the two spans appears
// twice, as 2, 2.
TEST_F(SketchStrokes, SplineSamples) {
  t_object *s = stroke("sketch_stroke_line");
  tell(s, "strokeparam", {S("order"), L(1)});
  tell(s, "strokeparam", {S("segments"), L(4)});
  tell(s, "strokepoint", {F(0)});
  tell(s, "strokepoint", {F(10)});
  EXPECT_EQ(samples(s, 0), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  t_object *t = stroke("sketch_stroke_line");
  tell(t, "strokeparam", {S("segments"), L(1)});
  for (double v : {0.0, 8.0, 0.0}) tell(t, "strokepoint", {F(v)});
  EXPECT_EQ(samples(t, 0), (std::vector<double>{0, 2, 2, 0}));
  t_object *u = stroke("sketch_stroke_line");
  tell(u, "strokeparam", {S("segments"), L(2)});
  for (double v : {1.0, 4.0, -2.0, 7.0, 3.0}) tell(u, "strokepoint", {F(v)});
  std::vector<double> five = samples(u, 0);
  ASSERT_EQ(five.size(), 12u);
  EXPECT_EQ(five.front(), 1);
  EXPECT_EQ(five.back(), 3);
}

// The same two points are sampled before and after the parameters change, so order and segments
// must take effect at sampling time. Order 100 with two points still yields a curve, and segments
// 0 is stored as 1, which leaves the two ends.
TEST_F(SketchStrokes, ParameterClamps) {
  t_object *s = stroke("sketch_stroke_line");
  t_sketch_pointlist *pl = sketch_stroke_pointlist(s);
  tell(s, "strokeparam", {S("order"), L(0)});
  tell(s, "strokepoint", {F(1)});
  tell(s, "strokepoint", {F(2)});
  EXPECT_EQ(samples(s, 0).size(), 21u);  // order 1, segments 20
  tell(s, "strokeparam", {S("order"), L(100)});
  tell(s, "strokeparam", {S("segments"), L(0)});
  EXPECT_EQ(segments_of(s), 1);
  EXPECT_EQ(samples(s, 0).size(), 2u);
  (void)pl;
}

// A colour set before the first point holds for the whole stroke and is stored as a single value.
// One set between points makes the colour vary, so red then runs from 1 down to 0.
TEST_F(SketchStrokes, ColourBeforeAndAfterTheFirstPoint) {
  t_object *s = stroke("sketch_stroke_line");
  tell(s, "strokeparam", {S("color"), F(1), F(0), F(0)});
  tell(s, "strokepoint", {F(0)});
  tell(s, "strokepoint", {F(1)});
  EXPECT_EQ(samples(s, 3).size(), 1u);  // one colour for the whole stroke
  tell(s, "strokeparam", {S("color"), F(0), F(1), F(0)});
  tell(s, "strokepoint", {F(2)});
  std::vector<double> red = samples(s, 3);
  ASSERT_GT(red.size(), 1u);
  EXPECT_EQ(red.front(), 1);
  EXPECT_EQ(red.back(), 0);
}

// With order 1 and one segment the samples are the points themselves. The second point gives x
// alone, so index 1 shows the y and z carried over from the first, y being 0.1 after rounding to
// float.
TEST_F(SketchStrokes, StrokePointKeepsMissingValuesAndRoundsToFloat) {
  t_object *s = stroke("sketch_stroke_line");
  tell(s, "strokepoint", {F(1), F(0.1), F(3)});
  tell(s, "strokepoint", {F(5)});
  tell(s, "strokeparam", {S("order"), L(1)});
  tell(s, "strokeparam", {S("segments"), L(1)});
  std::vector<double> y = samples(s, 1);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_EQ(y[1], (double)0.1f);
  EXPECT_EQ(samples(s, 2)[1], 3);
}

// A beginstroke without a kind makes a line: 3 is GL_LINE_STRIP, the colour starts as opaque black
// and a missing z is 0. Once the stroke has ended, another endstroke draws nothing and a
// strokepoint opens no new stroke.
TEST_F(SketchStrokes, LineStrokeCalls) {
  send(x, "beginstroke");
  send(x, "strokeparam", {S("order"), L(1)});
  send(x, "strokeparam", {S("segments"), L(1)});
  send(x, "strokepoint", {F(0), F(0)});
  send(x, "strokepoint", {F(1), F(1)});
  send(x, "endstroke");
  const std::vector<std::string> expected = {"Color4f(0,0,0,1)", "Begin(3)", "Vertex3f(0,0,0)", "Vertex3f(1,1,0)",
                                             "End()"};
  EXPECT_EQ(calls(), expected);
  clear_calls();
  send(x, "endstroke");
  EXPECT_TRUE(calls().empty());
  send(x, "strokepoint", {F(3)});
  EXPECT_EQ(x->stroke, nullptr);
}

TEST_F(SketchStrokes, OnePointLineDrawsAnEmptyStrip) {
  send(x, "beginstroke", {S("line")});
  send(x, "strokepoint", {F(1), F(1)});
  send(x, "endstroke");
  EXPECT_EQ(calls(), (std::vector<std::string>{"Color4f(0,0,0,1)", "Begin(3)", "End()"}));
}

// A ribbon of one point has no direction: it draws nothing, and reads nothing outside its
// arrays.
TEST_F(SketchStrokes, OnePointRibbonDrawsNothing) {
  send(x, "beginstroke", {S("basic2d")});
  send(x, "strokepoint", {F(1), F(1)});
  send(x, "endstroke");
  EXPECT_TRUE(calls().empty());
}

// An absurd segment count is held to a bound: the sizes never wrap and the stroke still draws.
TEST_F(SketchStrokes, HugeSegmentCountsAreBounded) {
  send(x, "beginstroke");
  send(x, "strokeparam", {S("segments"), L(2000000000)});
  send(x, "strokepoint", {F(0)});
  send(x, "strokepoint", {F(1)});
  send(x, "endstroke");
  size_t vertices = 0;
  // rfind with position 0 tests for a prefix, and the true or false result adds 1 or 0.
  for (const std::string &c : calls()) vertices += c.rfind("Vertex3f(", 0) == 0;
  EXPECT_GT(vertices, 1u);
  // One span of 65536 segments has 65537 samples, one more than its segments.
  EXPECT_LE(vertices, 65537u);
}

// The second beginstroke must finish the line first: its strip follows the colour call, while the
// open stroke is already the ribbon.
TEST_F(SketchStrokes, BeginWhileOpenDrawsTheOldStroke) {
  send(x, "beginstroke");
  send(x, "strokepoint", {F(0)});
  send(x, "strokepoint", {F(1)});
  send(x, "beginstroke", {S("basic2d")});
  ASSERT_NE(x->stroke, nullptr);
  EXPECT_EQ(object_classname(x->stroke), gensym("sketch_stroke_basic2d"));
  EXPECT_EQ(calls()[1], "Begin(3)");
}

// The ribbon runs along x and scale is its full width, so 0.2 puts the sides at y = 0.1 and -0.1.
// Order 1 with one segment keeps it to a single piece: one GL_TRIANGLE_STRIP (5) for the fill, and
// GL_LINES (1) for the outline.
TEST_F(SketchStrokes, RibbonSidesAndCaps) {
  send(x, "beginstroke", {S("basic2d")});
  send(x, "strokeparam", {S("order"), L(1)});
  send(x, "strokeparam", {S("segments"), L(1)});
  send(x, "strokeparam", {S("scale"), F(0.2)});
  send(x, "strokeparam", {S("outcolor"), F(1), F(0), F(0), F(1)});
  send(x, "strokepoint", {F(0), F(0)});
  send(x, "strokepoint", {F(1), F(0)});
  send(x, "endstroke");
  const std::vector<std::string> &c = calls();
  // Outline and outline colour without texturing: drawn per segment, with both caps.
  auto at = [&](const std::string &s) { return std::find(c.begin(), c.end(), s) != c.end(); };
  EXPECT_TRUE(at("Vertex3f(0,0.1,0)"));
  EXPECT_TRUE(at("Vertex3f(0,-0.1,0)"));
  EXPECT_TRUE(at("Vertex3f(1,0.1,0)"));
  EXPECT_TRUE(at("Vertex3f(1,-0.1,0)"));
  EXPECT_EQ(std::count(c.begin(), c.end(), "Begin(1)"), 3);  // start cap, sides, end cap
  EXPECT_EQ(std::count(c.begin(), c.end(), "Begin(5)"), 1);
  EXPECT_TRUE(at("Color4f(1,0,0,1)"));
}

TEST_F(SketchStrokes, ClosedRibbonStaysInsideItsArrays) {
  send(x, "beginstroke", {S("basic2d")});
  send(x, "strokeparam", {S("closed")});
  send(x, "strokeparam", {S("scale"), F(0.1)});
  // The points zigzag through (0,0), (1,0), (0,1) and (1,1), since i / 2 is an integer division.
  for (int i = 0; i < 4; ++i) send(x, "strokepoint", {F(i % 2), F(i / 2)});
  send(x, "endstroke");
  EXPECT_FALSE(calls().empty());
}

}  // namespace
