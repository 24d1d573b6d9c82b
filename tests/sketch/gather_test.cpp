// Blocks gathered into vertex arrays draw the pixels GL's immediate mode draws and leave GL's
// current values and materials as the calls would; a call inside a gathered block reaches GL
// inside the block.
#include <cstring>

#include "platform/gl/gl_egl.h"
#include "sketch_fixture.h"

namespace {

using namespace sketchtest;

class SketchGather : public SketchTest {
 protected:
  void TearDown() override {
    sketch_glbatch_gather(true);
    SketchTest::TearDown();
  }
};

// Every kind of block, colours changing between and inside blocks, lines and points between
// filled shapes, unlit (2-D) and lit (3-D).
std::vector<uint8_t> draw_scene(t_sketch *x) {
  auto send = [&](const char *msg, std::vector<t_atom> args = {}) {
    object_method_typed(x, gensym(msg), (t_atom_long)args.size(), args.data(), nullptr);
  };
  send("glclear");
  send("shapeslice", {L(12), L(8)});
  for (int i = 0; i < 40; ++i) {
    const double c = i / 40.0, px = -1.2 + 0.06 * i, py = 0.8 - 0.04 * i;
    send("glcolor", {F(c), F(1 - c), F(0.5), F(0.8)});
    send("moveto", {F(px), F(py)});
    switch (i % 8) {
      case 0: send("circle", {F(0.12)}); break;
      case 1: send("quad", {F(px), F(py), F(0), F(px + 0.2), F(py), F(0), F(px + 0.2), F(py + 0.1), F(0), F(px), F(py + 0.15), F(0)}); break;
      case 2: send("tri", {F(px), F(py), F(0), F(px + 0.3), F(py - 0.1), F(0), F(px + 0.1), F(py + 0.2), F(0)}); break;
      case 3: send("line", {F(0.4), F(0.3), F(0)}); break;
      case 4: send("framecircle", {F(0.1)}); break;
      case 5: send("point"); break;
      case 6: send("roundedplane", {F(0.1), F(0.15), F(0.1)}); break;
      case 7: send("torus", {F(0.1), F(0.03)}); break;
    }
  }
  // A stroke: a strip whose colour changes at every vertex.
  send("beginstroke", {S("basic2d")});
  for (int k = 0; k < 6; ++k) send("strokepoint", {F(-0.8 + 0.3 * k), F(-0.6 + 0.1 * (k % 2))});
  send("endstroke");
  // Values set after the last vertex are GL's current ones afterwards.
  send("glcolor", {F(0.1), F(0.2), F(0.3)});
  send("glcolor", {F(0.3), F(0.6), F(0.9), F(0.7)});
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  return std::vector<uint8_t>(dib->bits, dib->bits + (size_t)dib->rowbytes * dib->height);
}

struct CurrentState {
  float color[4], normal[3], tex[4], diffuse[4], ambient[4];
};
CurrentState current(t_sketch_gl *gl) {
  CurrentState s;
  gl->GetFloatv(GL_CURRENT_COLOR, s.color);
  gl->GetFloatv(GL_CURRENT_NORMAL, s.normal);
  gl->GetFloatv(GL_CURRENT_TEXTURE_COORDS, s.tex);
  // Materials read through the lighting of a one-vertex block would need GL's own entries:
  // the table has none, so the material is read back with glGetMaterialfv by name.
  auto get_material = (void (*)(GLenum, GLenum, GLfloat *))platgl::gl_proc("glGetMaterialfv");
  get_material(GL_FRONT, GL_DIFFUSE, s.diffuse);
  get_material(GL_BACK, GL_AMBIENT, s.ambient);
  return s;
}

TEST_F(SketchGather, DrawsWhatImmediateModeDrawsAndLeavesTheSameState) {
  for (int lit = 0; lit < 2; ++lit) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    std::vector<uint8_t> img[2];
    CurrentState state[2];
    for (int gathered = 0; gathered < 2; ++gathered) {
      sketch_glbatch_gather(gathered);
      t_sketch *x = make({L(160), L(120)});
      ASSERT_TRUE(x);
      object_attr_setlong(x, gensym("fsaa"), 0);
      object_method_typed(x, gensym(lit ? "default3d" : "default2d"), 0, nullptr, nullptr);
      img[gathered] = draw_scene(x);
      sketch_make_current(x);
      state[gathered] = current(sketch_gl_real());
    }
    ASSERT_EQ(img[0].size(), img[1].size());
    size_t differ = 0, drawn = 0;
    for (size_t i = 0; i < img[0].size(); ++i) {
      if (std::abs(img[0][i] - img[1][i]) > 2) ++differ;
      if (img[0][i] != 255) ++drawn;
    }
    EXPECT_GT(drawn, img[0].size() / 20) << "the scene drew too little to compare";
    // Rounding in the last bit may move a pixel on an edge.
    EXPECT_LE(differ, img[0].size() / 1000) << differ << " bytes differ";
    EXPECT_EQ(std::memcmp(&state[0], &state[1], sizeof(CurrentState)), 0);
  }
}

TEST_F(SketchGather, ACallInsideAGatheredBlockReachesGLInsideIt) {
  t_sketch *x = make({L(32), L(32)});
  ASSERT_TRUE(x);
  t_sketch_gl *gl = sketch_gl_real();
  sketch_make_current(x);
  gl->GetError();
  gl->Begin(GL_TRIANGLES);
  gl->Vertex3f(0, 0, 0);
  gl->Translatef(1, 0, 0);  // refused inside a block
  gl->Vertex3f(1, 0, 0);
  gl->Vertex3f(0, 1, 0);
  gl->End();
  EXPECT_EQ(gl->GetError(), (GLenum)GL_INVALID_OPERATION);
  // And the next block is gathered again, without an error.
  gl->Begin(GL_QUADS);
  for (int k = 0; k < 4; ++k) gl->Vertex3f(k & 1, k >> 1, 0);
  gl->End();
  gl->Flush();
  EXPECT_EQ(gl->GetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
