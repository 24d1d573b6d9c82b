// Graphic windows (class "graphic"): named windows with an offscreen buffer that sprites and
// externals draw into, made by document lines or by gwind_new and found by name. A second
// record of the same name is an alias sharing the window and buffer.
#include <cstdio>

#include "kel/kel.h"
#include "kel/kel_offscreen.h"
#include "shell/shell_internal.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

t_class *graphic_class = nullptr;
t_gwind *graphics = nullptr;  // every record, newest first
int name_counter = 0;

constexpr int16_t kCtrl = 0x100;

t_symbol *graphic_symbol() {
  static t_symbol *s = gensym("graphic");
  return s;
}

bool is_graphic(void *x) { return x && object_isvalid(x) && object_classname(x) == graphic_symbol(); }

// Every record sharing x's window, x included.
template <typename F>
void each_sharing(t_gwind *x, F f) {
  for (t_gwind *g = graphics; g; g = g->gwnext)
    if (g->gwwind == x->gwwind) f(g);
}

void set_offscreen(t_gwind *x, t_offscreen *off) {
  each_sharing(x, [off](t_gwind *g) { g->gwoffscreen = off; });
}

void *graphic_click(t_gwind *x, Point p, t_atom_long, t_atom_long mods) {
  if (!(mods & kCtrl) || !x->gwwind->w_syswind) return nullptr;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort((GrafPtr)x->gwwind->w_syswind);
  LocalToGlobal(&p);
  MacSetPort(saved);
  Rect limit = (*GetMainDevice())->gdRect;
  InsetRect(&limit, 4, 4);
  DragWindow((WindowPtr)x->gwwind->w_syswind, p, &limit);
  wind_syncrect(x->gwwind);
  return nullptr;
}

// Sprites are drawn again; a buffer without sprites keeps what was drawn into it.
void *graphic_update(t_gwind *x) {
  t_offscreen *off = x->gwoffscreen;
  if (!off) return nullptr;
  if (off->offsprites) sprite_drawall(off);
  else off_copy(off);
  return nullptr;
}

void *graphic_activate(t_gwind *x, t_atom_long on) {
  x->gwactive = on ? 1 : 0;
  return nullptr;
}

void *graphic_wsize(t_gwind *x, t_atom_long, t_atom_long) {
  t_offscreen *off = x->gwoffscreen;
  if (!off || !off->offworld) return nullptr;
  off_size(off);
  if (void *saved = wind_setport(x->gwwind)) {
    EraseRect(&off->offworld->portRect);
    MacSetPort((GrafPtr)saved);
  }
  return nullptr;
}

void *graphic_cursor(t_gwind *x, Point, t_atom_long mods, t_atom_long) {
  wind_setcursor(x->gwflag && (mods & kCtrl) ? 8 : 1);
  return nullptr;
}

void *graphic_open(t_gwind *x) {
  wind_vis(x->gwwind);
  if (x->gwoffscreen) x->gwoffscreen->offwindow = x->gwwind->w_syswind;
  return nullptr;
}

// However the window comes to be shown, the buffer copies to the window now shown.
void *graphic_preshow(t_gwind *x, t_wind *w) {
  if (x->gwoffscreen && x->gwoffscreen->offworld) x->gwoffscreen->offwindow = w->w_syswind;
  return nullptr;
}

// Closing only hides; the buffer stays but copies nowhere until the window is shown again.
void *graphic_invis(t_gwind *x) {
  if (x->gwoffscreen) x->gwoffscreen->offwindow = nullptr;
  return nullptr;
}

void *graphic_save(t_gwind *x, t_binbuf *b) {
  const t_wind *w = x->gwwind;
  binbuf_vinsert(b, "sssllllll", gensym("#N"), graphic_symbol(), x->gwname, t_atom_long(x->gwflag),
                 t_atom_long(w->w_left), t_atom_long(w->w_top), t_atom_long(w->w_right), t_atom_long(w->w_bottom));
  return nullptr;
}

void *graphic_nothing(t_gwind *) { return nullptr; }

void graphic_free(t_gwind *x) {
  for (t_gwind **p = &graphics; *p; p = &(*p)->gwnext)
    if (*p == x) {
      *p = x->gwnext;
      break;
    }
  t_gwind *alias = nullptr;
  for (t_gwind *g = graphics; g && !alias; g = g->gwnext)
    if (g->gwwind == x->gwwind) alias = g;
  if (alias) {
    // The window lives on for the alias, which now takes its events.
    if (x->gwname->s_thing == (t_object *)x) x->gwname->s_thing = (t_object *)alias;
    if (x->gwwind->w_owner == x) x->gwwind->w_owner = alias;
    return;
  }
  if (x->gwname->s_thing == (t_object *)x) x->gwname->s_thing = nullptr;
  if (x->gwwind) freeobject((t_object *)x->gwwind);
  x->gwwind = nullptr;
  // Sprites may keep the buffer alive: it must not copy to the window just disposed.
  if (x->gwoffscreen) x->gwoffscreen->offwindow = nullptr;
  off_free(x->gwoffscreen);
  x->gwoffscreen = nullptr;
}

void classinit() {
  if (graphic_class) return;
  t_class *c = class_new("graphic", nullptr, (method)graphic_free, sizeof(t_gwind), nullptr, 0);
  class_addmethod(c, (method)graphic_click, "click", A_CANT, 0);
  class_addmethod(c, (method)graphic_update, "update", A_CANT, 0);
  class_addmethod(c, (method)graphic_activate, "activate", A_CANT, 0);
  class_addmethod(c, (method)graphic_wsize, "wsize", A_CANT, 0);
  class_addmethod(c, (method)graphic_cursor, "cursor", A_CANT, 0);
  class_addmethod(c, (method)graphic_open, "dblclick", A_CANT, 0);
  class_addmethod(c, (method)graphic_open, "open", A_CANT, 0);
  class_addmethod(c, (method)graphic_invis, "invis", A_CANT, 0);
  class_addmethod(c, (method)graphic_preshow, "preshowwindow", A_CANT, 0);
  class_addmethod(c, (method)graphic_save, "save", A_CANT, 0);
  class_addmethod(c, (method)graphic_nothing, "assist", A_CANT, 0);
  class_addmethod(c, (method)graphic_nothing, "widle", A_CANT, 0);
  class_register(gensym("nobox"), c);
  graphic_class = c;
}

t_symbol *default_name() {
  char name[32];
  std::snprintf(name, sizeof name, "Graphics-%d", ++name_counter);
  return gensym(name);
}

// A record for the name: an alias of the window bound to it, or a new window; null with an
// error when the name belongs to something else.
t_gwind *make(void *owner, t_symbol *name, int16_t flag, int16_t left, int16_t top, int16_t right, int16_t bottom,
              t_atom_long windflags) {
  classinit();
  if (t_object *bound = name->s_thing) {
    if (!is_graphic(bound)) {
      error("gwind: %s already exists", name->s_name);
      return nullptr;
    }
    auto *first = (t_gwind *)bound;
    auto *x = (t_gwind *)object_alloc(graphic_class);
    if (!x) return nullptr;
    x->gwwind = first->gwwind;
    x->gwflag = first->gwflag;
    x->gwpalette = first->gwpalette;
    x->gwhaspalette = first->gwhaspalette;
    x->gwactive = first->gwactive;
    x->gwname = name;
    x->gwowner = first->gwowner;
    x->gwoffscreen = first->gwoffscreen;
    x->gwnext = graphics;
    graphics = x;
    return x;
  }
  if (right < left || bottom < top) {
    error("gwind: bad arguments");
    return nullptr;
  }
  auto *x = (t_gwind *)object_alloc(graphic_class);
  if (!x) return nullptr;
  x->gwflag = flag;
  x->gwname = name;
  x->gwowner = owner;
  x->gwactive = 1;
  x->gwwind = wind_new(x, left, top, right, bottom, flag ? windflags | WIND_NOTITLE : windflags);
  if (!x->gwwind) {
    freeobject((t_object *)x);
    return nullptr;
  }
  x->gwwind->w_hideonclose = 1;
  wind_filename(x->gwwind, name->s_name, 0, 0);
  name->s_thing = (t_object *)x;
  x->gwnext = graphics;
  graphics = x;
  if (x->gwwind->w_vis) gwind_offscreen(x);
  return x;
}

// The object maker's "graphic": [name] [flag] [left top right bottom].
void *graphic_new(t_symbol *, long argc, t_atom *argv) {
  t_symbol *name = nullptr;
  if (argc > 0 && argv[0].a_type == A_SYM) {
    name = argv[0].a_w.w_sym;
    argc--;
    argv++;
  }
  if (!name) name = default_name();
  if (name->s_thing) return make(nullptr, name, 0, 0, 0, 0, 0, 0);
  t_atom_long flag = 0;
  if (argc > 4) {
    if (argv[0].a_type != A_LONG) argc = -1;
    else {
      flag = argv[0].a_w.w_long;
      argc--;
      argv++;
    }
  }
  t_atom_long r[4] = {40, 100, 350, 300};
  if (argc == 4) {
    for (int i = 0; i < 4; i++) {
      if (argv[i].a_type != A_LONG) argc = -1;
      else r[i] = argv[i].a_w.w_long;
    }
  } else if (argc != 0) {
    argc = -1;
  }
  if (argc < 0) {
    error("gwind: bad arguments");
    return nullptr;
  }
  return make(nullptr, name, int16_t(flag), int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3]),
              WIND_SHOW | WIND_CLOSEBOX | WIND_CORNERGROW | WIND_ALWAYS);
}

}  // namespace

void graphic_init(void) {
  static bool done = false;
  if (done) return;
  done = true;
  object_maker_addcreator(graphic_symbol(), (method)graphic_new, A_GIMME, 0);
}

t_gwind *gwind_new(void *owner, t_symbol *name, int16_t flag, int16_t left, int16_t top, int16_t bottom, int16_t right) {
  if (!name) name = default_name();
  return make(owner, name, flag, left, top, right, bottom, WIND_SHOW | WIND_CORNERGROW | WIND_ALWAYS);
}

t_gwind *gwind_get(t_symbol *name) {
  if (!name || !is_graphic(name->s_thing)) return nullptr;
  return (t_gwind *)name->s_thing;
}

void *gwind_setport(t_gwind *x) {
  if (!x || !x->gwwind || !x->gwwind->w_vis) return nullptr;
  return wind_setport(x->gwwind);
}

void gwind_offscreen(t_gwind *x) {
  if (!x || !x->gwwind) return;
  if (x->gwoffscreen) {
    post("graphic: offscreen already exists");
    return;
  }
  if (!x->gwwind->w_vis || !x->gwwind->w_syswind) {
    error("graphic: window must be visible to initialize offscreen");
    return;
  }
  void *saved = wind_setport(x->gwwind);
  set_offscreen(x, off_new(x->gwwind->w_syswind));
  if (saved) MacSetPort((GrafPtr)saved);
}
