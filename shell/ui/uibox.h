// Helpers every interface box uses: the redraw element's drawing, the words of a saved line,
// colours kept as 16-bit components and saved as their high bytes, the sends the user causes,
// and the value plumbing of presets and "getvalueof"/"setvalueof". A box record begins with its
// t_box, so a pointer to the record is a pointer to its box.
#pragma once

#include <cstdint>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

struct t_tebox;

// Drawing from the redraw element: the patcher's port made current (nothing when nothing shows
// the patcher), draw(x) unless box_nodraw refuses, box_enddraw, the previous port back.
void uibox_redraw(void *x, void (*draw)(void *x));

// Drawing paced to the display: a box draws at most once a frame (one display refresh). A
// redraw element asks first: true when the box may draw now; false when it already drew in
// this frame, and then again(arg, draw) is called at the next frame's start, from the event
// timer's visit (uibox_frameflush). The clock is the monotonic one unless a test gives its own.
constexpr uint64_t kUiboxFrameNs = 1000000000ull / 60;
typedef void (*t_uiboxdraw)(void *x);
typedef void (*t_uiboxagain)(void *arg, t_uiboxdraw draw);
bool uibox_frameready(t_box *b, t_uiboxagain again, void *arg, t_uiboxdraw draw = nullptr);
// Makes the held redraws once their frame has passed (force: at once, as a test's frame end);
// answers how many it made.
int uibox_frameflush(int force);
// When the held redraws fall due on the monotonic clock (ns), INT64_MAX while none is held.
// Read from the event timer's thread.
int64_t uibox_framedue(void);
// How many redraws the pacing let through since start-up (benchmarks and tests).
uint64_t uibox_framedrawn(void);
// A box being freed leaves the pacing.
void uibox_frameforget(t_box *b);
void uibox_setframeclock(uint64_t (*clock)(void));
void uibox_framereset(void);

// The words of a saved line "#P word left top width font ...", the class word taken off.
// A number at index i as a long (a float truncated toward zero), dflt when missing or not a number.
t_atom_long uibox_getlong(long argc, const t_atom *argv, long i, t_atom_long dflt);
// A number at index i as a float, dflt when missing or not a number.
double uibox_getfloat(long argc, const t_atom *argv, long i, double dflt);
// A 16-bit word of the line: the low 16 bits of the long, sign-extended.
int16_t uibox_getword(long argc, const t_atom *argv, long i, int16_t dflt);
struct t_uiboxline {
  int16_t left, top, width;
  t_atom_long font;  // the fourth word: a font size, or a font word for text boxes
};
// The four leading words; false when the line holds fewer than four numbers there.
bool uibox_readline(long argc, const t_atom *argv, t_uiboxline *line);

// Colours: three 16-bit components; a long sent or saved sets a component's high byte from
// its low 8 bits, and saving writes each component's high byte.
inline uint16_t uibox_component(t_atom_long v) { return (uint16_t)((uint16_t)(v & 0xFF) << 8); }
inline RGBColor uibox_rgb(t_atom_long r, t_atom_long g, t_atom_long b) {
  return RGBColor{uibox_component(r), uibox_component(g), uibox_component(b)};
}
// A colour of the box-drawing palette (palette_getcolor): 0 the light background, 1 the dark
// text, 21 the box background.
RGBColor uibox_palette(int16_t index);
// Three components from the atoms at i, i+1, i+2 of a line; dflt when any is missing.
RGBColor uibox_getrgb(long argc, const t_atom *argv, long i, RGBColor dflt);

// Saving: a line is built as atoms and written in one piece.
using t_uiboxatoms = std::vector<t_atom>;
// The patcher's font line for the box's font and size when it changed, then the line's start:
// "#P", "hidden" for a box hidden on lock, the class word, left, top, width.
void uibox_beginline(t_uiboxatoms *line, t_box *b, t_binbuf *buf, t_symbol *word, double fontsize);
void uibox_addlong(t_uiboxatoms *line, t_atom_long v);
void uibox_addfloat(t_uiboxatoms *line, double v);
void uibox_addrgb(t_uiboxatoms *line, const RGBColor &c);
// Writes the line, then "#B color n" when addcolor is set and the box has a colour index.
void uibox_endline(t_uiboxatoms *line, t_box *b, t_binbuf *buf, bool addcolor);

// A send the user caused (a click, a drag, a key) runs with the lockout flag set; the flag's
// previous state comes back afterwards.
template <typename Send>
void uibox_usersend(Send send) {
  const short previous = lockout_set(1);
  send();
  lockout_set(previous);
}

// Presets: the buffer of the slot a preset box stored into last (null once that buffer is
// freed). A box's "preset" method appends one message: the box, its class name, the
// selector and the value.
extern t_binbuf *uibox_presetbuf;
void uibox_preset(t_box *b, t_symbol *selector, const t_atom *value);

// "getvalueof": the value as one atom. When the caller's count is 0 or its array null, a
// one-atom array is taken from the memory pool (getbytes); the caller frees it with
// freebytes(array, sizeof(t_atom)). 0, or an error for null pointers or no memory.
t_max_err uibox_getvalueof(const t_atom *value, t_atom_long *ac, t_atom **av);

// Freeing: the redraw element out of the queue and freed, the free hook told (inspectors
// showing the box close), then the box part.
extern void (*uibox_freehook)(t_box *b);
void uibox_free(t_box *b, t_qelem **redraw);

// Editing box texts in an unlocked patcher: the object box's "bclick", "btext" and "invis", and
// the patcher's typing and field drawing for the box being edited. Once; the text boxes' class
// set-up calls it.
void boxedit_init(void);
// The Edit commands on the text being edited ("bcut", "bcopy", "bpaste", "bclr" and
// "bselected"), added to the class given, else to the class being built with addmess.
void boxedit_addcommands(t_class *c);
// Blinks the caret of the text edited in the patcher (unlocked) in its turn; answers the ticks
// until it changes next, or -1 when nothing blinks there (no text edited, or a selection).
int32_t boxedit_blink(t_patcher *p);
// The object box's editable text field inside its frame, made in the patcher's port with the
// box's text (the one it has, if any); the box keeps it in its class word while its text is
// edited. Null for another kind of box, or when nothing shows the patcher.
t_tebox *textbox_createfield(t_box *b);

// The table store's inspector, reached from the objects' layer (the table's "info", its
// window's "dialog"); installed at start-up.
