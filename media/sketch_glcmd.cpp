// The sketch's OpenGL command messages: each turns its atoms into one GL (or GLU) call on the
// sketch's context, with defaults for missing atoms and keyword tables for GL's enumerations.
#include <algorithm>
#include <cstring>

#include "kel/kel.h"
#include "media/media_internal_gl.h"

namespace {

// Turns messages made of atoms into single GL calls on a sketch's context. A message enters
// through the plain template, which makes the context current and runs the command only if there
// is one, or through one of three methods that first close an open glBegin block. Commands read
// atoms with small helpers that supply a default when one is missing, and find GL constants
// through name tables or number rules. Beyond GL's own state they share the sketch's inblock,
// color and pen fields. Errors are not checked here, so a bad combination is left for GL to
// refuse.
struct Name {
  const char *name;
  GLenum value;
};

// A symbol by its table, a missing or non-symbol atom as the empty name.
GLenum by_name(const t_atom *a, const Name *table, size_t n, GLenum fallback) {
  // gensym returns the same pointer for the same name, so comparing pointers is enough. A number
  // atom is not converted: it gets the fallback, and commands that accept numbers must test for
  // them first.
  t_symbol *s = a && a->a_type == A_SYM ? atom_getsym(a) : gensym("");
  for (size_t i = 0; i < n; ++i)
    if (s == gensym(table[i].name)) return table[i].value;
  return fallback;
}
// Works only on a real array: with a pointer, sizeof would give a wrong count.
#define BY_NAME(a, table, fallback) by_name(a, table, sizeof(table) / sizeof(table[0]), fallback)

// Accepts null, so the result of at() can be passed straight in.
bool is_number(const t_atom *a) { return a && (a->a_type == A_LONG || a->a_type == A_FLOAT); }
// Null stands for a missing atom, which by_name and is_number both understand.
const t_atom *at(long ac, t_atom *av, long i) { return i < ac ? av + i : nullptr; }
// The default applies only to a missing atom, and unless a caller says otherwise it is 0, which is
// often not GL's own default.
float fl(long ac, t_atom *av, long i, float d = 0) { return i < ac ? (float)atom_getfloat(av + i) : d; }
t_atom_long lg(long ac, t_atom *av, long i, t_atom_long d = 0) { return i < ac ? atom_getlong(av + i) : d; }
// Up to n floats from atom `from` on, 0 for missing ones; extra atoms are ignored.
void floats(long ac, t_atom *av, long from, int n, float *out) {
  // With two atoms 5 and 6, from 0 and n 3, the result is 5, 6, 0.
  for (int i = 0; i < n; ++i) out[i] = fl(ac, av, from + i);
}

// Same factors and order as the number list in blend_factor; a new factor has to go into both to
// be reachable both ways.
const Name kBlend[] = {{"zero", GL_ZERO},
                       {"one", GL_ONE},
                       {"dst_color", GL_DST_COLOR},
                       {"src_color", GL_SRC_COLOR},
                       {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
                       {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
                       {"src_alpha", GL_SRC_ALPHA},
                       {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
                       {"dst_alpha", GL_DST_ALPHA},
                       {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
                       {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE}};
const Name kBuffer[] = {{"color", GL_COLOR_BUFFER_BIT},
                        {"depth", GL_DEPTH_BUFFER_BIT},
                        {"stencil", GL_STENCIL_BUFFER_BIT},
                        {"accum", GL_ACCUM_BUFFER_BIT}};
// No value here is 0, which lets glenable and gldisable use 0 for an unknown name.
const Name kCapability[] = {
    {"fog", GL_FOG}, {"lighting", GL_LIGHTING}, {"line_stipple", GL_LINE_STIPPLE},
    {"polygon_stipple", GL_POLYGON_STIPPLE}, {"cull_face", GL_CULL_FACE}, {"alpha_test", GL_ALPHA_TEST},
    {"blend", GL_BLEND}, {"index_logic_op", GL_INDEX_LOGIC_OP}, {"color_logic_op", GL_COLOR_LOGIC_OP},
    {"dither", GL_DITHER}, {"stencil_test", GL_STENCIL_TEST}, {"depth_test", GL_DEPTH_TEST},
    {"clip_plane0", GL_CLIP_PLANE0}, {"clip_plane1", GL_CLIP_PLANE1}, {"clip_plane2", GL_CLIP_PLANE2},
    {"clip_plane3", GL_CLIP_PLANE3}, {"clip_plane4", GL_CLIP_PLANE4}, {"clip_plane5", GL_CLIP_PLANE5},
    {"light0", GL_LIGHT0}, {"light1", GL_LIGHT1}, {"light2", GL_LIGHT2}, {"light3", GL_LIGHT3},
    {"light4", GL_LIGHT4}, {"light5", GL_LIGHT5}, {"light6", GL_LIGHT6}, {"light7", GL_LIGHT7},
    {"texture_gen_s", GL_TEXTURE_GEN_S}, {"texture_gen_t", GL_TEXTURE_GEN_T}, {"texture_gen_r", GL_TEXTURE_GEN_R},
    {"texture_gen_q", GL_TEXTURE_GEN_Q}, {"point_smooth", GL_POINT_SMOOTH}, {"line_smooth", GL_LINE_SMOOTH},
    {"polygon_smooth", GL_POLYGON_SMOOTH}, {"scissor_test", GL_SCISSOR_TEST}, {"color_material", GL_COLOR_MATERIAL},
    {"normalize", GL_NORMALIZE}, {"auto_normal", GL_AUTO_NORMAL}, {"polygon_offset_point", GL_POLYGON_OFFSET_POINT},
    {"polygon_offset_line", GL_POLYGON_OFFSET_LINE}, {"polygon_offset_fill", GL_POLYGON_OFFSET_FILL},
    {"texture", GL_TEXTURE_2D}};
const Name kClipPlane[] = {{"clip_plane0", GL_CLIP_PLANE0}, {"clip_plane1", GL_CLIP_PLANE1},
                           {"clip_plane2", GL_CLIP_PLANE2}, {"clip_plane3", GL_CLIP_PLANE3},
                           {"clip_plane4", GL_CLIP_PLANE4}, {"clip_plane5", GL_CLIP_PLANE5}};
// Has the combined face as an entry because the fallback of glcullface is the back face alone.
const Name kCull[] = {{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}};
// The combined face needs no entry: material_face falls back to it.
const Name kFace[] = {{"front", GL_FRONT}, {"back", GL_BACK}};
const Name kMaterial[] = {{"ambient", GL_AMBIENT},
                          {"diffuse", GL_DIFFUSE},
                          {"specular", GL_SPECULAR},
                          {"emission", GL_EMISSION},
                          {"shininess", GL_SHININESS}};
const Name kLight[] = {{"light0", GL_LIGHT0}, {"light1", GL_LIGHT1}, {"light2", GL_LIGHT2}, {"light3", GL_LIGHT3},
                       {"light4", GL_LIGHT4}, {"light5", GL_LIGHT5}, {"light6", GL_LIGHT6}, {"light7", GL_LIGHT7}};
const Name kLightParam[] = {{"ambient", GL_AMBIENT},
                            {"diffuse", GL_DIFFUSE},
                            {"specular", GL_SPECULAR},
                            {"position", GL_POSITION},
                            {"spot_direction", GL_SPOT_DIRECTION},
                            {"spot_exponent", GL_SPOT_EXPONENT},
                            {"spot_cutoff", GL_SPOT_CUTOFF},
                            {"constant_attenuation", GL_CONSTANT_ATTENUATION},
                            {"linear_attenuation", GL_LINEAR_ATTENUATION},
                            {"quadratic_attenuation", GL_QUADRATIC_ATTENUATION}};
const Name kLightModel[] = {{"ambient", GL_LIGHT_MODEL_AMBIENT},
                            {"local_viewer", GL_LIGHT_MODEL_LOCAL_VIEWER},
                            {"two_side", GL_LIGHT_MODEL_TWO_SIDE}};
const Name kLogic[] = {{"clear", GL_CLEAR}, {"and", GL_AND},   {"and_inverse", GL_AND_REVERSE},
                       {"copy", GL_COPY},   {"noop", GL_NOOP}, {"xor", GL_XOR},
                       {"or", GL_OR},       {"nor", GL_NOR},   {"equiv", GL_EQUIV},
                       {"invert", GL_INVERT}, {"or_reverse", GL_OR_REVERSE}, {"copy_inverted", GL_COPY_INVERTED},
                       {"or_inverted", GL_OR_INVERTED}, {"nand", GL_NAND}, {"set", GL_SET}};
const Name kMatrixMode[] = {{"modelview", GL_MODELVIEW}, {"projection", GL_PROJECTION}, {"texture", GL_TEXTURE}};
const Name kPolygonMode[] = {{"fill", GL_FILL}, {"line", GL_LINE}, {"point", GL_POINT}};
const Name kHintTarget[] = {{"perspective_correction", GL_PERSPECTIVE_CORRECTION_HINT},
                            {"point_smooth", GL_POINT_SMOOTH_HINT},
                            {"line_smooth", GL_LINE_SMOOTH_HINT},
                            {"polygon_smooth", GL_POLYGON_SMOOTH_HINT},
                            {"fog", GL_FOG_HINT}};
const Name kHintMode[] = {{"dont_care", GL_DONT_CARE}, {"fastest", GL_FASTEST}, {"nicest", GL_NICEST}};
const Name kTexEnv[] = {{"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"blend", GL_BLEND}, {"replace", GL_REPLACE}};
const Name kTexCoord[] = {{"s", GL_S}, {"t", GL_T}, {"r", GL_R}, {"q", GL_Q}};
const Name kTexGenParam[] = {{"texture_gen_mode", GL_TEXTURE_GEN_MODE},
                             {"object_plane", GL_OBJECT_PLANE},
                             {"eye_plane", GL_EYE_PLANE}};
const Name kTexGenMode[] = {{"object_linear", GL_OBJECT_LINEAR}, {"sphere_map", GL_SPHERE_MAP}, {"eye_linear", GL_EYE_LINEAR}};
const Name kTexParam[] = {{"mag_filter", GL_TEXTURE_MAG_FILTER},
                          {"min_filter", GL_TEXTURE_MIN_FILTER},
                          {"wrap_s", GL_TEXTURE_WRAP_S},
                          {"wrap_t", GL_TEXTURE_WRAP_T},
                          {"border_color", GL_TEXTURE_BORDER_COLOR}};
// One table serves filters and wrap modes alike, so nothing here stops a filter value from being
// paired with a wrap parameter.
const Name kTexValue[] = {{"nearest", GL_NEAREST}, {"linear", GL_LINEAR}, {"clamp", GL_CLAMP}, {"repeat", GL_REPEAT}};
const Name kFog[] = {{"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}};

// Only a missing atom gives the caller's default. An unknown name or a number out of range gives
// GL_ZERO.
GLenum blend_factor(const t_atom *a, GLenum dflt) {
  if (!a) return dflt;
  if (is_number(a)) {
    static const GLenum numbers[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    t_atom_long n = atom_getlong(a);
    // 6 gives GL_SRC_ALPHA and 7 gives GL_ONE_MINUS_SRC_ALPHA; 0 and 11 both end as GL_ZERO, so
    // the first array entry only keeps the index equal to the number.
    return n >= 1 && n <= 10 ? numbers[n] : GL_ZERO;
  }
  return BY_NAME(a, kBlend, GL_ZERO);
}
// The material face: names, then numbers 1 back, 2 front, others front and back.
GLenum material_face(const t_atom *a) {
  // Null is not a number, so a missing atom falls through to the name lookup and means both faces.
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    return n == 1 ? GL_BACK : n == 2 ? GL_FRONT : GL_FRONT_AND_BACK;
  }
  return BY_NAME(a, kFace, GL_FRONT_AND_BACK);
}
// Numbers are not understood here: like unknown names, they select ambient and diffuse together.
GLenum material_param(const t_atom *a) { return BY_NAME(a, kMaterial, GL_AMBIENT_AND_DIFFUSE); }

using Cmd = void (*)(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av);

// Every command but glend, glfinish and glflush: the context made current and nothing more, so
// they may come between glbegin and glend.
template <Cmd F>
void *plain(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // The command is a template argument, so each one gets its own function with the signature the
  // message table needs. Because the test for a context is made here, commands do not repeat it.
  sketch_make_current(x);
  if (x->context) F(x, sketch_gl(), ac, av);
  return nullptr;
}

void c_begin(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  // GL does not allow nested blocks, so a second glbegin ends the first. The flag then tells
  // sketch_prologue that there is a block to close.
  if (x->inblock) gl->End();
  x->inblock = 1;
  gl->Begin(sketch_primitive(ac, av, GL_LINES));
}
void c_blendfunc(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // Without atoms this is the ordinary transparency blend that the view set-ups also choose.
  gl->BlendFunc(blend_factor(at(ac, av, 0), GL_SRC_ALPHA), blend_factor(at(ac, av, 1), GL_ONE_MINUS_SRC_ALPHA));
}
void c_clear(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // Clears one named buffer per message, or color and depth together when the atom is missing,
  // unknown or a number.
  gl->Clear(BY_NAME(at(ac, av, 0), kBuffer, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}
void c_clearcolor(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // With no atoms the clear color is transparent black, not the white of the view set-ups.
  gl->ClearColor(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3));
}
// A missing atom gives 0, the near end of the depth buffer, while GL itself starts with 1.
void c_cleardepth(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->ClearDepth(fl(ac, av, 0)); }
void c_clipplane(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const t_atom *a = at(ac, av, 0);
  GLenum plane = GL_CLIP_PLANE0;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    // GL numbers its planes consecutively, so 3 is GL_CLIP_PLANE0 + 3; 6 is out of range and
    // selects plane 0.
    plane = n >= 1 && n <= 5 ? GL_CLIP_PLANE0 + (GLenum)n : GL_CLIP_PLANE0;
  } else {
    plane = BY_NAME(a, kClipPlane, GL_CLIP_PLANE0);
  }
  const GLdouble eq[4] = {fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3), fl(ac, av, 4)};
  // GL transforms the equation by the inverse of the model matrix current now, so transforms sent
  // later do not move the plane.
  gl->ClipPlane(plane, eq);
}
void c_color(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  float c[4];
  floats(ac, av, 0, 3, c);
  // Fewer than four atoms means opaque: 1 0.5 becomes 1, 0.5, 0 with alpha 1.
  if (ac < 4) {
    c[3] = 1;
    gl->Color3fv(c);
  } else {
    c[3] = fl(ac, av, 3);
    gl->Color4fv(c);
  }
  // Remembered so that a view set-up or a rebuild can apply it again.
  std::memcpy(x->color, c, sizeof c);
  // Lit shapes take their color from the material, so it has to follow the current color. GL
  // allows this call inside a block too.
  gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
  gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
}
void c_colormask(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // A missing atom is 0 and blocks its channel: 1 1 1 leaves alpha unwritten, and no atoms at all
  // stop color writes.
  gl->ColorMask(fl(ac, av, 0) != 0, fl(ac, av, 1) != 0, fl(ac, av, 2) != 0, fl(ac, av, 3) != 0);
}
void c_colormaterial(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  gl->ColorMaterial(ac > 0 ? material_face(av) : GL_FRONT_AND_BACK,
                    ac > 1 ? material_param(av + 1) : GL_AMBIENT_AND_DIFFUSE);
}
void c_cullface(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const t_atom *a = at(ac, av, 0);
  GLenum face = GL_BACK;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    // The numbers differ from material_face outside 1 to 3: 0 means the back face here but both
    // faces there.
    face = n == 2 ? GL_FRONT : n == 3 ? GL_FRONT_AND_BACK : GL_BACK;
  } else if (a) {
    face = BY_NAME(a, kCull, GL_BACK);
  }
  gl->CullFace(face);
}
// Without an atom, depth writes are turned off.
void c_depthmask(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->DepthMask(lg(ac, av, 0) != 0); }
void c_depthrange(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->DepthRange(fl(ac, av, 0), fl(ac, av, 1)); }
void c_enable(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // An unknown or missing name is dropped here, without a call that would leave a GL error behind.
  if (GLenum cap = BY_NAME(at(ac, av, 0), kCapability, 0)) gl->Enable(cap);
}
void c_disable(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  if (GLenum cap = BY_NAME(at(ac, av, 0), kCapability, 0)) gl->Disable(cap);
}
void c_edgeflag(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->EdgeFlag(lg(ac, av, 0) != 0); }
// Fog: the mode by its name; the value is the density of the exponential modes and the end
// distance of the linear one.
void c_fog(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const GLenum mode = BY_NAME(at(ac, av, 0), kFog, GL_LINEAR);
  const float v = fl(ac, av, 1);
  gl->Fogi(GL_FOG_MODE, (GLint)mode);
  // So exp 0.5 sets the density to 0.5, while linear 20 ends the fog at distance 20 and leaves its
  // start as it was.
  gl->Fogf(mode == GL_LINEAR ? GL_FOG_END : GL_FOG_DENSITY, v);
}
void c_frustum(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // Multiplies onto the current matrix, as glortho does, so send glloadidentity first for a fresh
  // projection. GL refuses a near or far distance of 0, so all six atoms are needed.
  gl->Frustum(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3), fl(ac, av, 4), fl(ac, av, 5));
}
void c_hint(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // An unknown name is passed on as 0 and refused by GL, unlike in glenable, where it is dropped.
  gl->Hint(BY_NAME(at(ac, av, 0), kHintTarget, 0), BY_NAME(at(ac, av, 1), kHintMode, 0));
}
void c_light(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const t_atom *a = at(ac, av, 0);
  GLenum light = GL_LIGHT0;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    // 3 selects GL_LIGHT0 + 3; 8 is out of range and selects light 0.
    light = n >= 1 && n <= 7 ? GL_LIGHT0 + (GLenum)n : GL_LIGHT0;
  } else if (a) {
    light = BY_NAME(a, kLight, GL_LIGHT0);
  }
  const GLenum param = ac > 1 ? BY_NAME(av + 1, kLightParam, GL_AMBIENT) : GL_AMBIENT;
  float v[4];
  // Always four values, as colors and positions need; for a single-valued parameter such as
  // spot_cutoff GL reads only the first.
  floats(ac, av, 2, 4, v);
  // A position or spot direction is transformed by the model matrix current now, so the order of
  // this message and the transforms matters.
  gl->Lightfv(light, param, v);
}
void c_lightmodel(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  float v[4];
  floats(ac, av, 1, 4, v);
  // local_viewer and two_side use only the first of the four values.
  gl->LightModelfv(BY_NAME(at(ac, av, 0), kLightModel, GL_LIGHT_MODEL_AMBIENT), v);
}
void c_linestipple(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // The default pattern 240 is 0x00F0. GL reads it from the lowest bit, so it gives 4 pixels off,
  // 4 on and 8 off, each repeated by the factor.
  gl->LineStipple((GLint)lg(ac, av, 0, 1), (GLushort)lg(ac, av, 1, 240));
}
void c_linewidth(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  // Doubled along with the antialiased bitmap, so a width of 3 is sent as 6 and keeps its size
  // relative to the picture.
  gl->LineWidth(fl(ac, av, 0) * (sketch_fsaa_active(x) ? 2 : 1));
}
void c_loadidentity(t_sketch *, t_sketch_gl *gl, long, t_atom *) { gl->LoadIdentity(); }
void matrix_of(long ac, t_atom *av, GLdouble m[16]) {
  // Indexes 0, 5, 10 and 15 are the diagonal, so missing atoms leave an identity: a lone 2 scales
  // x by 2 and changes nothing else.
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1 : 0;
  // GL stores matrices by column, so atoms 12, 13 and 14, counted from 0, are the translation.
  for (long i = 0; i < ac && i < 16; ++i) m[i] = atom_getfloat(av + i);
}
void c_loadmatrix(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  GLdouble m[16];
  matrix_of(ac, av, m);
  gl->LoadMatrixd(m);
}
void c_multmatrix(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  GLdouble m[16];
  matrix_of(ac, av, m);
  gl->MultMatrixd(m);
}
void c_logicop(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // No atom and an unknown name differ: the first gives GL_AND_INVERTED, the second GL_COPY.
  gl->LogicOp(ac <= 0 ? GL_AND_INVERTED : BY_NAME(av, kLogic, GL_COPY));
}
void c_material(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const GLenum param = ac >= 2 ? material_param(av + 1) : GL_AMBIENT_AND_DIFFUSE;
  float v[4];
  floats(ac, av, 2, 4, v);
  // Changes only GL's material. x->color is left alone, so the next glcolor or view set-up
  // overwrites ambient and diffuse.
  gl->Materialfv(ac > 0 ? material_face(av) : GL_FRONT_AND_BACK, param, v);
}
void c_matrixmode(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const t_atom *a = at(ac, av, 0);
  GLenum mode = GL_MODELVIEW;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    mode = n == 1 ? GL_PROJECTION : n == 2 ? GL_TEXTURE : GL_MODELVIEW;
  } else if (a) {
    mode = BY_NAME(a, kMatrixMode, GL_MODELVIEW);
  }
  // Lasts until changed, and every later matrix message works on the matrix chosen here; the view
  // set-ups leave it on modelview.
  gl->MatrixMode(mode);
}
void c_normal(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  float v[3];
  floats(ac, av, 0, 3, v);
  gl->Normal3fv(v);
}
void c_ortho(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  gl->Ortho(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3), fl(ac, av, 4), fl(ac, av, 5));
}
void c_pointsize(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  // Scaled like the line width, to match the doubled bitmap.
  gl->PointSize(fl(ac, av, 0) * (sketch_fsaa_active(x) ? 2 : 1));
}
void c_polygonmode(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // The mode is the second atom and the face the first, so a lone atom changes the face and leaves
  // the mode at fill.
  const t_atom *a = at(ac, av, 1);
  GLenum mode = GL_FILL;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    mode = n == 1 ? GL_LINE : n == 2 ? GL_POINT : GL_FILL;
  } else if (a) {
    mode = BY_NAME(a, kPolygonMode, GL_FILL);
  }
  gl->PolygonMode(ac > 0 ? material_face(av) : GL_FRONT_AND_BACK, mode);
}
void c_polygonoffset(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->PolygonOffset(fl(ac, av, 0), fl(ac, av, 1)); }
// Restores GL's state but not the sketch's fields: x->color still holds the last glcolor, and a
// view set-up would use that one.
void c_popattrib(t_sketch *, t_sketch_gl *gl, long, t_atom *) { gl->PopAttrib(); }
void c_popmatrix(t_sketch *, t_sketch_gl *gl, long, t_atom *) { gl->PopMatrix(); }
void c_pushmatrix(t_sketch *, t_sketch_gl *gl, long, t_atom *) { gl->PushMatrix(); }
void c_pushattrib(t_sketch *, t_sketch_gl *gl, long, t_atom *) { gl->PushAttrib(GL_ALL_ATTRIB_BITS); }
void c_rect(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  gl->Rectf(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3));
}
void c_rotate(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // The angle comes first, in degrees, followed by the axis: 90 0 0 1 is a quarter turn around z.
  gl->Rotatef(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3));
}
// A missing factor is 0, not 1: a lone 2 flattens y and z, so a uniform scale needs all three.
void c_scale(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) { gl->Scalef(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2)); }
void c_scissor(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  gl->Scissor((GLint)lg(ac, av, 0), (GLint)lg(ac, av, 1), (GLsizei)lg(ac, av, 2), (GLsizei)lg(ac, av, 3));
}
void c_shademodel(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  bool smooth = false;
  // Of the names only smooth selects smooth shading; a number does so when it is not 0. Without an
  // atom the shading is flat.
  if (ac > 0) smooth = av->a_type == A_SYM ? atom_getsym(av) == gensym("smooth") : atom_getfloat(av) != 0;
  gl->ShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
}
void c_texcoord(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  float v[2];
  floats(ac, av, 0, 2, v);
  gl->TexCoord2fv(v);
}
void c_texenv(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // The mode is read from the second atom, and the first is not looked at. It travels as a float
  // because the vector form of the call takes floats.
  const GLfloat mode = (GLfloat)(ac > 1 ? BY_NAME(av + 1, kTexEnv, GL_MODULATE) : GL_MODULATE);
  gl->TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
}
void c_texgen(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  // The atoms are coordinate, parameter and value. For example 1 object_plane 0 1 0 0 selects GL_T
  // and passes 0, 1, 0, 0 as its plane.
  GLenum param = GL_TEXTURE_GEN_MODE;
  if (ac >= 2) {
    if (is_number(av + 1)) {
      t_atom_long n = atom_getlong(av + 1);
      param = n == 1 ? GL_OBJECT_PLANE : n == 2 ? GL_EYE_PLANE : GL_TEXTURE_GEN_MODE;
    } else {
      param = BY_NAME(av + 1, kTexGenParam, GL_TEXTURE_GEN_MODE);
    }
  }
  float v[4] = {0, 0, 0, 0};
  if (param == GL_TEXTURE_GEN_MODE && ac >= 3) {
    GLenum mode = GL_OBJECT_LINEAR;
    if (is_number(av + 2)) {
      t_atom_long n = atom_getlong(av + 2);
      // 2 and 3 select sphere map and eye linear; any other number, 1 included, is object linear.
      mode = n == 2 ? GL_SPHERE_MAP : n == 3 ? GL_EYE_LINEAR : GL_OBJECT_LINEAR;
    } else {
      mode = BY_NAME(av + 2, kTexGenMode, GL_OBJECT_LINEAR);
    }
    // The call takes floats even for a mode; the constants are small enough for a float to hold
    // exactly.
    v[0] = (float)mode;
  } else {
    floats(ac, av, 2, 4, v);
  }
  // A coordinate number outside 0..3 is GL_S, as an unknown name is.
  const t_atom *a = at(ac, av, 0);
  GLenum coord = GL_S;
  if (is_number(a)) {
    t_atom_long n = atom_getlong(a);
    // GL_S, GL_T, GL_R and GL_Q are consecutive, so 2 gives GL_R.
    coord = n >= 0 && n <= 3 ? GL_S + (GLenum)n : GL_S;
  } else if (a) {
    coord = BY_NAME(a, kTexCoord, GL_S);
  }
  gl->TexGenfv(coord, param, v);
}
void c_texparameter(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  const GLenum param = BY_NAME(at(ac, av, 0), kTexParam, 0);
  // The border color is the one parameter that takes four numbers; the others take one name from
  // the value table. Without a value atom those send nothing.
  if (param == GL_TEXTURE_BORDER_COLOR) {
    float v[4];
    floats(ac, av, 1, 4, v);
    gl->TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v);
  } else if (ac >= 2) {
    gl->TexParameteri(GL_TEXTURE_2D, param, (GLint)BY_NAME(av + 1, kTexValue, 0));
  }
}
void c_translate(t_sketch *, t_sketch_gl *gl, long ac, t_atom *av) {
  gl->Translatef(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2));
}
void c_vertex(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  float v[3];
  floats(ac, av, 0, 3, v);
  gl->Vertex3fv(v);
  // Keeps the last vertex, filled up to three coordinates, as the sketch's pen position.
  std::memcpy(x->pen, v, sizeof v);
}
void c_viewport(t_sketch *x, t_sketch_gl *gl, long ac, t_atom *av) {
  // Callers give sketch pixels: 0 0 100 50 becomes 0 0 200 100 in the doubled bitmap.
  const t_atom_long k = sketch_fsaa_active(x) ? 2 : 1;
  gl->Viewport((GLint)(lg(ac, av, 0) * k), (GLint)(lg(ac, av, 1) * k), (GLsizei)(lg(ac, av, 2) * k),
               (GLsizei)(lg(ac, av, 3) * k));
}
void c_lookat(t_sketch *, t_sketch_gl *, long ac, t_atom *av) {
  // Eye, target and up direction, three atoms each. A missing up direction is all 0 and defines no
  // view, so send all nine.
  sketch_glu_lookat(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3), fl(ac, av, 4), fl(ac, av, 5),
                    fl(ac, av, 6), fl(ac, av, 7), fl(ac, av, 8));
}
void c_ortho2d(t_sketch *, t_sketch_gl *, long ac, t_atom *av) {
  sketch_glu_ortho2d(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3));
}
void c_perspective(t_sketch *, t_sketch_gl *, long ac, t_atom *av) {
  // Field of view in degrees, aspect, near and far, as in the call that sketch_view makes.
  sketch_glu_perspective(fl(ac, av, 0), fl(ac, av, 1), fl(ac, av, 2), fl(ac, av, 3));
}

// The three that run the drawing prologue.
void *m_end(t_sketch *x, t_symbol *, long, t_atom *) {
  // The prologue ends a block only if one is open, so a stray glend causes no GL error.
  sketch_prologue(x);
  return nullptr;
}
void *m_finish(t_sketch *x, t_symbol *, long, t_atom *) {
  sketch_prologue(x);
  // The prologue comes first because GL does not allow a finish or a flush inside a block.
  if (x->context) sketch_gl()->Finish();
  return nullptr;
}
void *m_flush(t_sketch *x, t_symbol *, long, t_atom *) {
  sketch_prologue(x);
  if (x->context) sketch_gl()->Flush();
  return nullptr;
}

}  // namespace

void sketch_glcmd_register(t_class *c) {
  // A new command needs its function above and a row here. Rows go through plain unless the
  // command must close an open block first.
  static const struct {
    const char *name;
    void *(*fn)(t_sketch *, t_symbol *, long, t_atom *);
  } table[] = {
      {"glbegin", plain<c_begin>},
      {"glend", m_end},
      {"glfinish", m_finish},
      {"glflush", m_flush},
      {"glblendfunc", plain<c_blendfunc>},
      {"glclear", plain<c_clear>},
      {"glclearcolor", plain<c_clearcolor>},
      {"glcleardepth", plain<c_cleardepth>},
      {"glclipplane", plain<c_clipplane>},
      {"glcolor", plain<c_color>},
      {"glcolormask", plain<c_colormask>},
      {"glcolormaterial", plain<c_colormaterial>},
      {"glcullface", plain<c_cullface>},
      {"gldepthmask", plain<c_depthmask>},
      {"gldepthrange", plain<c_depthrange>},
      {"gldisable", plain<c_disable>},
      {"glenable", plain<c_enable>},
      {"gledgeflag", plain<c_edgeflag>},
      {"glfog", plain<c_fog>},
      {"glfrustum", plain<c_frustum>},
      {"glhint", plain<c_hint>},
      {"gllight", plain<c_light>},
      {"gllightmodel", plain<c_lightmodel>},
      {"gllinestipple", plain<c_linestipple>},
      {"gllinewidth", plain<c_linewidth>},
      {"glloadidentity", plain<c_loadidentity>},
      {"glloadmatrix", plain<c_loadmatrix>},
      {"glmultmatrix", plain<c_multmatrix>},
      {"gllogicop", plain<c_logicop>},
      {"glmaterial", plain<c_material>},
      {"glmatrixmode", plain<c_matrixmode>},
      {"glnormal", plain<c_normal>},
      {"glortho", plain<c_ortho>},
      {"glpointsize", plain<c_pointsize>},
      {"glpolygonmode", plain<c_polygonmode>},
      {"glpolygonoffset", plain<c_polygonoffset>},
      {"glpopattrib", plain<c_popattrib>},
      {"glpopmatrix", plain<c_popmatrix>},
      {"glpushattrib", plain<c_pushattrib>},
      {"glpushmatrix", plain<c_pushmatrix>},
      {"glrect", plain<c_rect>},
      {"glrotate", plain<c_rotate>},
      {"glscale", plain<c_scale>},
      {"glscissor", plain<c_scissor>},
      {"glshademodel", plain<c_shademodel>},
      {"gltexcoord", plain<c_texcoord>},
      {"gltexenv", plain<c_texenv>},
      {"gltexgen", plain<c_texgen>},
      {"gltexparameter", plain<c_texparameter>},
      {"gltranslate", plain<c_translate>},
      {"glvertex", plain<c_vertex>},
      {"glviewport", plain<c_viewport>},
      {"glulookat", plain<c_lookat>},
      {"gluortho2d", plain<c_ortho2d>},
      {"gluperspective", plain<c_perspective>},
  };
  // A_GIMME hands over the whole atom list unchecked, which is why the commands do their own
  // counting and type tests.
  for (const auto &e : table) class_addmethod(c, (method)e.fn, e.name, A_GIMME, 0);
}
