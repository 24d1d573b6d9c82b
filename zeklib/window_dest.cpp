// Window destinations of renderers: "zek_window" renders through an offscreen context of its
// window's size, and a swap copies the frame into the window, which the display shows (drawn
// offscreen when headless); the box "zek.window name [width height]" makes one and shows it.
// "zek_pwindow" is the same inside a patcher: the box "zek.pwindow" (the document line
// "#P user zek.pwindow left top right bottom [name]") shows each frame in its rectangle and
// gives the destination its size. A click, a drag or a move over either becomes the
// destination's mouse record, told to its renderers as "mouseout".
#include <cstring>
#include <vector>

#include "kel/kel_patcher.h"
#include "kel/kel_wind.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "zeklib_internal.h"

namespace {

struct t_zek_windowdest {
  t_object ob;
  t_symbol *name;
  t_wind *wind;  // a zek_window's own window
  t_box *box;    // the patcher box showing a zek_pwindow, or null
  t_zek_glctx *ctx;
  GWorldPtr world;
  int16_t width, height;
  t_atom_long closing;
  t_zek_mouseinfo mouse;
  t_atom_long mousemods;  // the modifiers of the click a drag began with
};

t_class *window_class, *pwindow_class;
t_symbol *sym_mouse, *sym_mouseidle, *sym_mouseout;

// The frame shown in the box's rectangle of its patcher's port (the port current).
void box_copy(t_zek_windowdest *x) {
  GrafPtr port;
  GetPort(&port);
  const t_boxrect &br = x->box->b_rect;
  const Rect src{0, 0, x->height, x->width}, dst{br.top, br.left, br.bottom, br.right};
  CopyBits(GetPortBitMapForCopyBits(x->world), GetPortBitMapForCopyBits((CGrafPtr)port), &src, &dst, srcCopy, nullptr);
}

void blit(t_zek_windowdest *x) {
  if (!x->world) return;
  GrafPtr saved;
  GetPort(&saved);
  if (x->box) {
    t_box *b = x->box;
    // patcher_setport answers the port current before, null also when there was none: the
    // port it made current tells.
    void *before = b->b_patcher ? patcher_setport(b->b_patcher) : nullptr;
    GrafPtr now;
    GetPort(&now);
    if ((before || now != saved) && !box_nodraw(b)) {
      box_copy(x);
      box_enddraw(b);
    }
  } else if (x->wind && x->wind->w_vis && x->wind->w_syswind) {
    MacSetPort((GrafPtr)x->wind->w_syswind);
    const Rect r{0, 0, x->height, x->width};
    CopyBits(GetPortBitMapForCopyBits(x->world), GetPortBitMapForCopyBits((CGrafPtr)x->wind->w_syswind), &r, &r,
             srcCopy, nullptr);
  }
  MacSetPort(saved);
}

// The destination takes a new size: a new pixel world, the context's framebuffer resized (a new
// context made on the next request when that fails). Renderers hear "modified".
void resize(t_zek_windowdest *x, int16_t width, int16_t height) {
  if (width == x->width && height == x->height) return;
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return;
  GWorldPtr world = nullptr;
  const Rect bounds{0, 0, height, width};
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return;
  if (x->world) DisposeGWorld(x->world);
  x->world = world;
  x->width = width;
  x->height = height;
  if (x->ctx && !zek_gl_context_resize(x->ctx, width, height)) {
    zek_gl_destroy_context(x->ctx);
    x->ctx = nullptr;
  }
  zek_object_notify(x, gensym("modified"), nullptr);
}

// A box resized while its patcher was not shown is caught up with when next drawn or asked.
void box_follow(t_zek_windowdest *x) {
  if (!x->box) return;
  const t_boxrect &r = x->box->b_rect;
  resize(x, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top));
}

void *win_get_gl_context(t_zek_windowdest *x, intptr_t *out) {
  box_follow(x);
  if (!x->ctx) x->ctx = zek_gl_create_context_sized(x->width, x->height);
  if (out) *out = (intptr_t)x->ctx;
  return nullptr;
}

void *win_get_gl_context_rect(t_zek_windowdest *x, int16_t *rect) {
  if (rect) rect[0] = 0, rect[1] = 0, rect[2] = x->height, rect[3] = x->width;
  return nullptr;
}

void *win_make_current(t_zek_windowdest *x) { return (void *)(intptr_t)zek_gl_set_context(x->ctx); }

void *win_swap(t_zek_windowdest *x) {
  if (!x->ctx || zek_gl_swap_buffers(x->ctx) != KEL_ERR_NONE || !x->world) return nullptr;
  int32_t w = 0, h = 0;
  const uint8_t *frame = zek_gl_context_pixels(x->ctx, &w, &h);
  PixMapHandle pm = GetGWorldPixMap(x->world);
  auto *base = (uint8_t *)GetPixBaseAddr(pm);
  const int32_t stride = GetPixRowBytes(pm);
  if (!frame || !base) return nullptr;
  // GL's rows run bottom-up in bytes blue, green, red, alpha; the window's top-down in alpha,
  // red, green, blue.
  for (int32_t y = 0; y < h && y < x->height; y++) {
    const auto *src = (const uint32_t *)(frame + (size_t)(h - 1 - y) * (size_t)w * 4);
    auto *dst = (uint32_t *)(base + (size_t)y * (size_t)stride);
    for (int32_t i = 0; i < w && i < x->width; i++) dst[i] = __builtin_bswap32(src[i]);
  }
  blit(x);
  return nullptr;
}

void *win_is_wind_vis(t_zek_windowdest *x) {
  if (x->box) return (void *)(intptr_t)(x->box->b_patcher && patcher_gethwnd(x->box->b_patcher) ? 1 : 0);
  return (void *)(intptr_t)(x->wind && x->wind->w_vis ? 1 : 0);
}

void *win_update(t_zek_windowdest *x) {
  blit(x);
  return nullptr;
}

void *win_get_mouse_info(t_zek_windowdest *x, t_zek_mouseinfo **out) {
  if (out) *out = &x->mouse;
  return nullptr;
}

// A mouse event at a point of the window's port (of the patcher's, for a box) becomes the
// record in the destination's pixels and is told.
void mouse_tell(t_zek_windowdest *x, t_symbol *event, Point where, int16_t down, t_atom_long mods) {
  if (x->box) where.h = (int16_t)(where.h - x->box->b_rect.left), where.v = (int16_t)(where.v - x->box->b_rect.top);
  x->mouse.event = event;
  x->mouse.argc = 4;
  atom_setlong(x->mouse.argv, where.h);
  atom_setlong(x->mouse.argv + 1, where.v);
  atom_setlong(x->mouse.argv + 2, down ? 1 : 0);
  atom_setlong(x->mouse.argv + 3, mods);
  zek_object_notify(x, sym_mouseout, &x->mouse);
}

void mouse_drag(void *object, Point pt, int16_t down) {
  // The destination may have gone while the button was held.
  if (!object_isvalid(object)) return;
  auto *x = (t_zek_windowdest *)object;
  mouse_tell(x, sym_mouse, pt, down, x->mousemods);
}

void mouse_click(t_zek_windowdest *x, Point pt, t_atom_long mods) {
  x->mousemods = mods;
  mouse_tell(x, sym_mouse, pt, 1, mods);
  if (object_isvalid(x)) wind_drag(mouse_drag, x, pt);
}

void *win_click(t_zek_windowdest *x, Point pt, t_atom_long, t_atom_long mods) {
  mouse_click(x, pt, mods);
  return nullptr;
}

// Moves with the button up; the window calls this on its idle visits, so only a new point is told.
void *win_cursor(t_zek_windowdest *x, Point pt, t_atom_long mods, t_atom_long) {
  // A window that answers "cursor" chooses its own: the arrow.
  cursor_setarrow();
  if (x->mouse.event == sym_mouseidle && atom_getlong(x->mouse.argv) == pt.h && atom_getlong(x->mouse.argv + 1) == pt.v)
    return nullptr;
  mouse_tell(x, sym_mouseidle, pt, 0, mods);
  return nullptr;
}

void *win_register(t_zek_windowdest *x, t_symbol *s) { return zek_object_register(x, s); }

t_zek_windowdest *win_alloc(t_class *c, t_symbol *name, intptr_t width, intptr_t height) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    error("zek.window: size %d x %d out of range 1 to 4096", (int)width, (int)height);
    return nullptr;
  }
  auto *x = (t_zek_windowdest *)object_alloc(c);
  if (!x) return nullptr;
  x->name = name;
  x->width = (int16_t)width;
  x->height = (int16_t)height;
  x->mouse.event = _sym_nothing;
  const Rect bounds{0, 0, x->height, x->width};
  if (NewGWorld(&x->world, 32, &bounds, nullptr, nullptr, 0) != noErr) x->world = nullptr;
  return x;
}

void *window_new(t_symbol *name, intptr_t width, intptr_t height) {
  t_zek_windowdest *x = win_alloc(window_class, name, width, height);
  if (!x) return nullptr;
  x->wind = wind_new(x, 60, 60, (int16_t)(60 + width), (int16_t)(60 + height), WIND_CLOSEBOX);
  if (x->wind) wind_settitle(x->wind, name ? name->s_name : "", 0);
  return x;
}

// Shown by the patcher box that makes it, which sets its box.
void *pwindow_new(t_symbol *name, intptr_t width, intptr_t height) {
  return win_alloc(pwindow_class, name, width, height);
}

void win_free(t_zek_windowdest *x) {
  // Renderers let go of the context before it goes; they stay attached to the name.
  x->closing = 1;
  if (x->name) {
    zek_notify_name(x->name, gensym("dest_closing"), x, nullptr);
    zek_notify_name(x->name, _sym_free, x, nullptr);
  }
  if (x->ctx) zek_gl_destroy_context(x->ctx);
  x->ctx = nullptr;
  if (x->wind) freeobject(x->wind);
  x->wind = nullptr;
  x->box = nullptr;
  if (x->world) DisposeGWorld(x->world);
  x->world = nullptr;
}

t_class *make_class(const char *name, method mnew) {
  auto *c = (t_class *)zek_class_new(name, mnew, (method)win_free, sizeof(t_zek_windowdest), ZEK_METHOD_PRIVATE, 0);
  if (!c) return nullptr;
  zek_class_addmethod(c, (method)win_get_gl_context, "get_gl_context", A_CANT, 0);
  zek_class_addmethod(c, (method)win_get_gl_context_rect, "get_gl_context_rect", A_CANT, 0);
  zek_class_addmethod(c, (method)win_make_current, "make_current", A_CANT, 0);
  zek_class_addmethod(c, (method)win_swap, "swap", A_CANT, 0);
  zek_class_addmethod(c, (method)win_is_wind_vis, "is_wind_vis", A_CANT, 0);
  zek_class_addmethod(c, (method)win_update, "update", A_CANT, 0);
  zek_class_addmethod(c, (method)win_get_mouse_info, "get_mouse_info", A_CANT, 0);
  zek_class_addmethod(c, (method)win_click, "click", A_CANT, 0);
  zek_class_addmethod(c, (method)win_cursor, "cursor", A_CANT, 0);
  zek_class_addmethod(c, (method)win_register, "register", A_CANT, 0);
  class_addattr(c, attr_offset_new("closing", _sym_long, ZEK_ATTR_FLAGS, nullptr, nullptr,
                                   offsetof(t_zek_windowdest, closing)));
  zek_class_register(c);
  return c;
}

// A destination of the class made and registered under the name; null (with an error) when the
// name is another object's.
t_zek_windowdest *dest_make(const char *cls, const char *boxname, t_symbol *name, t_atom_long w, t_atom_long h) {
  // Asked first: registering under a name held by an object of the same class would hand back
  // that object with one more reference, which would keep its name after it was freed.
  if (zek_object_findregistered(name)) {
    error("%s: the name %s is taken", boxname, name->s_name);
    return nullptr;
  }
  void *dest = zek_object_new(gensym(cls), name, (void *)(intptr_t)w, (void *)(intptr_t)h);
  if (!dest) return nullptr;
  if (zek_object_register(dest, name) != dest) {
    zek_object_free(dest);
    return nullptr;
  }
  return (t_zek_windowdest *)dest;
}

// The window box.
struct WindowBox {
  t_object ob;
  void *dest;
};
t_messlist *box_class = nullptr;

void *wbox_free(WindowBox *x) {
  if (x->dest) zek_object_free(x->dest);
  x->dest = nullptr;
  return nullptr;
}

void *wbox_new(t_symbol *, long argc, t_atom *argv) {
  if (!box_class) {
    static t_creatorentry scratch;
    scratch = t_creatorentry{gensym("zek.window"), nullptr, {}};
    class_begin(&scratch, gensym("zek.window"), 0, nullptr);
    setup(&box_class, (method)wbox_new, (method)wbox_free, sizeof(WindowBox), nullptr, A_GIMME, 0);
    class_end(&box_class);
    if (!box_class) return nullptr;
  }
  t_symbol *name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : zek_symbol_unique();
  const t_atom_long w = argc > 1 ? atom_getlong(argv + 1) : 320, h = argc > 2 ? atom_getlong(argv + 2) : 240;
  t_zek_windowdest *dest = dest_make("zek_window", "zek.window", name, w, h);
  if (!dest) return nullptr;
  auto *x = (WindowBox *)newobject(box_class);
  if (!x) {
    zek_object_free(dest);
    return nullptr;
  }
  x->dest = dest;
  if (dest->wind) wind_vis(dest->wind);
  return x;
}

// The in-patcher box: its rectangle is the destination's frame.
struct PwindowBox {
  t_box b;
  t_zek_windowdest *dest;
  t_symbol *name;  // as the document gave it, or null when the name was made up
};
t_messlist *pbox_class = nullptr;

void *pbox_free(PwindowBox *x) {
  if (x->dest) zek_object_free(x->dest);
  x->dest = nullptr;
  box_free(&x->b);
  return nullptr;
}

// Drawn in the patcher's port: the last frame (the blank pixel world before the first), framed
// while unlocked.
void *pbox_update(PwindowBox *x) {
  if (!x->dest) return nullptr;
  box_follow(x->dest);
  const t_boxrect &br = x->b.b_rect;
  const Rect r{br.top, br.left, br.bottom, br.right};
  if (x->dest->world) box_copy(x->dest);
  else PaintRect(&r);
  if (!box_ownerlocked(&x->b)) MacFrameRect(&r);
  return nullptr;
}

// The patcher's redraw draws the box at its new size but leaves the area it no longer covers:
// that part of the old rectangle is erased here, before the destination takes the new size.
void *pbox_bsize(PwindowBox *x) {
  if (!x->dest) return nullptr;
  const t_boxrect &r = x->b.b_rect;
  const Rect old{r.top, r.left, (int16_t)(r.top + x->dest->height), (int16_t)(r.left + x->dest->width)};
  GrafPtr saved, now;
  GetPort(&saved);
  void *before = x->b.b_patcher ? patcher_setport(x->b.b_patcher) : nullptr;
  GetPort(&now);
  if ((before || now != saved) && !box_nodraw(&x->b)) EraseRect(&old);
  MacSetPort(saved);
  box_follow(x->dest);
  return nullptr;
}

void *pbox_click(PwindowBox *x, Point pt, t_atom_long mods) {
  if (x->dest) mouse_click(x->dest, pt, mods);
  return nullptr;
}

void *pbox_psave(PwindowBox *x, t_binbuf *b) {
  const t_boxrect &r = x->b.b_rect;
  std::vector<t_atom> line(2);
  atom_setsym(&line[0], _sym_P);
  atom_setsym(&line[1], gensym("user"));
  if (x->b.b_flagsb & BOXB_HIDDENLOCKED) line.insert(line.begin() + 1, t_atom{}), atom_setsym(&line[1], gensym("hidden"));
  t_atom a;
  atom_setsym(&a, gensym("zek.pwindow"));
  line.push_back(a);
  for (int16_t v : {r.left, r.top, r.right, r.bottom}) atom_setlong(&a, v), line.push_back(a);
  if (x->name) atom_setsym(&a, x->name), line.push_back(a);
  binbuf_insert(b, nullptr, (short)line.size(), line.data());
  return nullptr;
}

t_atom_long number_at(long argc, const t_atom *argv, long i, t_atom_long dflt) {
  return i < argc && (argv[i].a_type == A_LONG || argv[i].a_type == A_FLOAT) ? atom_getlong(argv + i) : dflt;
}

// From a document's "user" line: the patcher, then left, top, right, bottom and the name.
void *pbox_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || argv[0].a_type != A_OBJ || !ispatcher(argv[0].a_w.w_obj)) return nullptr;
  auto *p = (struct patcher *)argv[0].a_w.w_obj;
  if (!pbox_class) {
    static t_creatorentry scratch;
    scratch = t_creatorentry{gensym("zek.pwindow"), nullptr, {}};
    class_begin(&scratch, gensym("zek.pwindow"), 0, nullptr);
    setup(&pbox_class, nullptr, (method)pbox_free, sizeof(PwindowBox), nullptr, 0);
    addmess((method)pbox_update, "update", A_CANT, 0);
    addmess((method)pbox_bsize, "bsize", A_CANT, 0);
    addmess((method)pbox_click, "click", A_CANT, 0);
    addmess((method)pbox_psave, "psave", A_CANT, 0);
    class_end(&pbox_class);
    if (!pbox_class) return nullptr;
  }
  const t_atom_long left = number_at(argc, argv, 1, 50), top = number_at(argc, argv, 2, 50);
  const t_atom_long right = number_at(argc, argv, 3, left + 160), bottom = number_at(argc, argv, 4, top + 120);
  t_symbol *given = argc > 5 && argv[5].a_type == A_SYM ? argv[5].a_w.w_sym : nullptr;
  t_symbol *name = given ? given : zek_symbol_unique();
  if (left < -32768 || top < -32768 || right > 32767 || bottom > 32767) return nullptr;
  t_zek_windowdest *dest = dest_make("zek_pwindow", "zek.pwindow", name, right - left, bottom - top);
  if (!dest) return nullptr;
  auto *x = (PwindowBox *)newobject(pbox_class);
  if (!x) {
    zek_object_free(dest);
    return nullptr;
  }
  box_new(&x->b, p, BOXNEW_NOFRAME, (int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom);
  x->dest = dest;
  x->name = given;
  dest->box = &x->b;
  box_ready(&x->b);
  return x;
}

}  // namespace

void zek_window_classes_init(void) {
  if (window_class) return;
  sym_mouse = gensym("mouse");
  sym_mouseidle = gensym("mouseidle");
  sym_mouseout = gensym("mouseout");
  window_class = make_class("zek_window", (method)window_new);
  pwindow_class = make_class("zek_pwindow", (method)pwindow_new);
  object_maker_addcreator(gensym("zek.window"), (method)wbox_new, A_GIMME, 0);
  object_maker_addcreator(gensym("zek.pwindow"), (method)pbox_new, A_GIMME, 0);
}

t_wind *zek_window_wind(void *x) {
  if (!x || !object_isvalid(x)) return nullptr;
  t_class *c = object_class(x);
  return c == window_class || c == pwindow_class ? ((t_zek_windowdest *)x)->wind : nullptr;
}
