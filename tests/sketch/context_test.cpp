// Offscreen contexts: depth buffers, freeing the current one, and each thread's own current
// context.
#include <thread>

#include "sketch_fixture.h"
#include "thread_test.h"

using namespace sketchtest;

namespace {

class SketchContext : public SketchTest {};

GLint depth_bits() {
  GLint bits = -1;
  sketch_gl()->GetIntegerv(GL_DEPTH_BITS, &bits);
  return bits;
}

TEST_F(SketchContext, DepthBufferOnlyWhenAsked) {
  t_sketch_dib *a = sketch_dib_new(16, 16), *b = sketch_dib_new(16, 16);
  t_sketch_context *with = sketch_create_context(2, a);
  ASSERT_NE(with, nullptr);
  EXPECT_EQ(sketch_current_context(), with);
  EXPECT_EQ(depth_bits(), 16);
  t_sketch_context *without = sketch_create_context(0, b);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(depth_bits(), 0);
  EXPECT_EQ(sketch_context_free(without), 1);
  EXPECT_EQ(sketch_current_context(), nullptr);
  EXPECT_EQ(sketch_context_free(with), 1);
  EXPECT_EQ(sketch_context_free(nullptr), 1);
  sketch_dib_free(a);
  sketch_dib_free(b);
}

TEST_F(SketchContext, NoBitmapNoContext) {
  ConsoleCapture console;
  EXPECT_EQ(sketch_create_context(0, nullptr), nullptr);
  EXPECT_TRUE(console.has("sketch_create_context: no bitmap for new gl context!")) << console.text();
}

// The bitmap keeps what GL drew after its context is gone.
TEST_F(SketchContext, FreeingTheContextLeavesTheBitmapWithGlPixels) {
  t_sketch_dib *d = sketch_dib_new(8, 8);
  t_sketch_context *ctx = sketch_create_context(0, d);
  ASSERT_NE(ctx, nullptr);
  sketch_gl()->ClearColor(0, 0, 1, 1);
  sketch_gl()->Clear(GL_COLOR_BUFFER_BIT);
  ctx->gl_dirty = true;
  sketch_context_free(ctx);
  float c[4];
  sketch_dib_getpixel(d, 3, 3, c);
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(c[0], 0);
  sketch_dib_free(d);
}

// Each thread has its own current sketch context, as GL binds per thread: a sketch made and
// freed on another thread leaves this thread's current one alone, and two threads draw into
// two sketches at once.
KEL_THREAD_TEST_F(SketchContext, EachThreadHasItsOwnCurrentContextThreads) {
  t_sketch *mine = make();
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(sketch_current_context(), mine->context);
  float theirs_red = -1;
  std::thread other([&] {
    t_sketch_context *seen = sketch_current_context();
    auto *x = (t_sketch *)object_new_typed(_sym_nobox, gensym("sketch"), 0, nullptr);
    if (!x) return;
    t_atom c[3];
    atom_setfloat(c, 1), atom_setfloat(c + 1, 0), atom_setfloat(c + 2, 0);
    object_method_typed(x, gensym("glclearcolor"), 3, c, nullptr);
    object_method_typed(x, gensym("glclear"), 0, nullptr, nullptr);
    float px[4];
    sketch_dib_getpixel(x->bitmap, 5, 5, px);
    theirs_red = seen == nullptr ? px[0] : -2;
    freeobject(x);
    sketch_context_bind(nullptr);
  });
  other.join();
  EXPECT_EQ(theirs_red, 1);
  EXPECT_EQ(sketch_current_context(), mine->context);
  send(mine, "glclearcolor", {F(0), F(1), F(0)});
  send(mine, "glclear");
  std::vector<double> px = floats_of(send(mine, "getpixel", {L(3), L(3)}));
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 1);
}

}  // namespace
