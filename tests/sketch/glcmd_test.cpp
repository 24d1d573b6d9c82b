// The GL command messages: the call each one makes, with its defaults and keyword tables.
#include "sketch_fixture.h"

using namespace sketchtest;

namespace {

class SketchGlCommands : public SketchTest {
 protected:
  // The base fixture must be ready before a sketch can be made. Making one may itself call GL, so
  // the record is emptied last and a test sees just the calls its own messages cause. A failed
  // ASSERT here keeps the test body from running with a null sketch.
  void SetUp() override {
    SketchTest::SetUp();
    x = make();
    ASSERT_NE(x, nullptr);
    clear_calls();
  }
  t_sketch *x = nullptr;
};

// The expected list is compared whole and in order, so an extra call fails too. An empty list
// means the message must not reach GL.
struct Case {
  const char *msg;
  std::vector<t_atom> args;
  std::vector<std::string> expected;
};

TEST_F(SketchGlCommands, CallsByTable) {
  const std::string both = std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // One sketch serves all rows, so their order matters: the first glbegin leaves a block open, the
  // second must end it before starting its own, and glend closes that. Unknown words are handled
  // per message: glenable makes no call, glblendfunc passes 0, and gllogicop uses a different
  // value than it does with no argument. Missing matrix entries come from the identity, and
  // surplus values, as in gllight, are dropped. Viewport, line width and point size are doubled
  // for a sketch drawn at twice its size; the scissor row expects its numbers unchanged.
  const Case cases[] = {
      {"glbegin", {S("foo")}, {"Begin(1)"}},
      {"glbegin", {S("points")}, {"End()", "Begin(0)"}},
      {"glend", {}, {"End()"}},
      {"glclear", {}, {"Clear(" + both + ")"}},
      {"glclear", {S("stencil")}, {"Clear(1024)"}},
      {"glcolor", {F(1), F(0), F(0)}, {"Color3fv(1,0,0)", "Materialfv(1032,4609,1,0,0,1)", "Materialfv(1032,4608,1,0,0,1)"}},
      {"glcolor", {F(0), F(1), F(0), F(0.5)}, {"Color4fv(0,1,0,0.5)", "Materialfv(1032,4609,0,1,0,0.5)", "Materialfv(1032,4608,0,1,0,0.5)"}},
      {"glblendfunc", {}, {"BlendFunc(770,771)"}},
      {"glblendfunc", {L(1), L(0)}, {"BlendFunc(1,0)"}},
      {"glblendfunc", {S("dst_color"), S("bogus")}, {"BlendFunc(774,0)"}},
      {"glloadmatrix", {F(2), F(3), F(4), F(5)}, {"LoadMatrixd(2,3,4,5,0,1,0,0,0,0,1,0,0,0,0,1)"}},
      {"glviewport", {L(0), L(0), L(32), L(32)}, {"Viewport(0,0,64,64)"}},
      {"glscissor", {L(0), L(0), L(32), L(32)}, {"Scissor(0,0,32,32)"}},
      {"glhint", {S("fog"), S("nicest")}, {"Hint(3156,4354)"}},
      {"glhint", {}, {"Hint(0,0)"}},
      {"gltexparameter", {S("wrap_s")}, {}},
      {"gltexparameter", {S("border_color"), F(1), F(0), F(0), F(1)}, {"TexParameterfv(3553,4100,1,0,0,1)"}},
      {"gltexparameter", {S("wrap_t"), S("clamp")}, {"TexParameteri(3553,10243,10496)"}},
      {"gllogicop", {}, {"LogicOp(5380)"}},
      {"gllogicop", {S("foo")}, {"LogicOp(5379)"}},
      {"glenable", {S("foo")}, {}},
      {"glenable", {S("texture")}, {"Enable(3553)"}},
      {"gldisable", {S("light3")}, {"Disable(16387)"}},
      {"glcullface", {L(2)}, {"CullFace(1028)"}},
      {"glcullface", {}, {"CullFace(1029)"}},
      {"glmatrixmode", {L(1)}, {"MatrixMode(5889)"}},
      {"glpolygonmode", {L(1)}, {"PolygonMode(1029,6914)"}},
      {"glmaterial", {}, {"Materialfv(1032,5634,0,0,0,0)"}},
      {"glmaterial", {S("front"), S("shininess"), F(5)}, {"Materialfv(1028,5633,5,0,0,0)"}},
      {"gllight", {L(2), S("position"), F(1), F(2), F(3), F(4), F(5)}, {"Lightfv(16386,4611,1,2,3,4)"}},
      {"gllightmodel", {S("two_side"), F(1)}, {"LightModelfv(2898,1,0,0,0)"}},
      {"glclipplane", {L(3), F(1), F(2), F(3), F(4), F(5), F(6)}, {"ClipPlane(12291,1,2,3,4)"}},
      {"gllinestipple", {}, {"LineStipple(1,240)"}},
      {"gllinewidth", {F(1.5)}, {"LineWidth(3)"}},
      {"glpointsize", {F(2)}, {"PointSize(4)"}},
      {"glshademodel", {S("flat")}, {"ShadeModel(7424)"}},
      {"glshademodel", {L(1)}, {"ShadeModel(7425)"}},
      {"gltexenv", {L(0), S("decal")}, {"TexEnvfv(8960,8704,8449)"}},
      {"gltexgen", {S("t"), S("texture_gen_mode"), S("sphere_map")}, {"TexGenfv(8193,9472,9218,0,0,0)"}},
      {"gltexgen", {L(9), S("eye_plane"), F(1), F(2)}, {"TexGenfv(8192,9474,1,2,0,0)"}},
      {"glcolormask", {L(1), L(0), L(1), L(0)}, {"ColorMask(1,0,1,0)"}},
      {"glfog", {S("exp"), F(0.5)}, {"Fogi(2917,2048)", "Fogf(2914,0.5)"}},
      {"glfog", {}, {"Fogi(2917,9729)", "Fogf(2916,0)"}},
      {"glpushattrib", {}, {"PushAttrib(" + std::to_string(GL_ALL_ATTRIB_BITS) + ")"}},
      {"glrotate", {F(90), F(0), F(0), F(1)}, {"Rotatef(90,0,0,1)"}},
      {"gluortho2d", {F(-1), F(1), F(-2), F(2)}, {"Ortho(-1,1,-2,2,-1,1)"}},
  };
  for (const Case &c : cases) {
    // Only the record is reset between rows; the sketch keeps its state.
    clear_calls();
    std::vector<t_atom> args = c.args;
    send(x, c.msg, args);
    EXPECT_EQ(calls(), c.expected) << c.msg;
  }
  // Left by the last glcolor row, whose fourth atom was 0.5. No later row may change the sketch's
  // stored colour.
  EXPECT_EQ(x->color[3], 0.5f);
}

// With three atoms alpha becomes 1; it isn't left at an earlier value.
TEST_F(SketchGlCommands, ColorStoresTheSketchColour) {
  send(x, "glcolor", {F(0.25), F(0.5), F(0.75)});
  EXPECT_EQ(x->color[0], 0.25f);
  EXPECT_EQ(x->color[3], 1);
}

TEST_F(SketchGlCommands, VertexMovesThePen) {
  // The missing z counts as 0. The same point goes both to GL and to the sketch's pen.
  send(x, "glvertex", {F(1), F(2)});
  EXPECT_EQ(calls(), (std::vector<std::string>{"Vertex3fv(1,2,0)"}));
  EXPECT_EQ(x->pen[1], 2);
}

// More atoms than the call takes are ignored, never copied past the values' array.
TEST_F(SketchGlCommands, ExtraAtomsAreIgnored) {
  // Forty is well above the 16 values of a matrix, the longest list among these messages. The
  // final check asks merely that something was called; writing past an array would show as a crash
  // or under a memory checker.
  std::vector<t_atom> many(40, F(1));
  for (const char *msg : {"glloadmatrix", "glmultmatrix", "glmaterial", "gllight", "gllightmodel", "glclipplane",
                          "glcolor", "gltexgen", "gltexparameter", "glnormal", "glulookat"})
    send(x, msg, many);
  EXPECT_FALSE(calls().empty());
}

// GL doesn't allow a Begin inside an open block, so a shape, which brings its own Begin and End,
// has to close the user's block first. The sketch's inblock flag must follow, or a later message
// would send a second End.
TEST_F(SketchGlCommands, AShapeInsideABlockEndsTheBlockFirst) {
  send(x, "glbegin", {S("lines")});
  send(x, "glvertex");
  send(x, "point");
  const std::vector<std::string> expected = {"Begin(1)", "Vertex3fv(0,0,0)", "End()", "Begin(0)", "Vertex3f(0,0,0)",
                                             "End()"};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(x->inblock, 0);
}

TEST_F(SketchGlCommands, FinishAndFlushRunThePrologueFirst) {
  send(x, "glbegin");
  // GL refuses Finish between Begin and End, so the open block is ended first. By the time glflush
  // arrives no block is open, and it adds no End of its own.
  send(x, "glfinish");
  send(x, "glflush");
  EXPECT_EQ(calls(), (std::vector<std::string>{"Begin(1)", "End()", "Finish()", "Flush()"}));
}

// The GLU set-ups draw what they promise: a perspective camera sees the origin at the centre.
TEST_F(SketchGlCommands, GluCameraPutsTheOriginAtTheCentre) {
  send(x, "glmatrixmode", {S("projection")});
  // gluperspective and glulookat multiply onto the current matrix, so each needs its own matrix
  // selected and reset first. Without that the sketch's existing view would be mixed in.
  send(x, "glloadidentity");
  send(x, "gluperspective", {F(60), F(1), F(0.1), F(100)});
  send(x, "glmatrixmode", {S("modelview")});
  send(x, "glloadidentity");
  // The eye at (3, 3, 3) looks straight at the origin, so the origin lies on the view axis and
  // projects to the middle whatever the distance or angle.
  send(x, "glulookat", {F(3), F(3), F(3), F(0), F(0), F(0), F(0), F(1), F(0)});
  // Sent without a point, worldtoscreen projects the origin.
  std::vector<double> s = floats_of(send(x, "worldtoscreen"));
  ASSERT_EQ(s.size(), 3u);
  // The middle of a 32-pixel side is 16. The tolerance leaves room for a half-pixel difference in
  // how positions are counted; the third value, depth, isn't checked.
  EXPECT_NEAR(s[0], 16, 0.51);
  EXPECT_NEAR(s[1], 16, 0.51);
}

}  // namespace
