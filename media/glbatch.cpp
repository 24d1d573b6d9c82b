// Model-view pushes held on the CPU under the real GL table. A shape pushes the model-view
// matrix, moves and turns it, draws a few vertices and pops it again; sent to Mesa, every such
// matrix change ends the draw being gathered, so a redraw of many small shapes costs one
// software-rasterizer draw per shape. Here the push of a sketch shape (asked for with
// sketch_glbatch_hold_next just before it, by code that sends nothing to GL but through the
// table until its pop) is kept on the CPU with the translations, rotations and scales after it,
// and the block's vertices and normals are sent already moved, so GL's matrix never changes and
// consecutive shapes reach the rasterizer as one draw. Other pushes (an external's, which may
// mix the table with GL's own entries) go to GL at once. The pixels
// are those GL would draw: positions reach eye space through the same product of matrices, and
// normals through its inverse transpose. Whatever else is called while a push is held first
// gives GL the push for real (`materialize`), so every other call sees exactly GL's own state.
// Callers see the same sequence of calls on the table either way; the recording tables of the
// tests sit above this layer.
#include <cmath>
#include <cstring>
#include <string_view>

#include "media/media_internal_gl.h"

namespace {

t_sketch_gl raw;  // Mesa's own entries

struct Batch {
  bool holding = false;  // a model-view push is held on the CPU
  double m[16];          // its transform relative to GL's matrix, column-major
  bool normal_ready = false;
  bool normal_singular = false;
  double n[9];  // inverse transpose of m's upper 3 x 3, row-major
  bool in_block = false;   // between Begin and End
  bool hold_next = false;  // the next call is a shape's push, which may be held
};

// GL binds contexts per thread, so what is held belongs to the context bound on this thread;
// a bind gives it to GL first.
thread_local Batch held;

void identity(double *m) {
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// m = m * t, both column-major.
void mult(double *m, const double *t) {
  double r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * t[c * 4 + k];
      r[c * 4 + row] = s;
    }
  std::memcpy(m, r, sizeof r);
  held.normal_ready = false;
}

// Gives GL the held push: GL's stack then holds what it would have held all along.
void materialize() {
  if (!held.holding) return;
  held.holding = false;
  raw.PushMatrix();
  raw.MultMatrixd(held.m);
}

// Whether GL's state lets a push be held: the model-view matrix chosen, room on its stack (a
// push GL would refuse is left to GL, which reports it) and no texture coordinates generated
// (object-linear ones come from the vertex as sent, which must not move).
bool can_hold() {
  GLint mode = 0, depth = 0;
  raw.GetIntegerv(GL_MATRIX_MODE, &mode);
  if (mode != GL_MODELVIEW) return false;
  thread_local GLint room = 0;  // the same for every context of Mesa
  if (!room) raw.GetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &room);
  raw.GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth < room && !raw.IsEnabled(GL_TEXTURE_GEN_S) && !raw.IsEnabled(GL_TEXTURE_GEN_T) &&
         !raw.IsEnabled(GL_TEXTURE_GEN_R) && !raw.IsEnabled(GL_TEXTURE_GEN_Q);
}

// Entries that need not see a held push given to GL first: they neither read the model-view
// matrix nor could fail because of it.
constexpr std::string_view kNoMatrix[] = {"Color3fv", "Color4fv",    "Color4f", "Materialfv",
                                          "TexCoord2f", "TexCoord2fv", "GetError"};
template <size_t N>
constexpr bool listed(const std::string_view (&list)[N], std::string_view name) {
  for (std::string_view k : list)
    if (k == name) return true;
  return false;
}

#define SKETCH_GL_PASS(ret, name, params, args, count)   \
  ret pass_##name params {                               \
    if constexpr (!listed(kNoMatrix, #name)) materialize(); \
    held.hold_next = false;                              \
    return raw.name args;                                \
  }
SKETCH_GL_FUNCS(SKETCH_GL_PASS)
#undef SKETCH_GL_PASS

// The inverse transpose of the held transform's upper 3 x 3, as GL takes normals to eye space.
void normal_matrix() {
  const double *m = held.m;
  // a[r][c] = m[c * 4 + r]
  const double a00 = m[0], a01 = m[4], a02 = m[8], a10 = m[1], a11 = m[5], a12 = m[9], a20 = m[2], a21 = m[6],
               a22 = m[10];
  const double c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
  const double c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
  const double c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  held.normal_ready = true;
  held.normal_singular = det == 0;
  if (held.normal_singular) return;
  // The cofactor matrix divided by the determinant is the inverse transpose.
  const double n[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  for (int i = 0; i < 9; ++i) held.n[i] = n[i] / det;
}

void held_Begin(GLenum prim) {
  held.hold_next = false;
  if (held.holding && !held.in_block) {
    if (!held.normal_ready) normal_matrix();
    // A transform without an inverse is left to GL, which handles its normals its own way.
    if (held.normal_singular) materialize();
  }
  held.in_block = true;
  raw.Begin(prim);
}
void held_End(void) {
  held.hold_next = false;
  held.in_block = false;
  raw.End();
}

void held_PushMatrix(void) {
  const bool asked = held.hold_next;
  held.hold_next = false;
  if (asked && !held.in_block && !held.holding && can_hold()) {
    held.holding = true;
    identity(held.m);
    held.normal_ready = false;
    return;
  }
  materialize();
  raw.PushMatrix();
}

void held_PopMatrix(void) {
  if (held.holding && !held.in_block) {
    held.holding = false;
    return;
  }
  materialize();
  raw.PopMatrix();
}

void held_Translatef(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding || held.in_block) return pass_Translatef(x, y, z);
  double t[16];
  identity(t);
  t[12] = x, t[13] = y, t[14] = z;
  mult(held.m, t);
}

void held_Scalef(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding || held.in_block) return pass_Scalef(x, y, z);
  double t[16];
  identity(t);
  t[0] = x, t[5] = y, t[10] = z;
  mult(held.m, t);
}

void held_Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding || held.in_block) return pass_Rotatef(angle, x, y, z);
  // GL's rotation about the normalized axis; a (nearly) zero axis leaves the matrix as it is.
  double ax = x, ay = y, az = z;
  const double len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len <= 1e-4) return;
  ax /= len, ay /= len, az /= len;
  const double a = angle * (M_PI / 180.0), s = std::sin(a), c = std::cos(a), k = 1 - c;
  double t[16];
  identity(t);
  t[0] = ax * ax * k + c, t[4] = ax * ay * k - az * s, t[8] = ax * az * k + ay * s;
  t[1] = ay * ax * k + az * s, t[5] = ay * ay * k + c, t[9] = ay * az * k - ax * s;
  t[2] = az * ax * k - ay * s, t[6] = az * ay * k + ax * s, t[10] = az * az * k + c;
  mult(held.m, t);
}

void held_Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding) return raw.Vertex3f(x, y, z);
  const double *m = held.m;
  raw.Vertex3f((GLfloat)(m[0] * x + m[4] * y + m[8] * z + m[12]), (GLfloat)(m[1] * x + m[5] * y + m[9] * z + m[13]),
               (GLfloat)(m[2] * x + m[6] * y + m[10] * z + m[14]));
}
void held_Vertex3fv(const GLfloat *v) { held_Vertex3f(v[0], v[1], v[2]); }

void held_Normal3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding) return raw.Normal3f(x, y, z);
  if (!held.normal_ready) normal_matrix();
  if (held.normal_singular) {
    // Outside a block the push can still be given to GL, which handles such normals its way.
    materialize();
    return raw.Normal3f(x, y, z);
  }
  const double *n = held.n;
  raw.Normal3f((GLfloat)(n[0] * x + n[1] * y + n[2] * z), (GLfloat)(n[3] * x + n[4] * y + n[5] * z),
               (GLfloat)(n[6] * x + n[7] * y + n[8] * z));
}
void held_Normal3fv(const GLfloat *v) { held_Normal3f(v[0], v[1], v[2]); }

bool held_context_bind(void *ctx) {
  materialize();
  held.hold_next = false;
  held.in_block = false;
  return raw.context_bind(ctx);
}

}  // namespace

void sketch_glbatch_hold_next(void) { held.hold_next = true; }

void sketch_glbatch_install(t_sketch_gl *t) {
  raw = *t;
#define SKETCH_GL_SET(ret, name, params, args, count) t->name = pass_##name;
  SKETCH_GL_FUNCS(SKETCH_GL_SET)
#undef SKETCH_GL_SET
  t->Begin = held_Begin;
  t->End = held_End;
  t->PushMatrix = held_PushMatrix;
  t->PopMatrix = held_PopMatrix;
  t->Translatef = held_Translatef;
  t->Rotatef = held_Rotatef;
  t->Scalef = held_Scalef;
  t->Vertex3f = held_Vertex3f;
  t->Vertex3fv = held_Vertex3fv;
  t->Normal3f = held_Normal3f;
  t->Normal3fv = held_Normal3fv;
  t->context_bind = held_context_bind;
}
