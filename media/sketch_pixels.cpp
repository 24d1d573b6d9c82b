// The sketch's coordinates and pixels: world and screen conversions, depth and colour at a
// pixel, writing pixels, copying pixels from another sketch or an image, and uploading an
// image as the sketch's texture.
#include <cstdlib>
#include <cstring>

#include "kel/kel.h"
#include "media/media_internal_gl.h"

namespace {

// Converts between world and screen positions, reads and writes sketch pixels, and turns images
// into textures for the sketch's messages. The two conversion functions at the end do the work for
// their message handlers: each binds the sketch's context, reads viewport and matrices into a
// View, projects or unprojects, and restores the previous context. Pixel access goes to the
// sketch's bitmap instead; while sketch_fsaa_active holds, one sketch pixel covers two by two
// bitmap pixels, so coordinates are doubled on the way in. The texture buffer, its size and the GL
// texture name stay in the sketch between calls. The last lines keep the table of matrix hooks.
struct View {
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble model[16] = {}, proj[16] = {};
};

// Returns false without a context or usable GL functions and leaves *v untouched. GL answers these
// queries for the current context, so the callers bind the sketch first and restore afterwards.
bool read_view(t_sketch *x, View *v) {
  if (!x->context || !sketch_gl()->ok) return false;
  t_sketch_gl *gl = sketch_gl();
  gl->GetIntegerv(GL_VIEWPORT, v->viewport);
  gl->GetDoublev(GL_MODELVIEW_MATRIX, v->model);
  gl->GetDoublev(GL_PROJECTION_MATRIX, v->proj);
  return true;
}

// Argument i as an integer; an argument left out reads as 0, so short messages are accepted.
t_atom_long lg(long ac, t_atom *av, long i) { return i < ac ? atom_getlong(av + i) : 0; }

// Hands n values back as one atom array in *rv. The local buffer has four places, so n must not
// exceed 4.
void reply_floats(t_atom *rv, int n, const double *v) {
  t_atom out[4];
  for (int i = 0; i < n; ++i) atom_setfloat(out + i, v[i]);
  atom_setobj(rv, atomarray_new(n, out));
}

// Missing coordinates count as 0. The conversion clears s before it can fail, so the reply holds
// three floats either way, and the returned status (0 or -1) tells success from failure.
void *sk_worldtoscreen(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const double w[3] = {ac > 0 ? atom_getfloat(av) : 0, ac > 1 ? atom_getfloat(av + 1) : 0, ac > 2 ? atom_getfloat(av + 2) : 0};
  double s[3];
  const int status = sketch_world_to_screen(x, w, s);
  reply_floats(rv, 3, s);
  return (void *)(intptr_t)status;
}

void *sk_screentoworld(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const double origin[3] = {0, 0, 0};
  double s[3];
  // Start from where the world origin lands on screen, then overwrite what was given. With only x
  // and y in the message, s[2] keeps the depth of the origin, so the answer lies in the plane
  // through the origin parallel to the screen.
  sketch_world_to_screen(x, origin, s);
  for (int i = 0; i < 3 && i < ac; ++i) s[i] = atom_getfloat(av + i);
  double w[3];
  const int status = sketch_screen_to_world(x, s, w);
  reply_floats(rv, 3, w);
  return (void *)(intptr_t)status;
}

void *sk_depthatpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  double px = ac > 0 ? atom_getfloat(av) : 0, py = ac > 1 ? atom_getfloat(av + 1) : 0;
  // Without a depth buffer GL reads nothing: the answer is 0, never an unset float.
  GLfloat depth = 0;
  // From here on there is no early return: sketch_restore must run even when the view cannot be
  // read.
  t_sketch_context *previous = sketch_save_and_bind(x);
  View v;
  if (read_view(x, &v)) {
    if (sketch_fsaa_active(x)) px *= 2, py *= 2;
    t_sketch_gl *gl = sketch_gl();
    gl->ReadPixels((GLint)px, (GLint)(v.viewport[3] - (GLint)py), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  }
  sketch_restore(previous);
  atom_setfloat(rv, depth);
  return nullptr;
}

void *sk_getpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  const t_atom_long px = lg(ac, av, 0), py = lg(ac, av, 1);
  // Opaque black is the answer for a single read that falls outside the bitmap, since such a read
  // leaves c as it was.
  float c[4] = {0, 0, 0, 1};
  double out[4];
  if (!sketch_fsaa_active(x)) {
    sketch_dib_getpixel(x->bitmap, px, py, c);
    for (int i = 0; i < 4; ++i) out[i] = c[i];
  } else {
    // Each of the four reads lands in the same record: one outside the bitmap counts the
    // previous read again.
    double sum[4] = {0, 0, 0, 0};
    // The block behind one sketch pixel: for px = 3, py = 5 these are columns 6 and 7 in rows 10
    // and 11.
    const t_atom_long xs[4] = {2 * px, 2 * px + 1, 2 * px, 2 * px + 1}, ys[4] = {2 * py, 2 * py, 2 * py + 1, 2 * py + 1};
    for (int k = 0; k < 4; ++k) {
      sketch_dib_getpixel(x->bitmap, xs[k], ys[k], c);
      for (int i = 0; i < 4; ++i) sum[i] += c[i];
    }
    for (int i = 0; i < 4; ++i) out[i] = sum[i] * 0.25;
  }
  reply_floats(rv, 4, out);
  return nullptr;
}

// Colour components left out are 0, except alpha, which is 1; a message with just a position
// therefore writes opaque black.
void *sk_setpixel(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  const t_atom_long px = lg(ac, av, 0), py = lg(ac, av, 1);
  const float c[4] = {ac > 2 ? (float)atom_getfloat(av + 2) : 0.f, ac > 3 ? (float)atom_getfloat(av + 3) : 0.f,
                      ac > 4 ? (float)atom_getfloat(av + 4) : 0.f, ac > 5 ? (float)atom_getfloat(av + 5) : 1.f};
  if (!sketch_fsaa_active(x)) {
    sketch_dib_setpixel(x->bitmap, px, py, c);
  } else {
    // The same four bitmap pixels that sk_getpixel averages, so a colour written here reads back
    // as one pixel.
    sketch_dib_setpixel(x->bitmap, 2 * px, 2 * py, c);
    sketch_dib_setpixel(x->bitmap, 2 * px + 1, 2 * py, c);
    sketch_dib_setpixel(x->bitmap, 2 * px, 2 * py + 1, c);
    sketch_dib_setpixel(x->bitmap, 2 * px + 1, 2 * py + 1, c);
  }
  return nullptr;
}

// The bitmap of a sketch_image (through its getnative) or null.
t_sketch_dib *image_bitmap(t_object *o) {
  if (!o || !object_isvalid(o) || object_classname(o) != sketch_syms.sketch_image) return nullptr;
  return (t_sketch_dib *)object_method(o, gensym("getnative"));
}

// Takes a source object and six integers. The last two, n[4] and n[5], are passed to
// sketch_dib_copy twice, once after n[0], n[1] and once after n[2], n[3], so both rectangles start
// out the same size.
void *sk_copypixels(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  t_object *src = ac > 0 && av->a_type == A_OBJ ? (t_object *)av->a_w.w_obj : nullptr;
  t_sketch *sk = nullptr;
  t_sketch_dib *bitmap = nullptr;
  // The class must be checked before the cast, because the bitmap field is read straight out of
  // the t_sketch structure.
  if (src && object_isvalid(src) && object_classname(src) == sketch_syms.sketch) {
    sk = (t_sketch *)src;
    bitmap = sk->bitmap;
  } else {
    bitmap = image_bitmap(src);
  }
  t_atom_long n[6];
  for (int i = 0; i < 6; ++i) n[i] = lg(ac, av, i + 1);
  // A missing, invalid or unsuitable source ends here as a null bitmap, before any context is
  // bound, so there is nothing to restore.
  if (!bitmap || !x->bitmap) return nullptr;
  t_sketch_context *previous = sketch_save_and_bind(x);
  // These defaults stand when there is no context: no blending, and an alpha of 1 for the copy.
  GLint blending = 0;
  float color[4] = {0, 0, 0, 1};
  if (x->context && sketch_gl()->ok) {
    sketch_gl()->GetIntegerv(GL_BLEND, &blending);
    sketch_gl()->GetFloatv(GL_CURRENT_COLOR, color);
  }
  t_atom_long flags = 0;
  const bool mine = sketch_fsaa_active(x);
  if (sk) {
    const bool theirs = sketch_fsaa_active(sk);
    if (theirs && mine) {
      // Both bitmaps are doubled, so doubling all six numbers is enough and no scaling flag is
      // needed: a 10 by 20 area becomes 20 by 40. When just one side is doubled the numbers stay,
      // and flag 1 (source) or 2 (this sketch) says which.
      for (auto &v : n) v *= 2;
    } else if (theirs) {
      flags |= 1;
    } else if (mine) {
      flags |= 2;
    }
    if (blending) flags |= 4 | 8;
  } else {
    // An image has no doubled form here, so flag 1 cannot occur, and blending sets 4 without the 8
    // used between sketches.
    if (mine) flags |= 2;
    if (blending) flags |= 4;
  }
  sketch_dib_copy(bitmap, x->bitmap, flags, n[0], n[1], n[4], n[5], n[2], n[3], n[4], n[5], color[3]);
  sketch_restore(previous);
  return nullptr;
}

// The smallest power of two at least n, never below 4; 0 beyond `limit`.
t_atom_long texture_side(t_atom_long n, t_atom_long limit) {
  t_atom_long s = 4;
  while (s < n) {
    // Tested before doubling, so s cannot pass the limit or overflow. With a limit of 4096, n =
    // 100 gives 128, while n = 5000 stops at 4096 and returns 0.
    if (s > limit / 2) return 0;
    s *= 2;
  }
  return s <= limit ? s : 0;
}

// Unlike the pixel handlers this makes the context current without restoring the old one. It
// leaves the texture bound, texturing enabled and the texture matrix set for the drawing that
// follows.
void *sk_glbindtexture(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  t_object *src = ac > 0 && av->a_type == A_OBJ ? (t_object *)av->a_w.w_obj : nullptr;
  t_sketch_dib *image = image_bitmap(src);
  if (!image || !image->bits) return nullptr;
  sketch_make_current(x);
  if (!x->context) return nullptr;
  t_sketch_gl *gl = sketch_gl();
  sketch_dib_sync_read(image);
  const t_atom_long iw = sketch_dib_width(image), ih = sketch_dib_height(image);
  GLint max_size = 0;
  gl->GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Fall back to a usable limit when the query yields nothing.
  if (max_size <= 0) max_size = 4096;
  const t_atom_long tw = texture_side(iw, max_size), th = texture_side(ih, max_size);
  gl->Enable(GL_TEXTURE_2D);
  if (!tw || !th) {
    error("sketch: image of %d by %d is too large for a texture", (int)iw, (int)ih);
    return nullptr;
  }
  if (!x->texmade) {
    gl->GenTextures(1, &x->texname);
    sketch_glerror("bindtexture: glGenTextures");
    x->texmade = 1;
  }
  // The buffer is reused while the texture sides stay the same. On a change it is dropped here and
  // the null pointer makes the next step allocate; if that fails the pointer stays null, so a
  // later call tries again.
  if (tw != x->texwidth || th != x->texheight) {
    free(x->texbuf);
    x->texbuf = nullptr;
    x->texwidth = tw;
    x->texheight = th;
  }
  if (!x->texbuf) x->texbuf = (uint32_t *)malloc(size_t(tw) * size_t(th) * 4);
  if (!x->texbuf) {
    error("sketch: could not allocate memory for texture");
    return nullptr;
  }
  // Texture row r holds image row r from the top, its last pixel repeated to the right; rows
  // below the image repeat the last one.
  const uint8_t *top = image->bits + size_t(ih - 1) * image->rowbytes;
  for (t_atom_long r = 0; r < th; ++r) {
    uint32_t *row = x->texbuf + size_t(r) * size_t(tw);
    if (r >= ih) {
      // Copies the row just above, which is already complete, so the rows must be filled in
      // increasing order.
      std::memcpy(row, row - tw, size_t(tw) * 4);
      continue;
    }
    // The bitmap is stored bottom row first, so stepping down the image means stepping back in
    // memory: with ih = 100, r = 0 reads stored row 99 and r = 99 reads stored row 0. The signed
    // offset is needed for that.
    std::memcpy(row, top - ptrdiff_t(r) * image->rowbytes, size_t(iw) * 4);
    // An image 100 wide in a texture 128 wide has columns 100 to 127 filled with column 99, so
    // linear filtering at the image's edge does not mix in leftover buffer contents.
    for (t_atom_long c = iw; c < tw; ++c) row[c] = row[iw - 1];
  }
  gl->BindTexture(GL_TEXTURE_2D, x->texname);
  sketch_glerror("bindtexture: glBindTexture");
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  sketch_glerror("bindtexture: glTexParameteri");
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)tw, (GLsizei)th, 0, GL_BGRA, GL_UNSIGNED_BYTE, x->texbuf);
  sketch_glerror("bindtexture: glTexImage2D");
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  // Scales texture coordinates so that 0 to 1 spans the image and not the padding: 100 in 128
  // gives 0.78125. The matrix mode then goes back to model view, so later transforms do not land
  // in the texture matrix.
  gl->Scalef((float)iw / (float)tw, (float)ih / (float)th, 1);
  gl->MatrixMode(GL_MODELVIEW);
  return nullptr;
}

}  // namespace

// Returns 0 on success, or -1 with screen all zero. The depth in screen[2] is the window depth and
// is not scaled by the doubling.
int sketch_world_to_screen(t_sketch *x, const double world[3], double screen[3]) {
  screen[0] = screen[1] = screen[2] = 0;
  t_sketch_context *previous = sketch_save_and_bind(x);
  View v;
  int status = -1;
  double wx, wy, wz;
  if (read_view(x, &v) && sketch_glu_project(world[0], world[1], world[2], v.model, v.proj, v.viewport, &wx, &wy, &wz)) {
    const double vh = v.viewport[3];
    if (!sketch_fsaa_active(x)) {
      // GL counts window rows from the bottom, the sketch from the top: in a viewport 480 high, wy
      // = 100 becomes 380.
      screen[0] = wx, screen[1] = vh - wy, screen[2] = wz;
    } else {
      screen[0] = (double)(t_atom_long)((wx + 0.5) / 2);
      screen[1] = (double)(t_atom_long)(vh - wy + 0.5) / 2;
      screen[2] = wz;
    }
    status = 0;
  }
  sketch_restore(previous);
  return status;
}

int sketch_screen_to_world(t_sketch *x, const double screen[3], double world[3]) {
  world[0] = world[1] = world[2] = 0;
  t_sketch_context *previous = sketch_save_and_bind(x);
  View v;
  int status = -1;
  if (read_view(x, &v)) {
    const double vh = v.viewport[3];
    const bool fsaa = sketch_fsaa_active(x);
    // Undoes the flip and the doubling. With a doubled viewport 960 high, screen y = 100 gives 960
    // - 200 = 760.
    const double wx = fsaa ? 2 * screen[0] : screen[0], wy = fsaa ? vh - 2 * screen[1] : vh - screen[1];
    if (sketch_glu_unproject(wx, wy, screen[2], v.model, v.proj, v.viewport, &world[0], &world[1], &world[2]))
      status = 0;
    else
      world[0] = world[1] = world[2] = 0;
  }
  sketch_restore(previous);
  return status;
}

// The A_GIMMEBACK handlers take an extra rv argument for their reply, the A_GIMME ones do not;
// type and signature must change together.
void sketch_pixels_register(t_class *c) {
  class_addmethod(c, (method)sk_worldtoscreen, "worldtoscreen", A_GIMMEBACK, 0);
  class_addmethod(c, (method)sk_screentoworld, "screentoworld", A_GIMMEBACK, 0);
  class_addmethod(c, (method)sk_depthatpixel, "depthatpixel", A_GIMMEBACK, 0);
  class_addmethod(c, (method)sk_getpixel, "getpixel", A_GIMMEBACK, 0);
  class_addmethod(c, (method)sk_setpixel, "setpixel", A_GIMME, 0);
  class_addmethod(c, (method)sk_copypixels, "copypixels", A_GIMME, 0);
  class_addmethod(c, (method)sk_glbindtexture, "glbindtexture", A_GIMME, 0);
}

// Named matrices come through the hooks the matrix library installs; without them every name
// answers "no such matrix".
namespace {
const t_sketch_matrix_hooks no_matrices = {[](t_symbol *, t_sketch_matrix *) { return false; },
                                           [](t_symbol *, int32_t, int32_t) {}, [](t_sketch_matrix *) {}};
// Never null: the setter swaps null for the empty table, so users can call through it unchecked.
// The setter keeps the pointer and does not copy, so an installed table must outlive its use.
const t_sketch_matrix_hooks *matrix_hooks = &no_matrices;
}  // namespace
void sketch_matrix_hooks_set(const t_sketch_matrix_hooks *hooks) { matrix_hooks = hooks ? hooks : &no_matrices; }
const t_sketch_matrix_hooks *sketch_matrix_hooks(void) { return matrix_hooks; }
