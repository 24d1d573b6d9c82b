// zek.gl.render and zek.gl.videoplane loaded from their files into the test program, drawing
// into named matrices on Mesa's software rasterizer: the pixels of erases, trails, the test
// pattern, depth clears, meshes and planes, the renderer's following of its destination
// (blocked, freed and made again, given new sizes), window destinations and the patcher box
// with the mouse rays cast from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "thread_test.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects_support.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/png_write.h"
#include "platform/toolbox/qd_internal.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_drag.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "zeklib/zeklib_internal.h"
#include "zeklib.h"

namespace {

bool load(const char *file, const char *cls) {
  char name[512];
  short path = 0;
  if (path_frompathname((std::string(KEL_BINARY_DIR) + "/examples/" + file).c_str(), &path, name)) return false;
  return loader_loadexternal(name, path, gensym(cls)) == 0;
}

void drain() {
  while (qelem_run()) {
  }
}

struct Argb {
  int a, r, g, b;
};

struct ZekRender : ::testing::Test {
  static void SetUpTestSuite() {
    zeklib_init();
    loaded = load("zek.gl.render.kle", "zek.gl.render") && load("zek.gl.videoplane.kle", "zek.gl.videoplane");
  }
  void SetUp() override {
    if (!zek_gl_available()) GTEST_SKIP() << "no OpenGL here";
    ASSERT_TRUE(loaded);
    drain();
  }
  void TearDown() override {
    for (t_object *b : boxes) release(b);
    drain();
    for (void *m : matrices) zek_object_free(m);
  }
  void *matrix(const char *name, int32_t w, int32_t h, t_symbol *type = _sym_char, int32_t planes = 4,
               int32_t dims = 2) {
    t_zek_matrix_info info{};
    info.type = type;
    info.planecount = planes;
    info.dimcount = dims;
    info.dim[0] = w;
    info.dim[1] = h;
    void *m = zek_matrix_new(&info);
    if (!m) return nullptr;
    void *r = zek_object_register(m, gensym(name));
    matrices.push_back(r);
    return r;
  }
  t_object *box(const std::string &text) {
    t_object *b = make(text);
    if (b) boxes.push_back(b);
    return b;
  }
  // Sends a message and lets the main thread's queue run the drawing it asked for.
  void msg(t_object *b, const std::string &text) {
    send(b, 0, text);
    drain();
  }
  static Argb at(void *m, int32_t x, int32_t y) {
    t_zek_matrix_info info;
    uint8_t *data = nullptr;
    zek_object_method(m, _sym_getinfo, &info);
    zek_object_method(m, _sym_getdata, &data);
    const uint8_t *c = data + y * info.dimstride[1] + x * info.dimstride[0];
    return Argb{c[0], c[1], c[2], c[3]};
  }
  static bool near(Argb p, int r, int g, int b, int tolerance = 2) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
  }
  static void *float_matrix(const char *name, int32_t planes, int32_t w, int32_t h, std::vector<void *> &keep) {
    t_zek_matrix_info info{};
    info.type = _sym_float32;
    info.planecount = planes;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    void *m = zek_object_register(zek_matrix_new(&info), gensym(name));
    keep.push_back(m);
    return m;
  }
  static float *cells(void *m) {
    uint8_t *data = nullptr;
    zek_object_method(m, _sym_getdata, &data);
    return (float *)data;
  }
  static bool loaded;
  std::vector<t_object *> boxes;
  std::vector<void *> matrices;
};
bool ZekRender::loaded = false;

// erase then swap fills the destination with the erase colour, opaque; bang is swap.
TEST_F(ZekRender, EraseFillsWithTheEraseColour) {
  void *m = matrix("zr_erase", 32, 24);
  t_object *r = box("zek.gl.render zr_erase");
  ASSERT_NE(r, nullptr);
  struct Case {
    const char *color;
    int r, g, b;
  } cases[] = {{"1 0 0 1", 255, 0, 0}, {"0 1 0 1", 0, 255, 0}, {"0.2 0.4 0.6 1", 51, 102, 153}, {"0 0 0 1", 0, 0, 0}};
  for (const Case &c : cases) {
    msg(r, std::string("erase_color ") + c.color);
    msg(r, "erase");
    msg(r, "bang");
    for (auto [x, y] : {std::pair{0, 0}, {31, 23}, {16, 12}}) {
      Argb p = at(m, x, y);
      EXPECT_TRUE(near(p, c.r, c.g, c.b)) << c.color << " at " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
      EXPECT_EQ(p.a, 255);
    }
  }
}

// An erase colour with alpha below 1 fades the last frame instead of clearing it.
TEST_F(ZekRender, TranslucentEraseFadesTheFrame) {
  void *m = matrix("zr_trails", 16, 16);
  t_object *r = box("zek.gl.render zr_trails @erase_color 1 1 1 1");
  msg(r, "erase");
  msg(r, "erase_color 0 0 0 0.5");
  msg(r, "erase");
  msg(r, "bang");
  Argb p = at(m, 8, 8);
  EXPECT_TRUE(near(p, 128, 128, 128, 3)) << p.r;
}

// The test pattern: seven bars at three quarters of their colours, the same at any size.
TEST_F(ZekRender, TestPatternBarsAtAnySize) {
  for (auto [w, h] : {std::pair{70, 40}, {140, 100}}) {
    std::string name = "zr_test" + std::to_string(w);
    void *m = matrix(name.c_str(), w, h);
    t_object *r = box("zek.gl.render " + name);
    msg(r, "test");
    msg(r, "bang");
    // Row 0 is the top: the upper bars fill the top two thirds.
    const int32_t y = h / 6, bar = w / 7;
    EXPECT_TRUE(near(at(m, bar / 2, y), 191, 191, 191)) << w;
    EXPECT_TRUE(near(at(m, bar + bar / 2, y), 191, 191, 0)) << w;
    EXPECT_TRUE(near(at(m, 5 * bar + bar / 2, y), 191, 0, 0)) << w;
    EXPECT_TRUE(near(at(m, 6 * bar + bar / 2, y), 0, 0, 191)) << w;
    // The bottom quarter: the white block under the second bar.
    EXPECT_TRUE(near(at(m, (int32_t)(w * 0.27), h - 2), 255, 255, 255)) << w;
  }
}

// A 2 x 2 grid of 12-plane vertices covering the frame: the mesh's vertex colours show, row 0
// of the matrix at the top of the frame as y = 1 is.
TEST_F(ZekRender, MeshFromAFloatMatrix) {
  void *m = matrix("zr_mesh", 40, 40);
  std::vector<void *> keep;
  void *g = float_matrix("zr_mesh_geom", 12, 2, 2, keep);
  float *v = cells(g);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      float *c = v + (i * 2 + j) * 12;
      c[0] = j ? 0.5f : -0.5f;
      c[1] = i ? -0.5f : 0.5f;  // row 0 at the top
      c[8] = 1, c[9] = i ? 1.0f : 0.0f, c[10] = 0, c[11] = 1;
    }
  t_object *r = box("zek.gl.render zr_mesh @ortho 2 @erase_color 0 0 1 1");
  msg(r, "erase");
  msg(r, "quad_grid");
  msg(r, "zek_matrix zr_mesh_geom");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 1, 1), 0, 0, 255));        // outside the mesh: the erase colour
  // The mesh spans rows 10 to 29, its green rising from the top row's 0 to the bottom's 1.
  EXPECT_TRUE(near(at(m, 20, 11), 255, 19, 0, 8));
  EXPECT_TRUE(near(at(m, 20, 28), 255, 236, 0, 8));
  EXPECT_TRUE(near(at(m, 9, 20), 0, 0, 255));
  EXPECT_TRUE(near(at(m, 30, 20), 0, 0, 255));
  // A char matrix is refused.
  ConsoleCapture console;
  matrix("zr_mesh_char", 2, 2);
  msg(r, "zek_matrix zr_mesh_char");
  EXPECT_NE(console.text().find("zek.gl.render: data type for geometry must be float32, float64, or long."),
            std::string::npos)
      << console.text();
  for (void *k : keep) zek_object_free(k);
}

// Edge flags in use: the vertex arrays over the matrix, drawn through an index matrix whose
// indices past the row are held to its last vertex; the patch's index matrix is left as it was.
TEST_F(ZekRender, EdgeFlagsAndIndices) {
  void *m = matrix("zr_edges", 20, 20);
  std::vector<void *> keep;
  void *g = float_matrix("zr_edges_geom", 13, 4, 1, keep);
  float *v = cells(g);
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; i++) {
    float *c = v + i * 13;
    c[0] = corners[i][0], c[1] = corners[i][1];
    c[8] = 0, c[9] = 1, c[10] = 0, c[11] = 1, c[12] = 1;
  }
  t_zek_matrix_info info{};
  info.type = _sym_long;
  info.planecount = 1;
  info.dimcount = 1;
  info.dim[0] = 5;
  void *idx = zek_object_register(zek_matrix_new(&info), gensym("zr_edges_idx"));
  keep.push_back(idx);
  int32_t *ix = nullptr;
  zek_object_method(idx, _sym_getdata, &ix);
  const int32_t given[5] = {0, 1, 2, 3, -7};
  std::memcpy(ix, given, sizeof given);
  t_object *r = box("zek.gl.render zr_edges @ortho 2 @erase_color 0 0 0 1");
  msg(r, "erase");
  msg(r, "zek_matrix zr_edges_geom zr_edges_idx tri_strip");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 10, 10), 0, 255, 0));
  EXPECT_EQ(std::memcmp(ix, given, sizeof given), 0);
  // Without the index matrix, the same strip drawn by arrays.
  msg(r, "erase");
  msg(r, "zek_matrix zr_edges_geom tri_strip");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 3, 16), 0, 255, 0));
  for (void *k : keep) zek_object_free(k);
}

// depth_clear lets a farther shape draw over a nearer one drawn before it.
TEST_F(ZekRender, DepthClearLetsLaterGeometryThrough) {
  std::vector<void *> keep;
  auto quad = [&](const char *name, float z, float red) {
    void *g = float_matrix(name, 12, 2, 2, keep);
    float *v = cells(g);
    for (int i = 0; i < 4; i++) {
      float *c = v + i * 12;
      c[0] = (i & 1) ? 1.0f : -1.0f;
      c[1] = (i & 2) ? -1.0f : 1.0f;
      c[2] = z;
      c[8] = red, c[9] = 1 - red, c[10] = 0, c[11] = 1;
    }
  };
  quad("zr_near", 0.5f, 1);
  quad("zr_far", -0.5f, 0);
  for (bool clear : {false, true}) {
    std::string name = clear ? "zr_depth_b" : "zr_depth_a";
    void *m = matrix(name.c_str(), 16, 16);
    t_object *r = box("zek.gl.render " + name + " @ortho 2 @depth_enable 1");
    msg(r, "erase");
    msg(r, "zek_matrix zr_near quad_grid");
    if (clear) msg(r, "depth_clear");
    msg(r, "zek_matrix zr_far quad_grid");
    msg(r, "bang");
    Argb p = at(m, 8, 8);
    EXPECT_TRUE(clear ? near(p, 0, 255, 0) : near(p, 255, 0, 0)) << clear << ": " << p.r << " " << p.g;
  }
  for (void *k : keep) zek_object_free(k);
}

// A video plane in the destination's render group, textured from a char matrix: each quadrant
// of the matrix lands in the same quadrant of the frame (row 0 at the top).
TEST_F(ZekRender, TexturedPlaneShowsTheMatrix) {
  void *m = matrix("zr_plane", 64, 64);
  void *src = matrix("zr_plane_src", 2, 2);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  const uint8_t cellsargb[4][4] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}, {255, 255, 255, 255}};
  std::memcpy(d, cellsargb, sizeof cellsargb);
  t_object *r = box("zek.gl.render zr_plane @ortho 2");
  t_object *p = box("zek.gl.videoplane zr_plane @interp 0 @nudge 0");
  ASSERT_NE(p, nullptr);
  msg(r, "erase");
  msg(r, "bang");
  // Before any matrix the plane shows its black buffer.
  EXPECT_TRUE(near(at(m, 32, 32), 0, 0, 0));
  msg(p, "zek_matrix zr_plane_src");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 8, 8), 255, 0, 0)) << at(m, 8, 8).r;
  EXPECT_TRUE(near(at(m, 56, 8), 0, 255, 0));
  EXPECT_TRUE(near(at(m, 8, 56), 0, 0, 255));
  EXPECT_TRUE(near(at(m, 56, 56), 255, 255, 255));
  // The plane's colour modulates the texture.
  msg(p, "color 0 1 1 1");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 56, 56), 0, 255, 255));
}

// Blocked, the renderer neither draws nor bangs; a destination freed and made again under
// the same name is drawn into again; a destination given new sizes is drawn at them.
TEST_F(ZekRender, FollowsItsDestination) {
  void *m = matrix("zr_follow", 8, 8);
  t_object *r = box("zek.gl.render zr_follow @erase_color 1 0 0 1");
  watch(r, 0, "out");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 4, 4), 255, 0, 0));
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"out bang"}));

  zek_object_notify(m, gensym("block"), nullptr);
  msg(r, "erase_color 0 1 0 1");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 4, 4), 255, 0, 0));
  EXPECT_TRUE(rec_take().empty());
  zek_object_notify(m, gensym("unblock"), nullptr);

  // Freed: the renderer lets go, says nothing on each frame, and draws into the next matrix
  // made under the name.
  matrices.clear();
  zek_object_free(m);
  {
    ConsoleCapture console;
    msg(r, "erase");
    msg(r, "bang");
    EXPECT_EQ(console.text(), "");
  }
  void *again = matrix("zr_follow", 4, 4);
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(again, 2, 2), 0, 255, 0));

  // New sizes: the whole of the larger matrix is drawn.
  t_atom dims[2];
  atom_setlong(dims, 12), atom_setlong(dims + 1, 10);
  object_method_typed(again, gensym("dim"), 2, dims, nullptr);
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(again, 11, 9), 0, 255, 0));
}

// Destinations that are not there, or not destinations.
TEST_F(ZekRender, DestinationErrors) {
  ConsoleCapture console;
  t_object *r = box("zek.gl.render");
  msg(r, "erase");
  EXPECT_NE(console.text().find("zek.gl.render: couldn't find destination named \"\""), std::string::npos)
      << console.text();
  matrix("zr_wrong", 4, 4, _sym_float32, 1);
  t_object *r2 = box("zek.gl.render");
  msg(r2, "drawto zr_texelem_is_not_here");
  EXPECT_NE(console.text().find("couldn't find destination named \"zr_texelem_is_not_here\""), std::string::npos);
  // A matrix of another kind makes no context.
  t_object *other = box("zek.gl.render zr_wrong");
  msg(other, "erase");
  EXPECT_NE(console.text().find("zek.gl.render: couldn't make offscreen OpenGL context for matrix zr_wrong."),
            std::string::npos);
  matrix("zr_pixels", 4, 4);
  t_object *pixels = box("zek.gl.render zr_pixels");
  msg(pixels, "draw_pixels nothing_by_this_name");
  EXPECT_NE(console.text().find("zek.gl.render: draw_pixels: couldn't get matrix object!"), std::string::npos);
  msg(pixels, "draw_pixels zr_wrong");
  EXPECT_NE(console.text().find("zek.gl.render: planecount of destination matrix must be 4."), std::string::npos);
}

// draw_pixels copies a char matrix's cells over the whole frame, row 0 at the top.
TEST_F(ZekRender, DrawPixelsCopiesTheCells) {
  void *m = matrix("zr_dp", 8, 8);
  void *src = matrix("zr_dp_src", 2, 2);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  const uint8_t argb[4][4] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}, {255, 255, 255, 255}};
  std::memcpy(d, argb, sizeof argb);
  t_object *r = box("zek.gl.render zr_dp");
  msg(r, "draw_pixels zr_dp_src");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 1, 1), 255, 0, 0));
  EXPECT_TRUE(near(at(m, 6, 1), 0, 255, 0));
  EXPECT_TRUE(near(at(m, 1, 6), 0, 0, 255));
  EXPECT_TRUE(near(at(m, 6, 6), 255, 255, 255));
}

// Named textures: a new one shows the checkerboard at the next power-of-two size; the current
// texture is cleared by usetexture 0 and by deleting it, and kept by usetexture 5.
TEST_F(ZekRender, TexturesOnGeometry) {
  void *m = matrix("zr_tex", 128, 64);
  std::vector<void *> keep;
  void *g = float_matrix("zr_tex_quad", 5, 2, 2, keep);
  float *v = cells(g);
  for (int i = 0; i < 4; i++) {
    float *c = v + i * 5;
    c[0] = (i & 1) ? 1.0f : -1.0f, c[1] = (i & 2) ? -1.0f : 1.0f;
    c[3] = (i & 1) ? 1.0f : 0.0f, c[4] = (i & 2) ? 1.0f : 0.0f;
  }
  t_object *r = box("zek.gl.render zr_tex @ortho 2 @erase_color 1 0 0 1");
  ConsoleCapture console;
  msg(r, "texture a 100 50");
  msg(r, "usetexture a");
  msg(r, "erase");
  msg(r, "zek_matrix zr_tex_quad quad_grid");
  msg(r, "bang");
  // 8-pixel squares of grey and white, one texel a pixel.
  EXPECT_TRUE(near(at(m, 4, 4), 255, 255, 255, 3) || near(at(m, 4, 4), 128, 128, 128, 3)) << at(m, 4, 4).r;
  EXPECT_NE(at(m, 4, 4).r > 200, at(m, 12, 4).r > 200);
  EXPECT_NE(at(m, 4, 4).r > 200, at(m, 4, 12).r > 200);
  EXPECT_EQ(at(m, 4, 4).r > 200, at(m, 12, 12).r > 200);
  // usetexture 5 changes nothing; 0 draws untextured (white geometry).
  msg(r, "usetexture 5");
  msg(r, "erase");
  msg(r, "zek_matrix zr_tex_quad quad_grid");
  msg(r, "bang");
  EXPECT_NE(at(m, 4, 4).r > 200, at(m, 12, 4).r > 200);
  msg(r, "usetexture 0");
  msg(r, "erase");
  msg(r, "zek_matrix zr_tex_quad quad_grid");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 12, 4), 255, 255, 255));
  // A resize clears the texture to 0xFFFF33FF.
  msg(r, "texture a 300 300");
  msg(r, "usetexture a");
  msg(r, "erase");
  msg(r, "zek_matrix zr_tex_quad quad_grid");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 12, 4), 255, 51, 255)) << at(m, 12, 4).g;
  // Deleting the current texture clears it; a texture of a matrix takes its cells.
  msg(r, "deletetexture a");
  msg(r, "usetexture a");
  EXPECT_NE(console.text().find("zek.gl.render: no texture named a"), std::string::npos) << console.text();
  void *src = matrix("zr_tex_src", 2, 2);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  const uint8_t argb[4][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  std::memcpy(d, argb, sizeof argb);
  msg(r, "texture b zr_tex_src");
  msg(r, "usetexture b");
  msg(r, "erase");
  msg(r, "zek_matrix zr_tex_quad quad_grid");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 64, 32), 0, 0, 255)) << at(m, 64, 32).b;
  for (void *k : keep) zek_object_free(k);
}

// A destination closing and coming back: textures are frozen and thawed, group members hear
// "dest_changed" and draw again with their textures made anew.
TEST_F(ZekRender, DestinationClosingAndRebuilt) {
  void *m = matrix("zr_cycle", 16, 16);
  void *src = matrix("zr_cycle_src", 2, 2);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  std::memset(d, 255, 16);
  for (int i = 0; i < 4; i++) d[i * 4 + 1] = 0;  // cyan cells
  t_object *r = box("zek.gl.render zr_cycle @ortho 2");
  t_object *p = box("zek.gl.videoplane zr_cycle");
  msg(r, "bang");
  msg(p, "zek_matrix zr_cycle_src");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 8, 8), 0, 255, 255));
  zek_object_notify(m, gensym("dest_closing"), nullptr);
  zek_object_notify(m, gensym("rebuild"), nullptr);
  msg(p, "zek_matrix zr_cycle_src");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_TRUE(near(at(m, 8, 8), 0, 255, 255));
}

// The video plane's grid as a geometry matrix: texture coordinates for a 640 x 480 matrix in a
// 1024 x 512 texture, the plane's colour written in, sizes clipped to 2, nudge limited to 0.5.
TEST_F(ZekRender, VideoPlaneGridOutput) {
  matrix("zr_grid", 8, 8);
  matrix("zr_grid_src", 640, 480);
  t_object *r = box("zek.gl.render zr_grid");
  t_object *p = box("zek.gl.videoplane zr_grid @matrixoutput 1 @nudge 0 @color 1 0.5 0.25 1");
  watch(p, 0, "grid");
  watch(p, 1, "dump");
  msg(r, "bang");
  msg(p, "zek_matrix zr_grid_src");
  rec_take();
  msg(r, "bang");
  std::vector<std::string> out = rec_take();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].rfind("grid zek_matrix ", 0), 0u) << out[0];
  void *grid = zek_object_findregistered(gensym(out[0].substr(16).c_str()));
  ASSERT_NE(grid, nullptr);
  t_zek_matrix_info info;
  zek_object_method(grid, _sym_getinfo, &info);
  EXPECT_EQ(info.dim[0], 20);
  EXPECT_EQ(info.dim[1], 20);
  const float *v = cells(grid);
  EXPECT_NEAR(v[3], 639.0 / 1023.0, 1e-6);         // column 0 at x = 1
  EXPECT_NEAR(v[19 * 12 + 3], 0.0, 1e-6);          // the last column at x = -1
  EXPECT_NEAR(v[0], 1.0, 1e-6);
  EXPECT_NEAR(v[1], -1.0, 1e-6);                   // row 0 at y = -1, textured from the matrix's last row
  EXPECT_NEAR(v[4], 479.0 / 511.0, 1e-6);
  EXPECT_FLOAT_EQ(v[9], 0.5f);                     // the colour planes
  EXPECT_FLOAT_EQ(v[10], 0.25f);
  msg(p, "dim 1 1");
  msg(p, "nudge 0.7");
  msg(r, "bang");
  out = rec_take();
  zek_object_method(grid, _sym_getinfo, &info);
  EXPECT_EQ(info.dim[0], 2);
  EXPECT_EQ(info.dim[1], 2);
  msg(p, "getnudge");
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"dump nudge 0.5"}));
}

// The plane drawn from a display list and as triangle strips covers the same pixels.
TEST_F(ZekRender, PlaneDisplayListAndGridMode) {
  void *src = matrix("zr_modes_src", 2, 2);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  std::memset(d, 255, 16);
  for (const char *attrs : {"@displaylist 0 @gridmode 0", "@displaylist 1 @gridmode 0", "@displaylist 1 @gridmode 1",
                            "@displaylist 0 @gridmode 1"}) {
    const std::string name = std::string("zr_modes") + std::to_string(matrices.size());
    void *m = matrix(name.c_str(), 32, 32);
    t_object *r = box("zek.gl.render " + name + " @ortho 2 @erase_color 0 0 0 1");
    t_object *p = box("zek.gl.videoplane " + name + " @scale 0.5 0.5 1 " + attrs);
    msg(r, "bang");
    msg(p, "zek_matrix zr_modes_src");
    msg(r, "erase");
    msg(r, "bang");
    // Twice: a display list made on the first frame is called on the second.
    msg(r, "erase");
    msg(r, "bang");
    EXPECT_TRUE(near(at(m, 16, 16), 255, 255, 255)) << attrs;
    EXPECT_TRUE(near(at(m, 9, 9), 255, 255, 255)) << attrs;
    EXPECT_TRUE(near(at(m, 6, 6), 0, 0, 0)) << attrs;
    EXPECT_TRUE(near(at(m, 25, 25), 0, 0, 0)) << attrs;
  }
}

// The box tells its dumpout "init" when its renderer first builds; a box freed with drawing
// still queued is passed over by the queue.
TEST_F(ZekRender, InitAndFreeWithQueuedDrawing) {
  matrix("zr_init", 8, 8);
  t_object *r = box("zek.gl.render zr_init");
  watch(r, 1, "dump");
  msg(r, "erase");
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"dump init"}));
  send(r, 0, "erase");
  send(r, 0, "bang");
  send(r, 0, "test");
  release(r);
  boxes.clear();
  drain();
  EXPECT_TRUE(rec_take().empty());
}

// A window destination: the frame reaches the window, drawn offscreen while headless.
TEST_F(ZekRender, WindowDestinationShowsTheFrame) {
  t_object *w = box("zek.window zr_win 70 40");
  ASSERT_NE(w, nullptr);
  t_wind *wind = zek_window_wind(zek_object_findregistered(gensym("zr_win")));
  ASSERT_NE(wind, nullptr);
  ASSERT_TRUE(wind->w_vis);
  t_object *r = box("zek.gl.render zr_win");
  msg(r, "test");
  msg(r, "bang");
  auto *port = (GrafPtr)wind->w_syswind;
  ASSERT_NE(port, nullptr);
  const std::string png = std::string(::testing::TempDir()) + "zek_window_test.png";
  EXPECT_EQ(tb_port_write_png(port, png.c_str()), noErr);
  const PixMap *pm = *((CGrafPtr)port)->portPixMap;
  auto px = [&](int h, int v) {
    const auto *p = (const uint8_t *)pm->baseAddr + (size_t)v * (size_t)tbx::pixmap_stride(pm) + (size_t)h * 4;
    return Argb{p[0], p[1], p[2], p[3]};
  };
  EXPECT_TRUE(near(px(5, 5), 191, 191, 191)) << px(5, 5).r;
  EXPECT_TRUE(near(px(55, 5), 191, 0, 0));
  // The scene of the GL example: a plane turned 30 degrees seen by the default camera, its
  // texture's colour at the centre, the erase colour in the corners.
  void *src = matrix("zr_win_src", 4, 4);
  uint8_t *d = nullptr;
  zek_object_method(src, _sym_getdata, &d);
  for (int i = 0; i < 16; i++) d[i * 4] = 255, d[i * 4 + 1] = 255, d[i * 4 + 2] = 160, d[i * 4 + 3] = 0;
  t_object *plane = box("zek.gl.videoplane zr_win @rotate 30 0 0 1");
  msg(r, "erase_color 0.1 0.1 0.2 1");
  msg(plane, "zek_matrix zr_win_src");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_EQ(tb_port_write_png(port, (std::string(::testing::TempDir()) + "zek_window_plane.png").c_str()), noErr);
  EXPECT_TRUE(near(px(35, 20), 255, 160, 0, 4));
  EXPECT_TRUE(near(px(1, 1), 26, 26, 51, 2));
  // Freed under the renderer: it lets go, and the next frame reports nothing.
  release(w);
  boxes.erase(boxes.begin());
  ConsoleCapture console;
  msg(r, "bang");
  EXPECT_EQ(console.text(), "");
}

// A GL object of the tests that takes the mouse: it writes down every ray it is handed.
struct UiProbe {
  t_object ob;
  t_zek_ob3d *ob3d;
};
struct Ray {
  float p[6];
  t_atom_long button;
};
std::vector<Ray> rays;
t_class *probe_class;

void *probe_new(t_symbol *dest) {
  auto *x = (UiProbe *)zek_object_alloc(probe_class);
  if (x) zek_ob3d_new(x, dest);
  return x;
}
void probe_free(UiProbe *x) { zek_ob3d_free(x); }
void *probe_ui(UiProbe *, const float *ray, const t_zek_mouseinfo *mouse) {
  Ray r{};
  std::memcpy(r.p, ray, sizeof r.p);
  r.button = mouse && mouse->argc > 2 ? atom_getlong(mouse->argv + 2) : -1;
  rays.push_back(r);
  return nullptr;
}
void *probe_nothing(UiProbe *) { return nullptr; }

void *uiprobe(const char *dest, bool ui) {
  if (!probe_class) {
    probe_class = (t_class *)zek_class_new("zr_uiprobe", (method)probe_new, (method)probe_free, sizeof(UiProbe),
                                           ZEK_METHOD_PRIVATE, 0);
    zek_ob3d_setup(probe_class, offsetof(UiProbe, ob3d), 0);
    zek_class_addmethod(probe_class, (method)probe_ui, "do_ob3d_ui", ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(probe_class, (method)probe_nothing, "dest_changed", ZEK_METHOD_PRIVATE, 0);
    zek_class_register(probe_class);
  }
  void *x = zek_object_new(gensym("zr_uiprobe"), gensym(dest));
  if (x) object_attr_setlong(x, gensym("ui"), ui ? 1 : 0);
  return x;
}

void dispatch_events() {
  EventRecord ev;
  while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  drain();
}

Point global_at(t_wind *w, int h, int v) {
  const Rect g = wind_globalrect(w);
  return Point{(int16_t)(g.top + v), (int16_t)(g.left + h)};
}

// Presses at the first point, moves through the others (a drag step each), releases there.
void drag(t_wind *w, std::vector<std::pair<int, int>> path) {
  tb_post_mouse(mouseDown, global_at(w, path[0].first, path[0].second), 0);
  dispatch_events();
  for (size_t i = 1; i < path.size(); i++) {
    tb_post_mousemove(global_at(w, path[i].first, path[i].second));
    wind_drag_step();
  }
  tb_post_mouse(mouseUp, global_at(w, path.back().first, path.back().second), 0);
  dispatch_events();
  wind_drag_step();
  drain();
}

void expect_ray(const Ray &r, float x, float y, t_atom_long button, const char *where) {
  // The square -1..1 fills the destination; the near plane is at z 100, the far at -100.
  const float want[6] = {x, y, 100, x, y, -100};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(r.p[i], want[i], 1e-3) << where << " component " << i;
  EXPECT_EQ(r.button, button) << where;
}

// A click and a drag in a window destination reach the members that take the mouse as rays
// through the scene, from the near plane to the far one; the others are not told.
TEST_F(ZekRender, MouseInAWindowCastsRays) {
  t_object *w = box("zek.window zr_mouse 100 50");
  ASSERT_NE(w, nullptr);
  t_wind *wind = zek_window_wind(zek_object_findregistered(gensym("zr_mouse")));
  ASSERT_NE(wind, nullptr);
  t_object *r = box("zek.gl.render zr_mouse @ortho 2");
  void *taker = uiprobe("zr_mouse", true), *other = uiprobe("zr_mouse", false);
  ASSERT_TRUE(taker && other);
  msg(r, "bang");
  wind_drag_reset();
  rays.clear();
  drag(wind, {{25, 10}, {75, 40}});
  ASSERT_EQ(rays.size(), 3u);
  // x 25 of 100 is -0.5; y 10 of 50 counts from the bottom as 39: 2 x 39 / 50 - 1.
  expect_ray(rays[0], -0.5f, 0.56f, 1, "press");
  expect_ray(rays[1], 0.5f, -0.64f, 1, "drag");
  expect_ray(rays[2], 0.5f, -0.64f, 0, "release");
  // A move with the button up is recorded but casts no ray.
  rays.clear();
  wind_cursor(wind, global_at(wind, 30, 20), 0, 1);
  drain();
  EXPECT_TRUE(rays.empty());
  t_zek_mouseinfo *mouse = nullptr;
  object_method(zek_object_findregistered(gensym("zr_mouse")), gensym("get_mouse_info"), &mouse);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->event, gensym("mouseidle"));
  EXPECT_EQ(atom_getlong(mouse->argv), 30);
  EXPECT_EQ(atom_getlong(mouse->argv + 1), 20);
  // Without a renderer on the window, nothing is cast.
  release(r);
  boxes.erase(boxes.begin() + 1);
  drain();
  rays.clear();
  drag(wind, {{25, 10}});
  EXPECT_TRUE(rays.empty());
  zek_object_free(taker);
  zek_object_free(other);
}

// A window or patcher box whose name another destination holds is refused, leaving nothing
// behind: no destination, no window.
TEST_F(ZekRender, TakenNameMakesNothing) {
  t_object *w = box("zek.window zr_taken 20 20");
  ASSERT_NE(w, nullptr);
  ConsoleCapture console;
  const size_t live = object_live_count();
  EXPECT_EQ(make("zek.window zr_taken 30 30"), nullptr);
  EXPECT_NE(console.text().find("zek.window: the name zr_taken is taken"), std::string::npos) << console.text();
  EXPECT_EQ(object_live_count(), live);
  const std::string doc = "#N vpatcher 40 40 440 340;\n#P user zek.pwindow 20 30 60 60 zr_taken;\n#P pop;\n";
  t_patcher *p = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(console.text().find("zek.pwindow: the name zr_taken is taken"), std::string::npos) << console.text();
  // The line is kept by a placeholder box, so saving writes it back.
  EXPECT_EQ(std::string(object_classname(p->p_firstbox)->s_name), "uibogus");
  freeobject((t_object *)p);
  drain();
  // The first destination keeps the name alone: once it goes, the name is free.
  release(w);
  boxes.clear();
  drain();
  EXPECT_EQ(zek_object_findregistered(gensym("zr_taken")), nullptr);
  t_object *again = box("zek.window zr_taken 20 20");
  EXPECT_NE(again, nullptr);
}

struct PatcherDoc {
  t_patcher *p = nullptr;
  ~PatcherDoc() {
    if (p && ispatcher(p)) freeobject((t_object *)p);
    drain();
  }
};

// The document's text as saved, without carriage returns.
std::string saved_text(t_patcher *p) {
  t_binbuf *b = binbuf_new();
  patcher_save(p, b);
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  binbuf_totext(b, h, &size);
  std::string out(*h, (size_t)size);
  DisposeHandle(h);
  freeobject((t_object *)b);
  std::string clean;
  for (char c : out)
    if (c != '\r') clean += c;
  return clean;
}

// The in-patcher box: frames show inside its rectangle of the patcher window, follow its
// size, take the mouse, are saved as the document gave them and go cleanly with the patcher.
TEST_F(ZekRender, PatcherBoxShowsTheFrame) {
  const std::string doc = "#N vpatcher 40 40 440 340;\n#P user zek.pwindow 20 30 120 90 zr_pw;\n#P pop;\n";
  PatcherDoc d;
  d.p = patcher_loadtext(doc.data(), (t_atom_long)doc.size());
  ASSERT_NE(d.p, nullptr);
  t_box *pbox = d.p->p_firstbox;
  ASSERT_NE(pbox, nullptr);
  EXPECT_EQ(std::string(object_classname(pbox)->s_name), "zek.pwindow");
  t_object *r = box("zek.gl.render zr_pw @ortho 2 @erase_color 1 0 0 1");
  {
    // Not shown yet: the renderer makes no context and says nothing.
    ConsoleCapture console;
    msg(r, "erase");
    EXPECT_EQ(console.text().find("couldn't"), std::string::npos) << console.text();
  }
  patcher_wvis(d.p);
  dispatch_events();
  t_wind *wind = d.p->p_wind;
  ASSERT_TRUE(wind && wind->w_syswind);
  msg(r, "erase");
  msg(r, "bang");
  auto *port = (GrafPtr)wind->w_syswind;
  const PixMap *pm = *((CGrafPtr)port)->portPixMap;
  auto px = [&](int h, int v) {
    const auto *p = (const uint8_t *)pm->baseAddr + (size_t)v * (size_t)tbx::pixmap_stride(pm) + (size_t)h * 4;
    return Argb{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(tb_port_write_png(port, (std::string(::testing::TempDir()) + "zek_pwindow_box.png").c_str()), noErr);
  for (auto [h, v] : {std::pair{20, 30}, {119, 89}, {70, 60}}) EXPECT_TRUE(near(px(h, v), 255, 0, 0)) << h << "," << v;
  for (auto [h, v] : {std::pair{19, 60}, {120, 60}, {70, 29}, {70, 90}}) EXPECT_FALSE(near(px(h, v), 255, 0, 0)) << h << "," << v;

  // The mouse: window points are taken relative to the box.
  void *taker = uiprobe("zr_pw", true);
  wind_drag_reset();
  rays.clear();
  drag(wind, {{70, 60}});
  ASSERT_EQ(rays.size(), 2u);
  // x 50 of 100 is 0; y 30 of 60 counts from the bottom as 29: 2 x 29 / 60 - 1.
  expect_ray(rays[0], 0.0f, 29.0f / 30.0f - 1.0f, 1, "press in the box");
  zek_object_free(taker);

  // Resized, the next frame fills the new rectangle.
  patcher_sizeobj(d.p, pbox, 60, 40);
  dispatch_events();
  msg(r, "erase_color 0 1 0 1");
  msg(r, "erase");
  msg(r, "bang");
  EXPECT_EQ(tb_port_write_png(port, (std::string(::testing::TempDir()) + "zek_pwindow_resized.png").c_str()), noErr);
  for (auto [h, v] : {std::pair{20, 30}, {79, 69}}) EXPECT_TRUE(near(px(h, v), 0, 255, 0)) << h << "," << v;
  // What the box no longer covers is the patcher's background again.
  for (auto [h, v] : {std::pair{80, 50}, {50, 70}, {110, 80}}) EXPECT_TRUE(near(px(h, v), 255, 255, 255)) << h << "," << v;
  EXPECT_NE(saved_text(d.p).find("#P user zek.pwindow 20 30 80 70 zr_pw;"), std::string::npos) << saved_text(d.p);

  // The patcher goes: the renderer lets go, and its next frame reports nothing.
  freeobject((t_object *)d.p);
  d.p = nullptr;
  drain();
  EXPECT_EQ(zek_object_findregistered(gensym("zr_pw")), nullptr);
  ConsoleCapture console;
  msg(r, "bang");
  EXPECT_EQ(console.text(), "");
}

// A destination's notice given on another thread reaches the renderer on the main thread: a
// block from there stops the next frame once the main thread has run its queue.
struct ZekRenderThreads : ZekRender {};
KEL_THREAD_TEST_F(ZekRenderThreads, NoticeFromAnotherThreadIsHandledOnTheMainThread) {
  void *m = matrix("zr_thread", 8, 8);
  t_object *r = box("zek.gl.render zr_thread @erase_color 1 0 0 1");
  watch(r, 0, "out");
  msg(r, "bang");
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"out bang"}));
  std::thread other([m] { zek_object_notify(m, gensym("block"), nullptr); });
  other.join();
  msg(r, "bang");
  EXPECT_TRUE(rec_take().empty());
  std::thread again([m] { zek_object_notify(m, gensym("unblock"), nullptr); });
  again.join();
  msg(r, "bang");
  EXPECT_EQ(rec_take(), (std::vector<std::string>{"out bang"}));
}

}  // namespace
