// The sketch_image class, its transfers with sketches, the texture upload of a sketch, and
// pixel exchange with named matrices (through stand-in matrix hooks).
#include <cstring>
#include <map>

#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

// Keeps a list of the images a test makes and frees them afterwards, so a test can stop at a
// failed ASSERT without leaking them.
class SketchImage : public SketchTest {
 protected:
  // A null result is returned but not recorded, so the test can check it and TearDown has nothing
  // to skip.
  void *image(std::vector<t_atom> args = {}) {
    void *x = object_new_typed(_sym_nobox, gensym("sketch_image"), (t_atom_long)args.size(), args.data());
    if (x) images.push_back(x);
    return x;
  }
  // The bitmap stays the image's own and must not be freed here. Messages such as swapxy change
  // the image's size, so ask again after them instead of keeping the old pointer.
  t_sketch_dib *bitmap(void *img) { return (t_sketch_dib *)object_method(img, gensym("getnative")); }
  uint32_t word(t_sketch_dib *d, int x, int y) {
    // The row is counted from the bottom, since y = 0 is the top line but the last one in memory.
    // A null bitmap or a point outside it isn't caught.
    return *(uint32_t *)(d->bits + size_t(d->height - 1 - y) * d->rowbytes + 4 * size_t(x));
  }
  void set_word(t_sketch_dib *d, int x, int y, uint32_t v) {
    *(uint32_t *)(d->bits + size_t(d->height - 1 - y) * d->rowbytes + 4 * size_t(x)) = v;
  }
  // Gets the method's own integer return value, where send gives back its atoms. The name is
  // passed twice: once to find the method and once as the method's symbol argument, ahead of the
  // atom count and the atoms. The casts through intptr_t keep a -1 intact on its way through a
  // pointer.
  t_atom_long result(void *x, const char *msg, std::vector<t_atom> args) {
    return (t_atom_long)(intptr_t)object_method(x, gensym(msg), gensym(msg), (void *)(intptr_t)args.size(), args.data());
  }
  void TearDown() override {
    for (void *x : images) freeobject(x);
    // The hooks are global, so one left in place would reach the next test; NoMatrixLibrary
    // depends on finding none.
    sketch_matrix_hooks_set(nullptr);
    SketchTest::TearDown();
  }
  std::vector<void *> images;
};

TEST_F(SketchImage, CreationDefaults) {
  void *a = image();
  ASSERT_NE(a, nullptr);
  t_sketch_dib *d = bitmap(a);
  EXPECT_EQ(sketch_dib_width(d), 32);
  // A new image is opaque black, not transparent.
  EXPECT_EQ(word(d, 31, 31), 0xFF000000u);
  // Sides below 1 are raised to 1, so the image still has a bitmap.
  void *b = image({L(0), L(-5)});
  EXPECT_EQ(sketch_dib_width(bitmap(b)), 1);
  EXPECT_EQ(sketch_dib_height(bitmap(b)), 1);
  // x = 40 is outside the 32 columns. The message answers opaque black, although the bitmap helper
  // itself reports such a point with -1.
  EXPECT_EQ(floats_of(send(a, "getpixel", {L(40), L(0)})), (std::vector<double>{0, 0, 0, 1}));
}

TEST_F(SketchImage, MissingFile) {
  ConsoleCapture console;
  void *a = image({S("no-such-picture.png")});
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(console.has(error_line("sketch_image: can't find file no-such-picture.png"))) << console.text();
  // The object exists without a bitmap, so its messages have to cope with a null one: flip reports
  // -1 and setpixel simply must not crash.
  EXPECT_EQ(bitmap(a), nullptr);
  EXPECT_EQ(result(a, "flip", {}), -1);
  send(a, "setpixel", {L(0), L(0), F(1)});
}

TEST_F(SketchImage, AlphaChroma) {
  void *a = image({L(3), L(1)});
  t_sketch_dib *d = bitmap(a);
  set_word(d, 0, 0, 0xFF00FF00);  // pure green
  set_word(d, 1, 0, 0xFF0DFF19);  // distance 13 + 25 = 38
  set_word(d, 2, 0, 0xFF3200FF);  // far away
  // The atoms are the key colour, a tolerance, a fade width and the alphas at both ends. The
  // distance adds up the channel differences. The expected 132 fits limits of 0.1 x 255 cut to 25:
  // (38 - 25) / 25 = 0.52, and 0.52 x 255 = 132.6, cut to 132. Within the tolerance alpha is 0;
  // beyond the fade it is 255.
  send(a, "alphachroma", {F(0), F(1), F(0), F(0.1), F(0.1), F(0), F(1)});
  EXPECT_EQ(word(d, 0, 0) >> 24, 0u);
  EXPECT_EQ(word(d, 1, 0) >> 24, 132u);
  EXPECT_EQ(word(d, 2, 0) >> 24, 255u);
}

TEST_F(SketchImage, CopyFromAnFsaaSketchAverages) {
  t_sketch *s = make({L(100), L(50)});
  send(s, "glclearcolor", {F(0.2), F(0.4), F(0.6), F(0.5)});
  send(s, "glclear");
  void *a = image({L(100), L(50)});
  // The sketch's bitmap is twice its size each way, so copying into an image of the sketch's
  // nominal size averages squares of four pixels. Red is 0.2 x 255 = 51. Alpha comes out as 255
  // although the sketch was cleared with 0.5, and the two corners show that the whole image was
  // covered.
  send(a, "copypixels", {O(s)});
  t_sketch_dib *d = bitmap(a);
  EXPECT_EQ(word(d, 0, 0) >> 24, 255u);
  EXPECT_EQ(word(d, 99, 49) >> 24, 255u);
  EXPECT_EQ((word(d, 50, 25) >> 16) & 0xFF, 51u);
  // And creation from a sketch halves its bitmap.
  void *b = image({O(s)});
  EXPECT_EQ(sketch_dib_width(bitmap(b)), 100);
  EXPECT_EQ(sketch_dib_height(bitmap(b)), 50);
}

TEST_F(SketchImage, SwapXYAndChannels) {
  void *a = image({L(10), L(3)});
  t_sketch_dib *d = bitmap(a);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) set_word(d, x, y, uint32_t(100 * y + x));
  send(a, "swapxy");
  // swapxy turns 10 by 3 into 3 by 10, so the bitmap is fetched again and d must not be used from
  // here on.
  t_sketch_dib *t = bitmap(a);
  ASSERT_EQ(sketch_dib_width(t), 3);
  ASSERT_EQ(sketch_dib_height(t), 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) ASSERT_EQ(word(t, x, y), uint32_t(100 * x + y));
  t_sketch *s = make();
  // A sketch as the source, with no channels named, is refused.
  EXPECT_EQ(result(a, "copychannel", {O(s)}), -1);
  void *b = image({L(3), L(10)});
  send(b, "clear", {F(1), F(0), F(0)});
  // The source channel comes first here, the reverse of sketch_dib_copychannel: red of b, which is
  // 255, goes into blue of a. The pixels are written in place, which is why t can still be read
  // below.
  EXPECT_EQ(result(a, "copychannel", {O(b), S("red"), S("blue")}), 0);
  EXPECT_EQ(word(t, 0, 0) & 0xFF, 255u);
}

// A sketch's texture is a power-of-two copy of the image, its edges repeated, and the texture
// matrix scales 0..1 onto the image.
TEST_F(SketchImage, BindTextureUploadsAPowerOfTwoCopy) {
  t_sketch *s = make();
  void *a = image({L(100), L(60)});
  t_sketch_dib *d = bitmap(a);
  // Each pixel holds its own position, row in the second byte and column in the lowest, so
  // repeated edges can be told apart from shifted ones.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) set_word(d, x, y, uint32_t(y << 8 | x));
  clear_calls();
  send(s, "glbindtexture", {O(a)});
  // Each side goes up to the next power of two: 100 to 128 and 60 to 64.
  ASSERT_EQ(s->texwidth, 128);
  ASSERT_EQ(s->texheight, 64);
  // The buffer starts with the picture's top row. Past column 99 and row 59 the last ones repeat,
  // so filtering at the picture's edge doesn't mix in foreign pixels: row 63, column 120 holds row
  // 59, column 99.
  EXPECT_EQ(s->texbuf[0], 0u);
  EXPECT_EQ(s->texbuf[127], 99u);
  EXPECT_EQ(s->texbuf[63 * 128 + 5], uint32_t(59 << 8 | 5));
  EXPECT_EQ(s->texbuf[63 * 128 + 120], uint32_t(59 << 8 | 99));
  const std::vector<std::string> &c = calls();
  auto has = [&](const std::string &t) { return std::find(c.begin(), c.end(), t) != c.end(); };
  // 100 / 128 = 0.78125 and 60 / 64 = 0.9375, the share of the texture that the picture fills.
  EXPECT_TRUE(has("Scalef(0.78125,0.9375,1)"));
  // Scaling needs the texture matrix selected, so the upload has to end by switching the mode
  // again; later matrix messages would otherwise change the texture matrix.
  EXPECT_EQ(c.back(), "MatrixMode(5888)");
  EXPECT_EQ(recorder().injected_errors.size(), 0u);
  // Sides below 4 go up to 4, a side that is already a power of two stays, and 5 goes to 8.
  for (auto [side, tex] : std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}}) {
    void *b = image({L(side), L(side)});
    send(s, "glbindtexture", {O(b)});
    EXPECT_EQ(s->texwidth, tex) << side;
  }
}

// Stand-in matrices for the matrix library's hooks.
struct FakeMatrix {
  // Sizes count cells of four bytes in the order alpha, red, green, blue, top row first. A fixed
  // matrix ignores requests to resize.
  int32_t w, h, planes = 4;
  bool is_char = true, fixed = false;
  std::vector<uint8_t> cells;
};
// The hooks are plain function pointers and can't capture a test's variables, so the matrices live
// in this shared map. It outlasts a test, hence the clear() at the end of those that fill it.
std::map<std::string, FakeMatrix> &matrices() {
  static std::map<std::string, FakeMatrix> m;
  return m;
}
// Three functions: look a matrix up by name, resize it, and let go of it, which needs no work
// here.
const t_sketch_matrix_hooks fake_hooks = {
    [](t_symbol *name, t_sketch_matrix *out) {
      auto it = matrices().find(name->s_name);
      if (it == matrices().end()) return false;
      // The result points straight into the map's cells, so writes through it change the stored
      // matrix. A resize may move the cells, so anything looked up before one has to be looked up
      // again.
      FakeMatrix &m = it->second;
      *out = t_sketch_matrix{m.planes, m.is_char, {m.w, m.h}, 4 * m.w, m.cells.data(), &m};
      return true;
    },
    [](t_symbol *name, int32_t w, int32_t h) {
      auto it = matrices().find(name->s_name);
      // A refusal is silent. The caller finds out just by looking the matrix up again and
      // comparing sizes.
      if (it == matrices().end() || it->second.fixed) return;
      it->second.w = w, it->second.h = h;
      it->second.cells.assign(size_t(w) * size_t(h) * 4, 0);
    },
    [](t_sketch_matrix *) {}};

// A GL whose textures are at most 64 pixels a side: a picture that needs a larger texture is
// refused with an error, and no texture buffer is sized for it.
t_sketch_gl small_textures;
void small_get_integer(GLenum what, GLint *out) {
  // The real answer is fetched first and then replaced; the other way round it would overwrite the
  // 64.
  recording_table()->GetIntegerv(what, out);
  if (what == GL_MAX_TEXTURE_SIZE) *out = 64;
}

TEST_F(SketchImage, PicturesLargerThanGlsTexturesAreRefused) {
  t_sketch *s = make();
  void *a = image({L(100), L(60)});
  // A copy with one entry replaced, so the remaining calls are still recorded. It is swapped in
  // just around the message under test, and the recording table is put back before the checks.
  small_textures = *recording_table();
  small_textures.GetIntegerv = small_get_integer;
  sketch_gl_set(&small_textures);
  ConsoleCapture console;
  // 100 by 60 would need 128 by 64. The limit applies to the enlarged side, not to the picture's
  // own.
  send(s, "glbindtexture", {O(a)});
  sketch_gl_set(recording_table());
  EXPECT_TRUE(console.has(error_line("sketch: image of 100 by 60 is too large for a texture"))) << console.text();
  EXPECT_EQ(s->texbuf, nullptr);
  EXPECT_EQ(s->texwidth, 0);
  // 60 by 40 becomes 64 by 64, exactly the limit, which is still accepted.
  void *b = image({L(60), L(40)});
  sketch_gl_set(&small_textures);
  send(s, "glbindtexture", {O(b)});
  sketch_gl_set(recording_table());
  EXPECT_EQ(s->texwidth, 64);
  EXPECT_EQ(s->texheight, 64);
}

TEST_F(SketchImage, NamedMatrices) {
  sketch_matrix_hooks_set(&fake_hooks);
  FakeMatrix m{320, 240, 4, true, false, {}};
  m.cells.assign(320 * 240 * 4, 0);
  // The cell 200, 10, 20, 30 is alpha first, so it must read back as the word C8 0A 14 1E.
  m.cells[0] = 200, m.cells[1] = 10, m.cells[2] = 20, m.cells[3] = 30;
  matrices()["pic"] = m;
  FakeMatrix f{4, 4, 4, true, false, {}};
  // Marks the cells as something other than chars, a kind the image refuses.
  f.is_char = false;
  f.cells.assign(64, 0);
  matrices()["floats"] = f;
  void *a = image();
  EXPECT_EQ(result(a, "fromnamedmatrix", {S("pic")}), 0);
  t_sketch_dib *d = bitmap(a);
  ASSERT_EQ(sketch_dib_width(d), 320);
  EXPECT_EQ(word(d, 0, 0), 0xC80A141Eu);
  EXPECT_EQ(result(a, "fromnamedmatrix", {S("floats")}), -1);
  // A refused matrix leaves the image with the bitmap it had, so d stays usable.
  EXPECT_EQ(bitmap(a), d);
  EXPECT_EQ(result(a, "fromnamedmatrix", {S("nothing")}), -1);
  EXPECT_EQ(result(a, "fromnamedmatrix", {}), -1);
  send(a, "setpixel", {L(1), L(0), F(1), F(0), F(0), F(1)});
  matrices()["out"] = FakeMatrix{1, 1, 4, true, false, std::vector<uint8_t>(4)};
  // The 1 by 1 matrix is resized to the image before the pixels are written.
  EXPECT_EQ(result(a, "tonamedmatrix", {S("out")}), 0);
  EXPECT_EQ(matrices()["out"].w, 320);
  // Cell 1 starts at byte 4, and red follows alpha, so the red pixel set at (1, 0) shows at byte
  // 5.
  EXPECT_EQ(matrices()["out"].cells[4 + 1], 255);
  matrices().clear();
}

// A matrix that keeps its own smaller size is never written past its cells.
TEST_F(SketchImage, FixedSizeMatrixIsNotOverrun) {
  sketch_matrix_hooks_set(&fake_hooks);
  // The matrix holds 4 x 4 x 4 = 64 bytes, while the image would write 32 x 32 x 4 = 4096. Since
  // the resize is ignored, the size has to be compared again before copying.
  matrices()["small"] = FakeMatrix{4, 4, 4, true, true, std::vector<uint8_t>(64)};
  void *a = image({L(32), L(32)});
  EXPECT_EQ(result(a, "tonamedmatrix", {S("small")}), -1);
  matrices().clear();
}

// A matrix too large for any picture gives -1, and nothing is written through a missing one.
TEST_F(SketchImage, HugeMatrixMakesNoPicture) {
  sketch_matrix_hooks_set(&fake_hooks);
  FakeMatrix big{40000, 2, 4, true, false, {}};
  // The cells really exist, so the lookup succeeds and it is making the picture that fails.
  big.cells.assign(size_t(40000) * 2 * 4, 0);
  matrices()["big"] = big;
  void *a = image();
  ConsoleCapture console;
  EXPECT_EQ(result(a, "fromnamedmatrix", {S("big")}), -1);
  EXPECT_TRUE(console.has(error_line("sketch_image: could not create image")));
  matrices().clear();
}

// Without the matrix library there is no such matrix.
TEST_F(SketchImage, NoMatrixLibrary) {
  // No hooks are installed here, so both directions must report -1 instead of calling through a
  // null table.
  void *a = image();
  EXPECT_EQ(result(a, "tonamedmatrix", {S("any")}), -1);
  EXPECT_EQ(result(a, "fromnamedmatrix", {S("any")}), -1);
}

}  // namespace
