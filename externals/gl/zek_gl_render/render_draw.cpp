// The renderer's drawing messages: erase (or fade), depth_clear, swap (the automatic members of
// the render group, the axes, the frame shown), the colour-bar test and draw_pixels.
#include "render_internal.h"

namespace {

// The depth range of -1 to 1 keeps flat glVertex2f shapes, whose z is 0, in view.
void ortho2d(double l, double r, double b, double t) { glOrtho(l, r, b, t, -1, 1); }

// The alpha of erase_color chooses the way: at 1 or more the colour buffer is cleared outright,
// below 1 the old picture is blended towards the erase colour. With a black erase colour and alpha
// 0.1, a white pixel goes 1, 0.9, 0.81 over two erases.
void *render_erase(t_zek_render *x, t_symbol *, intptr_t, t_atom *) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  const float *c = x->erase_color;
  glClearColor(c[0], c[1], c[2], 1.0f);
  if (c[3] < 1.0f) {
    // Trails: the last frame fades under a translucent rectangle of the erase colour.
    glMatrixMode(GL_PROJECTION);
    // Both matrices are pushed, so the camera set for the scene survives the rectangle; the pops
    // below must stay matched to their own matrix mode.
    glPushMatrix();
    glLoadIdentity();
    ortho2d(0, 100, 100, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(c[0], c[1], c[2], c[3]);
    glBegin(GL_POLYGON);
    glVertex2f(0, 0);
    glVertex2f(100, 0);
    glVertex2f(100, 100);
    glVertex2f(0, 100);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Depth is cleared after the rectangle, so any depth it wrote cannot hide the objects drawn
    // next.
    glClear(GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  render_draw_end(x);
  return nullptr;
}

// The colour buffer is kept, so whatever is drawn next lands over the present picture whatever its
// depth.
void *render_depth_clear(t_zek_render *x, t_symbol *, intptr_t, t_atom *) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  glClear(GL_DEPTH_BUFFER_BIT);
  render_draw_end(x);
  return nullptr;
}

// Walks the render group and draws its automatic members. It opens no frame of its own:
// render_swap calls it between render_draw_begin and render_draw_end.
void draw_group(t_zek_render *x) {
  if (x->group == _sym_nothing || !x->context) return;
  t_atom dims[2];
  atom_setlong(dims, x->destw);
  atom_setlong(dims + 1, x->desth);
  // The next link is read after the body has run, so a member must still exist once it has handled
  // its messages.
  for (t_zek_ob3d *ob = zek_ob3d_group_first(x->group); ob; ob = ob3d_next_get(ob)) {
    void *m = ob3d_zekob_get(ob);
    if (!m) continue;
    object_method(m, rsym.dest_dim, (void *)(intptr_t)2, dims);
    object_method(m, rsym.render_ptr, x);
    // The renderer's own ob3d gets the size and the renderer pointer like the others, but is never
    // told to draw from here.
    if (ob == x->ob3d) continue;
    // This comes before the automatic test, so members that are not drawn here still hear of a
    // changed destination, once for each time the flag is set.
    if (ob3d_dirty_get(ob)) {
      object_method(m, rsym.dest_changed);
      ob3d_dirty_set(ob, 0);
    }
    if (ob3d_auto_get(ob) && ob3d_enable_get(ob)) {
      // The colour is read again for each member, so one that changes GL's current colour does not
      // tint the next.
      float color[4] = {1, 1, 1, 1};
      zek_attr_getfloat_array(x, rsym.color, 4, color);
      glColor4fv(color);
      object_method(m, rsym.draw, x);
    }
  }
}

void draw_axes() {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  for (int axis = 0; axis < 3; axis++) {
    float end[3] = {0, 0, 0};
    // The end point doubles as the colour: {4, 0, 0} is clamped to pure red, so x is red, y green
    // and z blue.
    end[axis] = 4;
    glColor3f(end[0], end[1], end[2]);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3fv(end);
    glEnd();
    // Ticks at 1, 2, 3 and 4 are squares of side 0.02, set across the axis.
    for (int i = 1; i <= 4; i++) {
      const float f = (float)i, d = 0.01f;
      glBegin(GL_LINE_LOOP);
      if (axis == 0) {
        glVertex3f(f, d, d), glVertex3f(f, d, -d), glVertex3f(f, -d, -d), glVertex3f(f, -d, d);
      } else if (axis == 1) {
        glVertex3f(d, f, d), glVertex3f(d, f, -d), glVertex3f(-d, f, -d), glVertex3f(-d, f, d);
      } else {
        glVertex3f(d, d, f), glVertex3f(d, -d, f), glVertex3f(-d, -d, f), glVertex3f(-d, d, f);
      }
      glEnd();
    }
  }
}

// The order matters: group and axes go into the back buffer first, then the buffers are swapped,
// and the bang goes out once the frame has been handed over.
void *render_swap(t_zek_render *x, t_symbol *, intptr_t, t_atom *) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  draw_group(x);
  if (zek_attr_getlong(x, rsym.axes)) draw_axes();
  // The interval is set on every second swap, so a change of sync takes hold within two swaps.
  if (++x->swapcount >= 2) {
    x->swapcount = 0;
    zek_gl_set_swap_interval(x->context, x->sync);
  }
  // A window destination does the swap itself; for other destinations the context is swapped
  // directly.
  if (x->flags & (RENDER_WINDOW | RENDER_PWINDOW)) {
    object_method(x->dest, rsym.swap);
  } else {
    zek_gl_swap_buffers(x->context);
  }
  zek_object_notify(x, rsym.bang, nullptr);
  render_draw_end(x);
  return nullptr;
}

// Colours are scaled to 75 percent, so a 1 in the tables is drawn as 0.75.
void bar(float x0, float x1, float y0, float y1, const float rgb[3]) {
  glColor3f(0.75f * rgb[0], 0.75f * rgb[1], 0.75f * rgb[2]);
  glBegin(GL_POLYGON);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

void *render_test(t_zek_render *x, t_symbol *, intptr_t, t_atom *) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  zek_object_notify(x, rsym.test, nullptr);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ortho2d(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Seven bars from left to right; the lower table fills the thin band from 0.25 to 0.33 under
  // them.
  static const float upper[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
  static const float lower[7][3] = {{0, 0, 1}, {0, 0, 0}, {1, 0, 1}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}, {1, 1, 1}};
  for (int a = 0; a < 7; a++) {
    // Bar 3, for example, runs from about 0.429 to 0.571.
    const float x0 = (float)(a * (1.0 / 7)), x1 = (float)(x0 + 1.0 / 7);
    bar(x0, x1, 0.33f, 1.0f, upper[a]);
    bar(x0, x1, 0.25f, 0.33f, lower[a]);
  }
  // The white patch skips bar() and so is full white. It runs from 1.25/7 to 2.5/7, one and a
  // quarter bars wide.
  glColor3f(1, 1, 1);
  glBegin(GL_POLYGON);
  glVertex2f(0.178571425f, 0), glVertex2f(0.35714285f, 0), glVertex2f(0.35714285f, 0.25f), glVertex2f(0.178571425f, 0.25f);
  glEnd();
  // A patch just above black, covering the last third of the sixth bar: 17/21 to 18/21.
  glColor3f(0.04f, 0.04f, 0.04f);
  glBegin(GL_POLYGON);
  glVertex2f(0.8095238133333333f, 0), glVertex2f(0.85714286f, 0), glVertex2f(0.85714286f, 0.25f),
      glVertex2f(0.8095238133333333f, 0.25f);
  glEnd();
  glPopMatrix();
  render_draw_end(x);
  return nullptr;
}

void *render_draw_pixels(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  if (ac < 1 || !av) {
    render_draw_end(x);
    return nullptr;
  }
  // The word zek_matrix before the name is optional: both "zek_matrix foo" and "foo" find foo.
  t_symbol *name = ac > 1 && atom_getsym(av) == rsym.zek_matrix ? atom_getsym(av + 1) : atom_getsym(av);
  void *m = name != _sym_nothing ? zek_object_findregistered(name) : nullptr;
  if (!m) {
    post("zek.gl.render: draw_pixels: couldn't get matrix object!");
    // The frame begun is ended all the same, so nothing pushed is left on GL's stacks.
    render_draw_end(x);
    return nullptr;
  }
  t_zek_matrix_info info;
  uint8_t *data = nullptr;
  zek_object_method(m, rsym.getinfo, &info);
  zek_object_method(m, rsym.getdata, &data);
  if (info.dimcount != 2) {
    error("zek.gl.render: destination must be a 2D matrix.");
  } else if (info.planecount != 4) {
    error("zek.gl.render: planecount of destination matrix must be 4.");
  } else if (info.type != _sym_char) {
    error("zek.gl.render: type of destination matrix must be char.");
  } else if (!data) {
    error("zek.gl.render: null data ptr for destination matrix!");
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The raster position is the top left corner. It lies exactly on the edge of the view volume,
    // which still counts as inside; a clipped position would draw nothing.
    glRasterPos2i(-1, 1);
    // GL counts the row length in pixels, not bytes: a row stride of 1296 with 4-byte cells gives
    // 324, even if the matrix is only 322 wide.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(info.dimstride[1] / info.dimstride[0]));
    // The negative y zoom makes rows run downwards from the top. A 320x240 matrix on a 640x480
    // destination gets zooms of 2 and -2.
    glPixelZoom((float)x->destw / (float)info.dim[0], -((float)x->desth / (float)info.dim[1]));
    // The cells are drawn: alpha, red, green, blue in memory is BGRA packed from the high byte.
    glDrawPixels(info.dim[0], info.dim[1], GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, data);
    // Both settings persist in the context and would skew later pixel transfers, so they go back
    // to GL's defaults.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1, 1);
    // With the depth cleared, the picture acts as a background for what is drawn next.
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  render_draw_end(x);
  return nullptr;
}

}  // namespace

void render_draw_register(t_class *c) {
  // The casts hide the real signatures from the compiler, so a handler has to keep the symbol,
  // count and atoms parameters even where it ignores them.
  zek_class_addmethod(c, (method)render_erase, "erase", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_test, "test", ZEK_METHOD_DEFER, 0);
  zek_class_addmethod(c, (method)render_swap, "swap", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_depth_clear, "depth_clear", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_draw_pixels, "draw_pixels", ZEK_METHOD_DEFER_LOW, 0);
}
