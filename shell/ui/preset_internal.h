// The preset box's record and slots, shared by its box code and its saved lines and files.
#pragma once

#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

// A slot's state: 0 empty, 1 stored, -1 read from a document or file, its objects still
// named by box index and place (resolved at loadbang).
// how: 1 stored through the left outlet, 2 through the boxes' preset methods.
struct t_presetslot {
  int16_t s_state;
  int16_t s_how;
  t_binbuf *s_buf;  // one message per object: the object, its class name, selector, arguments
  t_presetslot *s_next;
  // The objects the messages name, each with its serial (objectref_watch) taken while it lived
  // at the store or the resolving, so a recall never reaches a new object at a freed address.
  std::vector<std::pair<t_object *, uint64_t>> s_refs;
};

struct t_preset {
  t_box p_box;
  t_patcher *p_patcher;
  t_qelem *p_qelem;
  int16_t p_storepending;  // slot to store at the next redraw (0 none)
  int16_t p_clearpending;  // slot to clear (0 none, PRESET_CLEARALL every slot)
  char p_embed;
  char p_busy;             // a recall runs
  int16_t p_chosen;        // the slot to show as current at the next redraw (0 none)
  int16_t p_current;       // 0 none
  int16_t p_count;         // at least 1
  t_presetslot *p_slots;
  t_symbol *p_name;
  void *p_left, *p_middle, *p_right;
  int16_t p_width, p_height;
  int16_t p_pressed;       // the cell held down by a click (0 none)
  int16_t p_wholeredraw;
  uint32_t p_load;         // the document load that made it (0: none), until it has a box
};

constexpr int16_t PRESET_CLEARALL = -1;
// The most atoms of one slot message; longer ones are cut.
constexpr int PRESET_MOSTATOMS = 256;

// Slot k (from 1), extending the list with empty slots when extend is set; null otherwise.
t_presetslot *preset_slot(t_preset *x, t_atom_long k, bool extend);
void preset_clearslot(t_presetslot *s);
// The object as a preset, or null.
t_preset *preset_cast(void *x);
// A slot buffer about to be freed stops being the one the preset methods append to.
void preset_forgetbuffer(t_binbuf *b);
// The whole box is drawn again at the next redraw.
void preset_redrawall(t_preset *x);
// The slot's references taken afresh from the objects its messages name.
void preset_watchslot(t_presetslot *s);
// Whether the object a message of the slot names is still the one it named: the watched one
// when the slot watched it, else any live object there (a message appended after the store).
bool preset_stillthere(const t_presetslot *s, t_object *o);
// The messages of a slot buffer, each cut to PRESET_MOSTATOMS atoms.
std::vector<std::vector<t_atom>> preset_messages(t_binbuf *b);

// Saved lines: "#N vpreset", "#X name", then the "#X append" lines of the stored slots (only
// slot k when k > 0) when embedded, else "#X embed 0".
void preset_savelines(t_preset *x, t_binbuf *b, t_atom_long k, bool embedded);
// One "append" line: slot, how, atoms (the slot becomes unresolved).
void preset_appendline(t_preset *x, long argc, t_atom *argv);
// The unresolved slots' messages find their objects in the patcher.
void preset_resolve(t_preset *x);
// The deferred "read" and "write" (optional slot, optional file name).
void preset_read(t_preset *x, t_symbol *s, short argc, t_atom *argv);
void preset_write(t_preset *x, t_symbol *s, short argc, t_atom *argv);
