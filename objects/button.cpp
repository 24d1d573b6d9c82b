// The button box: any message sends bang and makes it flash for 150 ms, a click sends bang and
// keeps it lit while the mouse is held; and the argument readers that turn the atoms of a
// box-making message into the position and size handed to the makers of interface boxes.
#include "kel/kel.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/events.h"

namespace {

constexpr int16_t kButtonFlags = 0x0803;
constexpr int16_t kButtonSize = 15;
constexpr double kFlashTime = 150;
constexpr double kDragPoll = 20;  // how often a held click looks at the mouse, ms

struct ButtonBox {
  t_box b_box;  // the colour index lives in the box's flags
  t_clock *b_clock;    // ends a flash
  t_qelem *b_redraw;
  t_clock *b_drag;     // follows a held click until the mouse is released
  int16_t b_diameter;
  int16_t b_width;     // the box width the diameter was computed for
  uint8_t b_lit;
  uint8_t b_newlook;
  uint8_t b_click;
  uint8_t b_flashpending;
  void *b_outlet;
};

t_messlist *button_class = nullptr;

int16_t box_width(const t_box &b) { return (int16_t)(b.b_rect.right - b.b_rect.left); }

// The disc: 10 for the standard width of 15, else the width less 6, made even.
void button_measure(ButtonBox *x) {
  const int16_t width = box_width(x->b_box);
  if (!width) return;
  int16_t d = width == kButtonSize ? 10 : (int16_t)(width - 6);
  if (d & 1) d--;
  x->b_diameter = d;
  x->b_width = width;
}

// Drawing runs inside the box's drawing bracket; a box that may not be drawn is left alone.
// The inside in palette colour 21; the disc painted three times, each one or two pixels up and
// left of the last (palette colours 0 and 27, then the button's box colour), and once more in
// palette colour 32 while lit.
void button_paint(ButtonBox *x) {
  const t_boxrect &br = x->b_box.b_rect;
  Rect inside{br.top, br.left, br.bottom, br.right};
  MacInsetRect(&inside, 1, 1);
  forecolor(21, 0);
  PaintRect(&inside);
  const int16_t m = (x->b_width & 1) && x->b_width != kButtonSize ? 4 : 3;
  Rect disc{(int16_t)(inside.top + m), (int16_t)(inside.left + m), (int16_t)(inside.top + m + x->b_diameter),
            (int16_t)(inside.left + m + x->b_diameter)};
  forecolor(0, 0);
  PaintOval(&disc);
  MacOffsetRect(&disc, -2, -2);
  forecolor(27, 0);
  PaintOval(&disc);
  MacOffsetRect(&disc, 1, 1);
  RGBColor color;
  box_getcolor(nullptr, box_colorindex(&x->b_box), &color);
  RGBForeColor(&color);
  PaintOval(&disc);
  if (x->b_lit || x->b_click) {
    forecolor(32, 0);
    PaintOval(&disc);
  }
  forecolor(1, 0);
}

void button_draw(ButtonBox *x) {
  if (box_width(x->b_box) != x->b_width) button_measure(x);
  if (box_nodraw(&x->b_box)) return;
  GrafPtr saved;
  if (patcher_port(x->b_box.b_patcher, &saved)) {
    RGBColor back;
    GetBackColor(&back);
    button_paint(x);
    box_drawframe(&x->b_box);
    RGBBackColor(&back);
  }
  MacSetPort(saved);
  box_enddraw(&x->b_box);
}

// The redraw element (main thread): a drawn flash ends 150 ms after it was first drawn; one
// that cannot be drawn ends at once.
void button_redraw(ButtonBox *x) {
  if (!box_nodraw(&x->b_box)) {
    button_draw(x);
    if (x->b_flashpending) {
      double now;
      clock_getftime(&now);
      clock_fset(x->b_clock, now + kFlashTime);
      x->b_flashpending = 0;
    }
  } else if (x->b_flashpending) {
    x->b_lit = 0;
    x->b_flashpending = 0;
  }
}

void *button_flashend(ButtonBox *x) {
  x->b_lit = 0;
  qelem_set(x->b_redraw);
  return nullptr;
}

void *button_bang(ButtonBox *x) {
  if (!x->b_lit) {
    x->b_lit = 1;
    x->b_flashpending = 1;
    qelem_set(x->b_redraw);
  }
  return outlet_bang((t_outlet *)x->b_outlet);
}
void *button_any(ButtonBox *x) { return button_bang(x); }

// The held click: while the mouse stays down the button stays lit; its release darkens it.
void button_track(ButtonBox *x, int16_t stilldown) {
  if (stilldown) return;
  x->b_lit = 0;
  x->b_click = 0;
  qelem_set(x->b_redraw);
}

void *button_dragpoll(ButtonBox *x) {
  const int16_t down = StillDown() ? 1 : 0;
  button_track(x, down);
  if (down) clock_fdelay(x->b_drag, kDragPoll);
  return nullptr;
}

void *button_click(ButtonBox *x) {
  const short saved = lockout_set(1);
  outlet_bang((t_outlet *)x->b_outlet);
  lockout_set(saved);
  x->b_lit = 1;
  x->b_click = 1;
  qelem_set(x->b_redraw);
  clock_fdelay(x->b_drag, kDragPoll);
  return nullptr;
}

void *button_update(ButtonBox *x) {
  button_draw(x);
  return nullptr;
}

void *button_psave(ButtonBox *x, t_binbuf *b) {
  const t_box &box = x->b_box;
  const t_atom_long left = box.b_rect.left, top = box.b_rect.top, width = box_width(box), color = box_colorindex(&x->b_box);
  if (box.b_flagsb & BOXB_HIDDENLOCKED)
    binbuf_vinsert(b, "sssllll", _sym_P, gensym("hidden"), gensym("button"), left, top, width, color);
  else
    binbuf_vinsert(b, "ssllll", _sym_P, gensym("button"), left, top, width, color);
  return nullptr;
}

void button_setcolor(ButtonBox *x, t_symbol *, short, t_atom *argv) {
  const t_atom_long n = argv[0].a_w.w_long;
  if (n < 0 || n > 15) return;
  box_setcolorindex(&x->b_box, n);
  if (!box_nodraw(&x->b_box)) button_draw(x);
}

void *button_color_message(ButtonBox *x, t_atom_long n) {
  t_atom a;
  atom_setlong(&a, n);
  defer(x, (method)button_setcolor, nullptr, 1, &a);
  return nullptr;
}

void *button_free(ButtonBox *x) {
  if (x->b_clock) freeobject(x->b_clock);
  if (x->b_drag) freeobject(x->b_drag);
  if (x->b_redraw) qelem_free(x->b_redraw);  // takes it out of the queue first
  x->b_clock = x->b_drag = nullptr;
  x->b_redraw = nullptr;
  box_free(&x->b_box);
  return nullptr;
}

void *button_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long);

void button_classinit() {
  if (button_class) return;
  objclass_begin("button");
  setup(&button_class, nullptr, (method)button_free, (short)sizeof(ButtonBox), (method)button_menu, 0);
  addbang((method)button_bang);
  addint((method)button_any);
  addfloat((method)button_any);
  addmess((method)button_any, "list", A_GIMME, 0);
  addmess((method)button_any, "anything", A_GIMME, 0);
  addmess((method)button_click, "click", A_CANT, 0);
  addmess((method)button_update, "update", A_CANT, 0);
  addmess((method)button_psave, "psave", A_CANT, 0);
  addmess((method)button_color_message, "color", A_LONG, 0);
  addmess((method)nullfn, "assist", A_CANT, 0);
  class_end(&button_class);
}

void *button_maker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long size, t_atom_long color,
                   t_atom_long, t_atom_long, t_atom_long, t_atom_long) {
  return button_new(p, (int16_t)left, (int16_t)top, (int16_t)size, (int16_t)color);
}

// The maker that getpatbox calls (vbutton): the first further atom, when it is a long, is the
// colour; an atom count is never taken for a colour.
void *button_vmaker(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long size, t_atom_long argc,
                    t_atom *argv) {
  const t_atom_long color = argc > 0 && argv && argv[0].a_type == A_LONG ? argv[0].a_w.w_long : 0;
  return button_new(p, (int16_t)left, (int16_t)top, (int16_t)size, (int16_t)color);
}

// The palette's default button: 15 pixels, colour 0.
void *button_menu(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long) {
  return button_new(p, (int16_t)left, (int16_t)top, kButtonSize, 0);
}

// The patcher's "button" line: #P button left top size colour.
void *patcher_button(t_patcher *p, t_symbol *, long argc, t_atom *argv) {
  return patchbox(p, (method)button_maker, (short)argc, argv, kButtonSize);
}

// The object maker's "vbutton": a patcher named by its bound symbol, then the box's place.
void *button_vbutton(t_symbol *, long argc, t_atom *argv) {
  return getpatbox(argv, (short)argc, (method)button_vmaker, kButtonSize);
}

bool long_at(short argc, const t_atom *argv, int i) { return i < argc && argv[i].a_type == A_LONG; }

}  // namespace

void *button_new(struct patcher *p, int16_t left, int16_t top, int16_t size, int16_t color) {
  if (kel_memislow) return nullptr;
  button_classinit();
  if (!button_class) return nullptr;
  auto *x = (ButtonBox *)newobject(button_class);
  if (!x) return nullptr;
  x->b_clock = clock_new(x, (method)button_flashend);
  x->b_drag = clock_new(x, (method)button_dragpoll);
  x->b_redraw = qelem_new(x, (method)button_redraw);
  box_new(&x->b_box, p, kButtonFlags, left, top, (int16_t)(left + size), (int16_t)(top + size));
  x->b_outlet = bangout(x);
  box_layoutinlets(&x->b_box);
  x->b_lit = x->b_click = x->b_flashpending = 0;
  x->b_newlook = 1;
  box_setcolorindex(&x->b_box, color);
  button_measure(x);
  _sym_B->s_thing = (t_object *)x;
  return x;
}

static ButtonBox *as_button(t_object *x) {
  return x && button_class && object_isvalid(x) && x->o_messlist == button_class + 1 ? (ButtonBox *)x : nullptr;
}
int16_t button_diameter(t_object *x) {
  const ButtonBox *b = as_button(x);
  return b ? b->b_diameter : -1;
}
int16_t button_lit(t_object *x) {
  const ButtonBox *b = as_button(x);
  return b ? b->b_lit : -1;
}

void objects_button_init(void) {
  // Made at start-up, so that a palette click finds the button's default box.
  button_classinit();
  object_maker_addcreator(gensym("vbutton"), (method)button_vbutton, A_GIMME, 0);
  if (t_class *c = patcher_class()) class_addmethod(c, (method)patcher_button, "button", A_GIMME, 0);
}

extern "C" {

void *patchbox(t_patcher *p, method maker, short argc, t_atom *argv, short defsize) {
  if (!maker) return nullptr;
  if (argc < 0 || !argv) argc = 0;
  t_atom_long x = 50, y = 50, size = defsize, v[5] = {0, 0, 0, 0, 0};
  if (long_at(argc, argv, 0) && long_at(argc, argv, 1)) x = argv[0].a_w.w_long, y = argv[1].a_w.w_long;
  if (long_at(argc, argv, 2)) size = argv[2].a_w.w_long;
  for (int i = 0; i < 5; i++)
    if (long_at(argc, argv, 3 + i)) v[i] = argv[3 + i].a_w.w_long;
  typedef void *(*boxmaker)(t_patcher *, t_atom_long, t_atom_long, t_atom_long, t_atom_long, t_atom_long,
                            t_atom_long, t_atom_long, t_atom_long);
  return ((boxmaker)maker)(p, x, y, size, v[0], v[1], v[2], v[3], v[4]);
}

}  // extern "C"

void *getpatbox(t_atom *argv, short argc, method maker, short defsize) {
  if (argc < 0 || !argv) argc = 0;
  // A symbol bound to the patcher, or the patcher itself as a document's "user" line hands it.
  t_object *bound = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym->s_thing
                    : argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj
                                                         : nullptr;
  if (!bound || !ispatcher(bound)) {
    error("getpatbox: bad patcher");
    return nullptr;
  }
  if (!maker) return nullptr;
  t_atom_long x = 50, y = 50, size = defsize;
  if (long_at(argc, argv, 1) && long_at(argc, argv, 2)) x = argv[1].a_w.w_long, y = argv[2].a_w.w_long;
  if (long_at(argc, argv, 3)) size = argv[3].a_w.w_long;
  typedef void *(*boxmaker)(t_patcher *, t_atom_long, t_atom_long, t_atom_long, t_atom_long, t_atom *);
  if (argc > 4) return ((boxmaker)maker)((t_patcher *)bound, x, y, size, argc - 4, argv + 4);
  return ((boxmaker)maker)((t_patcher *)bound, x, y, size, 0, nullptr);
}
