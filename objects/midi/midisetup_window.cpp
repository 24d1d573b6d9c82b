// The MIDI Setup window: a row per port in an input panel and an output panel (enable switch,
// name, letter, channel offset / 16) and a row of buttons; its controls send the MIDI manager's
// messages to #SM, and the rows are drawn from the port lists each time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kel/kel_wind.h"
#include "objects/midi/midisetup.h"
#include "toolbox/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

constexpr int kRow = 21;
constexpr int kWidth = 588;
constexpr int kHeader = 30;
constexpr int kPanelWidth = 260;
constexpr int kNameMax = 30;
constexpr uint16_t kShift = 0x200;

struct MidiSetup {
  t_object ob;
  t_wind *window;
  int rows;  // rows of the panels as laid out
};

t_class *setup_class = nullptr;
MidiSetup *setup_window = nullptr;

Rect rect(int left, int top, int right, int bottom) {
  return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// The parts of a panel's row: the switch, the name, the letter and the offset.
Rect enable_rect(int left, int top) { return rect(left + 4, top + 4, left + 16, top + 16); }
Rect letter_rect(int left, int top) { return rect(left + 176, top + 2, left + 204, top + 19); }
Rect offset_rect(int left, int top) { return rect(left + 212, top + 2, left + 256, top + 19); }

struct Button {
  const char *label;
  const char *message;
  int left, right;
} const buttons[] = {{"Auto Setup", "autosetup", 0, 120}, {"Revert", "revert", 140, 260}, {"System Setup", "systemsetup", 280, 440}};

int buttons_top(int rows) { return rows * kRow + 50; }

void text_at(const char *s, int h, int baseline) {
  MoveTo(int16_t(h), int16_t(baseline));
  DrawText(s, 0, int16_t(std::strlen(s)));
}

void centred(const char *s, const Rect &r) {
  const int w = TextWidth(s, 0, int16_t(std::strlen(s)));
  text_at(s, (r.left + r.right - w) / 2, r.bottom - 5);
}

void draw_panel(bool input, int left) {
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  if (ports.empty()) return;
  const int bottom = kHeader + int(ports.size()) * kRow;
  Rect frame = rect(left, 0, left + kPanelWidth, bottom);
  FrameRect(&frame);
  text_at(input ? "Input Ports" : "Output Ports", left + 22, 12);
  text_at("Letter", left + 174, 12);
  text_at("Offset", left + 214, 12);
  MoveTo(int16_t(left), kHeader - 12);
  LineTo(int16_t(left + kPanelWidth - 1), kHeader - 12);
  for (size_t n = 0; n < ports.size(); n++) {
    const t_sysmidi_port *p = ports[n];
    const int top = kHeader - 10 + int(n) * kRow;
    Rect e = enable_rect(left, top);
    FrameRect(&e);
    if (p->p_enabled) {
      Rect in = e;
      MacInsetRect(&in, 2, 2);
      PaintRect(&in);
    }
    char name[kNameMax + 1] = "";
    std::snprintf(name, sizeof name, "%s", p->p_name ? p->p_name->s_name : "");
    text_at(name, left + 22, top + 15);
    char s[16];
    Rect l = letter_rect(left, top), o = offset_rect(left, top);
    FrameRect(&l);
    FrameRect(&o);
    if (p->p_abbrev >= 1 && p->p_abbrev <= 26)
      std::snprintf(s, sizeof s, "%c", 'a' + p->p_abbrev - 1);
    else
      std::snprintf(s, sizeof s, "-");
    centred(s, l);
    std::snprintf(s, sizeof s, "%d", p->p_offset / 16);
    centred(s, o);
  }
}

void draw(MidiSetup *x) {
  WindowPtr win = (WindowPtr)wind_syswind(x->window);
  if (!win) return;
  EraseRect(&win->portRect);
  TextFont(0);
  TextSize(10);
  PenNormal();
  draw_panel(true, 20);
  draw_panel(false, 300);
  const int top = buttons_top(x->rows);
  for (const Button &b : buttons) {
    Rect r = rect(20 + b.left, top + 4, 20 + b.right, top + 24);
    FrameRoundRect(&r, 8, 8);
    centred(b.label, r);
  }
}

void *setup_update(MidiSetup *x) {
  draw(x);
  return nullptr;
}

// Sends a message of the MIDI manager through #SM, as the window's controls do.
void tell(const char *selector, short argc, t_atom *argv) {
  if (t_object *sm = gensym("#SM")->s_thing) typedmess(sm, gensym(selector), argc, argv);
}

bool click_panel(bool input, int left, Point pt, t_atom_long mods) {
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  for (size_t n = 0; n < ports.size(); n++) {
    const t_sysmidi_port *p = ports[n];
    const int top = kHeader - 10 + int(n) * kRow;
    const int step = (mods & kShift) ? -1 : 1;
    Rect e = enable_rect(left, top), l = letter_rect(left, top), o = offset_rect(left, top);
    t_atom a[3];
    if (MacPtInRect(pt, &e)) {
      atom_setlong(a, t_atom_long(n));
      atom_setlong(a + 1, p->p_enabled ? 0 : 1);
      tell(input ? "enable" : "outenable", 2, a);
    } else if (MacPtInRect(pt, &l) || MacPtInRect(pt, &o)) {
      const bool letter = MacPtInRect(pt, &l);
      atom_setsym(a, gensym(input ? "innum" : "outnum"));
      atom_setlong(a + 1, t_atom_long(n));
      // Letters run from none through a .. z and round again; offsets by 16 channels, from 0.
      if (letter)
        atom_setlong(a + 2, (p->p_abbrev + step + 27) % 27);
      else
        atom_setlong(a + 2, std::max(0, p->p_offset / 16 + step) * 16);
      tell(letter ? "abbrev" : "offset", 3, a);
    } else {
      continue;
    }
    return true;
  }
  return false;
}

void *setup_click(MidiSetup *x, Point pt, t_atom_long, t_atom_long mods) {
  bool changed = click_panel(true, 20, pt, mods) || click_panel(false, 300, pt, mods);
  const int top = buttons_top(x->rows);
  for (const Button &b : buttons) {
    Rect r = rect(20 + b.left, top + 4, 20 + b.right, top + 24);
    if (!changed && MacPtInRect(pt, &r)) {
      tell(b.message, 0, nullptr);
      changed = true;
    }
  }
  if (changed && setup_window == x) sysmidi_refreshsetup();
  return nullptr;
}

// Closing hides the window; the next open makes a new one from the port lists as they are then.
void *setup_close(MidiSetup *x) {
  wind_invis(x->window);
  return nullptr;
}

void *setup_free(MidiSetup *x) {
  if (x->window) freeobject((t_object *)x->window);
  x->window = nullptr;
  if (setup_window == x) setup_window = nullptr;
  return nullptr;
}

bool classinit() {
  if (setup_class) return true;
  t_class *c = class_new("midisetup", nullptr, (method)setup_free, sizeof(MidiSetup), nullptr, 0);
  if (!c) return false;
  class_addmethod(c, (method)setup_update, "update", A_CANT, 0);
  class_addmethod(c, (method)setup_click, "click", A_CANT, 0);
  class_addmethod(c, (method)setup_close, "close", A_CANT, 0);
  class_register(gensym("nobox"), c);
  setup_class = c;
  return true;
}

}  // namespace

void sysmidi_opensetup(void) {
  if (!gensym("#SM")->s_thing) return;
  if (setup_window && setup_window->window && setup_window->window->w_vis) {
    wind_vis(setup_window->window);
    return;
  }
  sysmidi_closesetup();
  if (!classinit()) return;
  const int rows = int(std::max(sysmidi_ports(true).size(), sysmidi_ports(false).size()));
  auto *x = (MidiSetup *)object_alloc(setup_class);
  if (!x) return;
  x->rows = rows;
  x->window = wind_new(x, 0, 0, kWidth, int16_t(rows * kRow + 100), WIND_CLOSEBOX);
  if (!x->window) {
    freeobject(&x->ob);
    return;
  }
  setup_window = x;
  wind_filename(x->window, "MIDI Setup", 0, -1);
  wind_vis(x->window);
}

void sysmidi_refreshsetup(void) {
  if (!setup_window || !setup_window->window) return;
  WindowPtr win = (WindowPtr)wind_syswind(setup_window->window);
  if (!win) return;
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(win);
  draw(setup_window);
  MacSetPort(saved);
}

t_wind *sysmidi_setupwindow(void) { return setup_window && setup_window->window->w_vis ? setup_window->window : nullptr; }

void sysmidi_closesetup(void) {
  if (setup_window) freeobject(&setup_window->ob);
  setup_window = nullptr;
}
