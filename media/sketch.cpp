// The sketch class: an offscreen bitmap with a GL context drawing into it, its attributes, its
// rebuild, the three view set-ups, GL error reports and the context handling shared by every
// message group.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "kel/kel.h"
#include "media/media_internal_gl.h"

// Keeps a GL context drawing into an offscreen bitmap, and remakes both whenever a setting they
// depend on changes. Creation and the attribute setters store fields and then call sketch_rebuild,
// which releases the old resources, makes the new ones and applies the view named by defaultmode.
// A rebuild therefore loses the drawing and the GL state, while fields such as the color survive.
// When it fails, the sketch lives on without a context, so code that issues GL calls tests for one
// first. sketch_init must run before a sketch can be made.
t_sketch_syms sketch_syms;

namespace {

// Null until sketch_init has finished, which is also how a second call knows to do nothing.
t_class *sketch_class = nullptr;

// Sketch sizes at creation; the size attribute refuses what no bitmap could hold.
constexpr t_atom_long kMinSide = 8, kMaxSide = 2048;

void sketch_set_default2d(t_sketch *x);
void sketch_set_default3d(t_sketch *x);
void sketch_set_ortho3d(t_sketch *x);

// The texture goes first, because deleting it needs the sketch's context, and the context goes
// before the bitmap it draws into. Each pointer is cleared after freeing, so a second release
// finds nothing left to free.
void sketch_release(t_sketch *x) {
  sketch_free_stroke(x);
  if (x->texmade) {
    // Texture names belong to a context, so the sketch's own must be current for the delete; the
    // caller's context comes back afterwards.
    t_sketch_context *previous = sketch_save_and_bind(x);
    if (x->context && sketch_gl()->ok) {
      sketch_gl()->DeleteTextures(1, &x->texname);
      sketch_glerror("glDeleteTextures");
    }
    sketch_restore(previous);
    x->texmade = 0;
    x->texname = 0;
    x->texwidth = x->texheight = 0;
  }
  free(x->texbuf);
  x->texbuf = nullptr;
  if (x->context) {
    sketch_context_free(x->context);
    x->context = nullptr;
  }
  if (x->bitmap) {
    sketch_dib_free(x->bitmap);
    x->bitmap = nullptr;
  }
  x->inblock = 0;
}

void sketch_rebuild(t_sketch *x) {
  sketch_release(x);
  int64_t w = x->width, h = x->height;
  // Antialiasing draws at twice the size on each side: 300 by 200 becomes 600 by 400. A width of
  // 9000 fits plain but doubles to 18000, beyond the 16384 limit.
  if (sketch_fsaa_active(x)) w *= 2, h *= 2;
  // Sizes are checked in 64 bits; whatever no bitmap can hold fails like a failed bitmap.
  x->bitmap = (w > 0 && h > 0 && w <= 16384 && h <= 16384) ? sketch_dib_new((t_atom_long)w, (t_atom_long)h) : nullptr;
  if (!x->bitmap) {
    error("sketch: could not create offscreen");
  } else {
    x->context = sketch_create_context(x->depthbuffer ? 2 : 0, x->bitmap);
  }
  // After a failed bitmap the context is still null from the release, so both messages are posted.
  if (!x->context) {
    error("sketch: could not create context");
    return;
  }
  // The view functions write their own mode back, so an unknown defaultmode such as 7 ends up as
  // 0.
  switch (x->defaultmode) {
    case 1: sketch_set_default3d(x); break;
    case 2: sketch_set_ortho3d(x); break;
    default: sketch_set_default2d(x); break;
  }
}

void *sketch_new(t_symbol *, long ac, t_atom *av) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok) {
    // Without OpenGL a sketch could draw nothing: it is not made at all.
    error("sketch: no OpenGL available: %s", gl->why);
    return nullptr;
  }
  auto *x = (t_sketch *)object_alloc(sketch_class);
  if (!x) return nullptr;
  // Limits a side to the allowed range: 5 becomes 8 and 5000 becomes 2048. The size attribute does
  // not pass through here.
  auto side = [](t_atom_long v) { return v < kMinSide ? kMinSide : v > kMaxSide ? kMaxSide : v; };
  x->width = side(ac > 0 ? atom_getlong(av) : 32);
  x->height = side(ac > 1 ? atom_getlong(av + 1) : 32);
  x->defaultmode = 0;
  x->depthbuffer = 1;
  x->fsaa = 1;
  x->nofsaa = 0;
  x->color[0] = x->color[1] = x->color[2] = 0;
  x->color[3] = 1;
  for (int i = 0; i < 4; ++i) x->slices[i] = 40;
  x->prim = GL_QUAD_STRIP;
  x->font = sketch_syms.arial;
  x->fontsize = 9;
  x->halign = sketch_syms.left;
  x->valign = sketch_syms.bottom;
  // Comes last because it reads the size, color, mode and antialiasing fields set above. It starts
  // with a release, so the pointers not set here must already be null. The sketch is returned even
  // when the rebuild fails.
  sketch_rebuild(x);
  return x;
}

void sketch_free(t_sketch *x) { sketch_release(x); }

// Attributes.
t_max_err size_set(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
  if (ac <= 0 || !av) return 0;
  x->width = atom_getlong(av);
  // A single atom makes a square: 100 gives 100 by 100.
  x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
  sketch_rebuild(x);
  return 0;
}
t_max_err fsaa_get(t_sketch *x, void *, t_atom_long *ac, t_atom **av) {
  if (!ac || !av) return KEL_ERR_INVALID_PTR;
  // The caller's own atom is used when it passes both a count and an array; otherwise one is
  // allocated for it.
  if (!(*ac && *av)) {
    *av = (t_atom *)getbytes(sizeof(t_atom));
    if (!*av) return KEL_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  // Reports what is in effect, not what was stored: with fsaa 1 and nofsaa 1 the answer is 0.
  atom_setlong(*av, sketch_fsaa_active(x) ? 1 : 0);
  return 0;
}
t_max_err fsaa_set(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
  if (ac <= 0 || !av) return 0;
  x->fsaa = atom_getlong(av) != 0;
  // While nofsaa is set the bitmap is plain either way, so the drawing is kept. The stored value
  // takes effect when nofsaa is lifted.
  if (!x->nofsaa) sketch_rebuild(x);
  return 0;
}
t_max_err depthbuffer_set(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
  if (ac <= 0 || !av) return 0;
  x->depthbuffer = atom_getlong(av) != 0;
  // The choice is made when the context is created, so it needs a new one.
  sketch_rebuild(x);
  return 0;
}
t_max_err defaultmode_set(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
  if (ac <= 0 || !av) return 0;
  x->defaultmode = atom_getlong(av);
  sketch_rebuild(x);
  return 0;
}

// Messages of this file.
void *sketch_getnative(t_sketch *x) {
  if (x->context) {
    t_sketch_context *previous = sketch_save_and_bind(x);
    // Waits until GL has carried out its pending commands, before the pixels are handed out.
    sketch_gl()->Finish();
    sketch_restore(previous);
  }
  // The caller reads the pixels: they must show everything GL drew.
  sketch_dib_sync_read(x->bitmap);
  return x->bitmap;
}
void *sketch_nofsaa(t_sketch *x, long v) {
  t_atom_long now = v != 0;
  // Compares normalized values, so 5 after 1 is no change and does not cost the drawing.
  if (now != x->nofsaa) {
    x->nofsaa = now;
    sketch_rebuild(x);
  }
  return nullptr;
}
void *sketch_setcontext(t_sketch *x, t_symbol *, long, t_atom *) {
  // Leaves the sketch's context bound; nothing here remembers the previous one.
  sketch_make_current_always(x);
  return nullptr;
}
void *sketch_default2d_msg(t_sketch *x, t_symbol *, long, t_atom *) {
  sketch_set_default2d(x);
  return nullptr;
}
void *sketch_default3d_msg(t_sketch *x, t_symbol *, long, t_atom *) {
  sketch_set_default3d(x);
  return nullptr;
}
void *sketch_ortho3d_msg(t_sketch *x, t_symbol *, long, t_atom *) {
  sketch_set_ortho3d(x);
  return nullptr;
}

// The view set-ups: mode 0 flat, 1 perspective and lit, 2 orthographic and lit.
void sketch_view(t_sketch *x, int mode) {
  sketch_make_current_always(x);
  // Recorded before the context test, so a view asked for while there is no context is applied by
  // the next successful rebuild.
  x->defaultmode = mode;
  if (!x->context) return;
  t_sketch_gl *gl = sketch_gl();
  const double aspect = x->height ? (double)x->width / (double)x->height : 1.0;
  const bool lit = mode != 0;
  gl->PolygonMode(GL_FRONT, GL_FILL);
  gl->PolygonMode(GL_BACK, GL_FILL);
  sketch_glerror("sketch poly_mode");
  // In the doubled bitmap, 2 pixels make one sketch pixel.
  const float width = sketch_fsaa_active(x) ? 2.f : 1.f;
  gl->PointSize(width);
  gl->LineWidth(width);
  sketch_glerror("pointsize/linewidth");
  if (lit) gl->Enable(GL_DEPTH_TEST);
  else gl->Disable(GL_DEPTH_TEST);
  sketch_glerror("depthtest");
  gl->Disable(GL_FOG);
  sketch_glerror("fog");
  gl->Enable(GL_TEXTURE_2D);
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // These settings go to the texture object bound at this moment, not to textures made later.
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->Disable(GL_TEXTURE_2D);
  sketch_glerror("texture");
  gl->Color4fv(x->color);
  gl->ShadeModel(GL_SMOOTH);
  if (lit) {
    gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    gl->Enable(GL_LIGHTING);
    gl->Enable(GL_LIGHT0);
    // Keeps normals at unit length when the model matrix scales, or the lighting would change with
    // size.
    gl->Enable(GL_NORMALIZE);
    // Lighting takes its colors from the material rather than from the current color, so the
    // sketch's color is put there too.
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
  } else {
    gl->Disable(GL_LIGHTING);
    gl->Disable(GL_LIGHT0);
    gl->Disable(GL_NORMALIZE);
  }
  sketch_glerror("lighting/shading");
  gl->MatrixMode(GL_PROJECTION);
  // The projection calls multiply onto the current matrix, so it has to start from identity.
  gl->LoadIdentity();
  // With the eye 2 away, 53 degrees shows 2 * tan(26.5), about 1, above and below the origin,
  // matching the -1 to 1 of the flat projection. The flat one shows z from 3 down to -98.
  if (mode == 1) sketch_glu_perspective(53, aspect, 0.1, 100);
  else gl->Ortho(-aspect, aspect, -1, 1, -1, 100);
  // Stays the current matrix mode, so later transform messages move the model and not the
  // projection.
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  sketch_glu_lookat(0, 0, 2, 0, 0, 0, 0, 1, 0);
  sketch_glerror("camera/view/lookat");
  gl->ClearColor(1, 1, 1, 1);
  // Every view set-up erases the drawing to white, including one asked for by message.
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void sketch_set_default2d(t_sketch *x) { sketch_view(x, 0); }
void sketch_set_default3d(t_sketch *x) { sketch_view(x, 1); }
void sketch_set_ortho3d(t_sketch *x) { sketch_view(x, 2); }

}  // namespace

// The one test for doubled drawing; bitmap size, line widths and viewport must all agree on it.
bool sketch_fsaa_active(const t_sketch *x) { return x->fsaa && !x->nofsaa; }

// Skips the bind when the context is already current, which suits the frequent drawing messages.
void sketch_make_current(t_sketch *x) {
  if (sketch_current_context() != x->context) sketch_context_bind(x->context);
  else if (x->context) sketch_context_touch(x->context);
}

void sketch_make_current_always(t_sketch *x) { sketch_context_bind(x->context); }

void sketch_prologue(t_sketch *x) {
  sketch_make_current(x);
  // Closes an open glBegin, since GL accepts few calls inside a block.
  if (x->context && x->inblock) sketch_gl()->End();
  // GL's pixels reach the bitmap when the CPU reads it (the coherence layer), so the finish
  // that would make them visible here is left to that moment.
  x->inblock = 0;
}

void sketch_glerror(const char *step) {
  t_sketch_gl *gl = sketch_gl();
  if (!gl->ok) return;
  // Takes one pending error, so it is called right after a step for the message to name the right
  // one.
  GLenum code = gl->GetError();
  if (code == GL_NO_ERROR) return;
  char prefix[300];
  if (step && *step) snprintf(prefix, sizeof prefix, "sketch - %s:", step);
  else snprintf(prefix, sizeof prefix, "sketch: ");
  switch (code) {
    case 1280: error("%s: GL Error: Invalid enumeration", prefix); break;
    case 1281: error("%s: GL Error: Invalid value", prefix); break;
    case 1282: error("%s: GL Error: Invalid operation", prefix); break;
    case 1283: error("%s: GL Error: Stack overflow", prefix); break;
    case 1284: error("%s: GL Error: Stack underflow", prefix); break;
    case 1285: error("%s: GL Error: Out of memory", prefix); break;
    default: error("%s: GL Error: %d, hex %x", prefix, (int)code, (unsigned)code); break;
  }
}

// Pair with sketch_restore, passing it the returned context, so that the caller's binding
// survives.
t_sketch_context *sketch_save_and_bind(t_sketch *x) {
  t_sketch_context *previous = sketch_current_context();
  sketch_make_current_always(x);
  return previous;
}

void sketch_restore(t_sketch_context *previous) {
  if (sketch_current_context() != previous) sketch_context_bind(previous);
}

extern "C" void sketch_init(void) {
  if (sketch_class) return;
  // Filled by position: the order must match the fields of t_sketch_syms.
  sketch_syms = {gensym("left"),  gensym("center"),   gensym("right"),  gensym("top"),
                 gensym("bottom"), gensym("Arial"),   gensym("Sans Serif"), gensym("basic2d"),
                 gensym("line"),  gensym("sketch"),   gensym("sketch_image")};
  t_class *c = class_new("sketch", (method)sketch_new, (method)sketch_free, sizeof(t_sketch), nullptr, A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_sketch, obex));
  class_addmethod(c, (method)sketch_getnative, "getnative", A_CANT, 0);
  class_addmethod(c, (method)sketch_getnative, "getoffscreen", A_CANT, 0);
  class_addmethod(c, (method)sketch_nofsaa, "nofsaa", A_CANT, 0);
  class_addmethod(c, (method)sketch_setcontext, "setcontext", A_GIMME, 0);
  // The kernel's empty function: the context stays as it is.
  class_addmethod(c, (method)nullfn, "restorecontext", A_GIMME, 0);
  class_addmethod(c, (method)sketch_default2d_msg, "default2d", A_GIMME, 0);
  class_addmethod(c, (method)sketch_default3d_msg, "default3d", A_GIMME, 0);
  class_addmethod(c, (method)sketch_ortho3d_msg, "ortho3d", A_GIMME, 0);
  // Two values starting at width, so height must directly follow it in t_sketch.
  class_addattr(c, attr_offset_array_new("size", _sym_long, 2, 0, nullptr, (method)size_set, 0,
                                         offsetof(t_sketch, width)));
  class_addattr(c, attr_offset_new("fsaa", _sym_long, 0, (method)fsaa_get, (method)fsaa_set, offsetof(t_sketch, fsaa)));
  class_addattr(c, attr_offset_new("depthbuffer", _sym_long, 0, nullptr, (method)depthbuffer_set,
                                   offsetof(t_sketch, depthbuffer)));
  class_addattr(c, attr_offset_new("defaultmode", _sym_long, 0, nullptr, (method)defaultmode_set,
                                   offsetof(t_sketch, defaultmode)));
  // Each message group adds its own messages, before the class is registered.
  sketch_shapes_register(c);
  sketch_text_register(c);
  sketch_glcmd_register(c);
  sketch_stroke_register(c);
  sketch_pixels_register(c);
  class_register(_sym_nobox, c);
  // Set only now, so a failed class_new leaves it null and a later call can try again.
  sketch_class = c;
  sketch_stroke_classes_init();
  sketch_image_init();
}
