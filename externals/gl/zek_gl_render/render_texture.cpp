// Named textures of the renderer: the texture element (a GL texture of power-of-two size over
// a 32-bit pixel buffer that matrices are copied into) and the renderer's texture messages.
#include <cstdio>
#include <cstring>

#include "kel/kel_linklist.h"
#include "render_internal.h"

namespace {

// The largest side a texture may have here; larger requests are refused, as are sizes below 1.
constexpr int32_t kMaxSide = 8192;

// Pairs a GL texture, texname, with its pixels in buffer, which gworld describes. The renderer's
// messages find or create an element by key and call its methods by name; a matrix is copied
// through gworld into buffer and uploaded from there. width and height are the requested size,
// while texwidth and texheight, their powers of two, size both buffer and texture. made tells
// whether delete_texture has a GL name to give back.
struct t_texelem {
  t_object ob;
  t_symbol *name;
  GLuint texname;
  int32_t width, height;
  int32_t texwidth, texheight;
  int32_t made;
  uint8_t *buffer;
  size_t bytes;
  t_zek_gworld *gworld;
  t_atom_long interp;
  t_atom_long safetex;
};

t_class *texelem_class;

// Counts the bits of n - 1 and shifts 1 by that count: 320 gives 319, nine bits, hence 512, while
// 256 gives 255, eight bits, and stays 256. n must be at least 1, which size_ok ensures.
int32_t next_pow2(int32_t n) {
  int32_t shifts = 0;
  for (uint32_t v = (uint32_t)(n - 1); v; v >>= 1) shifts++;
  return (int32_t)1 << shifts;
}

// Overwrites the old pointers without freeing them, so texelem_resize saves those first. If only
// the gworld fails, the pixels stay allocated for free_buffer to release; code that uses the image
// therefore tests gworld, not buffer.
bool make_buffer(t_texelem *x) {
  x->bytes = (size_t)x->texwidth * (size_t)x->texheight * 4;
  x->buffer = (uint8_t *)zek_getbytes(x->bytes);
  x->gworld = nullptr;
  if (!x->buffer) {
    x->bytes = 0;
    return false;
  }
  x->gworld = (t_zek_gworld *)zek_getbytes(sizeof(t_zek_gworld));
  if (!x->gworld) {
    error("zek.texelem: couldn't make gworld!");
    return false;
  }
  *x->gworld = t_zek_gworld{x->buffer, x->texwidth * 4, x->texwidth, x->texheight, 32};
  zek_gworld_clear(x->gworld, 0xFFFF33FF);
  return true;
}

void free_buffer(uint8_t *buffer, size_t bytes, t_zek_gworld *g) {
  zek_freebytes(g, sizeof(t_zek_gworld));
  zek_freebytes(buffer, bytes);
}

// Needs a current GL context, which it doesn't select itself. It uploads the whole buffer, so
// pixels kept there reappear whenever the texture is made again.
t_max_err make_texture(t_texelem *x) {
  glGenTextures(1, &x->texname);
  zek_gl_report("glGenTextures");
  glBindTexture(GL_TEXTURE_2D, x->texname);
  zek_gl_report("glBindTexture");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (x->gworld) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x->texwidth, x->texheight, 0, GL_BGRA, GL_UNSIGNED_BYTE, x->buffer);
    if (zek_gl_report("glTexImage2D")) {
      x->made = 0;
      post("zek.texture: couldn't make texture!");
      return ZEK_ERR_GENERIC;
    }
  }
  x->made = 1;
  return KEL_ERR_NONE;
}

void delete_texture(t_texelem *x) {
  if (!x->made) return;
  glDeleteTextures(1, &x->texname);
  x->texname = 0;
  x->made = 0;
}

// Compares at full width, before the callers narrow the values to int32_t. The cap also bounds the
// buffer: 8192 x 8192 x 4 is 268,435,456 bytes.
bool size_ok(t_atom_long w, t_atom_long h) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    error("zek.texelem: texture size %d x %d out of range 1 to %d", (int)w, (int)h, (int)kMaxSide);
    return false;
  }
  return true;
}

// The size is checked before anything is allocated, so a refusal leaves nothing to release. A
// failed buffer or texture doesn't fail the creation: the element is still returned.
void *texelem_new(t_symbol *name, intptr_t w, intptr_t h) {
  if (!size_ok(w, h)) return nullptr;
  auto *x = (t_texelem *)zek_object_alloc(texelem_class);
  if (!x) return nullptr;
  x->name = name;
  x->width = (int32_t)w;
  x->height = (int32_t)h;
  x->texwidth = next_pow2(x->width);
  x->texheight = next_pow2(x->height);
  x->interp = 1;
  if (make_buffer(x)) {
    // A checkerboard of 8-pixel squares until an image arrives.
    for (int32_t y = 0; y < x->texheight; y++) {
      auto *row = (uint32_t *)(x->buffer + (size_t)y * (size_t)x->texwidth * 4);
      for (int32_t i = 0; i < x->texwidth; i++) row[i] = ((i ^ y) & 8) ? 0xFF808080u : 0xFFFFFFFFu;
    }
  }
  make_texture(x);
  return x;
}

void texelem_free(t_texelem *x) {
  delete_texture(x);
  free_buffer(x->buffer, x->bytes, x->gworld);
  x->buffer = nullptr;
  x->gworld = nullptr;
}

// A refused size returns an error and leaves the element as it was. Otherwise the image isn't
// carried over: the new buffer holds make_buffer's fill colour, not the checkerboard.
void *texelem_resize(t_texelem *x, intptr_t w, intptr_t h) {
  if (!size_ok(w, h)) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  // Must precede make_texture, which overwrites texname; the old name couldn't be deleted after
  // that.
  delete_texture(x);
  uint8_t *old = x->buffer;
  size_t oldbytes = x->bytes;
  t_zek_gworld *oldworld = x->gworld;
  x->width = (int32_t)w;
  x->height = (int32_t)h;
  x->texwidth = next_pow2(x->width);
  x->texheight = next_pow2(x->height);
  make_buffer(x);
  make_texture(x);
  free_buffer(old, oldbytes, oldworld);
  return nullptr;
}

// Gives up only the GL object; buffer and gworld stay, so thaw can upload the same pixels again.
void *texelem_freeze(t_texelem *x) {
  delete_texture(x);
  return nullptr;
}
void *texelem_thaw(t_texelem *x) {
  make_texture(x);
  return nullptr;
}

// Leaves the texture enabled and bound, since the uploads and copies in matrix and screen_grab act
// on the bound texture. The filter is chosen on each bind, so a change of interp shows at the next
// one.
void *texelem_bind(t_texelem *x) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, x->texname);
  zek_gl_report("texelem_bind");
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  zek_gl_report("glTexEnvf");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  zek_gl_report("glTexParameteri");
  const GLint filter = x->interp ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  zek_gl_report("glTexParameteri");
  return nullptr;
}

void *texelem_matrix(t_texelem *x, t_symbol *name) {
  if (!name) return nullptr;
  void *m = zek_object_findregistered(name);
  if (!m) {
    post("zek.texelem: couldn't get matrix object!");
    return nullptr;
  }
  texelem_bind(x);
  if (!x->gworld) return nullptr;
  const t_zek_togworld_record record = {0, {3, 2, 1, 0}, {0, 0}, {0, 0, 0, 0}};
  zek_object_method(m, gensym("togworld"), x->gworld, &record);
  // safetex picks a full respecification of the texture over an update in place. The update relies
  // on the texture already having storage of this size.
  if (x->safetex) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x->texwidth, x->texheight, 0, GL_BGRA, GL_UNSIGNED_BYTE, x->buffer);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x->texwidth, x->texheight, GL_BGRA, GL_UNSIGNED_BYTE, x->buffer);
  }
  return nullptr;
}

// Copies from the framebuffer straight into the texture, centred on the given size: a 640-wide
// destination and a 512-wide texture start at gx + 64. buffer isn't touched, so a later freeze and
// thaw brings back the last buffered image, not the grab.
void *texelem_screen_grab(t_texelem *x, intptr_t w, intptr_t h, intptr_t gx, intptr_t gy) {
  if (!x->gworld) return nullptr;
  texelem_bind(x);
  glFlush();
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLint)(gx + (w - x->texwidth) / 2), (GLint)(gy + (h - x->texheight) / 2),
                   x->texwidth, x->texheight, 0);
  zek_gl_report("glCopyTexImage2D");
  return nullptr;
}

void *texelem_interp(t_texelem *x, intptr_t v) {
  x->interp = v;
  return nullptr;
}
void *texelem_safetex(t_texelem *x, intptr_t v) {
  x->safetex = v;
  return nullptr;
}
void *texelem_register(t_texelem *x, t_symbol *s) { return zek_object_register(x, s); }
void *texelem_make(t_texelem *) { return nullptr; }

t_symbol *key_arg;
// Compares symbol pointers, not text, because gensym returns one symbol per string. Validity is
// tested before name is read.
t_atom_long key_match(void *element, void *key) {
  return key && object_isvalid(element) && ((t_texelem *)element)->name == (t_symbol *)key;
}

t_linklist *list_of(t_zek_render *x) { return (t_linklist *)x->texlist; }

// Takes two forms: a name with two integers creates or resizes an element, and a name with a
// matrix name, optionally preceded by the word zek_matrix, loads that matrix. Both look up the key
// first, so repeating a name reuses its element.
void *render_texture(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_ensure_built(x) != KEL_ERR_NONE || !x->context) {
    error("zek.gl.render: could not create texture. uninitialized renderer or invalid context.");
    return nullptr;
  }
  if (!x->texlist) {
    post("zek.gl.render: no texturelist!");
    return nullptr;
  }
  if (ac < 1 || av[0].a_type != A_SYM) {
    post("zek.gl.render: texture: first argument must be texture name.");
    return nullptr;
  }
  t_symbol *name = atom_getsym(av);
  if (name == rsym.zek_matrix)
    post("zek.gl.render: warning: you probably didn't mean for \"zek_matrix\" to be the texture name.");
  t_symbol *key = render_texture_key(x, name);
  render_make_current(x);
  void *element = render_texture_find(x, key);
  if (ac >= 3 && av[1].a_type == A_LONG && av[2].a_type == A_LONG) {
    if (element) {
      object_method(element, gensym("resize"), (void *)(intptr_t)atom_getlong(av + 1),
                    (void *)(intptr_t)atom_getlong(av + 2));
    } else if ((element = zek_object_new(rsym.zek_texelem, key, (void *)(intptr_t)atom_getlong(av + 1),
                                         (void *)(intptr_t)atom_getlong(av + 2)))) {
      linklist_append(list_of(x), element);
    } else {
      post("zek.gl.render: couldn't create texture %s!", name->s_name);
    }
    return nullptr;
  }
  if (ac < 2) return nullptr;  // a name alone makes no texture of unknown size
  t_symbol *mname = ac >= 3 && atom_getsym(av + 1) == rsym.zek_matrix ? atom_getsym(av + 2) : atom_getsym(av + 1);
  void *m = zek_object_findregistered(mname);
  if (!m) {
    post("zek.window: couldn't get matrix object %s!", mname->s_name);
    return nullptr;
  }
  if (!element) {
    t_zek_matrix_info info;
    zek_object_method(m, rsym.getinfo, &info);
    // A new element takes the matrix's size, with height 1 for a one-dimensional matrix. An
    // existing element keeps the size it has.
    element = zek_object_new(rsym.zek_texelem, key, (void *)(intptr_t)info.dim[0],
                             (void *)(intptr_t)(info.dimcount > 1 ? info.dim[1] : 1));
    if (element) linklist_append(list_of(x), element);
  }
  if (!element) {
    post("zek.gl.render: couldn't make texture element.");
    return nullptr;
  }
  // Set before the matrix message, because texelem_matrix reads safetex to choose its upload.
  object_method(element, gensym("safetex"), (void *)(intptr_t)(x->flags & RENDER_MATRIX));
  object_method(element, gensym("matrix"), mname);
  return nullptr;
}

// curtex is what interp and to_texture act on. Integer 0 clears it, other integers leave it alone,
// and an unknown name clears it after a message.
void *render_usetexture(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return nullptr;
  if (!x->context) {
    error("zek.gl.render: could not set active texture. invalid context.");
    return nullptr;
  }
  render_make_current(x);
  if (ac < 1) return nullptr;
  if (av[0].a_type == A_LONG) {
    if (atom_getlong(av) == 0) x->curtex = nullptr;
  } else if (av[0].a_type == A_SYM) {
    t_symbol *key = render_texture_key(x, atom_getsym(av));
    if ((x->flags & RENDER_BLOCKED) || !x->context) return nullptr;
    if (void *element = render_texture_find(x, key)) {
      x->curtex = element;
      object_method(element, rsym.bind);
    } else {
      post("zek.gl.render: no texture named %s", atom_getsym(av)->s_name);
      x->curtex = nullptr;
    }
  } else {
    post("zek.gl.render: usetexture argument must be either a texture name or 0.");
  }
  return nullptr;
}

void *render_deletetexture(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_ensure_built(x) != KEL_ERR_NONE) return nullptr;
  if (!x->texlist) {
    post("zek.gl.render: no texturelist!");
    return nullptr;
  }
  t_symbol *name = ac > 0 ? atom_getsym(av) : _sym_nothing;
  t_symbol *key = render_texture_key(x, name);
  render_make_current(x);
  if (void *element = render_texture_find(x, key)) {
    // Dropped before the element leaves the list, or interp and to_texture would go on using a
    // deleted object.
    if (x->curtex == element) x->curtex = nullptr;
    linklist_deleteindex(list_of(x), linklist_objptr2index(list_of(x), element));
  } else {
    post("zek.gl.render: no texture named %s", name->s_name);
  }
  return nullptr;
}

// Only stores the value in the current element; the filter changes when that element is next
// bound.
void *render_interp(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (!x->texlist || !x->curtex || ac < 1) return nullptr;
  object_method(x->curtex, gensym("interp"), (void *)(intptr_t)atom_getlong(av));
  return nullptr;
}

// The optional arguments are offsets added to the centred origin and default to 0. The size passed
// is the destination's, from which texelem_screen_grab works out the centring.
void *render_to_texture(t_zek_render *x, t_symbol *, intptr_t ac, t_atom *av) {
  if (render_ensure_built(x) != KEL_ERR_NONE || !x->texlist || !x->curtex) return nullptr;
  render_make_current(x);
  const intptr_t gx = ac > 0 ? atom_getlong(av) : 0, gy = ac > 1 ? atom_getlong(av + 1) : 0;
  object_method(x->curtex, gensym("screen_grab"), (void *)(intptr_t)x->destw, (void *)(intptr_t)x->desth,
                (void *)gx, (void *)gy);
  return nullptr;
}

// Unlike usetexture, leaves curtex alone and reports a blocked or unbuilt renderer through its
// return value. An empty name turns texturing off; an unknown one is only posted.
void *render_bind_texture(t_zek_render *x, t_symbol *name) {
  if ((x->flags & RENDER_BLOCKED) || !x->context) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  if (render_ensure_built(x) != KEL_ERR_NONE) return (void *)(intptr_t)ZEK_ERR_GENERIC;
  if (!name || name == _sym_nothing) {
    glDisable(GL_TEXTURE_2D);
    return nullptr;
  }
  if (void *element = render_texture_find(x, render_texture_key(x, name))) {
    object_method(element, rsym.bind);
  } else {
    post("zek.gl.render: no texture named \"%s\"", name->s_name);
  }
  return nullptr;
}

}  // namespace

// Joins the two without a separator, so drawto win and name a give wina; a null name gives drawto
// alone. snprintf cuts the result to 255 characters, so longer pairs that agree up to there share
// a key.
t_symbol *render_texture_key(t_zek_render *x, t_symbol *name) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s%s", x->drawto->s_name, name ? name->s_name : "");
  return gensym(buf);
}

// A missing list, a null key and an unknown name all give null, so callers need just one test.
void *render_texture_find(t_zek_render *x, t_symbol *key) {
  if (!x->texlist || !key) return nullptr;
  void *found = nullptr;
  linklist_findfirst(list_of(x), &found, key_match, key);
  return found;
}

void texelem_class_init(void) {
  if (texelem_class) return;
  (void)key_arg;
  auto *c = (t_class *)zek_class_new("zek_texelem", (method)texelem_new, (method)texelem_free, sizeof(t_texelem),
                                     ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)zek_method_true, "class_zek_texelem", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_register, "register", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_make, "make", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_resize, "resize", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_freeze, "freeze", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_thaw, "thaw", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_matrix, "matrix", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_screen_grab, "screen_grab", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_bind, "bind", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_interp, "interp", ZEK_METHOD_PRIVATE, 0);
  zek_class_addmethod(c, (method)texelem_safetex, "safetex", ZEK_METHOD_PRIVATE, 0);
  zek_class_register(c);
  texelem_class = c;
}

// bind_texture takes a bare symbol and returns an error code, so it is registered apart from the
// deferred handlers, which take an argument list.
void render_texture_register(t_class *c) {
  zek_class_addmethod(c, (method)render_texture, "texture", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_usetexture, "usetexture", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_deletetexture, "deletetexture", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_interp, "interp", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_to_texture, "to_texture", ZEK_METHOD_DEFER_LOW, 0);
  zek_class_addmethod(c, (method)render_bind_texture, "bind_texture", ZEK_METHOD_PRIVATE, 0);
}
