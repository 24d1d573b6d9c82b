// Geometry drawn from matrices: each cell of a float32, float64 or long matrix is a vertex
// whose planes carry position, texture coordinates, normal, colour and edge flag; the
// primitive messages choose how the vertices join.
#include <cmath>
#include <cstring>
#include <vector>

#include "render_internal.h"

namespace {

struct Prim {
  const char *name;
  GLenum mode;
};
// The table serves twice: mode_of looks modes up in it and render_geometry_register makes a
// message of each name. The two grids share their modes with tri_strip and quad_strip, so the mode
// alone cannot tell a grid; render_geometry compares the symbol for that.
const Prim prims[] = {{"points", GL_POINTS},         {"lines", GL_LINES},         {"line_strip", GL_LINE_STRIP},
                      {"line_loop", GL_LINE_LOOP},   {"triangles", GL_TRIANGLES}, {"tri_strip", GL_TRIANGLE_STRIP},
                      {"tri_fan", GL_TRIANGLE_FAN},  {"quads", GL_QUADS},         {"quad_strip", GL_QUAD_STRIP},
                      {"polygon", GL_POLYGON},       {"tri_grid", GL_TRIANGLE_STRIP}, {"quad_grid", GL_QUAD_STRIP}};

// A name missing from the table falls back to GL_LINES without an error.
GLenum mode_of(t_symbol *s) {
  for (const Prim &p : prims)
    if (!std::strcmp(p.name, s->s_name)) return p.mode;
  return GL_LINES;
}

// A value of the matrix's type at a byte address, as a float.
enum Elem { E_F32, E_F64, E_LONG };
// The bytes are copied out with memcpy, so the address needs no alignment. A long is read as 32
// bits, matching the element size of 4 and the GL_INT used for arrays; above 16777216 a float no
// longer holds every whole number.
inline float value(const uint8_t *p, Elem e) {
  if (e == E_F32) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  if (e == E_F64) {
    double d;
    std::memcpy(&d, p, 8);
    return (float)d;
  }
  int32_t l;
  std::memcpy(&l, p, 4);
  return (float)l;
}

// A view of the matrix's memory that owns nothing, so the data must stay in place until the draw
// is done. Nothing here checks bounds: callers keep row, column and plane in range.
struct Geometry {
  const uint8_t *data;
  Elem elem;
  size_t esize;
  int32_t planes, cols, rows;
  int64_t s0, s1;  // bytes per cell, per row
  // With five float32 planes and ten columns, s0 is 20 and s1 is 200, so row 2, column 3 starts at
  // byte 460. The widening to 64 bits comes before the products, so large matrices do not
  // overflow.
  const uint8_t *cell(int32_t r, int32_t c) const { return data + (int64_t)r * s1 + (int64_t)c * s0; }
  float plane(int32_t r, int32_t c, int32_t p) const { return value(cell(r, c) + (size_t)p * esize, elem); }
};

// out must not be the same array as a or b, since it is written while they are still being read.
void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector becomes a tiny one instead of dividing by zero, so no NaN enters the sums of
// grid_normals.
void normalize(float n[3]) {
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len == 0) {
    n[0] = n[1] = n[2] = 1e-6f;
    return;
  }
  n[0] /= len, n[1] /= len, n[2] /= len;
}

// Two-plane matrices lie flat at z 0.
void position(const Geometry &g, int32_t r, int32_t c, float v[3]) {
  v[0] = g.plane(r, c, 0);
  v[1] = g.plane(r, c, 1);
  v[2] = g.planes > 2 ? g.plane(r, c, 2) : 0;
}

// Smoothed vertex normals of a grid: the normalised sum of the face normals around each vertex.
std::vector<float> grid_normals(const Geometry &g) {
  const int32_t R = g.rows, C = g.cols;
  // Both arrays hold three floats per vertex, row after row. A grid has one face fewer than
  // vertices each way, so the last row and column of face stay zero.
  std::vector<float> face((size_t)R * C * 3, 0.0f), smooth((size_t)R * C * 3, 0.0f);
  for (int32_t i = 0; i + 1 < R; i++)
    for (int32_t j = 0; j + 1 < C; j++) {
      float A[3], B[3], Cc[3], D[3];
      position(g, i, j, A), position(g, i, j + 1, B), position(g, i + 1, j, Cc), position(g, i + 1, j + 1, D);
      float ab[3], ca[3], dc[3], bd[3], n[3] = {0, 0, 0}, t[3];
      // The four edges run round the cell, and the cross products at its corners are summed, so a
      // bent cell gets an average normal. With columns along +x and rows along +y, a flat unit
      // cell sums to (0, 0, -4) and faces -z; rows running along -y turn it to +z.
      for (int k = 0; k < 3; k++) ab[k] = A[k] - B[k], ca[k] = Cc[k] - A[k], dc[k] = D[k] - Cc[k], bd[k] = B[k] - D[k];
      cross(ab, ca, t);
      for (int k = 0; k < 3; k++) n[k] += t[k];
      cross(ca, dc, t);
      for (int k = 0; k < 3; k++) n[k] += t[k];
      cross(dc, bd, t);
      for (int k = 0; k < 3; k++) n[k] += t[k];
      cross(bd, ab, t);
      for (int k = 0; k < 3; k++) n[k] += t[k];
      // Scaled to unit length before the smoothing, so large faces weigh no more than small ones.
      normalize(n);
      std::memcpy(&face[((size_t)i * C + j) * 3], n, sizeof n);
    }
  for (int32_t i = 0; i < R; i++)
    for (int32_t j = 0; j < C; j++) {
      float n[3] = {0, 0, 0};
      for (int di = -1; di <= 0; di++)
        for (int dj = -1; dj <= 0; dj++) {
          const int32_t fi = i + di, fj = j + dj;
          // Faces outside the grid are skipped: a corner vertex takes one face, an edge vertex
          // two, an inner one four.
          if (fi < 0 || fj < 0 || fi + 1 >= R || fj + 1 >= C) continue;
          for (int k = 0; k < 3; k++) n[k] += face[((size_t)fi * C + fj) * 3 + k];
        }
      normalize(n);
      std::memcpy(&smooth[((size_t)i * C + j) * 3], n, sizeof n);
    }
  return smooth;
}

struct Ignore {
  bool textures, normals, colors, edges;
};

// Sends one cell. Each group of planes goes out only if the matrix holds all of it: seven planes
// give texture coordinates but no normal, which needs eight. A computed normal passed in takes the
// place of planes 5 to 7. The glVertex call has to come last, because it emits the vertex with the
// attributes current at that moment.
void vertex(const Geometry &g, int32_t r, int32_t c, const Ignore &ig, const float *normal) {
  const int32_t P = g.planes;
  if (normal) glNormal3fv(normal);
  if (P >= 13 && !ig.edges) glEdgeFlag(g.plane(r, c, 12) > 0);
  if (P >= 12 && !ig.colors) glColor4f(g.plane(r, c, 8), g.plane(r, c, 9), g.plane(r, c, 10), g.plane(r, c, 11));
  if (P >= 8 && !normal && !ig.normals) glNormal3f(g.plane(r, c, 5), g.plane(r, c, 6), g.plane(r, c, 7));
  if (P >= 5 && !ig.textures) glTexCoord2f(g.plane(r, c, 3), g.plane(r, c, 4));
  if (P == 2) {
    glVertex2f(g.plane(r, c, 0), g.plane(r, c, 1));
  } else {
    glVertex3f(g.plane(r, c, 0), g.plane(r, c, 1), g.plane(r, c, 2));
  }
}

// The immediate-mode drawer: strips along dimension 0 by default, along dimension 1 for a
// single column or when the strips run per column; a grid joins neighbouring rows.
void draw_immediate(const Geometry &g, bool grid, bool column_strips, GLenum mode, const Ignore &ig,
                    const std::vector<float> &normals) {
  if (g.planes > 16) return;
  // One column of ten rows becomes a single strip of ten vertices, not ten strips of one. A single
  // row stays a row even when column strips are asked for.
  const bool transpose = !grid && ((g.cols == 1 && g.rows > 1) || (column_strips && !(g.rows == 1 && g.cols > 1)));
  const int32_t w = transpose ? g.rows : g.cols, h = transpose ? g.cols : g.rows;
  // A grid joins each row to the one below, so one row alone gives nothing to draw.
  if (grid && h < 2) return;
  const float *nbase = normals.empty() ? nullptr : normals.data();
  for (int32_t r = 0; r < (grid ? h - 1 : h); r++) {
    glBegin(mode);
    for (int32_t c = 0; c < w; c++) {
      // The swap is undone here, since cells and normals are both addressed by the matrix's real
      // row and column.
      const int32_t row = transpose ? c : r, col = transpose ? r : c;
      vertex(g, row, col, ig, nbase ? nbase + ((size_t)row * g.cols + col) * 3 : nullptr);
      // Alternating between row r and r + 1 makes the zigzag that triangle and quad strips expect.
      // Grids are never transposed, so r and c are the true row and column.
      if (grid) vertex(g, r + 1, c, ig, nbase ? nbase + ((size_t)(r + 1) * g.cols + c) * 3 : nullptr);
    }
    glEnd();
  }
}

// The same strips as the immediate-mode drawer, handed to GL as arrays over the matrix's own
// cells: one call per strip instead of a call per value. Taken when the cells of a row follow
// each other (as in every matrix of the library) and no edge flags are drawn.
bool draw_fast(const Geometry &g, bool grid, bool column_strips, GLenum mode, const Ignore &ig,
               const std::vector<float> &normals, GLenum type) {
  // Returns false before touching any GL state, which lets the caller fall back on draw_immediate.
  // True means the matrix is dealt with, even when a one-row grid drew nothing.
  const int32_t P = g.planes;
  // Vertices are numbered straight across rows, which holds only without padding: ten cells of 12
  // bytes need a row stride of exactly 120. Matrices of more than 12 planes are refused too, so a
  // test for exactly 12 is enough for colour below.
  if (P > 12 || g.s1 != (int64_t)g.cols * g.s0) return false;
  const bool transpose = !grid && ((g.cols == 1 && g.rows > 1) || (column_strips && !(g.rows == 1 && g.cols > 1)));
  if (grid && g.rows < 2) return true;
  const bool tex = P >= 5 && !ig.textures, col = P == 12 && !ig.colors;
  const bool nor = !normals.empty() || (P >= 8 && !ig.normals);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (tex) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (nor) glEnableClientState(GL_NORMAL_ARRAY);
  if (col) glEnableClientState(GL_COLOR_ARRAY);
  // Points GL at one run of vertices. Offsets follow the plane layout: for float32, texture
  // coordinates start at byte 12, normals at 20 and colours at 32. Computed normals are always
  // floats and have a stride of their own. These are client memory addresses, so no array buffer
  // may be bound, or GL would take them as offsets.
  auto pointers = [&](const uint8_t *base, GLsizei stride, const float *nbase, GLsizei nstride) {
    glVertexPointer(P == 2 ? 2 : 3, type, stride, base);
    if (tex) glTexCoordPointer(2, type, stride, base + 3 * g.esize);
    if (nor) {
      if (nbase) glNormalPointer(GL_FLOAT, nstride, nbase);
      else glNormalPointer(type, stride, base + 5 * g.esize);
    }
    if (col) glColorPointer(4, type, stride, base + 8 * g.esize);
  };
  const float *n = normals.empty() ? nullptr : normals.data();
  if (grid) {
    // Every strip of the grid in one call, the strips parted by the restart index.
    pointers(g.data, (GLsizei)g.s0, n, 12);
    // The indices depend on the grid's size alone: they are made again only when it changes.
    static thread_local std::vector<GLuint> idx;
    // The size the cached indices were made for; it is updated only after they are complete.
    static thread_local int32_t idx_rows = 0, idx_cols = 0;
    if (idx_rows != g.rows || idx_cols != g.cols) {
      idx.clear();
      // Two indices per column and one restart for each strip; the first strip needs no restart,
      // so one place stays spare. Three rows of two columns give 0 2 1 3, restart, 2 4 3 5: nine
      // of the ten reserved.
      idx.reserve((size_t)(g.rows - 1) * ((size_t)g.cols * 2 + 1));
      for (int32_t r = 0; r + 1 < g.rows; r++) {
        if (r) idx.push_back(0xFFFFFFFFu);
        for (int32_t c = 0; c < g.cols; c++) {
          idx.push_back((GLuint)(r * g.cols + c));
          idx.push_back((GLuint)((r + 1) * g.cols + c));
        }
      }
      idx_rows = g.rows, idx_cols = g.cols;
    }
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    glDrawRangeElements(mode, 0, (GLuint)(g.rows * g.cols - 1), (GLsizei)idx.size(), GL_UNSIGNED_INT, idx.data());
    glDisable(GL_PRIMITIVE_RESTART);
  } else if (!transpose) {
    pointers(g.data, (GLsizei)g.s0, n, 12);
    // The pointers stay at the first cell, and each row starts r * cols vertices further on.
    for (int32_t r = 0; r < g.rows; r++) glDrawArrays(mode, r * g.cols, g.cols);
  } else {
    for (int32_t c = 0; c < g.cols; c++) {
      // Down a column the next vertex is a whole row away, so the strides are s1 for the cells and
      // cols * 12 bytes for the normals, and the base moves one cell per column.
      pointers(g.data + (int64_t)c * g.s0, (GLsizei)g.s1, n ? n + (size_t)c * 3 : nullptr, (GLsizei)(g.cols * 12));
      glDrawArrays(mode, 0, g.rows);
    }
  }
  // Each array enabled above is disabled under the same condition; one left on would make a later
  // draw read through a stale pointer.
  glDisableClientState(GL_VERTEX_ARRAY);
  if (tex) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (nor) glDisableClientState(GL_NORMAL_ARRAY);
  if (col) glDisableClientState(GL_COLOR_ARRAY);
  return true;
}

// The vertex-array path, taken when edge flags are in use.
void draw_arrays(t_zek_render *, const Geometry &g, GLenum mode, const Ignore &ig, GLenum type, void *indexdata,
                 int32_t indexcount, GLenum indextype, bool rows_as_strips) {
  // Needs at least 13 planes, since the edge flag is read from plane 12 without a check.
  const int32_t P = g.planes;
  // Four columns by three rows give three strips of four when rows are strips, otherwise four
  // strips of three. A single row is always taken as one strip.
  const int64_t vstride = rows_as_strips || g.rows == 1 ? g.s0 : g.s1;
  const int64_t step = rows_as_strips || g.rows == 1 ? g.s1 : g.s0;
  const int32_t per_strip = rows_as_strips || g.rows == 1 ? g.cols : g.rows;
  const int32_t strips = g.rows == 1 ? 1 : rows_as_strips ? g.rows : g.cols;
  glEnableClientState(GL_VERTEX_ARRAY);
  const bool tex = P >= 5 && !ig.textures, nor = P >= 8 && !ig.normals, col = P >= 12 && !ig.colors;
  if (tex) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (nor) glEnableClientState(GL_NORMAL_ARRAY);
  if (col) glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  std::vector<GLboolean> edges((size_t)per_strip);
  // An index list is drawn once, over the first strip only.
  for (int32_t s = 0; s < (indexdata ? 1 : strips); s++) {
    const uint8_t *base = g.data + (int64_t)s * step;
    glVertexPointer(P >= 3 ? 3 : 2, type, (GLsizei)vstride, base);
    if (tex) glTexCoordPointer(2, type, (GLsizei)vstride, base + 3 * g.esize);
    if (nor) glNormalPointer(type, (GLsizei)vstride, base + 5 * g.esize);
    if (col) glColorPointer(4, type, (GLsizei)vstride, base + 8 * g.esize);
    // GL takes edge flags as booleans, not in the matrix's type, so they are converted for each
    // strip into a packed array, which is what the stride of 0 states.
    for (int32_t v = 0; v < per_strip; v++) edges[v] = value(base + v * vstride + 12 * g.esize, g.elem) > 0;
    glEdgeFlagPointer(0, edges.data());
    if (indexdata) {
      glDrawElements(mode, indexcount, indextype, indexdata);
    } else {
      glDrawArrays(mode, 0, per_strip);
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  if (tex) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (nor) glDisableClientState(GL_NORMAL_ARRAY);
  if (col) glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
}

// Takes the matrix name, then optionally an index matrix, a primitive and words for planes to
// ignore. It checks the matrix, describes it as a Geometry, settles normals and material, then
// picks a drawer: draw_fast with draw_immediate as its fallback without edge flags, draw_arrays
// with them.
void *render_geometry(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  t_symbol *name = ac > 0 ? atom_getsym(av) : _sym_nothing;
  void *m = name != _sym_nothing ? zek_object_findregistered(name) : nullptr;
  // Zeroed info and null data let the checks below work even if the matrix fills in neither.
  t_zek_matrix_info info{};
  uint8_t *data = nullptr;
  if (m) {
    zek_object_method(m, rsym.getinfo, &info);
    zek_object_method(m, rsym.getdata, &data);
  }
  // Every failure below ends the frame begun, so nothing pushed stays on GL's stacks.
  if (!m) {
    post("zek.gl.render: couldn't get matrix object %s!", name->s_name);
    render_draw_end(x);
    return nullptr;
  }
  const char *problem = nullptr;
  if (!data) problem = "zek.gl.render: null data ptr for geometry matrix!";
  else if (info.planecount < 2) problem = "zek.gl.render: geometry matrix needs at least two planes.";
  else if (info.type != _sym_float32 && info.type != _sym_float64 && info.type != _sym_long)
    problem = "zek.gl.render: data type for geometry must be float32, float64, or long.";
  if (problem) {
    error("%s", problem);
    render_draw_end(x);
    return nullptr;
  }
  Geometry g{};
  g.data = data;
  g.elem = info.type == _sym_float32 ? E_F32 : info.type == _sym_float64 ? E_F64 : E_LONG;
  g.esize = g.elem == E_F64 ? 8 : 4;
  g.planes = info.planecount;
  g.cols = info.dim[0];
  g.rows = info.dimcount >= 2 ? info.dim[1] : 1;
  g.s0 = info.dimstride[0];
  // A 1D matrix counts as one row whose stride is its whole size.
  g.s1 = info.dimcount >= 2 ? info.dimstride[1] : (int64_t)info.size;
  const GLenum type = g.elem == E_F32 ? GL_FLOAT : g.elem == E_F64 ? GL_DOUBLE : GL_INT;

  // An index matrix, then the primitive of this draw and the planes to ignore.
  intptr_t next = 1;
  // next is the place of the primitive in the arguments: 1 in "geo tri_grid", 2 in "geo idx
  // tri_grid", where idx was accepted as an index list.
  std::vector<uint8_t> indices;
  int32_t indexcount = 0;
  GLenum indextype = 0;
  if (ac > 1 && av[1].a_type == A_SYM) {
    if (void *im = zek_object_findregistered(atom_getsym(av + 1))) {
      t_zek_matrix_info ii{};
      uint8_t *idata = nullptr;
      zek_object_method(im, rsym.getinfo, &ii);
      zek_object_method(im, rsym.getdata, &idata);
      if (ii.dimcount != 1) {
        error("zek.gl.render: vertex list matrix must be 1D.");
      } else if (ii.type != _sym_long && ii.type != _sym_char) {
        error("zek.gl.render: vertex list matrix type must be long or char.");
      } else if (idata) {
        indextype = ii.type == _sym_long ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE;
        indexcount = ii.dim[0];
        // The indices are read from a copy: drawing never changes the patch's matrix.
        const size_t esize = ii.type == _sym_long ? 4 : 1;
        indices.resize((size_t)indexcount * esize);
        // The source may have gaps between its cells; the copy is packed, as glDrawElements needs.
        for (int32_t i = 0; i < indexcount; i++)
          std::memcpy(indices.data() + i * esize, idata + (size_t)i * (size_t)ii.dimstride[0], esize);
        next = 2;
      }
    }
  }
  t_symbol *prim = x->prim;
  // A primitive named here holds for this draw only; x->prim is left as it was.
  if (ac > next && av[next].a_type == A_SYM) prim = atom_getsym(av + next);
  Ignore ig{};
  // The ignore words start after the primitive's place: in "geo tri_grid ignore_colors" the loop
  // begins at argument 2.
  for (intptr_t i = next + 1; i < ac; i++) {
    t_symbol *s = atom_getsym(av + i);
    if (s == gensym("ignore_textures")) ig.textures = true;
    else if (s == gensym("ignore_normals")) ig.normals = true;
    else if (s == gensym("ignore_colors")) ig.colors = true;
    else if (s == gensym("ignore_edges")) ig.edges = true;
  }
  const GLenum mode = mode_of(prim);
  // Compared by symbol, because the mode of a grid is the same as that of a plain strip.
  const bool grid = prim == rsym.tri_grid || prim == rsym.quad_grid;
  const bool edges = g.planes >= 13 && !ig.edges;

  // The current ob3d, if there is one, decides the lighting and material; otherwise the renderer's
  // own attributes do.
  void *lit = zek_gl_current_ob3d_get(0) ? ob3d_zekob_get((t_zek_ob3d *)zek_gl_current_ob3d_get(0)) : (void *)x;
  const bool lighting = zek_attr_getlong(lit, rsym.lighting_enable) != 0;
  const bool colors = g.planes >= 12 && !ig.colors;
  std::vector<float> normals;
  // Normals are computed only for a lit grid with a z plane whose own normals are absent or
  // ignored.
  if (lighting && (g.planes < 8 || ig.normals) && grid && g.planes >= 3) {
    normals = grid_normals(g);
    ig.normals = false;
  }
  const bool material = lighting && colors && zek_attr_getlong(lit, rsym.auto_material);
  if (material) {
    // The attributes are saved so that the glPopAttrib after the draw undoes the colour material.
    // The faces and the diffuse property are chosen before enabling, because enabling at once
    // copies the current colour into the material.
    glPushAttrib(0xFFFFF);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  } else if (!lighting) {
    glDisable(GL_COLOR_MATERIAL);
  }
  if (!edges) {
    const bool column_strips = x->geom_rows == 0 && !grid && g.rows > 1;
    if (!draw_fast(g, grid, column_strips, mode, ig, normals, type)) draw_immediate(g, grid, column_strips, mode, ig, normals);
  } else if (!indices.empty()) {
    // Indices past the vertices of a strip are held to its last vertex.
    const uint32_t last = (uint32_t)(g.cols - 1);
    for (int32_t i = 0; i < indexcount; i++) {
      if (indextype == GL_UNSIGNED_INT) {
        uint32_t v;
        std::memcpy(&v, indices.data() + i * 4, 4);
        if (v > last) v = last;
        std::memcpy(indices.data() + i * 4, &v, 4);
      } else if (indices[i] > last) {
        // Only byte indices come here, and one greater than last proves that last fits in a byte
        // too.
        indices[i] = (uint8_t)last;
      }
    }
    draw_arrays(x, g, mode, ig, type, indices.data(), indexcount, indextype, true);
  } else {
    draw_arrays(x, g, mode, ig, type, nullptr, 0, 0, x->geom_rows != 0 || grid);
  }
  if (material) glPopAttrib();
  render_draw_end(x);
  return nullptr;
}

// The message's own name is the value: sending tri_strip stores that symbol, and it stays the
// default primitive until another such message comes.
void *render_primitive(t_zek_render *x, t_symbol *s, intptr_t, t_atom *) {
  x->prim = s;
  return nullptr;
}

}  // namespace

void render_geometry_register(t_class *c) {
  zek_class_addmethod(c, (method)render_geometry, "zek_matrix", ZEK_METHOD_DEFER_LOW, 0);
  // Every name in the table leads to the same handler, so a new row in prims needs no registration
  // of its own.
  for (const Prim &p : prims) zek_class_addmethod(c, (method)render_primitive, p.name, ZEK_METHOD_DEFER_LOW, 0);
}
