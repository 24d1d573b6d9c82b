// The number boxes' record and the operations their display and editing share with the
// creation and message side.
#pragma once

#include <cstdint>

#include "shell/ui/uibox.h"

// Flags of a number box (its saved 16-bit flags word).
constexpr uint16_t NUMBER_HASMIN = 0x0001;
constexpr uint16_t NUMBER_HASMAX = 0x0002;
constexpr uint16_t NUMBER_BOLD = 0x0004;
constexpr uint16_t NUMBER_DRAGGED = 0x0008;
constexpr uint16_t NUMBER_HEX = 0x0010;
constexpr uint16_t NUMBER_NOTRIANGLE = 0x0020;
constexpr uint16_t NUMBER_SENDONRELEASE = 0x0040;
constexpr uint16_t NUMBER_IGNORE = 0x0080;
constexpr uint16_t NUMBER_NOTEC3 = 0x0100;
constexpr uint16_t NUMBER_BANK = 0x0400;
constexpr uint16_t NUMBER_BINARY = 0x0800;
constexpr uint16_t NUMBER_NOTEC4 = 0x1000;
constexpr uint16_t NUMBER_TRANSPARENT = 0x2000;
// State bit: the next redraw repaints the triangle and the frame as well.
constexpr uint8_t NUMBER_FULLREDRAW = 8;

// A bound: its kind (0 none, A_LONG, A_FLOAT) and value.
struct t_numberbound {
  int16_t kind;
  t_atom_long l;
  float f;
};

struct t_number {
  t_box n_box;           // the box part; the record is its own object
  t_qelem *n_qelem;      // redraw
  int8_t n_baseline;     // pixels from the top edge to the text baseline
  int16_t n_measured;    // the size the box was measured with; -1 until it can be
  int16_t n_fontsize;    // the size asked for (saved)
  uint16_t n_flags;
  t_numberbound n_min, n_max;
  t_atom n_value;        // A_LONG in a number, A_FLOAT in a flonum: the type never changes
  uint8_t n_state;
  int16_t n_applied;     // the box colour index the background was last taken from
  void *n_bangout;       // right
  void *n_out;           // left
  RGBColor n_frgb, n_brgb, n_rgb2, n_rgb3;
};

inline bool number_isfloat(const t_number *x) { return x->n_value.a_type == A_FLOAT; }

// Value: set with the bounds applied, "modified" told, the redraw queued; stored as typed
// (no bounds) while the user types; sent out the left outlet.
void number_setlong(t_number *x, t_atom_long v);
void number_setfloat(t_number *x, double f);
void number_storeraw(t_number *x, const t_atom *v);
// The value read or written while the scheduler may run on the timer thread (overdrive): under
// the kernel lock, so a redraw on the main thread never reads a value being written.
t_atom number_value(const t_number *x);
void number_storevalue(t_number *x, const t_atom *v);
void number_send(t_number *x);
void number_usersend(t_number *x);

// Display and editing.
void number_redraw(t_number *x);
void *number_update(t_number *x);
void number_drawvalue(t_number *x);
void *number_click(t_number *x, Point pt, t_atom_long modifiers);
void *number_key(t_number *x, t_atom_long c, t_atom_long modifiers, t_atom_long code);
void *number_enter(t_number *x);
// Measures the box in the current port: the baseline and the bottom edge from the font.
void number_measure(t_number *x);
// The text a number box shows (buffer of size bytes), typing ellipsis included; a flonum's
// text is the one before fitting to the room.
void number_text(t_number *x, char *out, size_t size);
// A flonum's text fitted to a width in the current port's font (the box's font set).
void flonum_fittext(t_number *x, char *out, size_t size, int16_t room);
// The box being freed stops being the one typed into or dragged.
void number_forget(t_number *x);
// The typing of the moment: the box and the text typed so far (empty when none).
const char *number_typedtext(const t_number **owner);
