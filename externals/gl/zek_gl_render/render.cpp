// zek.gl.render: the box wrapper and its renderer, which owns a GL context on a named
// destination (a matrix, a window or an in-patcher window), frames every drawing message and
// follows the destination's notices.
#include <cstdio>
#include <cstring>
#include <string>

#include "kel/kel_linklist.h"
#include "render_internal.h"

// Drawing messages and destination notices all work through a build that finds the destination and
// its context, a teardown that lets both go, and a begin/end pair around drawing that builds on
// demand. The flags carry the state between them: one bit for the kind of destination, one for
// built, one for blocked. These symbols are compared by pointer throughout, so they must be filled
// at load before anything else runs.
t_render_syms rsym;

namespace {

// Stays null when OpenGL is not available, and box_new then makes no box.
t_class *render_class;
t_messlist *box_class;

struct t_render_box {
  t_object ob;
  void *obex;  // the wrapper data, directly after the header
  void *dumpout;
  void *bangout;
  // The unique name the inner renderer is registered under, kept so that box_free can detach from
  // it.
  t_symbol *servername;
};

// The field's own spelling becomes the symbol: S(draw) sets rsym.draw to gensym("draw"). Renaming
// a field therefore changes the message or class it stands for.
#define S(field) rsym.field = gensym(#field)
void syms_init() {
  S(zek_render), S(zek_matrix), S(zek_window), S(zek_pwindow), S(zek_texelem), S(zek_linklist);
  S(dest_dim), S(render_ptr), S(dest_changed), S(dest_closing), S(draw), S(setup), S(bind), S(freeze), S(thaw);
  S(methodall), S(make_current), S(swap), S(closing), S(get_gl_context), S(get_gl_context_rect), S(is_wind_vis);
  S(modified), S(block), S(unblock), S(rebuild), S(mouseout), S(init), S(bang), S(test), S(color), S(axes);
  S(getinfo), S(getdata), S(tri_grid), S(quad_grid), S(lighting_enable), S(auto_material), S(findfirst), S(append);
  S(get_mouse_info), S(mouse), S(screen_to_world), S(do_ob3d_ui);
}
#undef S

// A marker a pwindow may answer in place of a context; it must never be used as a pointer.
constexpr intptr_t kUnderConstruction = 0x4F425359;  // 'OBSY'

// Objects drawing to the same destination meet in one group: "a" gives "zek_r3nd3r_a". No name
// gives the empty symbol, which means no group.
t_symbol *group_symbol(t_symbol *name) {
  if (!name || name == _sym_nothing) return _sym_nothing;
  // Longer names would not fit the group's name; they are cut.
  char buf[256];
  // The prefix takes 11 of the 255 usable characters, so names that differ only after their 244th
  // character share a group.
  std::snprintf(buf, sizeof buf, "zek_r3nd3r_%s", name->s_name);
  return gensym(buf);
}

// Every member of the render group gets the message with the renderer's words.
void group_send(t_zek_render *x, t_symbol *msg) {
  // The link to the next member is read after the handler returns, so a handler must not free its
  // own member.
  for (t_zek_ob3d *ob = zek_ob3d_group_first(x->group); ob; ob = ob3d_next_get(ob))
    if (void *m = ob3d_zekob_get(ob)) object_method(m, msg, x);
}

// This goes through the full frame bracket, so nothing is cleared while the renderer is blocked,
// and an unbuilt renderer is built first.
void render_clear(t_zek_render *x) {
  if (render_draw_begin(x) != KEL_ERR_NONE) return;
  glClearColor(x->erase_color[0], x->erase_color[1], x->erase_color[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  render_draw_end(x);
}

// The version check of windows: GL below 1.2 is warned of.
void version_check(t_zek_render *x) {
  // glGetString needs a current context and may answer null, hence the fallbacks below.
  const char *version = (const char *)glGetString(GL_VERSION);
  const char *vendor = (const char *)glGetString(GL_VENDOR);
  const char *renderer = (const char *)glGetString(GL_RENDERER);
  if (x->verbose) post("%s / %s / %s", vendor ? vendor : "", renderer ? renderer : "", version ? version : "");
  if (!version || (x->flags & RENDER_MATRIX)) return;
  // One digit is read on each side of the dot: "1.1.0" gives 1 and 1 and is warned of, "1.4" and
  // "4.5" pass, and a string of another shape is left without a verdict.
  if (version[0] >= '0' && version[0] <= '9' && version[1] == '.' && version[2] >= '0' && version[2] <= '9') {
    const int major = version[0] - '0', minor = version[2] - '0';
    if (major < 1 || (major == 1 && minor < 2)) {
      post("  warning: OpenGL version 1.2 or higher is required.");
      post("  Some rendering functions may be impaired.");
      post("  Please consult your graphics card manufacturer for upgrade info.");
    }
  }
}

// The kind serves both as the word in the messages and, by its first letter, as the test for a
// pwindow. On success the renderer is attached, sized and current on the destination.
bool window_context(t_zek_render *x, const char *kind) {
  intptr_t ctx = 0;
  intptr_t answer = (intptr_t)object_method(x->dest, rsym.get_gl_context, &ctx);
  // The marker may come as the answer or through the pointer. Leaving here keeps it from being
  // stored as the context.
  if (kind[0] == 'p' && (answer == kUnderConstruction || ctx == kUnderConstruction)) {
    post("zek.gl.render: pwindow %s under construction.", x->drawto->s_name);
    return false;
  }
  x->context = (t_zek_glctx *)ctx;
  if (!x->context) {
    error("zek.gl.render: couldn't make OpenGL on %s %s.", kind, x->drawto->s_name);
    return false;
  }
  zek_object_attach(x->drawto, x);
  object_method(x->dest, rsym.get_gl_context_rect, x->rect);
  // The rectangle runs top, left, bottom, right: {10, 20, 490, 660} gives a width of 640 and a
  // height of 480.
  x->destw = (uint16_t)(x->rect[3] - x->rect[1]);
  x->desth = (uint16_t)(x->rect[2] - x->rect[0]);
  object_method(x->dest, rsym.make_current);
  x->flags |= RENDER_BUILT;
  return true;
}

// Looks the destination up by name, takes or makes a context according to its class, then clears
// it once. It does not release an earlier offscreen context, so a live one has to be torn down
// first. Callers may judge the result by RENDER_BUILT instead of the return value.
bool render_build(t_zek_render *x, t_symbol *name) {
  x->flags &= ~(RENDER_MATRIX | RENDER_WINDOW | RENDER_PWINDOW);
  x->drawto = name ? name : _sym_nothing;
  x->dest = zek_object_findregistered(x->drawto);
  if (!x->dest) {
    // Frames retry the build while the destination is missing; the flag is cleared when a
    // destination goes away, so those retries do not each post an error.
    if (x->report_missing) error("zek.gl.render: couldn't find destination named \"%s\"", x->drawto->s_name);
    return false;
  }
  zek_gl_set_context(nullptr);
  t_symbol *cls = zek_object_classname(x->dest);
  if (cls == rsym.zek_matrix) {
    x->flags |= RENDER_MATRIX;
    const int32_t record[2] = {2, 1};
    x->context = zek_gl_create_context(x->dest, record);
    if (!x->context) {
      error("zek.gl.render: couldn't make offscreen OpenGL context for matrix %s.", x->drawto->s_name);
      return false;
    }
    t_zek_matrix_info info;
    zek_object_method(x->dest, rsym.getinfo, &info);
    x->destw = (uint16_t)info.dim[0];
    x->desth = (uint16_t)info.dim[1];
    zek_gl_set_context(x->context);
    zek_object_attach(x->drawto, x);
  } else if (cls == rsym.zek_window) {
    x->flags |= RENDER_WINDOW;
    post("zek.gl.render: building GL on window \"%s\"...", x->drawto->s_name);
    if (!window_context(x, "window")) return false;
  } else if (cls == rsym.zek_pwindow) {
    x->flags |= RENDER_PWINDOW;
    // A pwindow that is not visible fails without a message, and the next frame tries again.
    if (!object_method(x->dest, rsym.is_wind_vis)) return false;
    post("zek.gl.render: building GL on pwindow \"%s\"...", x->drawto->s_name);
    if (!window_context(x, "pwindow")) return false;
  } else {
    error("zek.gl.render: \"%s\" is something other than a zek.matrix, zek.window or zek.pwindow.",
          x->drawto->s_name);
    x->dest = nullptr;
    return false;
  }
  // Must be set before render_clear, whose frame bracket would otherwise start another build.
  x->flags |= RENDER_BUILT;
  x->report_missing = 1;
  render_clear(x);
  version_check(x);
  return true;
}

// Members hear of the closing while the context is still current, so they can release what they
// hold in it. Only a matrix's context is destroyed here; a window's belongs to the window. The
// kind bits go last because render_make_current and the matrix branch still read them.
void render_teardown(t_zek_render *x) {
  if (x->context) {
    render_make_current(x);
    group_send(x, rsym.dest_closing);
  }
  zek_object_detach(x->drawto, x);
  x->flags &= ~RENDER_BUILT;
  if ((x->flags & RENDER_MATRIX) && x->context) {
    zek_gl_set_context(x->context);
    // Drawing still under way is finished before the context loses its target.
    glFinish();
    zek_gl_set_context(nullptr);
    zek_gl_set_target(x->context, nullptr, 1);
    zek_gl_destroy_context(x->context);
    post("freeing the offscreen context");
  }
  x->flags &= ~(RENDER_MATRIX | RENDER_WINDOW | RENDER_PWINDOW);
  x->context = nullptr;
  x->dest = nullptr;
}

// After a build on a destination that came back: members learn of it, textures come back.
void render_rebuilt(t_zek_render *x) {
  // The build before this may have failed; the textures then stay frozen until a later one
  // succeeds.
  if (!x->context) return;
  render_make_current(x);
  group_send(x, rsym.dest_changed);
  render_textures(x, rsym.thaw);
}

// Declared ahead because the deferred handler and this one refer to each other.
void *render_notify(t_zek_render *x, t_symbol *s, t_symbol *msg, void *sender, void *);

// The mouse ray: the destination's point at the near and the far plane turned into world
// points through the renderer's view, handed to every member that takes the mouse.
void render_mouse_ray(t_zek_render *x, const t_zek_mouseinfo *mouse) {
  if (x->group == _sym_nothing || !x->context || mouse->argc < 2) return;
  render_make_current(x);
  // The view of the last frame: the renderer's camera on the destination's size.
  t_atom dims[2];
  atom_setlong(dims, x->destw);
  atom_setlong(dims + 1, x->desth);
  object_method(x, rsym.dest_dim, (void *)(intptr_t)2, dims);
  ob3d_draw_preamble(x->ob3d);
  // The mouse counts rows from the top and GL from the bottom: at a height of 480, mouse row 0
  // becomes 479 and row 479 becomes 0.
  const float px = (float)atom_getlong(mouse->argv), py = (float)(x->desth - atom_getlong(mouse->argv + 1) - 1);
  // Window depth 0 lies on the near plane and 1 on the far plane; the ray holds the near point in
  // its first three floats and the far point in the last three.
  const float near_pt[3] = {px, py, 0}, far_pt[3] = {px, py, 1};
  float ray[6] = {0, 0, 0, 0, 0, 0};
  object_method(x, rsym.screen_to_world, near_pt, ray);
  object_method(x, rsym.screen_to_world, far_pt, ray + 3);
  for (t_zek_ob3d *ob = zek_ob3d_group_first(x->group); ob; ob = ob3d_next_get(ob)) {
    void *m = ob3d_zekob_get(ob);
    if (m && ob3d_ui_get(ob)) object_method(m, rsym.do_ob3d_ui, ray, mouse);
  }
}

// A notice from another thread is handled on the main thread, where the context lives; the
// sender is not kept (it may be gone by then), only whether there was one.
void render_notify_later(t_zek_render *x, t_symbol *msg, intptr_t ac, t_atom *av) {
  if (ac < 2) return;
  // The renderer stands in for the lost sender: it is not null, so "modified" is still acted on,
  // and the mouseout branch recognises it and asks the destination.
  render_notify(x, atom_getsym(av), msg, atom_getlong(av + 1) ? (void *)x : nullptr, nullptr);
}

void *render_notify(t_zek_render *x, t_symbol *s, t_symbol *msg, void *sender, void *) {
  // Notices under any other name are dropped. A deferred notice passes this test again, so one
  // that waited while drawto changed has no effect.
  if (s != x->drawto) return nullptr;
  if (!systhread_ismainthread()) {
    t_atom av[2];
    atom_setsym(av, s);
    atom_setlong(av + 1, sender ? 1 : 0);
    defer_low(x, (method)render_notify_later, msg, 2, av);
    return nullptr;
  }
  if (msg == rsym.modified && sender) {
    // A matrix destination gets a whole new context, with the textures frozen before the old one
    // goes and thawed after the new one is built. A window keeps its own context, so only the
    // pointer and the size are fetched again.
    if (x->flags & RENDER_MATRIX) {
      if (x->context) {
        render_textures(x, rsym.freeze);
        render_teardown(x);
        render_build(x, x->drawto);
        render_rebuilt(x);
      }
    } else if (x->flags & (RENDER_WINDOW | RENDER_PWINDOW)) {
      const bool pwindow = x->flags & RENDER_PWINDOW;
      zek_gl_set_context(nullptr);
      intptr_t ctx = 0;
      object_method(x->dest, rsym.get_gl_context, &ctx);
      x->context = (t_zek_glctx *)ctx;
      if (!x->context) {
        // A window without a context is expected while it closes, so that case is posted and not
        // reported as an error.
        if (!pwindow && object_attr_getlong(x->dest, rsym.closing)) {
          post("closing");
        } else {
          error("zek.gl.render: couldn't update OpenGL %s %s.", pwindow ? "pwindow" : "window", x->drawto->s_name);
        }
      } else {
        object_method(x->dest, rsym.get_gl_context_rect, x->rect);
        x->destw = (uint16_t)(x->rect[3] - x->rect[1]);
        x->desth = (uint16_t)(x->rect[2] - x->rect[0]);
        render_make_current(x);
        x->flags |= RENDER_BUILT;
        if (!pwindow) render_clear(x);
      }
    }
  } else if (msg == _sym_free) {
    if (x->context) {
      render_make_current(x);
      render_textures(x, rsym.freeze);
      render_teardown(x);
    }
    x->report_missing = 0;
  } else if (msg == rsym.block) {
    x->flags |= RENDER_BLOCKED;
  } else if (msg == rsym.unblock) {
    x->flags &= ~RENDER_BLOCKED;
  } else if (msg == rsym.dest_closing) {
    if (x->context) {
      render_textures(x, rsym.freeze);
      render_teardown(x);
      // The teardown has just detached the renderer; attaching again lets it hear when a
      // destination comes back under this name.
      zek_object_attach(x->drawto, x);
    }
    x->report_missing = 0;
  } else if (msg == rsym.mouseout) {
    // The sender keeps the record; a notice passed on from another thread has lost it, and the
    // destination is asked instead.
    void *from = sender && sender != x && object_isvalid(sender) ? sender : x->dest;
    t_zek_mouseinfo *mouse = nullptr;
    if (from) object_method(from, rsym.get_mouse_info, &mouse);
    if (mouse && mouse->event == rsym.mouse) render_mouse_ray(x, mouse);
  } else if (msg == rsym.rebuild) {
    // A destination that changed under a live context (a matrix given new sizes): the old
    // context goes first, so it is neither leaked nor drawn at the old size.
    if (x->context) {
      render_textures(x, rsym.freeze);
      render_teardown(x);
    }
    // Runs even without a live context, so this notice also brings back a renderer whose
    // destination had gone.
    render_build(x, x->drawto);
    render_rebuilt(x);
    // Set after the build, so a miss in this attempt stays as quiet as the closing left it, while
    // later misses are reported.
    x->report_missing = 1;
  }
  return nullptr;
}

// Switches destinations while blocked, so no frame can start halfway; even the clear inside the
// build is refused. The textures are frozen around the change and thawed on the new context.
t_max_err render_drawto_set(t_zek_render *x, void *, t_atom_long ac, t_atom *av) {
  if (ac < 1 || !av) return KEL_ERR_NONE;
  x->flags |= RENDER_BLOCKED;
  zek_gl_set_context(zek_gl_get_context());
  render_textures(x, rsym.freeze);
  if (x->drawto != _sym_nothing) render_teardown(x);
  x->drawto = atom_getsym(av);
  // Changed only after the teardown, whose closing message has to reach the members of the old
  // group.
  x->group = group_symbol(x->drawto);
  x->report_missing = 1;
  render_build(x, x->drawto);
  // Also needed when the build failed: the renderer then hears of a destination made later under
  // this name.
  zek_object_attach(x->drawto, x);
  render_make_current(x);
  render_textures(x, rsym.thaw);
  x->flags &= ~RENDER_BLOCKED;
  return KEL_ERR_NONE;
}

// Any setting, even an empty one that leaves sync as it was, starts the swap count again.
t_max_err render_sync_set(t_zek_render *x, void *, t_atom_long ac, t_atom *av) {
  if (ac > 0 && av) x->sync = atom_getlong(av);
  x->swapcount = 0;
  return KEL_ERR_NONE;
}

// Answers null when a context is ready and current, and an error code cast to a pointer otherwise,
// which is why render_draw_begin treats nonzero as failure. The init notice is sent here and not
// in render_build, so rebuilds caused by notices do not repeat it.
void *render_setup_msg(t_zek_render *x) {
  if (!(x->flags & RENDER_BUILT)) {
    render_build(x, x->drawto);
    if (!(x->flags & RENDER_BUILT)) return (void *)(intptr_t)ZEK_ERR_GENERIC;
    zek_object_notify(x, rsym.init, nullptr);
  }
  if (x->context) {
    render_make_current(x);
    return nullptr;
  }
  if (!x->dest || !object_attr_getlong(x->dest, rsym.closing))
    post("zek.gl.render: couldn't get context for destination %s!", x->drawto->s_name);
  return (void *)(intptr_t)ZEK_ERR_GENERIC;
}

// While blocked, whoever asks is told there is nothing to draw with.
void *render_get_ob3d(t_zek_render *x) { return (x->flags & RENDER_BLOCKED) ? nullptr : x->ob3d; }

void *render_make(t_zek_render *x) {
  x->group = group_symbol(x->drawto);
  // Attached from the start, the renderer is found by the members of its group before its first
  // frame, and hears of a destination made after it.
  zek_object_attach(x->drawto, x);
  return nullptr;
}

void *render_register(t_zek_render *x, t_symbol *s) { return zek_object_register(x, s); }

// Only records the destination's name; no context is made until a drawto setting, a notice or the
// first frame asks for one.
void *render_new(t_symbol *name, void *) {
  auto *x = (t_zek_render *)zek_object_alloc(render_class);
  if (!x) return nullptr;
  zek_ob3d_new(x, _sym_nothing);
  x->drawto = name ? name : _sym_nothing;
  x->sync = 1;
  x->texlist = zek_object_new(rsym.zek_linklist);
  x->prim = rsym.tri_grid;
  x->erase_color[0] = x->erase_color[1] = x->erase_color[2] = 0.2f;
  x->erase_color[3] = 1.0f;
  x->group = _sym_nothing;
  x->report_missing = 1;
  return x;
}

void render_free(t_zek_render *x) {
  // Without a context this does nothing, so a renderer that never drew can be freed the same way.
  render_make_current(x);
  if (x->texlist) {
    // Clearing frees the elements, whose GL textures go with the context still current.
    linklist_clear((t_linklist *)x->texlist);
    freeobject(x->texlist);
    x->texlist = nullptr;
  }
  // The current texture was an element of the list just freed.
  x->curtex = nullptr;
  render_teardown(x);
  // The teardown told the members only that the destination is closing; here they lose their
  // pointer to the renderer, before it is freed.
  for (t_zek_ob3d *ob = zek_ob3d_group_first(x->group); ob; ob = ob3d_next_get(ob))
    if (void *m = ob3d_zekob_get(ob)) object_method(m, rsym.render_ptr, nullptr);
  zek_ob3d_free(x);
}

// The wrapper.
void *box_notify(t_render_box *x, t_symbol *, t_symbol *msg, void *, void *) {
  // Notices arrive because box_new attached the box to the renderer's unique name; those other
  // than these two are ignored.
  if (msg == rsym.bang) {
    outlet_bang((t_outlet *)x->bangout);
  } else if (msg == rsym.init) {
    kel_zek_obex_dumpout(x, rsym.init, 0, nullptr);
  }
  return nullptr;
}

void *box_bang(t_render_box *x) {
  // The box draws nothing itself; a bang becomes the inner renderer's swap.
  if (void *inner = kel_zek_obex_zekob_get(x)) object_method_typed(inner, rsym.swap, 0, nullptr, nullptr);
  return nullptr;
}

void *box_assist(t_render_box *, void *, t_atom_long io, t_atom_long index, char *text) {
  if (io == 1) std::sprintf(text, "messages to this 3d object");
  else if (index == 0) std::sprintf(text, "bang upon render completion");
  else std::sprintf(text, "dumpout");
  return nullptr;
}

// The box and its renderer are made as a pair, joined by a unique registered name. The renderer
// has to be stored in the box before the attribute arguments are applied, since they are meant for
// it.
void *box_new(t_symbol *, short ac, t_atom *av) {
  if (!render_class) return nullptr;
  auto *x = (t_render_box *)kel_zek_obex_new(box_class, rsym.zek_render);
  if (!x) return nullptr;
  // Outlets are made from right to left, so the bang outlet, made last, is the leftmost, as
  // box_assist describes it.
  x->dumpout = outlet_new(x, nullptr);
  x->bangout = bangout(x);
  kel_zek_obex_dumpout_set(x, x->dumpout);
  // Counts the arguments before the first attribute: "win @ortho 2" gives 1 and the name win,
  // while "@ortho 2" gives 0 and no name.
  const t_atom_long first = kel_zek_attr_args_offset(ac, av);
  t_symbol *name = first > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : _sym_nothing;
  void *inner = zek_object_new(rsym.zek_render, name, x);
  t_symbol *unique = zek_symbol_unique();
  if (!inner || !object_method(inner, gensym("register"), unique)) {
    if (inner) zek_object_free(inner);
    kel_zek_obex_free(x);
    freeobject(x);
    return nullptr;
  }
  x->servername = unique;
  kel_zek_obex_zekob_set(x, inner);
  kel_zek_attr_args(x, ac, av);
  zek_object_attach(unique, x);
  // Comes last, so that the group is taken from the drawto the attributes left.
  object_method(inner, gensym("make"));
  return x;
}

void box_free(t_render_box *x) {
  // Detached first, so that freeing the renderer cannot send a notice to a box that is going away.
  zek_object_detach(x->servername, x);
  if (void *inner = kel_zek_obex_zekob_get(x)) zek_object_free(inner);
  kel_zek_obex_free(x);
}

}  // namespace

// Windows switch to their own context when asked; a matrix's context is set directly. The kind
// bits must therefore still match the context when this is called.
void render_make_current(t_zek_render *x) {
  if (!x->context) return;
  if (x->flags & (RENDER_WINDOW | RENDER_PWINDOW)) {
    object_method(x->dest, rsym.make_current);
  } else {
    zek_gl_set_context(x->context);
  }
}

void render_textures(t_zek_render *x, t_symbol *msg) {
  if (x->texlist) linklist_methodall((t_linklist *)x->texlist, msg);
}

// Like render_setup_msg, but a renderer already built is accepted without looking at its context
// or making it current.
t_max_err render_ensure_built(t_zek_render *x) {
  if (x->flags & RENDER_BUILT) return KEL_ERR_NONE;
  render_build(x, x->drawto);
  if (!(x->flags & RENDER_BUILT)) return ZEK_ERR_GENERIC;
  zek_object_notify(x, rsym.init, nullptr);
  return KEL_ERR_NONE;
}

// Opens a frame: builds if needed, makes the context current, then sets up camera and texture.
// Each success must be closed with render_draw_end; after an error there is nothing to close. The
// blocked test comes first so that a blocked renderer is not built either.
t_max_err render_draw_begin(t_zek_render *x) {
  if ((x->flags & RENDER_BLOCKED) || render_setup_msg(x)) return ZEK_ERR_GENERIC;
  t_atom dims[2];
  atom_setlong(dims, x->destw);
  atom_setlong(dims + 1, x->desth);
  object_method(x, rsym.dest_dim, (void *)(intptr_t)2, dims);
  object_method(x, rsym.render_ptr, x);
  if (!ob3d_zekob_get(x->ob3d)) {
    post("ob3d has no zekob!");
    return ZEK_ERR_GENERIC;
  }
  ob3d_draw_preamble(x->ob3d);
  // Set in both directions each time, so that a texture enabled for an earlier frame does not
  // carry over.
  if (x->curtex) {
    glEnable(GL_TEXTURE_2D);
    object_method(x->curtex, rsym.bind);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // There may be no current 3d object; render_draw_end asks again and closes the one it finds.
  if (auto *ob = (t_zek_ob3d *)zek_gl_current_ob3d_get(0)) ob3d_draw_begin(ob, 0);
  return KEL_ERR_NONE;
}

void render_draw_end(t_zek_render *) {
  if (auto *ob = (t_zek_ob3d *)zek_gl_current_ob3d_get(0)) ob3d_draw_end(ob, 0);
}

// The entry the loader calls.
extern "C" __attribute__((visibility("default"))) int zek_gl_render_main(void) __asm__("main");
// The symbols come first because class setup and every constructor use them. Without OpenGL the
// box class is still set up, but with no renderer class behind it each new box fails.
extern "C" int zek_gl_render_main(void) {
  syms_init();
  setup(&box_class, (method)box_new, (method)box_free, (short)sizeof(t_render_box), nullptr, A_GIMME, 0);
  if (!zek_gl_available()) {
    post("zek.gl.render: OpenGL not available.");
  } else {
    texelem_class_init();
    auto *c = (t_class *)zek_class_new("zek_render", (method)render_new, (method)render_free, sizeof(t_zek_render),
                                       ZEK_METHOD_PRIVATE, 0);
    zek_ob3d_setup(c, offsetof(t_zek_render, ob3d), ZEK_OB3D_RENDERER);
    // drawto and sync have setters because a change needs more than a store: one rebuilds the
    // context, the other restarts the swap count. Code that writes these fields directly skips
    // that work.
    class_addattr(c, attr_offset_new("drawto", _sym_symbol, ZEK_ATTR_FLAGS, nullptr, (method)render_drawto_set,
                                     offsetof(t_zek_render, drawto)));
    class_addattr(c, attr_offset_new("geom_rows", _sym_long, ZEK_ATTR_FLAGS, nullptr, nullptr,
                                     offsetof(t_zek_render, geom_rows)));
    class_addattr(c, attr_offset_new("sync", _sym_long, ZEK_ATTR_FLAGS, nullptr, (method)render_sync_set,
                                     offsetof(t_zek_render, sync)));
    class_addattr(c, attr_offset_new("verbose", _sym_long, ZEK_ATTR_FLAGS, nullptr, nullptr,
                                     offsetof(t_zek_render, verbose)));
    class_addattr(c, attr_offset_array_new("erase_color", _sym_float32, 4, ZEK_ATTR_FLAGS, nullptr, nullptr, 0,
                                           offsetof(t_zek_render, erase_color)));
    render_draw_register(c);
    render_texture_register(c);
    render_geometry_register(c);
    zek_class_addmethod(c, (method)render_notify, "notify", ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(c, (method)render_register, "register", ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(c, (method)render_setup_msg, "setup", ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(c, (method)render_get_ob3d, "get_ob3d", ZEK_METHOD_PRIVATE, 0);
    zek_class_addmethod(c, (method)render_make, "make", ZEK_METHOD_PRIVATE, 0);
    zek_class_register(c);
    // Published only once every attribute and method is in place, since box_new takes it as the
    // sign that renderers can be made.
    render_class = c;
    // Tells the wrapper where its data sits in the box, so moving the obex field has to go through
    // this offset.
    void *cx = kel_zek_classex_setup((t_atom_long)offsetof(t_render_box, obex));
    kel_zek_classex_standard_wrap(cx, c, 0);
  }
  addbang((method)box_bang);
  addmess((method)box_assist, "assist", A_CANT, 0);
  addmess((method)box_notify, "notify", A_CANT, 0);
  return 0;
}
