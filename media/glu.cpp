// The five GLU calls the sketches use, on the sketch GL table: the camera and projection
// set-ups are matrices multiplied onto the current one; projection and unprojection are plain
// matrix arithmetic.
#include <cmath>

#include "media/media_internal_gl.h"

namespace {

// Column-major 4 x 4 matrices, as GL stores them.
void mat_mul_vec(const double m[16], const double in[4], double out[4]) {
  // Row i of a column-major matrix is m[i], m[4 + i], m[8 + i], m[12 + i], so a translation sits
  // in m[12] to m[14]. in is still read after out[0] is written, so the two must be different
  // arrays.
  for (int i = 0; i < 4; ++i) out[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i] * in[3];
}

// r = a * b, so a vector multiplied by r meets b first and a second. r must not overlap a or b,
// whose entries are read until the last one is written.
void mat_mul(const double a[16], const double b[16], double r[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + i] * b[j * 4 + k];
      r[j * 4 + i] = s;
    }
}

// Inverts by cofactors: t collects the transposed cofactors of m, and each is then divided by the
// determinant. inv is written only after the last read of m, and is left untouched when the result
// is false.
bool mat_invert(const double m[16], double inv[16]) {
  double t[16];
  t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first column of m, reusing the four cofactors already in t.
  double det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
  if (det == 0) return false;
  for (int i = 0; i < 16; ++i) inv[i] = t[i] / det;
  return true;
}

void normalize(double v[3]) {
  double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of turning into NaN.
  if (r == 0) return;
  v[0] /= r, v[1] /= r, v[2] /= r;
}

// Operand order matters: swapping a and b flips the sign of the result.
void cross(const double a[3], const double b[3], double r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void sketch_glu_lookat(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                       double uz) {
  double f[3] = {cx - ex, cy - ey, cz - ez}, up[3] = {ux, uy, uz}, s[3], u[3];
  normalize(f);
  // An up vector parallel to the view direction gives a zero s, and so a zero u.
  cross(f, up, s);
  normalize(s);
  // s and f are perpendicular unit vectors here, so u already has length 1.
  cross(s, f, u);
  // Each group of four is a column, which makes s, u and -f the rows: the view direction lands on
  // negative z.
  const double m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
  t_sketch_gl *gl = sketch_gl();
  gl->MultMatrixd(m);
  // Multiplied last, so it reaches vertices first: the eye moves to the origin before the
  // rotation. With the eye at (0, 0, 5) looking at the origin and y up, the rotation is the
  // identity and the origin ends at z = -5.
  gl->Translated(-ex, -ey, -ez);
}

void sketch_glu_perspective(double fovy, double aspect, double znear, double zfar) {
  // fovy is the full vertical angle in degrees; 90 gives a half angle of pi/4 and a cotangent of
  // 1.
  const double radians = fovy / 2 * M_PI / 180;
  const double dz = zfar - znear, sine = std::sin(radians);
  // These values would divide by zero below; the current matrix then stays as it was.
  if (dz == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  // The -1 makes clip w equal to -z, which gives the perspective divide. With znear 1 and zfar 3
  // the depth terms are -2 and -3: z = -1 comes out at -1, z = -3 at 3 / 3 = 1.
  double m[16] = {cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0, 0, 0, -(zfar + znear) / dz, -1,
                  0, 0, -2 * znear * zfar / dz, 0};
  sketch_gl()->MultMatrixd(m);
}

void sketch_glu_ortho2d(double l, double r, double b, double t) { sketch_gl()->Ortho(l, r, b, t, -1, 1); }

int sketch_glu_project(double ox, double oy, double oz, const double model[16], const double proj[16],
                       const GLint view[4], double *wx, double *wy, double *wz) {
  double in[4] = {ox, oy, oz, 1}, eye[4], clip[4];
  mat_mul_vec(model, in, eye);
  mat_mul_vec(proj, eye, clip);
  // No perspective divide is possible; the outputs keep their old values.
  if (clip[3] == 0) return 0;
  // Divides by w and maps -1..1 to 0..1, leaving clip[3] intact for all three rounds. An x of 0
  // becomes 0.5, which a viewport starting at 10 and 200 wide places at 110.
  for (int i = 0; i < 3; ++i) clip[i] = clip[i] / clip[3] * 0.5 + 0.5;
  *wx = clip[0] * view[2] + view[0];
  *wy = clip[1] * view[3] + view[1];
  *wz = clip[2];
  return 1;
}

int sketch_glu_unproject(double wx, double wy, double wz, const double model[16], const double proj[16],
                         const GLint view[4], double *ox, double *oy, double *oz) {
  double both[16], inv[16];
  // One inverse of the product undoes projection and model-view together.
  mat_mul(proj, model, both);
  if (!mat_invert(both, inv) || view[2] == 0 || view[3] == 0) return 0;
  // Reverses the viewport mapping: 110 in that same viewport returns to 0. A wz of 0 means the
  // near plane, 1 the far plane.
  double in[4] = {(wx - view[0]) / view[2] * 2 - 1, (wy - view[1]) / view[3] * 2 - 1, wz * 2 - 1, 1}, out[4];
  mat_mul_vec(inv, in, out);
  // The inverse yields homogeneous coordinates, so w must be divided out; the outputs are
  // untouched when it is zero.
  if (out[3] == 0) return 0;
  *ox = out[0] / out[3];
  *oy = out[1] / out[3];
  *oz = out[2] / out[3];
  return 1;
}
