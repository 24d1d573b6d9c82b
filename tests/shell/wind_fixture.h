// A window owner that writes down every message its window sends it, and a desktop fixture whose
// events go through the run loop's dispatch.
#pragma once

#include <string>
#include <vector>

#include "../toolbox/ui_fixture.h"
#include "kel/kel.h"
#include "kel/kel_qelem.h"
#include "kel/kel_wind.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"
#include "shell/windows/wind_internal.h"

struct WindOwner {
  t_object ob;
  t_wind *wind;
  std::vector<std::string> *log;
  int16_t okanswer;  // what "okclose" answers
  bool handlekeys;
  bool scrolls;  // a click goes to the window's scroll bars first
  bool paints;   // "update" paints the whole port red
};

inline std::string point_text(Point p) { return std::to_string(p.h) + " " + std::to_string(p.v); }

// Each line starts with the window's title.
inline void owner_note(WindOwner *x, const std::string &s) {
  x->log->push_back(std::string(x->wind ? x->wind->w_title : "?") + ": " + s);
}
inline void *owner_click(WindOwner *x, Point p, t_atom_long dbl, t_atom_long) {
  if (x->scrolls && wind_defaultscroll(x->wind, p, 0)) return nullptr;
  owner_note(x, "click " + point_text(p) + (dbl ? " double" : ""));
  return nullptr;
}
inline void *owner_scroll(WindOwner *x) {
  owner_note(x, "scroll " + std::to_string(x->wind->w_hscroll) + " " + std::to_string(x->wind->w_vscroll));
  return nullptr;
}
inline void *owner_wdrop(WindOwner *x, t_atom_long h, t_atom_long v, t_symbol *name, t_atom_long path) {
  owner_note(x, "wdrop " + std::to_string(h) + " " + std::to_string(v) + " " + name->s_name + (path ? " in a folder" : ""));
  return nullptr;
}
inline void *owner_mouseup(WindOwner *x, Point p, t_atom_long) {
  owner_note(x, "mouseup " + point_text(p));
  return nullptr;
}
inline void *owner_key(WindOwner *x, t_atom_long c, t_atom_long, t_atom_long) {
  owner_note(x, "key " + std::to_string(c));
  return x->handlekeys ? (void *)1 : nullptr;
}
inline void *owner_update(WindOwner *x) {
  owner_note(x, "update");
  if (x->paints) {
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&((WindowPtr)x->wind->w_syswind)->portRect);
  }
  return nullptr;
}
inline void *owner_activate(WindOwner *x, t_atom_long on) {
  owner_note(x, "activate " + std::to_string(on));
  return nullptr;
}
inline void *owner_wsize(WindOwner *x, t_atom_long w, t_atom_long h) {
  owner_note(x, "wsize " + std::to_string(w) + " " + std::to_string(h));
  return nullptr;
}
inline void *owner_widle(WindOwner *x) {
  owner_note(x, "widle");
  return nullptr;
}
inline void *owner_cursor(WindOwner *x, Point p, t_atom_long, t_atom_long active) {
  owner_note(x, "cursor " + point_text(p) + " " + std::to_string(active));
  return nullptr;
}
inline void *owner_cursorout(WindOwner *x, Point p, t_atom_long, t_atom_long) {
  owner_note(x, "cursorout " + point_text(p));
  return nullptr;
}
inline void *owner_close(WindOwner *x) {
  owner_note(x, "close");
  wind_invis(x->wind);
  return nullptr;
}
inline void *owner_invis(WindOwner *x) {
  owner_note(x, "invis");
  return nullptr;
}
inline void *owner_okclose(WindOwner *x, const char *question, int16_t *answer) {
  owner_note(x, std::string("okclose ") + question);
  *answer = x->okanswer;
  return nullptr;
}
inline void *owner_preshow(WindOwner *x, t_wind *) {
  owner_note(x, "preshowwindow");
  return nullptr;
}

inline t_class *windowner_class() {
  static t_class *c = [] {
    t_class *k = class_new("windowner", nullptr, nullptr, sizeof(WindOwner), nullptr, 0);
    class_addmethod(k, (method)owner_click, "click", A_CANT, 0);
    class_addmethod(k, (method)owner_mouseup, "mouseup", A_CANT, 0);
    class_addmethod(k, (method)owner_scroll, "scroll", A_CANT, 0);
    class_addmethod(k, (method)owner_wdrop, "wdrop", A_CANT, 0);
    class_addmethod(k, (method)owner_key, "key", A_CANT, 0);
    class_addmethod(k, (method)owner_update, "update", A_CANT, 0);
    class_addmethod(k, (method)owner_activate, "activate", A_CANT, 0);
    class_addmethod(k, (method)owner_wsize, "wsize", A_CANT, 0);
    class_addmethod(k, (method)owner_widle, "widle", A_CANT, 0);
    class_addmethod(k, (method)owner_cursor, "cursor", A_CANT, 0);
    class_addmethod(k, (method)owner_cursorout, "cursorout", A_CANT, 0);
    class_addmethod(k, (method)owner_close, "close", A_CANT, 0);
    class_addmethod(k, (method)owner_invis, "invis", A_CANT, 0);
    class_addmethod(k, (method)owner_okclose, "okclose", A_CANT, 0);
    class_addmethod(k, (method)owner_preshow, "preshowwindow", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

class WindTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    wind_reset();
    main_idlereset();
    // Every box redraw falls in a display frame of its own, so drawing follows each change at
    // once; tests of the pacing give a clock of their own.
    uibox_framereset();
    uibox_setframeclock(frame_per_read);
    shell_hooks = t_shellhooks{};
    kel_settings.allwindowsactive = 0;
  }
  void TearDown() override {
    for (WindOwner *o : owners) {
      freeobject((t_object *)o->wind);
      freeobject(&o->ob);
    }
    owners.clear();
    shell_hooks = t_shellhooks{};
    kel_settings.allwindowsactive = 0;
    uibox_framereset();
    uibox_setframeclock(nullptr);
    UiTest::TearDown();
  }
  static uint64_t frame_per_read() {
    static uint64_t t = 0;
    return t += kUiboxFrameNs;
  }

  // A window whose owner writes into the log; its rectangle relative to the frame's client area.
  t_wind *make(int left, int top, int right, int bottom, t_atom_long flags = WIND_PATCHERFLAGS | WIND_SHOW,
               const char *title = nullptr) {
    auto *o = (WindOwner *)object_alloc(windowner_class());
    o->log = &log;
    o->okanswer = 0;
    o->handlekeys = false;
    o->scrolls = false;
    o->paints = false;
    owners.push_back(o);
    o->wind = nullptr;
    o->wind = wind_new(o, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom), flags & ~t_atom_long(WIND_SHOW));
    if (title) wind_settitle(o->wind, title, 0);
    if (flags & WIND_SHOW) wind_vis(o->wind);
    return o->wind;
  }
  static WindOwner *owner(t_wind *w) { return (WindOwner *)w->w_owner; }
  static WindowPtr win(t_wind *w) { return (WindowPtr)w->w_syswind; }

  // Dispatches every waiting event as the run loop does.
  static void dispatch_all() {
    EventRecord ev;
    while (WaitNextEvent(everyEvent, &ev, 0, nullptr)) main_dispatchevent(&ev);
  }
  // What the owners were told since the last call.
  std::vector<std::string> told() {
    std::vector<std::string> t;
    t.swap(log);
    return t;
  }
  // A global point at a place local to the window.
  static Point at(t_wind *w, int h, int v) {
    const Rect g = wind_globalrect(w);
    return pt(g.left + h, g.top + v);
  }
  // A pixel of the window, as 0xRRGGBB, in a composite of the desktop.
  static uint32_t pixel_of(const PixMap *pm, t_wind *w, int h, int v) {
    PixMap *m = const_cast<PixMap *>(pm);
    const Point g = at(w, h, v);
    const auto *px =
        reinterpret_cast<const uint8_t *>(pm->baseAddr) + size_t(g.v) * size_t(GetPixRowBytes(&m)) + size_t(g.h) * 4;
    return uint32_t(px[1]) << 16 | uint32_t(px[2]) << 8 | px[3];
  }
  static uint32_t pixel(t_wind *w, int h, int v) { return pixel_of(tb_desktop_composite(), w, h, v); }
  // Pixels that are not white in a rectangle of the window (one composite of the desktop for
  // all of them: each composite paints the whole desktop).
  static int ink(t_wind *w, int left, int top, int right, int bottom) {
    const PixMap *pm = tb_desktop_composite();
    int n = 0;
    for (int v = top; v < bottom; v++)
      for (int h = left; h < right; h++) n += pixel_of(pm, w, h, v) != 0xFFFFFFu;
    return n;
  }
  // Pixels of a colour in a rectangle of the window.
  static int colour_count(t_wind *w, int left, int top, int right, int bottom, uint32_t colour) {
    const PixMap *pm = tb_desktop_composite();
    int n = 0;
    for (int v = top; v < bottom; v++)
      for (int h = left; h < right; h++) n += pixel_of(pm, w, h, v) == colour;
    return n;
  }

  std::vector<std::string> log;
  std::vector<WindOwner *> owners;
};

// Patcher documents read from text into shown windows on the test desktop; every patcher kept
// here is freed after the test.
class ShownPatcherTest : public WindTest {
 protected:
  void TearDown() override {
    for (t_patcher *p : patchers)
      if (ispatcher(p)) freeobject((t_object *)p);
    patchers.clear();
    settle();
    WindTest::TearDown();
  }
  // A whole document read (loadbang included) and kept to be freed.
  t_patcher *load(const std::string &text) {
    t_patcher *p = patcher_loadtext(text.data(), t_atom_long(text.size()));
    if (p) patchers.push_back(p);
    return p;
  }
  // The same, its window shown and drawn.
  t_patcher *open(const std::string &text) {
    t_patcher *p = load(text);
    if (!p) return nullptr;
    patcher_wvis(p);
    settle();
    return p;
  }
  // Queued work and posted events run until none are left.
  static void settle() {
    while (qelem_run()) {
    }
    dispatch_all();
    while (qelem_run()) {
    }
  }

  std::vector<t_patcher *> patchers;
};
