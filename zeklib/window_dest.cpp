// Window destinations of renderers: "zek_window" (and "zek_pwindow", the same for a window a
// patcher holds) render through an offscreen context of the window's size; a swap copies the
// frame into the window, which the display shows (drawn offscreen when headless). The box
// "zek.window name [width height]" makes one and shows it.
#include <cstring>

#include "kel/kel_wind.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "zeklib_internal.h"

namespace {

struct t_zek_windowdest {
  t_object ob;
  t_symbol *name;
  t_wind *wind;
  t_zek_glctx *ctx;
  GWorldPtr world;
  int16_t width, height;
  t_atom_long closing;
};

t_class *window_class, *pwindow_class;

void blit(t_zek_windowdest *x) {
  if (!x->world || !x->wind || !x->wind->w_vis || !x->wind->w_syswind) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)x->wind->w_syswind);
  const Rect r{0, 0, x->height, x->width};
  CopyBits(GetPortBitMapForCopyBits(x->world), GetPortBitMapForCopyBits((CGrafPtr)x->wind->w_syswind), &r, &r,
           srcCopy, nullptr);
  MacSetPort(saved);
}

void *win_get_gl_context(t_zek_windowdest *x, intptr_t *out) {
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

void *win_is_wind_vis(t_zek_windowdest *x) { return (void *)(intptr_t)(x->wind && x->wind->w_vis ? 1 : 0); }

void *win_update(t_zek_windowdest *x) {
  blit(x);
  return nullptr;
}

void *win_register(t_zek_windowdest *x, t_symbol *s) { return zek_object_register(x, s); }

void *win_new(t_class *c, t_symbol *name, intptr_t width, intptr_t height) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    error("zek.window: size %d x %d out of range 1 to 4096", (int)width, (int)height);
    return nullptr;
  }
  auto *x = (t_zek_windowdest *)object_alloc(c);
  if (!x) return nullptr;
  x->name = name;
  x->width = (int16_t)width;
  x->height = (int16_t)height;
  const Rect bounds{0, 0, x->height, x->width};
  if (NewGWorld(&x->world, 32, &bounds, nullptr, nullptr, 0) != noErr) x->world = nullptr;
  x->wind = wind_new(x, 60, 60, (int16_t)(60 + width), (int16_t)(60 + height), WIND_CLOSEBOX);
  if (x->wind) wind_settitle(x->wind, name ? name->s_name : "", 0);
  return x;
}

void *window_new(t_symbol *name, intptr_t width, intptr_t height) { return win_new(window_class, name, width, height); }
void *pwindow_new(t_symbol *name, intptr_t width, intptr_t height) { return win_new(pwindow_class, name, width, height); }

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
  zek_class_addmethod(c, (method)win_register, "register", A_CANT, 0);
  class_addattr(c, attr_offset_new("closing", _sym_long, ZEK_ATTR_FLAGS, nullptr, nullptr,
                                   offsetof(t_zek_windowdest, closing)));
  zek_class_register(c);
  return c;
}

// The box.
struct WindowBox {
  t_object ob;
  void *dest;
};
t_messlist *box_class = nullptr;

void *box_free(WindowBox *x) {
  if (x->dest) zek_object_free(x->dest);
  x->dest = nullptr;
  return nullptr;
}

void *box_new(t_symbol *, long argc, t_atom *argv) {
  if (!box_class) {
    static t_creatorentry scratch;
    scratch = t_creatorentry{gensym("zek.window"), nullptr, {}};
    class_begin(&scratch, gensym("zek.window"), 0, nullptr);
    setup(&box_class, (method)box_new, (method)box_free, sizeof(WindowBox), nullptr, A_GIMME, 0);
    class_end(&box_class);
    if (!box_class) return nullptr;
  }
  t_symbol *name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : zek_symbol_unique();
  const t_atom_long w = argc > 1 ? atom_getlong(argv + 1) : 320, h = argc > 2 ? atom_getlong(argv + 2) : 240;
  void *dest = zek_object_new(gensym("zek_window"), name, (void *)(intptr_t)w, (void *)(intptr_t)h);
  if (!dest) return nullptr;
  void *r = zek_object_register(dest, name);
  if (r != dest) {
    error("zek.window: the name %s is taken", name->s_name);
    return nullptr;
  }
  auto *x = (WindowBox *)newobject(box_class);
  if (!x) {
    zek_object_free(dest);
    return nullptr;
  }
  x->dest = dest;
  if (auto *wd = (t_zek_windowdest *)dest; wd->wind) wind_vis(wd->wind);
  return x;
}

}  // namespace

void zek_window_classes_init(void) {
  if (window_class) return;
  window_class = make_class("zek_window", (method)window_new);
  pwindow_class = make_class("zek_pwindow", (method)pwindow_new);
  object_maker_addcreator(gensym("zek.window"), (method)box_new, A_GIMME, 0);
}

t_wind *zek_window_wind(void *x) {
  if (!x || !object_isvalid(x)) return nullptr;
  t_class *c = object_class(x);
  return c == window_class || c == pwindow_class ? ((t_zek_windowdest *)x)->wind : nullptr;
}
