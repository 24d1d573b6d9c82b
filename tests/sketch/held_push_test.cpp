// Shapes drawn with their model-view push held on the CPU give the pixels and the GL state
// that GL's own matrices give.
#include <cstring>

#include "sketch_fixture.h"

namespace {

using namespace sketchtest;

class SketchHeldPush : public SketchTest {};

// A table in front of the real one whose push makes GL take the matrix at once: asking for
// the matrix straight after the push gives it to GL, so the shape's moves and turns are GL's.
t_sketch_gl gl_own_matrices;
void push_and_read() {
  sketch_gl_real()->PushMatrix();
  GLfloat m[16];
  sketch_gl_real()->GetFloatv(GL_MODELVIEW_MATRIX, m);
}

std::vector<uint8_t> draw_scene(SketchTest *t, t_sketch *x) {
  auto send = [&](const char *msg, std::vector<t_atom> args = {}) {
    object_method_typed(x, gensym(msg), (t_atom_long)args.size(), args.data(), nullptr);
  };
  send("glclear");
  send("glcolor", {F(0.9), F(0.5), F(0.2)});
  send("shapeslice", {L(16), L(12)});
  // Lit solids turned and moved (normals matter), a stretched ellipse, flat quads between.
  send("shapeorient", {F(30), F(40), F(50)});
  send("moveto", {F(-0.4), F(0.2)});
  send("sphere", {F(0.45)});
  send("glcolor", {F(0.2), F(0.6), F(0.9)});
  send("shapeorient", {F(-20), F(60), F(10)});
  send("moveto", {F(0.5), F(-0.3)});
  send("torus", {F(0.35), F(0.12)});
  send("quad", {F(-1), F(-1), F(0), F(-0.6), F(-1), F(0), F(-0.6), F(-0.6), F(0), F(-1), F(-0.6), F(0)});
  send("shapeorient", {F(0), F(0), F(25)});
  send("moveto", {F(0.1), F(0.6)});
  send("ellipse", {F(0.5), F(0.15)});
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  (void)t;
  return std::vector<uint8_t>(dib->bits, dib->bits + (size_t)dib->rowbytes * dib->height);
}

TEST_F(SketchHeldPush, LitShapesMatchGLsOwnMatrices) {
  t_sketch *held = make({L(96), L(72)});
  t_sketch *own = make({L(96), L(72)});
  ASSERT_TRUE(held && own);
  for (t_sketch *x : {held, own}) {
    object_attr_setlong(x, gensym("fsaa"), 0);
    object_method_typed(x, gensym("default3d"), 0, nullptr, nullptr);
  }
  std::vector<uint8_t> a = draw_scene(this, held);
  gl_own_matrices = *sketch_gl_real();
  gl_own_matrices.PushMatrix = push_and_read;
  sketch_gl_set(&gl_own_matrices);
  std::vector<uint8_t> b = draw_scene(this, own);
  sketch_gl_set(recording_table());
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0, lit = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(a[i] - b[i]) > 2) ++differ;
    if (a[i] != 255) ++lit;
  }
  EXPECT_GT(lit, a.size() / 10) << "the scene drew too little to compare";
  // Rounding in the last bit may move a pixel on an edge.
  EXPECT_LE(differ, a.size() / 2000) << differ << " bytes differ";
}

TEST_F(SketchHeldPush, StateAfterShapesIsGLs) {
  t_sketch *x = make({L(32), L(32)});
  ASSERT_TRUE(x);
  t_sketch_gl *gl = sketch_gl_real();
  sketch_make_current(x);
  GLdouble before[16], after[16];
  GLint depth_before = 0, depth_after = 0;
  gl->GetDoublev(GL_MODELVIEW_MATRIX, before);
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  send(x, "shapeorient", {F(10), F(20), F(30)});
  send(x, "moveto", {F(0.3), F(0.2), F(0.1)});
  send(x, "circle", {F(0.5)});
  send(x, "cube", {F(0.2)});
  gl->GetDoublev(GL_MODELVIEW_MATRIX, after);
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_before, depth_after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  // A push that is not a shape's goes to GL at once: the matrix read inside it is the moved one.
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->Translatef(1, 2, 3);
  GLint depth_inside = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_inside);
  gl->GetDoublev(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(depth_inside, depth_before + 1);
  EXPECT_DOUBLE_EQ(after[12], before[12] + before[0] * 1 + before[4] * 2 + before[8] * 3);
  gl->PopMatrix();
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, depth_before);
  EXPECT_EQ(gl->GetError(), (GLenum)GL_NO_ERROR);
  // Inside a block GL refuses matrix changes, held or not.
  gl->PushMatrix();
  gl->Begin(GL_POINTS);
  gl->Translatef(1, 0, 0);
  gl->End();
  EXPECT_EQ(gl->GetError(), (GLenum)GL_INVALID_OPERATION);
  gl->PopMatrix();
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, depth_before);
}

}  // namespace
