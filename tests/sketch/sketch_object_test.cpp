// The sketch object: creation, attributes and rebuilds, view set-ups, GL error reports,
// contexts, and refusing to exist without OpenGL.
#include <algorithm>

#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

// Follows a sketch from creation through attribute changes to failure, checking sizes, the bitmap,
// console texts and the current context. A change of size or fsaa can replace the bitmap, so tests
// fetch its pointer again afterwards. Console texts are caught by a ConsoleCapture that is made
// before the step under test. The last two tests change the installed GL table or the recorder's
// forward switch and undo that themselves. attr_long reads at most two values, so its index must
// be 0 or 1.
t_atom_long attr_long(void *x, const char *name, int index = 0) {
  t_atom_long vals[2] = {0, 0};
  object_attr_getlong_array(x, gensym(name), 2, vals);
  return vals[index];
}

// Makes no sketch in advance, since some tests need creation itself to be refused.
class SketchObject : public SketchTest {};

TEST_F(SketchObject, DefaultsAndClampedCreation) {
  t_sketch *x = make();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(attr_long(x, "size", 0), 32);
  EXPECT_EQ(attr_long(x, "size", 1), 32);
  EXPECT_EQ(object_attr_getlong(x, gensym("defaultmode")), 0);
  EXPECT_EQ(object_attr_getlong(x, gensym("fsaa")), 1);
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  // With fsaa on, the bitmap has twice the sketch's width and height: 32 becomes 64.
  EXPECT_EQ(sketch_dib_width(dib), 64);
  EXPECT_EQ(sketch_dib_height(dib), 64);
  // Creation limits each side instead of failing: 4 is raised to 8 and 5000 lowered to 2048.
  t_sketch *y = make({L(4), L(5000)});
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->width, 8);
  EXPECT_EQ(y->height, 2048);
}

// The Part's own check: every pixel is white right after the view set-up, although GL drew
// the clear into its own buffer.
TEST_F(SketchObject, EveryPixelWhiteAfterTheSetUp) {
  t_sketch *x = make();
  auto *dib = (t_sketch_dib *)object_method(x, gensym("getnative"));
  // Lower rows lie at lower addresses, so row y starts y * 256 bytes before the top one, where 256
  // is 64 pixels of 4 bytes.
  const unsigned char *top = sketch_dib_toprow(dib);
  for (int y = 0; y < 64; ++y)
    for (int i = 0; i < 64 * 4; ++i) ASSERT_EQ(top[-y * 256 + i], 255) << "row " << y << " byte " << i;
}

TEST_F(SketchObject, SizeRebuildsAndZeroFailsWithBothMessages) {
  t_sketch *x = make();
  // A single value sets both sides, and fsaa then doubles the bitmap to 200.
  t_atom one = L(100);
  object_attr_setvalueof(x, gensym("size"), 1, &one);
  EXPECT_EQ(x->width, 100);
  EXPECT_EQ(x->height, 100);
  EXPECT_EQ(sketch_dib_width(x->bitmap), 200);
  ConsoleCapture console;
  t_atom zero[2] = {L(0), L(0)};
  object_attr_setvalueof(x, gensym("size"), 2, zero);
  EXPECT_TRUE(console.has(error_line("sketch: could not create offscreen"))) << console.text();
  EXPECT_TRUE(console.has(error_line("sketch: could not create context"))) << console.text();
  EXPECT_EQ(object_method(x, gensym("getnative")), nullptr);
  // Drawing messages do nothing, and nothing crashes.
  send(x, "circle");
  send(x, "glcolor", {F(1), F(0), F(0)});
  send(x, "text", {S("hello")});
  send(x, "setpixel", {L(1), L(1), F(1)});
  // Even without a bitmap the answer has four values, with alpha 1, so a caller can index it as
  // usual.
  std::vector<double> px = floats_of(send(x, "getpixel", {L(0), L(0)}));
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[3], 1);
}

TEST_F(SketchObject, HugeSizeFailsCleanly) {
  t_sketch *x = make();
  ConsoleCapture console;
  // Setting the attribute does not clamp as creation does: this size is tried, fails, and leaves
  // no bitmap.
  t_atom huge[2] = {L(100000), L(100000)};
  object_attr_setvalueof(x, gensym("size"), 2, huge);
  EXPECT_TRUE(console.has(error_line("sketch: could not create offscreen")));
  EXPECT_EQ(x->bitmap, nullptr);
}

TEST_F(SketchObject, DefaultModeReadsBackWhatTheSetUpStored) {
  t_sketch *x = make();
  object_attr_setlong(x, gensym("defaultmode"), 1);
  EXPECT_EQ(object_attr_getlong(x, gensym("defaultmode")), 1);
  // An unknown mode falls back to 0, and the attribute reports that mode, not the 7 that was asked
  // for.
  object_attr_setlong(x, gensym("defaultmode"), 7);
  EXPECT_EQ(object_attr_getlong(x, gensym("defaultmode")), 0);
}

TEST_F(SketchObject, FsaaSuspension) {
  t_sketch *x = make();
  object_attr_setlong(x, gensym("fsaa"), 0);
  EXPECT_EQ(sketch_dib_width(x->bitmap), 32);
  object_attr_setlong(x, gensym("fsaa"), 1);
  EXPECT_EQ(sketch_dib_width(x->bitmap), 64);
  // Suspending rebuilds at single size and makes the attribute read 0.
  object_method(x, gensym("nofsaa"), (void *)1);
  EXPECT_EQ(sketch_dib_width(x->bitmap), 32);
  EXPECT_EQ(object_attr_getlong(x, gensym("fsaa")), 0);
  t_sketch_dib *before = x->bitmap;
  object_attr_setlong(x, gensym("fsaa"), 1);
  EXPECT_EQ(x->bitmap, before);  // no rebuild while suspended
  // The wish is only stored for now; lifting the suspension below applies it and brings the bitmap
  // back to 64.
  EXPECT_EQ(x->fsaa, 1);
  object_method(x, gensym("nofsaa"), (void *)0);
  EXPECT_EQ(sketch_dib_width(x->bitmap), 64);
}

TEST_F(SketchObject, GlErrorTexts) {
  make();
  struct Case {
    GLenum code;
    const char *step;
    const char *text;
  } cases[] = {{1280, "texture", "sketch - texture:: GL Error: Invalid enumeration"},
               {1286, "x", "sketch - x:: GL Error: 1286, hex 506"},
               {1282, nullptr, "sketch: : GL Error: Invalid operation"},
               {1284, "pop", "sketch - pop:: GL Error: Stack underflow"}};
  for (const Case &c : cases) {
    ConsoleCapture console;
    // Set inside the loop because GetError uses up an injected code when it answers with it.
    recorder().injected_errors = {c.code};
    sketch_glerror(c.step);
    EXPECT_TRUE(console.has(error_line(c.text))) << console.text();
  }
}

TEST_F(SketchObject, RebuildKeepsPenColourFontAndDropsStroke) {
  t_sketch *x = make();
  send(x, "moveto", {F(1), F(2), F(3)});
  send(x, "glcolor", {F(1), F(0), F(0)});
  send(x, "font", {S("Courier")});
  send(x, "beginstroke");
  ASSERT_NE(x->stroke, nullptr);
  // Kept aside because the rebuild clears x->stroke; the old pointer is needed to show that the
  // stroke object itself was freed.
  t_object *stroke = x->stroke;
  t_atom size = L(40);
  object_attr_setvalueof(x, gensym("size"), 1, &size);
  EXPECT_EQ(x->pen[0], 1);
  EXPECT_EQ(x->pen[2], 3);
  EXPECT_EQ(x->color[0], 1);
  EXPECT_EQ(x->color[1], 0);
  EXPECT_EQ(x->font, gensym("Courier"));
  EXPECT_EQ(x->stroke, nullptr);
  EXPECT_FALSE(object_isvalid(stroke));
  EXPECT_EQ(x->texmade, 0);
}

TEST_F(SketchObject, SetContextRebindsAndRestoreDoesNothing) {
  t_sketch *x = make();
  t_sketch *y = make();
  // Making a sketch leaves its context current, so the one made last holds it.
  EXPECT_EQ(sketch_current_context(), y->context);
  send(x, "setcontext");
  EXPECT_EQ(sketch_current_context(), x->context);
  send(y, "restorecontext");
  EXPECT_EQ(sketch_current_context(), x->context);
}

// Without OpenGL the sketch refuses to be made, with a console error; nothing crashes.
TEST_F(SketchObject, WithoutOpenGlNoSketchIsMade) {
  // A copy, so the shared recording table stays as it is. It is a local variable and must be
  // replaced as the installed table before the test returns; the checks use EXPECT, so a failure
  // does not skip that.
  t_sketch_gl missing = *recording_table();
  missing.ok = false;
  missing.why = "can't open libEGL.so.1";
  sketch_gl_set(&missing);
  ConsoleCapture console;
  EXPECT_EQ(make(), nullptr);
  EXPECT_TRUE(console.has(error_line("sketch: no OpenGL available: can't open libEGL.so.1"))) << console.text();
  // Bitmaps do not need OpenGL. No sketch owns this one, so the test frees it.
  t_sketch_dib *dib = sketch_dib_new(8, 8);
  EXPECT_EQ(sketch_create_context(2, dib), nullptr);
  sketch_dib_free(dib);
  sketch_gl_set(recording_table());
}

// A context that cannot be made (the platform says no) leaves a usable object without one.
TEST_F(SketchObject, ContextRefusedLeavesAnInertSketch) {
  recorder().forward = false;
  ConsoleCapture console;
  t_sketch *x = make();
  // Switched back before the ASSERT, which could leave the test early, and before teardown frees
  // the sketch.
  recorder().forward = true;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->context, nullptr);
  EXPECT_TRUE(console.has("sketch_create_context: no context here")) << console.text();
  EXPECT_TRUE(console.has(error_line("sketch: could not create context")));
  // Nothing is compared here: the messages only have to return without a context.
  send(x, "sphere");
  send(x, "glvertex", {F(1)});
}

}  // namespace
