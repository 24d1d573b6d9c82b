// The sketch's pen and shape commands: pen moves and settings, flat figures at absolute or
// pen-relative positions, and tessellated shapes drawn at the pen with the shape orientation.
#include <cmath>

#include "kel/kel.h"
#include "media/media_internal_gl.h"

namespace {

// Moves the sketch's pen, stores its shape and text settings, and draws figures with
// immediate-mode GL. Flat figures pass through one function that sends their points untransformed
// and leaves the pen on the last one. Tessellated shapes are drawn around the pen, between
// shape_begin and shape_end, and do not move it. Their meshes depend on state set by earlier
// messages: the orientation, the slice counts and, for all but circles and ellipses, the primitive
// in x->prim. Arguments left out take defaults, and arc angles arrive in degrees and are turned
// into radians with kDeg.
constexpr double kDeg = M_PI / 180.0;

// Shapes are tessellated from the slice counts; beyond this a single shape would take minutes.
constexpr t_atom_long kMaxSlices = 4096;

// Argument i as a float, or dflt when the message is too short. Defaults taken from an earlier
// argument are how one number can size a whole shape.
float arg(long ac, t_atom *av, long i, float dflt = 0) { return i < ac ? (float)atom_getfloat(av + i) : dflt; }

// The stored counts are whatever the message gave; they are brought into 0 to kMaxSlices here, at
// each use. -5 becomes 0 and 10000 becomes 4096.
t_atom_long slices(const t_sketch *x, int i) {
  t_atom_long n = x->slices[i];
  return n < 0 ? 0 : n > kMaxSlices ? kMaxSlices : n;
}

void vertex(t_sketch_gl *gl, const float p[3]) { gl->Vertex3f(p[0], p[1], p[2]); }

// The unit vector of (p - a) x (b - p); zero when the cross product is.
void normal_of(const float p[3], const float a[3], const float b[3], float n[3]) {
  const double u[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]}, v[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
  // For p = (0,0,0), a = (0,1,0), b = (1,0,0): u = (0,-1,0), v = (1,0,0) and the product is
  // (0,0,1). With a the previous and b the next corner, a figure running counter-clockwise seen
  // from +z gets a normal towards +z.
  double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // Coinciding or collinear points give length 0; the test keeps NaN out of the normal.
  for (int i = 0; i < 3; ++i) n[i] = r == 0 ? 0.f : (float)(c[i] / r);
}

void set_pen(t_sketch *x, const float p[3]) {
  for (int i = 0; i < 3; ++i) x->pen[i] = p[i];
}

// The shape transform: model view pushed, moved to the pen, turned about x, then y, then z.
t_sketch_gl *shape_begin(t_sketch *x) {
  sketch_prologue(x);
  t_sketch_gl *gl = sketch_gl();
  gl->MatrixMode(GL_MODELVIEW);
  sketch_glbatch_hold_next();
  // Each shape must reach shape_end, or the model view stack keeps growing.
  gl->PushMatrix();
  // GL applies the last transform to a vertex first, so a point is turned about z, then y, then x,
  // and moved to the pen at the end. Reordering these calls would swing shapes around the origin
  // instead of the pen.
  gl->Translatef(x->pen[0], x->pen[1], x->pen[2]);
  gl->Rotatef(x->orient[0], 1, 0, 0);
  gl->Rotatef(x->orient[1], 0, 1, 0);
  gl->Rotatef(x->orient[2], 0, 0, 1);
  return gl;
}
void shape_end(t_sketch_gl *gl) { gl->PopMatrix(); }

// Relative: coordinates left out add 0, so one argument shifts the pen along x alone.
void *sk_move(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (int i = 0; i < 3; ++i) x->pen[i] += arg(ac, av, i);
  return nullptr;
}
// Absolute: coordinates left out become 0, so the message without arguments sends the pen to the
// origin.
void *sk_moveto(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (int i = 0; i < 3; ++i) x->pen[i] = arg(ac, av, i);
  return nullptr;
}
// Kept in degrees, since glRotatef takes degrees; do not apply kDeg here.
void *sk_shapeorient(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  for (int i = 0; i < 3; ++i) x->orient[i] = arg(ac, av, i);
  return nullptr;
}
void *sk_shapeslice(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  t_atom_long first = ac > 0 ? atom_getlong(av) : 0;
  // Counts left out repeat the first one: 20 10 is stored as 20, 10, 20, 20. Without arguments all
  // four become 0, and shapes that need slices then draw nothing.
  for (int i = 0; i < 4; ++i) x->slices[i] = i < ac ? atom_getlong(av + i) : first;
  return nullptr;
}
void *sk_font(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  if (ac <= 0) {
    x->font = sketch_syms.arial;
    return nullptr;
  }
  t_symbol *s = (av)->a_type == A_SYM ? atom_getsym(av) : gensym("");
  // The generic sans serif name is replaced by a concrete font here.
  x->font = s == sketch_syms.sans_serif ? sketch_syms.arial : s;
  return nullptr;
}
void *sk_fontsize(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  x->fontsize = ac > 0 ? (float)atom_getfloat(av) : 9.f;
  return nullptr;
}
// Each alignment changes just when its argument is present, so the horizontal one can be set
// alone.
void *sk_textalign(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  if (ac > 0) x->halign = (av)->a_type == A_SYM ? atom_getsym(av) : gensym("");
  if (ac > 1) x->valign = (av + 1)->a_type == A_SYM ? atom_getsym(av + 1) : gensym("");
  return nullptr;
}

// Draws n points as given, without the shape transform, and puts the pen on the last. n must be at
// least 1, as p[n - 1] is read. With null normals no normal is sent and GL's current one stays in
// force.
void flat(t_sketch *x, GLenum prim, int n, const float (*p)[3], const float (*normals)[3]) {
  sketch_prologue(x);
  t_sketch_gl *gl = sketch_gl();
  gl->Begin(prim);
  for (int i = 0; i < n; ++i) {
    if (normals) gl->Normal3f(normals[i][0], normals[i][1], normals[i][2]);
    vertex(gl, p[i]);
  }
  gl->End();
  set_pen(x, p[n - 1]);
}

// Fills n points from 3 * n arguments, x y z in turn; whatever the message lacks becomes 0. p must
// have room for n rows.
void read_points(long ac, t_atom *av, int n, float (*p)[3]) {
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = arg(ac, av, 3 * i + k);
}

void *sk_point(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  float p[1][3];
  read_points(ac, av, 1, p);
  flat(x, GL_POINTS, 1, p, nullptr);
  return nullptr;
}
void *sk_line(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  float p[2][3] = {{x->pen[0], x->pen[1], x->pen[2]}, {}};
  // The offset is added to the pen, and flat then moves the pen to the end point, so successive
  // lines join up: from (1,2,0), the arguments 3 0 0 lead to (4,2,0).
  for (int k = 0; k < 3; ++k) p[1][k] = x->pen[k] + arg(ac, av, k);
  flat(x, GL_LINES, 2, p, nullptr);
  return nullptr;
}
void *sk_lineto(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  float p[2][3] = {{x->pen[0], x->pen[1], x->pen[2]}, {}};
  // The same as sk_line, but the arguments are the end point itself and not an offset.
  for (int k = 0; k < 3; ++k) p[1][k] = arg(ac, av, k);
  flat(x, GL_LINES, 2, p, nullptr);
  return nullptr;
}
// Both ends come from the message; the old pen position is not used, though the pen still ends at
// the second point.
void *sk_linesegment(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  float p[2][3];
  read_points(ac, av, 2, p);
  flat(x, GL_LINES, 2, p, nullptr);
  return nullptr;
}
void tri(t_sketch *x, long ac, t_atom *av, GLenum prim) {
  float p[3][3], n[3][3];
  read_points(ac, av, 3, p);
  // A triangle is planar, so one normal, taken at the first corner between its two neighbours,
  // serves all three.
  normal_of(p[0], p[2], p[1], n[0]);
  for (int k = 0; k < 3; ++k) n[1][k] = n[2][k] = n[0][k];
  flat(x, prim, 3, p, n);
}
void *sk_tri(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  tri(x, ac, av, GL_TRIANGLES);
  return nullptr;
}
void *sk_frametri(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  tri(x, ac, av, GL_LINE_LOOP);
  return nullptr;
}
void quad(t_sketch *x, long ac, t_atom *av, GLenum prim) {
  float p[4][3], n[4][3];
  read_points(ac, av, 4, p);
  // Each corner takes its normal from its own neighbours, previous (i + 3) % 4 and next (i + 1) %
  // 4; for i = 0 these are 3 and 1. Four points need not lie in one plane, so the normals can
  // differ.
  for (int i = 0; i < 4; ++i) normal_of(p[i], p[(i + 3) % 4], p[(i + 1) % 4], n[i]);
  flat(x, prim, 4, p, n);
}
void *sk_quad(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  quad(x, ac, av, GL_QUADS);
  return nullptr;
}
void *sk_framequad(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  quad(x, ac, av, GL_LINE_LOOP);
  return nullptr;
}

// The angles are in radians. A filled figure is a fan around the centre, so a partial arc gives a
// pie slice; a frame is an open strip along the arc, without lines to the centre.
void ellipse(t_sketch *x, double rx, double ry, double a0, double a1, bool frame) {
  t_sketch_gl *gl = shape_begin(x);
  const t_atom_long n = slices(x, 0);
  gl->Begin(frame ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
  if (!frame) {
    gl->Normal3f(0, 0, 1);
    gl->Vertex3f(0, 0, 0);
  }
  // n slices need n + 1 points for the last to land on a1: four slices over a full turn give 0,
  // 90, 180, 270 and 360 degrees.
  for (t_atom_long k = 0; k <= n; ++k) {
    // With no slices the one perimeter point is at the start angle (no division by zero).
    const double a = n ? a0 + (double)k * (a1 - a0) / (double)n : a0;
    gl->Normal3f(0, 0, 1);
    gl->Vertex3f((float)(rx * std::cos(a)), (float)(ry * std::sin(a)), 0);
  }
  gl->End();
  shape_end(gl);
}
void *sk_circle(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  double r = arg(ac, av, 0, 1);
  // One handler serves both messages; the name it was called by decides between filled and framed.
  ellipse(x, r, r, arg(ac, av, 1, 0) * kDeg, arg(ac, av, 2, 360) * kDeg, s == gensym("framecircle"));
  return nullptr;
}
void *sk_ellipse(t_sketch *x, t_symbol *s, long ac, t_atom *av) {
  // A single radius gives a circle, because ry falls back to rx.
  double rx = arg(ac, av, 0, 1), ry = arg(ac, av, 1, (float)rx);
  ellipse(x, rx, ry, arg(ac, av, 2, 0) * kDeg, arg(ac, av, 3, 360) * kDeg, s == gensym("frameellipse"));
  return nullptr;
}

// Builds M bands from the pole on +z, at 0 degrees, to the one on -z, at 180, each cut into N
// slices around the z axis. Partial ranges of either angle leave the sphere open.
void *sk_sphere(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double r = arg(ac, av, 0, 1), t0 = arg(ac, av, 1, 0) * kDeg, t1 = arg(ac, av, 2, 360) * kDeg;
  const double p0 = arg(ac, av, 3, 0) * kDeg, p1 = arg(ac, av, 4, 180) * kDeg;
  const t_atom_long N = slices(x, 0), M = slices(x, 1);
  t_sketch_gl *gl = shape_begin(x);
  if (N > 0)
    for (t_atom_long i = 0; i < M; ++i) {
      // The two edges of band i. With the default range and M = 4, band 1 runs from 45 to 90
      // degrees.
      const double lat[2] = {p0 + i * (p1 - p0) / M, p0 + (i + 1) * (p1 - p0) / M};
      gl->Begin((GLenum)x->prim);
      for (t_atom_long j = 0; j <= N; ++j) {
        const double t = t0 + j * (t1 - t0) / N;
        // Alternates between the band's two edges at the same angle, which is the vertex order of
        // a quad or triangle strip.
        for (int e = 0; e < 2; ++e) {
          const double p = lat[e];
          // On a sphere around the origin the unit direction is both the normal and, times r, the
          // position.
          const float n[3] = {(float)(std::sin(p) * std::cos(t)), (float)(std::sin(p) * std::sin(t)), (float)std::cos(p)};
          gl->Normal3f(n[0], n[1], n[2]);
          gl->TexCoord2f((float)j / N, (float)(i + e) / M);
          gl->Vertex3f((float)(r * n[0]), (float)(r * n[1]), (float)(r * n[2]));
        }
      }
      gl->End();
    }
  shape_end(gl);
  return nullptr;
}

void *sk_cylinder(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // r1 is the radius at the top, r2 the one at the bottom and, if left out, equal to r1. h is half
  // the height, and its sign is dropped.
  const double r1 = arg(ac, av, 0, 1), r2 = arg(ac, av, 1, (float)r1), h = std::fabs(arg(ac, av, 2, 1));
  const double t0 = arg(ac, av, 3, 0) * kDeg, t1 = arg(ac, av, 4, 360) * kDeg;
  const t_atom_long N = slices(x, 0), M = slices(x, 1);
  const double nz = r1 > r2 ? 1 - r2 / r1 : r1 < r2 ? r1 / r2 - 1 : 0;
  t_sketch_gl *gl = shape_begin(x);
  if (N > 0)
    for (t_atom_long i = 0; i < M; ++i) {
      gl->Begin((GLenum)x->prim);
      for (t_atom_long j = 0; j <= N; ++j) {
        const double t = t0 + j * (t1 - t0) / N;
        for (int e = 0; e < 2; ++e) {
          // f runs from 0 at the top to 1 at the bottom: with h = 1 and M = 2 the rows lie at z =
          // 1, 0 and -1, and the radius goes linearly from r1 to r2.
          const double f = (double)(i + e) / M, r = r1 * (1 - f) + r2 * f, z = h - 2 * h * f;
          gl->Normal3f((float)std::cos(t), (float)std::sin(t), (float)nz);
          gl->TexCoord2f((float)j / N, (float)f);
          gl->Vertex3f((float)(r * std::cos(t)), (float)(r * std::sin(t)), (float)z);
        }
      }
      gl->End();
    }
  shape_end(gl);
  return nullptr;
}

void *sk_torus(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // R is the distance from the centre to the middle of the tube, r the radius of the tube.
  const double R = arg(ac, av, 0, 1), r = arg(ac, av, 1, 0.25f);
  const double a = arg(ac, av, 2, 0) * kDeg, b = arg(ac, av, 3, 360) * kDeg;
  const double c = arg(ac, av, 4, 0) * kDeg, e = arg(ac, av, 5, 360) * kDeg;
  const t_atom_long N = slices(x, 0), M = slices(x, 1);
  t_sketch_gl *gl = shape_begin(x);
  if (N > 0)
    for (t_atom_long i = 0; i < M; ++i) {
      const double ring[2] = {c + i * (e - c) / M, c + (i + 1) * (e - c) / M};
      gl->Begin((GLenum)x->prim);
      for (t_atom_long j = 0; j <= N; ++j) {
        // u goes round the tube in N steps, and d is the resulting distance from the z axis. With
        // the defaults d is 1.25 on the outside (u = 0) and 0.75 on the inside (u = 180 degrees).
        // The M steps of v go round the ring.
        const double u = a + j * (b - a) / N, d = R + r * std::cos(u);
        for (int k = 0; k < 2; ++k) {
          const double v = ring[k];
          gl->Normal3f((float)(std::cos(u) * std::cos(v)), (float)(std::cos(u) * std::sin(v)), (float)std::sin(u));
          gl->TexCoord2f((float)j / N, (float)(i + k) / M);
          gl->Vertex3f((float)(d * std::cos(v)), (float)(d * std::sin(v)), (float)(r * std::sin(u)));
        }
      }
      gl->End();
    }
  shape_end(gl);
  return nullptr;
}

void *sk_plane(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // Half sizes, so a plain 1 gives a square from -1 to 1. x1 belongs to the top edge, x2 to the
  // bottom, y1 to the left side and y2 to the right, which allows uneven four-sided figures.
  const double x1 = arg(ac, av, 0, 1), y1 = arg(ac, av, 1, (float)x1), x2 = arg(ac, av, 2, (float)x1),
               y2 = arg(ac, av, 3, (float)y1);
  const double cx[4] = {-x1, x1, x2, -x2}, cy[4] = {y1, y2, -y2, -y1};  // texture (0,0) (1,0) (1,1) (0,1)
  const t_atom_long N = slices(x, 0), M = slices(x, 1);
  t_sketch_gl *gl = shape_begin(x);
  auto put = [&](double s, double t) {
    // Bilinear mix of the four corners; the weights add up to 1. s = 1, t = 0 gives corner 1
    // exactly, and s = t = 0.5 gives the average of all four.
    const double px = (1 - s) * (1 - t) * cx[0] + s * (1 - t) * cx[1] + s * t * cx[2] + (1 - s) * t * cx[3];
    const double py = (1 - s) * (1 - t) * cy[0] + s * (1 - t) * cy[1] + s * t * cy[2] + (1 - s) * t * cy[3];
    gl->Normal3f(0, 0, 1);
    gl->TexCoord2f((float)s, (float)t);
    gl->Vertex3f((float)px, (float)py, 0);
  };
  if (N > 0)
    for (t_atom_long i = 0; i < M; ++i) {
      gl->Begin((GLenum)x->prim);
      for (t_atom_long j = 0; j <= N; ++j) {
        put((double)j / N, (double)i / M);
        put((double)j / N, (double)(i + 1) / M);
      }
      gl->End();
    }
  shape_end(gl);
  return nullptr;
}

// Draws a rectangle of half sizes A and B with corners of radius R, in three parts: a quarter fan
// for each corner, a strip along each side, and a grid over the inner rectangle.
void *sk_roundedplane(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  double R = arg(ac, av, 0, 0.1f);
  const double A = arg(ac, av, 1, 1), B = arg(ac, av, 2, (float)A);
  if (R < 0) R = 0;
  // A radius above a half size would turn the inner rectangle inside out, so R is cut to the
  // smaller one. At equality that rectangle has no width or no height, a case the texture code
  // handles separately.
  if (A >= 0 && R > A) R = A;
  if (B >= 0 && R > B) R = B;
  // Brings the range -R to 1 + R into 0 to 1 across the whole figure. With R = 0.1, u = -0.1 gives
  // 0 and u = 1.1 gives 1.
  const double T = 1 / (2 * R + 1);
  const t_atom_long N = slices(x, 0), M = slices(x, 1);
  const double il = R - A, ir = A - R, it = B - R, ib = R - B;  // the inner rectangle
  // Texture coordinates: u, v run 0..1 over the inner rectangle and on in world units outside.
  auto put = [&](t_sketch_gl *gl, double px, double py) {
    // When ir equals il the division by the inner width is left out and points on the line get 0.
    const double u = ir == il ? (px < il ? -(il - px) : px > ir ? 1 + (px - ir) : 0) : px < il ? -(il - px) : px > ir ? 1 + (px - ir) : (px - il) / (ir - il);
    const double v = it == ib ? (py > it ? -(py - it) : py < ib ? 1 + (ib - py) : 0) : py > it ? -(py - it) : py < ib ? 1 + (ib - py) : (it - py) / (it - ib);
    gl->Normal3f(0, 0, 1);
    gl->TexCoord2f((float)(T * (R + u)), (float)(T * (R + v)));
    gl->Vertex3f((float)px, (float)py, 0);
  };
  t_sketch_gl *gl = shape_begin(x);
  // Centre and start angle of a corner's arc. The corners go clockwise from the top left, and each
  // arc turns clockwise by a quarter from th0, so it ends where the next strip begins.
  struct Corner {
    double cx, cy, th0;
  } corners[4] = {{il, it, M_PI}, {ir, it, M_PI / 2}, {ir, ib, 0}, {il, ib, -M_PI / 2}};
  for (int c = 0; c < 4; ++c) {
    gl->Begin(GL_TRIANGLE_FAN);
    put(gl, corners[c].cx, corners[c].cy);
    // 2 * M steps of pi / (4 * M) make a quarter turn: M = 2 gives four steps of 22.5 degrees.
    // With M = 0 there is a single point at th0.
    for (t_atom_long k = 0; k <= 2 * M; ++k) {
      const double th = M > 0 ? corners[c].th0 - k * M_PI / (4.0 * M) : corners[c].th0;
      put(gl, corners[c].cx + R * std::cos(th), corners[c].cy + R * std::sin(th));
    }
    gl->End();
    // The edge strip after each corner: inner then outer point pairs.
    gl->Begin((GLenum)x->prim);
    // Top and bottom are cut into N parts, left and right into M, as in the inner grid, so
    // neighbouring parts share their vertices and leave no cracks.
    const t_atom_long n = (c % 2 == 0) ? N : M;
    for (t_atom_long k = 0; k <= n; ++k) {
      const double f = n ? (double)k / n : 0;
      switch (c) {
        case 0: put(gl, il + f * (ir - il), it), put(gl, il + f * (ir - il), B); break;
        case 1: put(gl, ir, it + f * (ib - it)), put(gl, A, it + f * (ib - it)); break;
        case 2: put(gl, ir + f * (il - ir), ib), put(gl, ir + f * (il - ir), -B); break;
        default: put(gl, il, ib + f * (it - ib)), put(gl, -A, ib + f * (it - ib)); break;
      }
    }
    gl->End();
  }
  if (N > 0)
    for (t_atom_long i = 0; i < M; ++i) {
      gl->Begin((GLenum)x->prim);
      for (t_atom_long j = 0; j <= N; ++j) {
        // The grid goes from left to right in each row and from the top row down, matching the
        // subdivision of the side strips.
        const double px = il + (double)j / N * (ir - il);
        put(gl, px, it + (double)i / M * (ib - it));
        put(gl, px, it + (double)(i + 1) / M * (ib - it));
      }
      gl->End();
    }
  shape_end(gl);
  return nullptr;
}

void *sk_cube(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const double X = arg(ac, av, 0, 1), Y = arg(ac, av, 1, (float)X), Z = arg(ac, av, 2, (float)X);
  // Each face is an n by n grid with half the slice count per side: 20 slices give 10 by 10, and
  // fewer than 2 draw no cube.
  const t_atom_long n = slices(x, 0) / 2;
  t_sketch_gl *gl = shape_begin(x);
  // In the order of the face numbers in corner below; the two must stay in step.
  static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  // Maps s and t from 0..1 to a point on a face. s runs backwards on faces 0, 2 and 5 so that,
  // with positive sizes, strips wind counter-clockwise seen from outside on all six faces;
  // changing a sign would flip that face for culling.
  auto corner = [&](int face, double s, double t, float v[3]) {
    switch (face) {
      case 0: v[0] = (float)(X * (1 - 2 * s)), v[1] = (float)(Y * (2 * t - 1)), v[2] = (float)Z; break;
      case 1: v[0] = (float)(X * (2 * s - 1)), v[1] = (float)(Y * (2 * t - 1)), v[2] = (float)-Z; break;
      case 2: v[0] = (float)(X * (1 - 2 * s)), v[1] = (float)-Y, v[2] = (float)(Z * (2 * t - 1)); break;
      case 3: v[0] = (float)(X * (2 * s - 1)), v[1] = (float)Y, v[2] = (float)(Z * (2 * t - 1)); break;
      case 4: v[0] = (float)-X, v[1] = (float)(Y * (2 * s - 1)), v[2] = (float)(Z * (2 * t - 1)); break;
      default: v[0] = (float)X, v[1] = (float)(Y * (1 - 2 * s)), v[2] = (float)(Z * (2 * t - 1)); break;
    }
  };
  if (n > 0)
    for (int face = 0; face < 6; ++face)
      for (t_atom_long i = 0; i < n; ++i) {
        gl->Begin((GLenum)x->prim);
        for (t_atom_long j = 0; j <= n; ++j)
          for (int e = 0; e < 2; ++e) {
            float v[3];
            const double s = (double)j / n, t = (double)(i + e) / n;
            corner(face, s, t, v);
            gl->Normal3f(normals[face][0], normals[face][1], normals[face][2]);
            gl->TexCoord2f((float)s, (float)t);
            gl->Vertex3f(v[0], v[1], v[2]);
          }
        gl->End();
      }
  shape_end(gl);
  return nullptr;
}

}  // namespace

// The primitive names shared with glbegin; `fallback` for a missing or unknown name.
GLenum sketch_primitive(long ac, t_atom *av, GLenum fallback) {
  if (ac <= 0 || (av)->a_type != A_SYM) return fallback;
  // The two grid names have no GL primitive of their own and stand for strips, which is how the
  // shapes send each row.
  static const struct {
    const char *name;
    GLenum prim;
  } table[] = {{"points", GL_POINTS},       {"lines", GL_LINES},         {"line_loop", GL_LINE_LOOP},
               {"line_strip", GL_LINE_STRIP}, {"triangles", GL_TRIANGLES}, {"tri_strip", GL_TRIANGLE_STRIP},
               {"tri_fan", GL_TRIANGLE_FAN}, {"quads", GL_QUADS},         {"quad_strip", GL_QUAD_STRIP},
               {"polygon", GL_POLYGON},      {"tri_grid", GL_TRIANGLE_STRIP}, {"quad_grid", GL_QUAD_STRIP}};
  t_symbol *s = atom_getsym(av);
  for (const auto &e : table)
    if (s == gensym(e.name)) return e.prim;
  return fallback;
}

namespace {
void *sk_shapeprim(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // The shapes send their vertices in pairs, as a quad strip wants them. Another primitive
  // reinterprets the same vertices: lines, for instance, joins the two points of each pair.
  x->prim = sketch_primitive(ac, av, GL_QUAD_STRIP);
  return nullptr;
}
}  // namespace

void sketch_shapes_register(t_class *c) {
  static const struct {
    const char *name;
    void *(*fn)(t_sketch *, t_symbol *, long, t_atom *);
  } table[] = {
      {"move", sk_move},           {"moveto", sk_moveto},       {"shapeorient", sk_shapeorient},
      {"shapeslice", sk_shapeslice}, {"shapeprim", sk_shapeprim}, {"font", sk_font},
      {"fontsize", sk_fontsize},   {"textalign", sk_textalign}, {"point", sk_point},
      {"line", sk_line},           {"lineto", sk_lineto},       {"linesegment", sk_linesegment},
      {"tri", sk_tri},             {"frametri", sk_frametri},   {"quad", sk_quad},
      {"framequad", sk_framequad}, {"circle", sk_circle},       {"framecircle", sk_circle},
      {"ellipse", sk_ellipse},     {"frameellipse", sk_ellipse}, {"sphere", sk_sphere},
      {"cylinder", sk_cylinder},   {"torus", sk_torus},         {"plane", sk_plane},
      {"roundedplane", sk_roundedplane}, {"cube", sk_cube},
  };
  // The filled and framed circle and ellipse names share a handler that looks at the message name,
  // so a renamed entry here needs the same change there.
  for (const auto &e : table) class_addmethod(c, (method)e.fn, e.name, A_GIMME, 0);
}
