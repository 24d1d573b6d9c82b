// Shapes gathered on the CPU under the real GL table. Two layers keep a redraw of many small
// shapes from costing a software-rasterizer draw each:
// - Model-view pushes: a shape pushes the model-view matrix, moves and turns it, draws a few
//   vertices and pops it again; sent to Mesa, every such matrix change ends the draw being
//   gathered. Here the push of a sketch shape (asked for with sketch_glbatch_hold_next just
//   before it, by code that sends nothing to GL but through the table until its pop) is kept on
//   the CPU with the translations, rotations and scales after it, and the block's vertices and
//   normals are sent already moved, so GL's matrix never changes. Positions reach eye space
//   through the same product of matrices, and normals through its inverse transpose. Other
//   pushes (an external's, which may mix the table with GL's own entries) go to GL at once.
// - Vertices: the blocks between Begin and End are kept in a vertex array (position, normal,
//   colour, texture coordinate each) as triangles, lines or points, and reach GL as one
//   glDrawArrays per run of the same kind when anything else is called. Colours, normals and
//   texture coordinates are kept as the current values on the CPU meanwhile, and materials
//   (which cannot change what unlit vertices show) are given to GL after the draw; GL's current
//   values are then set to what the calls would have left. Blocks are gathered only while GL's
//   state draws them alike as split primitives: polygons filled on both sides, smooth shading,
//   no line stipple and no smoothing of lines or polygons, no array buffer or program bound.
// Whatever else is called first gives GL what is held (`materialize`, `flush`), so every other
// call sees exactly GL's own state; a call inside a gathered block first opens the block in GL
// and sends it the vertices gathered before that call. Callers see the same sequence of calls on the
// table either way; the recording tables of the tests sit above this layer.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "media/media_internal_gl.h"
#include "platform/gl/gl_egl.h"

namespace {

t_sketch_gl raw;  // Mesa's own entries

// The array entries the gathered vertices are drawn with, resolved beside the table's.
struct ArrayEntries {
  void(APIENTRY *EnableClientState)(GLenum);
  void(APIENTRY *VertexPointer)(GLint, GLenum, GLsizei, const void *);
  void(APIENTRY *NormalPointer)(GLenum, GLsizei, const void *);
  void(APIENTRY *ColorPointer)(GLint, GLenum, GLsizei, const void *);
  void(APIENTRY *TexCoordPointer)(GLint, GLenum, GLsizei, const void *);
  void(APIENTRY *DrawArrays)(GLenum, GLint, GLsizei);
  void(APIENTRY *TexCoord4fv)(const GLfloat *);
};
ArrayEntries arrays{};
bool arrays_ok = false;
bool gather_enabled = true;

struct Vertex {
  float pos[3], normal[3], color[4], tex[2];
};
struct Run {
  GLenum mode;
  GLint first;
  GLsizei count;
};
struct Material {
  GLenum face, pname;
  float v[4];
};

// What is gathered on this thread, for the context bound on it.
struct Gather {
  bool open = false;   // GL's state was read and allows gathering
  bool lit = false;    // lighting is enabled: materials go to GL at once
  GLint matrix_mode = 0, modelview_depth = 0;
  bool texgen = false;
  // The current values as the calls so far left them (GL's own until the next flush).
  float color[4], normal[3], tex[4];
  bool color_set = false, normal_set = false, tex_set = false;
  std::vector<Material> materials;
  bool in_block = false;  // a gathered block is open
  bool block_in_gl = false;  // the open block was given to GL: its calls go straight there
  GLenum prim = 0;
  std::vector<Vertex> block;  // the open block's vertices
  std::vector<Vertex> out;    // finished blocks, split into triangles, lines or points
  std::vector<Run> runs;
};
thread_local Gather gather;
constexpr size_t kMaxGathered = size_t(1) << 16;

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

// --- Gathered vertices ---

// Splits the open block into independent primitives appended to the output: triangles keep
// the block's winding, lines its segments, and an incomplete primitive is dropped, as GL drops
// it.
void split_block() {
  Gather &g = gather;
  const std::vector<Vertex> &v = g.block;
  const size_t n = v.size();
  GLenum kind = GL_TRIANGLES;
  const size_t before = g.out.size();
  auto put = [&](size_t a) { g.out.push_back(v[a]); };
  switch (g.prim) {
    case GL_POINTS:
      kind = GL_POINTS;
      for (size_t i = 0; i < n; ++i) put(i);
      break;
    case GL_LINES:
      kind = GL_LINES;
      for (size_t i = 0; i + 1 < n; i += 2) put(i), put(i + 1);
      break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      kind = GL_LINES;
      for (size_t i = 0; i + 1 < n; ++i) put(i), put(i + 1);
      if (g.prim == GL_LINE_LOOP && n >= 2) put(n - 1), put(0);
      break;
    case GL_TRIANGLES:
      for (size_t i = 0; i + 2 < n; i += 3) put(i), put(i + 1), put(i + 2);
      break;
    case GL_TRIANGLE_STRIP:
      for (size_t i = 0; i + 2 < n; ++i) {
        if (i % 2) put(i + 1), put(i), put(i + 2);
        else put(i), put(i + 1), put(i + 2);
      }
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      for (size_t i = 1; i + 1 < n; ++i) put(0), put(i), put(i + 1);
      break;
    case GL_QUADS:
      for (size_t i = 0; i + 3 < n; i += 4) put(i), put(i + 1), put(i + 3), put(i + 1), put(i + 2), put(i + 3);
      break;
    case GL_QUAD_STRIP:
      for (size_t i = 0; i + 3 < n; i += 2) put(i), put(i + 1), put(i + 2), put(i + 1), put(i + 3), put(i + 2);
      break;
    default:
      break;
  }
  const GLsizei added = GLsizei(g.out.size() - before);
  if (!added) return;
  if (!g.runs.empty() && g.runs.back().mode == kind) g.runs.back().count += added;
  else g.runs.push_back(Run{kind, GLint(before), added});
}

// The gathered vertices drawn, and GL's current values and materials set to what the calls
// left. Outside a block only.
void draw_gathered() {
  Gather &g = gather;
  if (!g.out.empty()) {
    raw.PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    const Vertex *v = g.out.data();
    const GLsizei stride = sizeof(Vertex);
    arrays.EnableClientState(GL_VERTEX_ARRAY);
    arrays.EnableClientState(GL_NORMAL_ARRAY);
    arrays.EnableClientState(GL_COLOR_ARRAY);
    arrays.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    arrays.VertexPointer(3, GL_FLOAT, stride, v->pos);
    arrays.NormalPointer(GL_FLOAT, stride, v->normal);
    arrays.ColorPointer(4, GL_FLOAT, stride, v->color);
    arrays.TexCoordPointer(2, GL_FLOAT, stride, v->tex);
    for (const Run &r : g.runs) arrays.DrawArrays(r.mode, r.first, r.count);
    raw.PopClientAttrib();
    g.out.clear();
    g.runs.clear();
  }
  // The values of enabled arrays are undefined after a draw: GL gets the ones the calls left.
  raw.Color4fv(g.color);
  raw.Normal3fv(g.normal);
  arrays.TexCoord4fv(g.tex);
  for (const Material &m : g.materials) raw.Materialfv(m.face, m.pname, m.v);
  g.materials.clear();
}

// Ends gathering: what is gathered reaches GL. Inside a gathered block, the block is opened
// in GL with the vertices gathered for it, and its remaining vertices go straight to GL.
void flush() {
  Gather &g = gather;
  if (!g.open) return;
  if (g.in_block && !g.block_in_gl) {
    draw_gathered();
    raw.Begin(g.prim);
    for (const Vertex &v : g.block) {
      raw.Color4fv(v.color);
      raw.Normal3fv(v.normal);
      raw.TexCoord2f(v.tex[0], v.tex[1]);
      raw.Vertex3f(v.pos[0], v.pos[1], v.pos[2]);
    }
    // The current values stay those after the last call, which may follow the last vertex.
    raw.Color4fv(g.color);
    raw.Normal3fv(g.normal);
    if (g.tex_set) raw.TexCoord2f(g.tex[0], g.tex[1]);
    g.block.clear();
    g.block_in_gl = true;
    g.open = false;
    return;
  }
  if (!g.in_block) draw_gathered();
  g.open = false;
}

// Starts gathering when GL's state draws split primitives alike; false leaves the calls to GL.
bool open_gather() {
  Gather &g = gather;
  if (g.open) return true;
  if (!gather_enabled || !arrays_ok || g.in_block) return false;
  GLint modes[2] = {0, 0}, shade = 0, buffer = 0, program = 0, client_unit = 0;
  raw.GetIntegerv(GL_POLYGON_MODE, modes);
  raw.GetIntegerv(GL_SHADE_MODEL, &shade);
  raw.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  raw.GetIntegerv(GL_CURRENT_PROGRAM, &program);
  raw.GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_unit);
  if (modes[0] != GL_FILL || modes[1] != GL_FILL || shade != GL_SMOOTH || buffer || program ||
      client_unit != GL_TEXTURE0 || raw.IsEnabled(GL_LINE_STIPPLE) || raw.IsEnabled(GL_LINE_SMOOTH) ||
      raw.IsEnabled(GL_POLYGON_SMOOTH) || raw.IsEnabled(GL_POINT_SMOOTH))
    return false;
  // Lit, or with colours tracked into materials, materials cannot wait for the draw.
  g.lit = raw.IsEnabled(GL_LIGHTING) || raw.IsEnabled(GL_COLOR_MATERIAL);
  g.texgen = raw.IsEnabled(GL_TEXTURE_GEN_S) || raw.IsEnabled(GL_TEXTURE_GEN_T) || raw.IsEnabled(GL_TEXTURE_GEN_R) ||
             raw.IsEnabled(GL_TEXTURE_GEN_Q);
  raw.GetIntegerv(GL_MATRIX_MODE, &g.matrix_mode);
  raw.GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &g.modelview_depth);
  raw.GetFloatv(GL_CURRENT_COLOR, g.color);
  raw.GetFloatv(GL_CURRENT_NORMAL, g.normal);
  raw.GetFloatv(GL_CURRENT_TEXTURE_COORDS, g.tex);
  g.color_set = g.normal_set = g.tex_set = false;
  g.open = true;
  return true;
}

// Gives GL the held push: GL's stack then holds what it would have held all along.
void materialize() {
  if (!held.holding) return;
  flush();
  held.holding = false;
  raw.PushMatrix();
  raw.MultMatrixd(held.m);
}

// Whether GL's state lets a push be held: the model-view matrix chosen, room on its stack (a
// push GL would refuse is left to GL, which reports it) and no texture coordinates generated
// (object-linear ones come from the vertex as sent, which must not move).
bool can_hold() {
  thread_local GLint room = 0;  // the same for every context of Mesa
  if (!room) raw.GetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &room);
  if (gather.open) return gather.matrix_mode == GL_MODELVIEW && gather.modelview_depth < room && !gather.texgen;
  GLint mode = 0, depth = 0;
  raw.GetIntegerv(GL_MATRIX_MODE, &mode);
  if (mode != GL_MODELVIEW) return false;
  raw.GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth < room && !raw.IsEnabled(GL_TEXTURE_GEN_S) && !raw.IsEnabled(GL_TEXTURE_GEN_T) &&
         !raw.IsEnabled(GL_TEXTURE_GEN_R) && !raw.IsEnabled(GL_TEXTURE_GEN_Q);
}

// Entries that need not end gathering nor see a held push given to GL first: they neither read
// the model-view matrix, the vertices nor the current values, and change nothing gathered
// vertices show.
constexpr std::string_view kKeepsGathering[] = {"GetError", "IsEnabled"};
template <size_t N>
constexpr bool listed(const std::string_view (&list)[N], std::string_view name) {
  for (std::string_view k : list)
    if (k == name) return true;
  return false;
}

#define SKETCH_GL_PASS(ret, name, params, args, count)               \
  ret pass_##name params {                                           \
    if constexpr (!listed(kKeepsGathering, #name)) {                 \
      flush();                                                       \
      materialize();                                                 \
    }                                                                \
    held.hold_next = false;                                          \
    return raw.name args;                                            \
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

// Whether calls go to the gathered block rather than to GL.
bool gathering_block() { return gather.open && gather.in_block && !gather.block_in_gl; }

void held_Begin(GLenum prim) {
  held.hold_next = false;
  if (held.holding && !held.in_block) {
    if (!held.normal_ready) normal_matrix();
    // A transform without an inverse is left to GL, which handles its normals its own way.
    if (held.normal_singular) materialize();
  }
  held.in_block = true;
  Gather &g = gather;
  const bool known = prim <= GL_POLYGON;
  if (!g.in_block && known && open_gather()) {
    g.in_block = true;
    g.block_in_gl = false;
    g.prim = prim;
    g.block.clear();
    return;
  }
  flush();
  raw.Begin(prim);
}
void held_End(void) {
  held.hold_next = false;
  held.in_block = false;
  Gather &g = gather;
  if (g.in_block) {
    g.in_block = false;
    if (!g.block_in_gl) {
      split_block();
      g.block.clear();
      // Bounded memory: a long redraw reaches GL in parts.
      if (g.out.size() > kMaxGathered) draw_gathered();
      return;
    }
    g.block_in_gl = false;
  }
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
  flush();
  materialize();
  raw.PushMatrix();
}

void held_PopMatrix(void) {
  if (held.holding && !held.in_block) {
    held.holding = false;
    return;
  }
  flush();
  materialize();
  raw.PopMatrix();
}

void held_MatrixMode(GLenum mode) {
  // Choosing the stack already chosen changes nothing in GL.
  if (gather.open && !gather.in_block && (GLint)mode == gather.matrix_mode && mode != GL_TEXTURE) {
    held.hold_next = false;
    return;
  }
  pass_MatrixMode(mode);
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

// A vertex as GL's immediate mode would take it, after the held transform.
void emit_vertex(GLfloat x, GLfloat y, GLfloat z) {
  if (gathering_block()) {
    Gather &g = gather;
    Vertex v;
    v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
    std::memcpy(v.normal, g.normal, sizeof v.normal);
    std::memcpy(v.color, g.color, sizeof v.color);
    v.tex[0] = g.tex[0], v.tex[1] = g.tex[1];
    g.block.push_back(v);
    return;
  }
  // A vertex outside any block: GL says what that is.
  if (!gather.in_block) flush();
  raw.Vertex3f(x, y, z);
}

void emit_normal(GLfloat x, GLfloat y, GLfloat z) {
  if (gather.open) {
    gather.normal[0] = x, gather.normal[1] = y, gather.normal[2] = z;
    gather.normal_set = true;
    if (!gathering_block() && gather.in_block) raw.Normal3f(x, y, z);
    return;
  }
  raw.Normal3f(x, y, z);
}

void held_Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding) return emit_vertex(x, y, z);
  const double *m = held.m;
  emit_vertex((GLfloat)(m[0] * x + m[4] * y + m[8] * z + m[12]), (GLfloat)(m[1] * x + m[5] * y + m[9] * z + m[13]),
              (GLfloat)(m[2] * x + m[6] * y + m[10] * z + m[14]));
}
void held_Vertex3fv(const GLfloat *v) { held_Vertex3f(v[0], v[1], v[2]); }

void held_Normal3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!held.holding) return emit_normal(x, y, z);
  if (!held.normal_ready) normal_matrix();
  if (held.normal_singular) {
    // Outside a block the push can still be given to GL, which handles such normals its way.
    materialize();
    return emit_normal(x, y, z);
  }
  const double *n = held.n;
  emit_normal((GLfloat)(n[0] * x + n[1] * y + n[2] * z), (GLfloat)(n[3] * x + n[4] * y + n[5] * z),
              (GLfloat)(n[6] * x + n[7] * y + n[8] * z));
}
void held_Normal3fv(const GLfloat *v) { held_Normal3f(v[0], v[1], v[2]); }

// Current values: kept on the CPU while gathering; inside a block given to GL they go there too.
void set_color(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Gather &s = gather;
  if (!s.open) return raw.Color4f(r, g, b, a);
  s.color[0] = r, s.color[1] = g, s.color[2] = b, s.color[3] = a;
  s.color_set = true;
  if (s.in_block && s.block_in_gl) raw.Color4f(r, g, b, a);
}
void held_Color3fv(const GLfloat *c) {
  if (!gather.open) return raw.Color3fv(c);
  set_color(c[0], c[1], c[2], 1);
}
void held_Color4fv(const GLfloat *c) {
  if (!gather.open) return raw.Color4fv(c);
  set_color(c[0], c[1], c[2], c[3]);
}
void held_Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { set_color(r, g, b, a); }

void held_TexCoord2f(GLfloat s, GLfloat t) {
  Gather &g = gather;
  if (!g.open) return raw.TexCoord2f(s, t);
  g.tex[0] = s, g.tex[1] = t, g.tex[2] = 0, g.tex[3] = 1;
  g.tex_set = true;
  if (g.in_block && g.block_in_gl) raw.TexCoord2f(s, t);
}
void held_TexCoord2fv(const GLfloat *v) { held_TexCoord2f(v[0], v[1]); }

void held_Materialfv(GLenum face, GLenum pname, const GLfloat *v) {
  Gather &g = gather;
  // Unlit, a material changes nothing the gathered vertices show: it reaches GL after them.
  // Only names GL takes are kept (any other goes to GL, which reports it), and only values of
  // four components.
  const bool face_ok = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
  const bool four = pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION ||
                    pname == GL_AMBIENT_AND_DIFFUSE;
  if (g.open && !g.lit && !g.in_block && face_ok && four && v) {
    // An earlier value this one wholly replaces is dropped, so the list stays short.
    auto faces = [](GLenum f) { return f == GL_FRONT ? 1 : f == GL_BACK ? 2 : 3; };
    auto names = [](GLenum n) { return n == GL_AMBIENT ? 1 : n == GL_DIFFUSE ? 2 : n == GL_AMBIENT_AND_DIFFUSE ? 3 : n == GL_SPECULAR ? 4 : 8; };
    const int f = faces(face), n = names(pname);
    std::erase_if(g.materials, [&](const Material &m) {
      return (faces(m.face) & ~f) == 0 && (names(m.pname) & ~n) == 0;
    });
    g.materials.push_back(Material{face, pname, {v[0], v[1], v[2], v[3]}});
    held.hold_next = false;
    return;
  }
  pass_Materialfv(face, pname, v);
}

bool held_context_bind(void *ctx) {
  flush();
  materialize();
  held.hold_next = false;
  held.in_block = false;
  gather.in_block = false;
  gather.block_in_gl = false;
  gather.block.clear();
  return raw.context_bind(ctx);
}

}  // namespace

void sketch_glbatch_hold_next(void) { held.hold_next = true; }

void sketch_glbatch_gather(bool on) {
  flush();
  gather_enabled = on;
}

void sketch_glbatch_install(t_sketch_gl *t) {
  raw = *t;
  arrays.EnableClientState = reinterpret_cast<decltype(arrays.EnableClientState)>(platgl::gl_proc("glEnableClientState"));
  arrays.VertexPointer = reinterpret_cast<decltype(arrays.VertexPointer)>(platgl::gl_proc("glVertexPointer"));
  arrays.NormalPointer = reinterpret_cast<decltype(arrays.NormalPointer)>(platgl::gl_proc("glNormalPointer"));
  arrays.ColorPointer = reinterpret_cast<decltype(arrays.ColorPointer)>(platgl::gl_proc("glColorPointer"));
  arrays.TexCoordPointer = reinterpret_cast<decltype(arrays.TexCoordPointer)>(platgl::gl_proc("glTexCoordPointer"));
  arrays.DrawArrays = reinterpret_cast<decltype(arrays.DrawArrays)>(platgl::gl_proc("glDrawArrays"));
  arrays.TexCoord4fv = reinterpret_cast<decltype(arrays.TexCoord4fv)>(platgl::gl_proc("glTexCoord4fv"));
  arrays_ok = arrays.EnableClientState && arrays.VertexPointer && arrays.NormalPointer && arrays.ColorPointer &&
              arrays.TexCoordPointer && arrays.DrawArrays && arrays.TexCoord4fv;
#define SKETCH_GL_SET(ret, name, params, args, count) t->name = pass_##name;
  SKETCH_GL_FUNCS(SKETCH_GL_SET)
#undef SKETCH_GL_SET
  t->Begin = held_Begin;
  t->End = held_End;
  t->PushMatrix = held_PushMatrix;
  t->PopMatrix = held_PopMatrix;
  t->MatrixMode = held_MatrixMode;
  t->Translatef = held_Translatef;
  t->Rotatef = held_Rotatef;
  t->Scalef = held_Scalef;
  t->Vertex3f = held_Vertex3f;
  t->Vertex3fv = held_Vertex3fv;
  t->Normal3f = held_Normal3f;
  t->Normal3fv = held_Normal3fv;
  t->Color3fv = held_Color3fv;
  t->Color4fv = held_Color4fv;
  t->Color4f = held_Color4f;
  t->TexCoord2f = held_TexCoord2f;
  t->TexCoord2fv = held_TexCoord2fv;
  t->Materialfv = held_Materialfv;
  t->context_bind = held_context_bind;
}
