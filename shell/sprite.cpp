// Sprites: drawing items in an offscreen buffer, kept in priority order. Moving, resizing or
// erasing one redraws in the buffer only the sprites over the changed area and copies only that
// area to the window.
#include "kel/kel.h"
#include "kel/kel_offscreen.h"
#include "shell/shell_internal.h"
#include "toolbox/quickdraw.h"

namespace {

t_class *sprite_class = nullptr;

// Drawing happens in the buffer's world with its window as the port; the saved port and world
// are given back on leaving. The buffer's window is read each time: it changes when the window
// is hidden and shown again.
struct InWorld {
  GrafPtr port = nullptr;
  CGrafPtr world = nullptr;
  GDHandle device = nullptr;
  t_offscreen *off;
  explicit InWorld(t_offscreen *o) : off(o) {
    GetPort(&port);
    if (off->offwindow && !IsValidPort((GrafPtr)off->offwindow)) off->offwindow = nullptr;
    if (off->offwindow) MacSetPort((GrafPtr)off->offwindow);
    GetGWorld(&world, &device);
    off->offsavedport = world;
    off->offsaveddevice = device;
    if (off->offworld) SetGWorld(off->offworld, nullptr);
  }
  ~InWorld() {
    SetGWorld(world, device);
    MacSetPort(port);
  }
};

void unlink(t_sprite *s) {
  if (s->s_prev) s->s_prev->s_next = s->s_next;
  else if (s->s_off->offsprites == s) s->s_off->offsprites = s->s_next;
  if (s->s_next) s->s_next->s_prev = s->s_prev;
  s->s_prev = s->s_next = nullptr;
}

// Before the first sprite of equal or higher priority.
void insert(t_sprite *s) {
  t_offscreen *off = s->s_off;
  t_sprite *before = off->offsprites, *after = nullptr;
  while (before && before->s_priority < s->s_priority) {
    after = before;
    before = before->s_next;
  }
  s->s_prev = after;
  s->s_next = before;
  if (before) before->s_prev = s;
  if (after) after->s_next = s;
  else off->offsprites = s;
}

// Draws, clipped to the area, every sprite overlapping it in list order, except one.
void redraw_area(t_offscreen *off, const Rect &area, const t_sprite *except) {
  RgnHandle clip = NewRgn();
  GetClip(clip);
  ClipRect(&area);
  Rect common;
  for (t_sprite *s = off->offsprites; s; s = s->s_next)
    if (s != except && SectRect(&s->s_rect, &area, &common)) sprite_draw(s);
  SetClip(clip);
  DisposeRgn(clip);
}

// Gives the sprite a new rectangle: the old place erased and its other sprites redrawn, the
// new place redrawn; then the union (one copy) or the two places (two copies) go to the window.
void place(t_sprite *s, const Rect &to, bool unite) {
  t_offscreen *off = s->s_off;
  const Rect from = s->s_rect;
  Rect common;
  unite = unite || SectRect(&from, &to, &common);
  {
    InWorld in(off);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    ClipRect(&from);
    EraseRect(&from);
    SetClip(clip);
    DisposeRgn(clip);
    redraw_area(off, from, s);
    s->s_rect = to;
    redraw_area(off, to, nullptr);
  }
  if (!off->offwindow || !off->offworld) return;
  if (unite) {
    Rect both;
    off_maxrect(off, &from, &to, &both);
    off_copyrect(off, &both);
  } else {
    off_copyrect(off, &to);
    off_copyrect(off, &from);
  }
}

void sprite_free(t_sprite *s) {
  if (!s->s_off) return;
  unlink(s);
  off_free(s->s_off);
  s->s_off = nullptr;
}

void *sprite_bang(t_sprite *) { return nullptr; }

}  // namespace

t_sprite *sprite_new(t_spritefn fn, t_offscreen *off, int16_t priority, const Rect *r, void *data) {
  if (!off) {
    error("sprite: no offscreen");
    return nullptr;
  }
  if (!sprite_class) {
    sprite_class = class_new("sprite", nullptr, (method)sprite_free, sizeof(t_sprite), nullptr, 0);
    class_addmethod(sprite_class, (method)sprite_bang, "bang", 0);
    class_register(gensym("nobox"), sprite_class);
  }
  auto *s = reinterpret_cast<t_sprite *>(object_alloc(sprite_class));
  if (!s) return nullptr;
  s->s_window = off->offwindow;
  s->s_rect = r ? *r : Rect{0, 0, 0, 0};
  s->s_priority = priority;
  s->s_redraw = 0;
  s->s_data = data;
  s->s_state = 0;
  s->s_fn = fn;
  s->s_off = off;
  insert(s);
  off->offrefs++;
  return s;
}

t_atom_long sprite_draw(t_sprite *s) {
  if (!s) return 0;
  const t_atom_long result = s->s_fn ? s->s_fn(s->s_data, s) : 0;
  s->s_redraw = 0;
  return result;
}

void sprite_erase(t_sprite *s) {
  if (!s || !s->s_off) return;
  t_offscreen *off = s->s_off;
  {
    InWorld in(off);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    ClipRect(&s->s_rect);
    EraseRect(&s->s_rect);
    SetClip(clip);
    DisposeRgn(clip);
    redraw_area(off, s->s_rect, s);
  }
  off_copyrect(off, &s->s_rect);
}

void sprite_moveto(t_sprite *s, int16_t h, int16_t v) {
  if (!s || !s->s_off) return;
  Rect to = s->s_rect;
  OffsetRect(&to, int16_t(h - to.left), int16_t(v - to.top));
  place(s, to, false);
}

void sprite_move(t_sprite *s, int16_t dh, int16_t dv) {
  if (!s) return;
  sprite_moveto(s, int16_t(s->s_rect.left + dh), int16_t(s->s_rect.top + dv));
}

void sprite_redraw(t_sprite *s, int16_t dh, int16_t dv, int16_t state, int16_t redraw) {
  if (!s) return;
  s->s_redraw = char(redraw);
  if (state != -1) s->s_state = state;
  sprite_move(s, dh, dv);
}

void sprite_rect(t_sprite *s, const Rect *r, int16_t state, int16_t redraw) {
  if (!s || !s->s_off || !r) return;
  s->s_redraw = char(redraw);
  if (state != -1) s->s_state = state;
  place(s, *r, redraw != 0);
}

void sprite_newpriority(t_sprite *s, int16_t priority) {
  if (!s || !s->s_off) return;
  unlink(s);
  s->s_priority = priority;
  insert(s);
  sprite_drawall(s->s_off);
}

void sprite_drawall(t_offscreen *off) {
  if (!off) return;
  {
    InWorld in(off);
    if (off->offworld) EraseRect(&off->offworld->portRect);
    for (t_sprite *s = off->offsprites; s; s = s->s_next) sprite_draw(s);
  }
  off_copyrect(off, &off->offrect);
}
