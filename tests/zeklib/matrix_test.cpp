// Matrices of the matrix library: layouts, refused layouts, conversions between cell types,
// copies of the common region, locks and the transfer into 32-bit pixel buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "zeklib.h"

namespace {

// Matrices made through matrix() are recorded in made and freed in TearDown, so a test that stops
// early at an ASSERT still leaves none behind and the tests free nothing themselves.
struct ZekMatrix : ::testing::Test {
  static void SetUpTestSuite() { zeklib_init(); }
  void TearDown() override {
    for (void *x : made) zek_object_free(x);
  }
  // Gives null when the library refuses the layout; only matrices that were really made are
  // recorded for freeing.
  void *matrix(t_symbol *type, int32_t planes, std::vector<int32_t> dims) {
    t_zek_matrix_info info{};
    info.type = type;
    info.planecount = planes;
    // The full count is passed on even above ZEK_MATRIX_MAXDIMS, so the library gets to refuse it,
    // while the loop below stops at the end of info.dim.
    info.dimcount = (int32_t)dims.size();
    for (size_t i = 0; i < dims.size() && i < ZEK_MATRIX_MAXDIMS; i++) info.dim[i] = dims[i];
    void *m = zek_matrix_new(&info);
    if (m) made.push_back(m);
    return m;
  }
  // The answer is a snapshot: after a "dim" message it has to be asked for again.
  static t_zek_matrix_info info_of(void *m) {
    t_zek_matrix_info info{};
    zek_object_method(m, _sym_getinfo, &info);
    return info;
  }
  static uint8_t *data_of(void *m) {
    uint8_t *d = nullptr;
    zek_object_method(m, _sym_getdata, &d);
    return d;
  }
  std::vector<void *> made;
};

// A type that is unknown or null has size 0 rather than a default.
TEST_F(ZekMatrix, TypeSizes) {
  EXPECT_EQ(zek_matrix_info_typesize(_sym_char), 1u);
  EXPECT_EQ(zek_matrix_info_typesize(_sym_long), 4u);  // 32-bit cells, whatever the C long is
  EXPECT_EQ(zek_matrix_info_typesize(_sym_float32), 4u);
  EXPECT_EQ(zek_matrix_info_typesize(_sym_float64), 8u);
  EXPECT_EQ(zek_matrix_info_typesize(gensym("int")), 0u);
  EXPECT_EQ(zek_matrix_info_typesize(nullptr), 0u);
}

// Each stride is the one before it times that dimension's size, starting from planes times cell
// size. For float64 with 3 planes and 5 x 4 x 2 cells: 3 * 8 = 24, 24 * 5 = 120, 120 * 4 = 480,
// and the size is 480 * 2 = 960.
TEST_F(ZekMatrix, LayoutOfCellsRowsAndPlanes) {
  void *m = matrix(_sym_char, 4, {320, 240});
  ASSERT_NE(m, nullptr);
  t_zek_matrix_info i = info_of(m);
  EXPECT_EQ(i.dimstride[0], 4);
  EXPECT_EQ(i.dimstride[1], 1280);
  EXPECT_EQ(i.size, 320u * 240u * 4u);
  void *f = matrix(_sym_float64, 3, {5, 4, 2});
  ASSERT_NE(f, nullptr);
  i = info_of(f);
  EXPECT_EQ(i.dimstride[0], 24);
  EXPECT_EQ(i.dimstride[1], 120);
  EXPECT_EQ(i.dimstride[2], 480);
  EXPECT_EQ(i.size, 960u);
  EXPECT_EQ((intptr_t)zek_object_method(m, gensym("class_zek_matrix")), 1);
  EXPECT_EQ(zek_object_classname(m), gensym("zek_matrix"));
}

// Each refused layout makes no matrix and says why; sizes whose product wraps around size_t
// (and would otherwise allocate a small block and be written far past it) among them.
TEST_F(ZekMatrix, RefusedLayouts) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  struct Case {
    const char *type;
    int32_t planes;
    std::vector<int32_t> dims;
    const char *message;
  } cases[] = {
      {"int", 1, {4}, "zek_matrix: unknown type int"},
      {"char", 0, {4}, "zek_matrix: plane count 0 out of range 1 to 32"},
      {"char", 33, {4}, "zek_matrix: plane count 33 out of range 1 to 32"},
      {"char", 1, {}, "zek_matrix: dimension count 0 out of range 1 to 32"},
      {"char", 1, std::vector<int32_t>(33, 1), "zek_matrix: dimension count 33 out of range 1 to 32"},
      {"char", 1, {4, 0}, "zek_matrix: dimension 1 of size 0"},
      {"long", 1, {-3}, "zek_matrix: dimension 0 of size -3"},
      // 2^16 to the fourth is 2^64: a product of zero in size_t arithmetic.
      {"char", 1, {65536, 65536, 65536, 65536}, "zek_matrix: dimensions too large"},
      {"float64", 32, {big, big, big}, "zek_matrix: dimensions too large"},
      // Within size_t but past the signed strides.
      {"char", 1, {big, big, 4}, "zek_matrix: dimensions too large"},
  };
  // A fresh capture for each case keeps a message printed by an earlier case from satisfying a
  // later one.
  for (const Case &c : cases) {
    ConsoleCapture console;
    EXPECT_EQ(matrix(gensym(c.type), c.planes, c.dims), nullptr) << c.message;
    EXPECT_TRUE(console.has(error_line(c.message))) << console.text();
  }
}

// A matrix keeps its layout when "dim" asks for one that is refused.
TEST_F(ZekMatrix, DimResizesAndRefusesHostileSizes) {
  void *m = matrix(_sym_long, 2, {3, 3});
  ASSERT_NE(m, nullptr);
  t_atom av[4];
  atom_setlong(av, 7);
  atom_setlong(av + 1, 5);
  object_method_typed(m, gensym("dim"), 2, av, nullptr);
  t_zek_matrix_info i = info_of(m);
  EXPECT_EQ(i.dim[0], 7);
  EXPECT_EQ(i.dim[1], 5);
  EXPECT_EQ(i.dimstride[1], 7 * 2 * 4);
  EXPECT_EQ(i.type, _sym_long);
  // Four dimensions of 65536 would also change the dimension count, so the checks on dimcount, dim
  // and size below would show a request that was applied in part before being refused.
  for (t_atom &a : av) atom_setlong(&a, 65536);
  ConsoleCapture console;
  object_method_typed(m, gensym("dim"), 4, av, nullptr);
  EXPECT_TRUE(console.has(error_line("zek_matrix: dimensions too large")));
  i = info_of(m);
  EXPECT_EQ(i.dimcount, 2);
  EXPECT_EQ(i.dim[0], 7);
  EXPECT_EQ(i.size, 7u * 5u * 2u * 4u);
}

// The width written is that of T, so callers cast to the cell's own type first: int32_t for long,
// float for float32. Copying bytes avoids the alignment and aliasing rules a cast pointer would
// have to meet.
template <typename T>
void put(uint8_t *p, T v) {
  std::memcpy(p, &v, sizeof v);
}
// A double holds every char, long and float32 value exactly, so reading through it loses nothing.
// A type not named here is read as 8 bytes of float64.
double get(t_symbol *type, const uint8_t *p) {
  if (type == _sym_char) return *p;
  if (type == _sym_long) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (type == _sym_float32) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

TEST_F(ZekMatrix, ConversionRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    t_symbol *from;
    double value;
    t_symbol *to;
    double expected;
  } cases[] = {
      {_sym_char, 255, _sym_float32, 1.0},
      {_sym_char, 51, _sym_float64, 0.2},
      {_sym_char, 200, _sym_long, 200},
      {_sym_char, 17, _sym_char, 17},
      {_sym_long, 300, _sym_char, 255},
      {_sym_long, -5, _sym_char, 0},
      {_sym_long, 7, _sym_float32, 7},
      {_sym_long, -2147483647 - 1, _sym_float64, -2147483648.0},
      {_sym_float32, 0.5, _sym_char, 128},
      {_sym_float32, 0.2, _sym_char, 51},
      {_sym_float32, 1.5, _sym_char, 255},
      {_sym_float32, -0.2, _sym_char, 0},
      {_sym_float32, nan, _sym_char, 0},
      {_sym_float64, nan, _sym_long, 0},
      {_sym_float64, 3e10, _sym_long, 2147483647},
      {_sym_float64, -3e10, _sym_long, -2147483648.0},
      {_sym_float32, -2.7, _sym_long, -2},
      {_sym_float64, 0.1, _sym_float32, (double)0.1f},
      {_sym_float32, 0.25, _sym_float64, 0.25},
  };
  for (const Case &c : cases) {
    void *src = matrix(c.from, 1, {1});
    void *dst = matrix(c.to, 1, {1});
    ASSERT_TRUE(src && dst);
    uint8_t *s = data_of(src);
    if (c.from == _sym_char) *s = (uint8_t)c.value;
    else if (c.from == _sym_long) put(s, (int32_t)c.value);
    else if (c.from == _sym_float32) put(s, (float)c.value);
    else put(s, c.value);
    EXPECT_EQ(zek_matrix_frommatrix(dst, src), KEL_ERR_NONE);
    double got = get(c.to, data_of(dst));
    // Float results may differ in the last bits, as 51 / 255 does from 0.2, so they get a
    // tolerance; integer results must match exactly.
    if (c.to == _sym_float32 || c.to == _sym_float64)
      EXPECT_NEAR(got, c.expected, 1e-6) << c.from->s_name << " " << c.value << " to " << c.to->s_name;
    else
      EXPECT_EQ(got, c.expected) << c.from->s_name << " " << c.value << " to " << c.to->s_name;
  }
}

// Only the region and the planes both matrices hold are written; rows are found by each
// matrix's own strides.
TEST_F(ZekMatrix, CopyOfTheCommonRegion) {
  // The sizes cross on purpose: dst is narrower but taller than src, same is wider but shorter, so
  // each copy is limited by a different matrix in each direction.
  void *src = matrix(_sym_char, 4, {4, 3});
  void *dst = matrix(_sym_float32, 1, {2, 5});
  void *same = matrix(_sym_char, 4, {6, 2});
  ASSERT_TRUE(src && dst && same);
  uint8_t *s = data_of(src);
  // Each byte gets its own value, from 0 up to 2 * 40 + 3 * 10 + 3 = 113, so a cell or plane
  // copied to the wrong place shows.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++)
      for (int p = 0; p < 4; p++) s[(y * 4 + x) * 4 + p] = (uint8_t)(y * 40 + x * 10 + p);
  auto *d = (float *)data_of(dst);
  // A char converts to 0..1, so -1 can only mean a cell that was not written.
  for (int i = 0; i < 10; i++) d[i] = -1;
  EXPECT_EQ(zek_matrix_frommatrix(dst, src), KEL_ERR_NONE);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 2; x++) {
      // Plane 0 alone is common to both, hence no plane term: at column 1, row 2 the value is 90 /
      // 255. Rows 3 and 4 lie past the source.
      float want = y < 3 ? (float)(y * 40 + x * 10) / 255.0f : -1.0f;
      EXPECT_FLOAT_EQ(d[y * 2 + x], want) << x << "," << y;
    }
  uint8_t *o = data_of(same);
  // 0xEE is 238, above every source value. With equal types and planes the rows still differ, 24
  // bytes here against 16 in the source, so copying everything as one block would misplace row 1.
  std::memset(o, 0xEE, 6 * 2 * 4);
  EXPECT_EQ(zek_matrix_frommatrix(same, src), KEL_ERR_NONE);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 6; x++)
      for (int p = 0; p < 4; p++)
        EXPECT_EQ(o[(y * 6 + x) * 4 + p], x < 4 ? (uint8_t)(y * 40 + x * 10 + p) : 0xEE) << x << "," << y;
  EXPECT_NE(zek_matrix_frommatrix(same, nullptr), KEL_ERR_NONE);
}

TEST_F(ZekMatrix, LockAnswersThePreviousStateAndHoldsTheCells) {
  void *m = matrix(_sym_char, 4, {2, 2});
  ASSERT_NE(m, nullptr);
  uint8_t *cells = data_of(m);
  EXPECT_EQ((intptr_t)zek_object_method(m, _sym_lock, (void *)1), 0);
  // An argument of -1 asks for the state without changing it: the matrix still refuses "dim"
  // below, and the unlock after that still answers 1.
  EXPECT_EQ((intptr_t)zek_object_method(m, _sym_lock, (void *)(intptr_t)-1), 1);
  t_atom av[2];
  atom_setlong(av, 9);
  atom_setlong(av + 1, 9);
  ConsoleCapture console;
  object_method_typed(m, gensym("dim"), 2, av, nullptr);
  EXPECT_TRUE(console.has(error_line("zek_matrix: cannot change the layout of a locked matrix")));
  // The same address shows that the refused message did not replace the cell block, so a pointer
  // taken under the lock stays good.
  EXPECT_EQ(data_of(m), cells);
  EXPECT_EQ(info_of(m).dim[0], 2);
  EXPECT_EQ((intptr_t)zek_object_method(m, _sym_lock, (void *)0), 1);
  // The very atoms refused above are accepted once the lock is released.
  object_method_typed(m, gensym("dim"), 2, av, nullptr);
  EXPECT_EQ(info_of(m).dim[0], 9);
}

// Planes 3, 2, 1, 0 to bytes 0..3 turn cells of alpha, red, green, blue into BGRA pixels.
TEST_F(ZekMatrix, ToPixelBuffer) {
  void *m = matrix(_sym_char, 4, {3, 2});
  ASSERT_NE(m, nullptr);
  uint8_t *c = data_of(m);
  // Red carries the cell's index, row * 3 + column, times 10, which tells the checks below which
  // cell a pixel came from.
  for (int i = 0; i < 6; i++) c[i * 4] = 255, c[i * 4 + 1] = (uint8_t)(10 * i), c[i * 4 + 2] = 100, c[i * 4 + 3] = 200;
  // The buffer is 4 x 4 pixels of 4 bytes, 16 bytes a row, larger than the 3 x 2 matrix so that
  // pixels outside the copy can be checked.
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  t_zek_gworld g{pixels.data(), 16, 4, 4, 32};
  t_zek_togworld_record r{0, {3, 2, 1, 0}, {0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(zek_object_method(m, gensym("togworld"), &g, &r), nullptr);
  // Row 1, column 2 starts at byte 16 + 8 and comes from cell 5, whose red is 50.
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin() + 16 + 8, pixels.begin() + 16 + 12)),
            (std::vector<uint8_t>{200, 100, 50, 255}));
  EXPECT_EQ(pixels[3 * 4], 0);  // past the matrix's width: untouched
  // Only the source rectangle: row 1, columns 1 to 2, to the buffer's top left.
  std::fill(pixels.begin(), pixels.end(), 0);
  r.flags = 8;
  // The order is top, left, bottom, right, with bottom and right excluded: rows 1 to 1 and columns
  // 1 to 2.
  r.rect[0] = 1, r.rect[1] = 1, r.rect[2] = 2, r.rect[3] = 3;
  zek_object_method(m, gensym("togworld"), &g, &r);
  // Byte 2 of a pixel is red, so 40 and 50 are cells 4 and 5, now at the start of row 0; the next
  // pixel and the next row stay zero.
  EXPECT_EQ(pixels[2], 40);
  EXPECT_EQ(pixels[6], 50);
  EXPECT_EQ(pixels[10], 0);
  EXPECT_EQ(pixels[16 + 2], 0);
  // Float cells are refused here, not converted; the error code comes back in the pointer result,
  // where success gave null.
  void *f = matrix(_sym_float32, 4, {2, 2});
  EXPECT_EQ((intptr_t)zek_object_method(f, gensym("togworld"), &g, &r), (intptr_t)ZEK_ERR_GENERIC);
}

}  // namespace
