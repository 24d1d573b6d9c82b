// zek.gl.videoplane: a flat rectangle from -1 to 1, built as a grid of vertices and textured
// with the last char matrix it received; a member of its destination's render group.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstring>

#include "kel/kel.h"
#include "zeklib.h"

namespace {

// Keeps a grid of 12-float vertices in chunk and an image held twice, in buffer and in the GL
// texture texname. An incoming matrix is copied into buffer and uploaded, and dirty is set; the
// next draw then recomputes the vertices, recompiles the display list if one is wanted, and clears
// dirty. matwidth and matheight are the matrix's size, texwidth and texheight the powers of two
// that hold it, and the texture coordinates cover just the matrix's share.
struct t_videoplane {
  t_object ob;
  t_zek_ob3d *ob3d;
  t_zek_glchunk *chunk;
  int32_t dirty;
  t_atom_long dim[2];
  t_atom_long dimcount;
  char gridmode;
  char displaylist;
  GLuint list;
  t_zek_gworld *gworld;
  t_atom_long texwidth, texheight;
  t_atom_long matwidth, matheight;
  size_t bytes;
  uint8_t *buffer;
  GLuint texname;
  int32_t made;
  t_atom_long interp;
  float nudge;
  float tex_offset_x, tex_offset_y;
  float tex_scale_x, tex_scale_y;
  int32_t matrix_dest;
  float color[4];
};

struct t_videoplane_box {
  t_object ob;
  void *obex;
  void *matrixout;
};

t_class *plane_class;
t_messlist *box_class;
t_symbol *sym_zek_gl_videoplane, *sym_quad_grid, *sym_drawto, *sym_color, *sym_matrixoutput;

int32_t next_pow2(t_atom_long n) {
  int32_t shifts = 0;
  for (uint32_t v = (uint32_t)(n < 1 ? 0 : n - 1); v; v >>= 1) shifts++;
  return (int32_t)1 << shifts;
}

// Uses texwidth and texheight, so set those first. It overwrites buffer, gworld and bytes, so
// free_buffer has to run before a second call.
void make_buffer(t_videoplane *x) {
  x->bytes = (size_t)x->texwidth * (size_t)x->texheight * 4;
  x->buffer = (uint8_t *)zek_getbytes(x->bytes);
  x->gworld = nullptr;
  if (!x->buffer) {
    x->bytes = 0;
    return;
  }
  x->gworld = (t_zek_gworld *)zek_getbytes(sizeof(t_zek_gworld));
  if (!x->gworld) {
    error("zek.gl.videoplane: couldn't make gworld!");
    return;
  }
  *x->gworld = t_zek_gworld{x->buffer, (int32_t)x->texwidth * 4, (int32_t)x->texwidth, (int32_t)x->texheight, 32};
  zek_gworld_clear(x->gworld, 0xFF000000);
}

void free_buffer(t_videoplane *x) {
  zek_freebytes(x->gworld, sizeof(t_zek_gworld));
  zek_freebytes(x->buffer, x->bytes);
  x->gworld = nullptr;
  x->buffer = nullptr;
  x->bytes = 0;
}

// Returns before any GL call when the context can't be set. From glPushAttrib on, each way out
// pops the attributes, so the caller's enables and bindings survive. On a failed upload the name
// is deleted and made cleared, which lets the next resize_texture try again.
t_max_err make_texture(t_videoplane *x) {
  if (t_max_err e = zek_ob3d_set_context(x)) return e;
  glPushAttrib(0xFFFFF);
  void *dest = zek_object_findregistered(zek_attr_getsym(x, sym_drawto));
  // Recorded for plane_matrix, which replaces the whole image instead of updating it in place when
  // the destination is a matrix.
  x->matrix_dest = dest && object_getmethod(dest, gensym("class_zek_matrix")) != (method)nullfn ? 1 : 0;
  glEnable(GL_TEXTURE_2D);
  zek_gl_report("glEnable");
  glGenTextures(1, &x->texname);
  zek_gl_report("glGenTextures");
  glBindTexture(GL_TEXTURE_2D, x->texname);
  zek_gl_report("glBindTexture");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (x->gworld) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)x->texwidth, (GLsizei)x->texheight, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, x->buffer);
    if (zek_gl_report("glTexImage2D")) {
      glDeleteTextures(1, &x->texname);
      x->texname = 0;
      x->made = 0;
      post("zek.gl.videoplane: couldn't make texture!");
      glPopAttrib();
      return ZEK_ERR_GENERIC;
    }
  }
  x->made = 1;
  glPopAttrib();
  return KEL_ERR_NONE;
}

// Leaves the texture enabled and bound for the upload or drawing that follows. Setting the filter
// here makes a change of interp show at the next draw.
void bind_texture(t_videoplane *x) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, x->texname);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  zek_gl_report("glTexEnvf");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  zek_gl_report("glTexParameteri");
  const GLint filter = x->interp ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  zek_gl_report("glTexParameteri");
}

// Rebuilds only if the power-of-two size changes or no texture exists: 320 x 240 and 400 x 200
// both need 512 x 256, so switching between them keeps the texture. A rebuild replaces the buffer
// too, so the old image is gone until the next matrix.
void resize_texture(t_videoplane *x) {
  const int32_t w = next_pow2(x->matwidth), h = next_pow2(x->matheight);
  if (w == x->texwidth && h == x->texheight && x->made) return;
  if (zek_ob3d_set_context(x) == KEL_ERR_NONE && x->made) {
    glDeleteTextures(1, &x->texname);
    x->texname = 0;
    x->made = 0;
  }
  free_buffer(x);
  x->texwidth = w;
  x->texheight = h;
  make_buffer(x);
  make_texture(x);
}

void *plane_matrix(t_videoplane *x, t_symbol *, intptr_t ac, t_atom *av) {
  t_symbol *name = ac > 0 ? atom_getsym(av) : nullptr;
  if (!name || name == _sym_nothing) return nullptr;
  void *m = zek_object_findregistered(name);
  if (!m) {
    post("zek.gl.videoplane: couldn't get matrix object!");
    return nullptr;
  }
  t_zek_matrix_info info;
  zek_object_method(m, gensym("getinfo"), &info);
  // Textures are made of 4-plane char cells; sizes past what a texture holds are refused.
  if (info.type != _sym_char || info.dimcount < 2 || info.dim[0] > 8192 || info.dim[1] > 8192) {
    error("zek.gl.videoplane: matrix %s is not a char matrix of at most 8192 x 8192 cells", name->s_name);
    return nullptr;
  }
  // Stored before resize_texture, which reads both. fill_grid derives the texture coordinates from
  // them, so dirty is set below even when the texture keeps its size.
  x->matwidth = info.dim[0];
  x->matheight = info.dim[1];
  resize_texture(x);
  if (x->made && x->gworld) {
    if (zek_ob3d_set_context(x) != KEL_ERR_NONE) return nullptr;
    bind_texture(x);
    // The matrix is locked while it is read, and lock's result is handed back afterwards. No path
    // returns between the two calls.
    void *locked = zek_object_method(m, gensym("lock"), (void *)1);
    // The rectangle gives height before width; the cap of 8192 above lets both fit int16_t.
    const t_zek_togworld_record record = {
        8, {3, 2, 1, 0}, {0, 0}, {0, 0, (int16_t)x->matheight, (int16_t)x->matwidth}};
    zek_object_method(m, gensym("togworld"), x->gworld, &record);
    if (x->matrix_dest) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)x->texwidth, (GLsizei)x->texheight, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, x->buffer);
      zek_gl_report("glTexImage2D");
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)x->texwidth, (GLsizei)x->texheight, GL_BGRA,
                      GL_UNSIGNED_BYTE, x->buffer);
      zek_gl_report("glTexSubImage2D");
    }
    zek_object_method(m, gensym("lock"), locked);
  }
  x->dirty = 1;
  return nullptr;
}

// lo must not exceed hi. The bounds fill_grid passes, nX and rX - nX, keep their order because
// plane_draw holds nudge to at most 0.5.
float limit(double v, double lo, double hi) { return (float)(v < lo ? lo : v > hi ? hi : v); }

// Needs a non-null chunk and m_vertex. Callers start data at null and test it before touching
// cells.
void chunk_info(t_videoplane *x, t_zek_matrix_info *info, uint8_t **data) {
  zek_object_method(x->chunk->m_vertex, gensym("getinfo"), info);
  zek_object_method(x->chunk->m_vertex, gensym("getdata"), data);
}

// Writes 12 floats per vertex: position, texture coordinates from index 3, normal from 5 and
// colour from 8. The step of 12 relies on the plane count plane_new asks for. W - 1 and H - 1 are
// divisors, so both sides must be at least 2, as plane_dim_set ensures.
void fill_grid(t_videoplane *x) {
  t_zek_matrix_info info;
  uint8_t *data = nullptr;
  chunk_info(x, &info, &data);
  if (!data) return;
  const int32_t W = info.dim[0], H = info.dim[1];
  const double mw = (double)x->matwidth, mh = (double)x->matheight, tw = (double)x->texwidth, th = (double)x->texheight;
  // A side of one cell has no span to spread over: its coordinates stay at 0.
  const double rX = tw > 1 ? (mw - 1) / (tw - 1) : 0, rY = th > 1 ? (mh - 1) / (th - 1) : 0;
  // For a 320 x 240 matrix in a 512 x 256 texture, rX is 319 / 511, about 0.624, and rY is 239 /
  // 255, about 0.937. A nudge of 0.01 insets each edge by that share of the range, about 0.006
  // across.
  const double nX = x->nudge * rX, nY = x->nudge * rY;
  const double stepS = (rX - 2 * nX) / (W - 1), stepT = (rY - 2 * nY) / (H - 1);
  // A scale of 0 collapses the coordinates instead of dividing by zero; a scale of 2 halves their
  // span, which enlarges the image.
  const double kX = x->tex_scale_x == 0 ? 0 : 1.0 / x->tex_scale_x, kY = x->tex_scale_y == 0 ? 0 : 1.0 / x->tex_scale_y;
  // The object's colour; an answer of another length keeps the previous one.
  float color[4];
  if (zek_attr_getfloat_array(x, sym_color, 4, color) == 4) std::memcpy(x->color, color, sizeof color);
  for (int32_t i = 0; i < H; i++) {
    auto *v = (float *)(data + (size_t)i * (size_t)info.dimstride[1]);
    for (int32_t j = 0; j < W; j++, v += 12) {
      // Columns run from x = 1 down to -1 and rows from y = -1 up to 1. The second texture
      // coordinate falls as i rises, so the first image row, near 0, lands at the top, y = 1.
      v[0] = (float)(1.0 - j * 2.0 / (W - 1));
      v[1] = (float)(i * 2.0 / (H - 1) - 1.0);
      v[2] = 0;
      v[3] = limit(((W - 1 - j) * stepS + nX) * kX - x->tex_offset_x, nX, rX - nX);
      v[4] = limit(((H - 1 - i) * stepT + nY) * kY - x->tex_offset_y, nY, rY - nY);
      v[5] = 0, v[6] = 0, v[7] = 1;
      std::memcpy(v + 8, x->color, sizeof x->color);
    }
  }
}

// Draws one strip per pair of neighbouring rows, alternating between them: 20 x 20 vertices give
// 19 strips of 40. Both strip modes accept this order. The vertex colours aren't sent, so the
// current GL colour applies.
void draw_grid(t_videoplane *x, GLenum mode) {
  t_zek_matrix_info info;
  uint8_t *data = nullptr;
  chunk_info(x, &info, &data);
  if (!data || info.dimcount < 2 || info.dim[1] < 2) return;
  const int32_t P = info.planecount;
  for (int32_t r = 0; r + 1 < info.dim[1]; r++) {
    glBegin(mode);
    for (int32_t c = 0; c < info.dim[0]; c++)
      for (int32_t k = 0; k < 2; k++) {
        const float *v = (const float *)(data + (size_t)(r + k) * (size_t)info.dimstride[1] + (size_t)c * (size_t)info.dimstride[0]);
        if (P >= 8 && P <= 16) glNormal3f(v[5], v[6], v[7]);
        if (P >= 5 && P <= 16) glTexCoord2f(v[3], v[4]);
        // glVertex3f comes last, since it emits a vertex with the normal and texture coordinate
        // set before it.
        if (P >= 3 && P <= 16) glVertex3f(v[0], v[1], v[2]);
      }
    glEnd();
  }
}

void *plane_draw(t_videoplane *x) {
  x->nudge = limit(x->nudge, 0, 0.5);
  const GLenum mode = x->gridmode ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP;
  // Bound outside the display list, so a new interp setting needs no recompiling.
  if (x->made) bind_texture(x);
  if (x->dirty) {
    if (x->chunk && x->chunk->m_vertex) fill_grid(x);
    if (x->displaylist) {
      if (x->list) glDeleteLists(x->list, 1);
      // glGenLists returns 0 on failure, and the draw then falls back to draw_grid. GL_COMPILE
      // records without drawing; the list is called further down.
      x->list = glGenLists(1);
      if (x->list) {
        glNewList(x->list, GL_COMPILE);
        draw_grid(x, mode);
        glEndList();
      }
    }
    x->dirty = 0;
  }
  if (!x->chunk || !x->chunk->m_vertex) return nullptr;
  if (zek_attr_getlong(x, sym_matrixoutput)) {
    t_zek_matrix_info info;
    uint8_t *data = nullptr;
    chunk_info(x, &info, &data);
    if (data && info.dim[1] > 0) {
      auto *first = (float *)data;
      if (std::memcmp(first + 8, x->color, sizeof x->color) != 0)
        for (int32_t i = 0; i < info.dim[1]; i++) {
          auto *v = (float *)(data + (size_t)i * (size_t)info.dimstride[1]);
          for (int32_t j = 0; j < info.dim[0]; j++, v += 12) std::memcpy(v + 8, x->color, sizeof x->color);
        }
    }
    zek_ob3d_draw_chunk(x->ob3d, x->chunk);
    return nullptr;
  }
  if (x->displaylist && x->list) {
    glCallList(x->list);
  } else {
    draw_grid(x, mode);
  }
  return nullptr;
}

void *plane_dest_changed(t_videoplane *x) {
  if (x->list) x->dirty = 1;
  // The texture is made for the new context (and kept when it is made and of the right size).
  resize_texture(x);
  return nullptr;
}

// Deletes the list and texture while their context still exists, and selects no context itself.
// The cleared names and made keep plane_free from deleting them again, and dirty has the list
// compiled anew at the next draw.
void *plane_dest_closing(t_videoplane *x) {
  if (x->list) glDeleteLists(x->list, 1);
  x->list = 0;
  x->dirty = 1;
  if (x->made) {
    glDeleteTextures(1, &x->texname);
    x->texname = 0;
    x->made = 0;
  }
  return nullptr;
}

void *plane_register(t_videoplane *x, t_symbol *s) { return zek_object_register(x, s); }

// One value serves both sides, and each is raised to at least 2: 5 gives 5 x 5, and 1 30 gives 2 x
// 30. The sizes are read back from the vertex matrix, so dim reports what it holds.
t_max_err plane_dim_set(t_videoplane *x, void *, t_atom_long ac, t_atom *av) {
  if (ac < 1 || !av || !x->chunk || !x->chunk->m_vertex) return KEL_ERR_NONE;
  t_atom dims[2];
  for (int i = 0; i < 2; i++) {
    t_atom_long v = atom_getlong(av + (i < ac ? i : ac - 1));
    atom_setlong(dims + i, v < 2 ? 2 : v);
  }
  object_method_typed(x->chunk->m_vertex, gensym("dim"), 2, dims, nullptr);
  t_zek_matrix_info info;
  uint8_t *data = nullptr;
  chunk_info(x, &info, &data);
  x->dim[0] = info.dim[0];
  x->dim[1] = info.dim[1];
  x->dimcount = 2;
  x->dirty = 1;
  return KEL_ERR_NONE;
}

// Turned off, the old list stays allocated but isn't called.
t_max_err plane_displaylist_set(t_videoplane *x, void *, t_atom_long ac, t_atom *av) {
  if (ac > 0 && av) x->displaylist = (char)atom_getlong(av);
  x->dirty = 1;
  return KEL_ERR_NONE;
}

// Makes only the pixel buffer; the texture needs a context, so it waits for resize_texture, run on
// a matrix or a destination change.
void *plane_new(t_symbol *name) {
  auto *x = (t_videoplane *)zek_object_alloc(plane_class);
  if (!x) return nullptr;
  zek_ob3d_new(x, name);
  x->dirty = 1;
  x->dim[0] = x->dim[1] = 20;
  x->dimcount = 2;
  x->texwidth = x->matwidth = 512;
  x->texheight = x->matheight = 256;
  x->interp = 1;
  x->nudge = 0.01f;
  x->tex_scale_x = x->tex_scale_y = 1;
  // The 12 planes must agree with fill_grid's step, and 20 x 20 with dim above.
  x->chunk = zek_glchunk_grid_new(sym_quad_grid, 12, 20, 20);
  t_atom white[4];
  for (t_atom &a : white) atom_setfloat(&a, 1);
  object_attr_setvalueof(x, sym_color, 4, white);
  for (float &c : x->color) c = 1;
  make_buffer(x);
  return x;
}

// The ob3d goes last, because zek_ob3d_set_context still needs it. GL names are deleted only if
// that call succeeds.
void plane_free(t_videoplane *x) {
  zek_glchunk_delete(x->chunk);
  x->chunk = nullptr;
  if (zek_ob3d_set_context(x) == KEL_ERR_NONE) {
    if (x->list) glDeleteLists(x->list, 1);
    if (x->made) glDeleteTextures(1, &x->texname);
  }
  free_buffer(x);
  zek_ob3d_free(x);
}

void *box_new(t_symbol *, short ac, t_atom *av) {
  if (!plane_class) return nullptr;
  auto *x = (t_videoplane_box *)kel_zek_obex_new(box_class, sym_zek_gl_videoplane);
  if (!x) return nullptr;
  const t_atom_long first = kel_zek_attr_args_offset(ac, av);
  t_symbol *name = first > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : _sym_nothing;
  void *inner = zek_object_new(gensym("zek_gl_videoplane"), name);
  if (!inner) {
    error("zek.gl.videoplane: could not allocate object");
    kel_zek_obex_free(x);
    freeobject(x);
    return nullptr;
  }
  kel_zek_obex_zekob_set(x, inner);
  void *dumpout = outlet_new(x, nullptr);
  kel_zek_obex_dumpout_set(x, dumpout);
  x->matrixout = outlet_new(x, "zek_matrix");
  // Runs after the inner object is stored, because the attributes belong to its class.
  kel_zek_attr_args(x, ac, av);
  kel_zek_ob3d_attach(x, inner, x->matrixout);
  return x;
}

// The inner object is fetched before the obex that holds it is freed, and detached before it is
// freed itself.
void box_free(t_videoplane_box *x) {
  void *inner = kel_zek_obex_zekob_get(x);
  kel_zek_ob3d_detach(x, inner);
  if (inner) zek_object_free(inner);
  kel_zek_obex_free(x);
}

}  // namespace

// The asm label exports the function under the symbol main, while its C++ name avoids the
// language's special rules for main.
extern "C" __attribute__((visibility("default"))) int zek_gl_videoplane_main(void) __asm__("main");
extern "C" int zek_gl_videoplane_main(void) {
  sym_zek_gl_videoplane = gensym("zek_gl_videoplane");
  sym_quad_grid = gensym("quad_grid");
  sym_drawto = gensym("drawto");
  sym_color = gensym("color");
  sym_matrixoutput = gensym("matrixoutput");
  auto *c = (t_class *)zek_class_new("zek_gl_videoplane", (method)plane_new, (method)plane_free,
                                     sizeof(t_videoplane), ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)plane_matrix, "zek_matrix", ZEK_METHOD_USURP_LOW, 0);
  zek_ob3d_setup(c, offsetof(t_videoplane, ob3d), 0);
  void *dim = attr_offset_array_new("dim", _sym_long, 2, ZEK_ATTR_FLAGS, nullptr, (method)plane_dim_set,
                                    offsetof(t_videoplane, dimcount), offsetof(t_videoplane, dim));
  zek_attr_addfilterset_clip(dim, 2, 0, 1, 0);
  class_addattr(c, (t_object *)dim);
  class_addattr(c, attr_offset_new("displaylist", _sym_char, ZEK_ATTR_FLAGS, nullptr, (method)plane_displaylist_set,
                                   offsetof(t_videoplane, displaylist)));
  class_addattr(c, attr_offset_new("gridmode", _sym_char, ZEK_ATTR_FLAGS, nullptr, nullptr, offsetof(t_videoplane, gridmode)));
  // No setter is needed: bind_texture reads interp each time it runs.
  class_addattr(c, attr_offset_new("interp", _sym_long, ZEK_ATTR_FLAGS, nullptr, nullptr, offsetof(t_videoplane, interp)));
  const struct {
    const char *name;
    size_t offset;
  } floats[] = {{"nudge", offsetof(t_videoplane, nudge)},
                {"tex_offset_x", offsetof(t_videoplane, tex_offset_x)},
                {"tex_offset_y", offsetof(t_videoplane, tex_offset_y)},
                {"tex_scale_x", offsetof(t_videoplane, tex_scale_x)},
                {"tex_scale_y", offsetof(t_videoplane, tex_scale_y)}};
  for (const auto &f : floats)
    class_addattr(c, attr_offset_new(f.name, _sym_float32, ZEK_ATTR_FLAGS, nullptr, nullptr, (t_atom_long)f.offset));
  zek_class_addmethod(c, (method)plane_draw, "ob3d_draw", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)plane_dest_changed, "dest_changed", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)plane_register, "register", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)plane_dest_closing, "dest_closing", ZEK_METHOD_PRIVATE, 0);
  zek_class_register(c);
  plane_class = c;

  setup(&box_class, (method)box_new, (method)box_free, (short)sizeof(t_videoplane_box), nullptr, A_GIMME, 0);
  void *cx = kel_zek_classex_setup((t_atom_long)offsetof(t_videoplane_box, obex));
  kel_zek_classex_standard_wrap(cx, c, 0);
  addmess((method)kel_zek_ob3d_assist, "assist", A_CANT, 0);
  kel_ob3d_setup();
  return 0;
}
