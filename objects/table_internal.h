// Tables: the table store (one array of 32-bit values per table, shared by name), the table
// object's record, table files and the table lines of documents.
#pragma once

#include <cstdint>

#include "kel/kel.h"
#include "kel/kel_table.h"
#include "kel/kel_wind.h"

struct t_table;

// Store flags, as documents pack them.
enum {
  TAB_SHOWN = 1,      // the window is shown
  TAB_SIGNED = 2,     // the value axis covers twice the range
  TAB_NOASK = 4,      // closing asks nothing; no "can't open" warning at creation
  TAB_NOTENAMES = 8,  // values below 128 shown as note names
  TAB_EMBED = 16,     // the values are saved in the document; no file search at creation
};

// The most values a table holds: sizes are refused above it, so byte counts never overflow.
constexpr int64_t TAB_MAXSIZE = int64_t(1) << 26;

struct t_tablestore {
  t_object ob;
  t_wind *window;        // null when the runtime has no window layer
  t_symbol *name;        // null for an unnamed table
  char **values;         // handle of size signed 32-bit values
  int32_t size;          // at least 1
  int32_t range;         // at least 2
  int16_t left, top, right, bottom;  // the window's rectangle when there is no window
  int8_t xzoom, yzoom;   // zoom shifts: n > 0 zooms out by 2^n, n < 0 zooms in by 2^-n
  t_atom_long saveserial;  // the event serial number at creation and at the last save
  t_clock *redrawclock;
  t_qelem *redrawqelem;
  char redrawpending;
  char signeddisplay, notenames, embed, noask;
  char dirty;            // changed since the last save
  int32_t refcount;      // the users of the store
  t_table *users;        // the table objects on this store, through their next-user field
  // The window's state (table_window.cpp).
  int32_t hoffset, voffset;  // pixel offsets of the plot within the data and value extents
  int32_t topvalue;          // the value at the top of the value extent
  int32_t lastindex;         // the index last drawn; the moving end of a selection drag
  int32_t selstart, selend;  // the selected indexes are selstart .. selend - 1
  int8_t tool;               // TABTOOL_...
  int32_t rindex, rvalue;    // what the readouts show; TABWIND_NOREADOUT for nothing
  int16_t rx, ry;            // where the mouse was when they were drawn
  int32_t rtabvalue;         // the table value shown with the index readout
  int16_t savedh, savedv;    // the scroll bar values the layout set last
  char crosshair, active;
  int16_t plotw, ploth;
  int16_t xunit, yunit;      // pixels per scroll bar unit
  Rect readrects[3];         // where the index, table value and value readouts were drawn
  char readshown[3];
  int32_t dragfixed;         // the fixed end of a selection drag
  Point dragpoint;           // a hand drag's start, with the offsets then
  int32_t draghoff, dragvoff;
  int8_t zoombutton;         // the zoom button held (1 x in, 2 x out, 3 y in, 4 y out), or 0
  char zoomlit;              // its rectangle is inverted
  char zoomstepped;          // a step was taken during this press
  uint32_t zoomtime;         // when the last zoom step was taken
};

struct t_table {
  t_object ob;
  int32_t pending;       // the value the next index stores
  t_tablestore *store;
  t_outlet *valueout;
  char storepending;
  int32_t position;
  char loadmode;
  char fresh;
  int32_t loadcount;
  void *patcher;         // the patcher #P was bound to when the object was made
  t_table *nextuser;
  t_outlet *changeout;
};

// ---- The store (table_store.cpp) ----------------------------------------------------------

inline int32_t *tabwind_values(t_tablestore *x) { return (int32_t *)*x->values; }
inline int32_t tabwind_clip(const t_tablestore *x, t_atom_long i) {
  return i < 0 ? 0 : i >= x->size ? x->size - 1 : (int32_t)i;
}
// Whether an object is a table store.
bool tabwind_isstore(const void *x);
// The store of a name (a reference more for it), made when the name has none: from a table
// file of that name found on the search path unless flags has TAB_EMBED, else zeroed values.
// A name bound to another kind of object gives an unnamed store. Null when out of memory.
t_tablestore *tabwind_get(short flags, t_symbol *name, t_atom_long size, t_atom_long range, int16_t left,
                          int16_t top, int16_t right, int16_t bottom, int xzoom, int yzoom);
// Users: an object joins and leaves the users list; leaving drops its reference.
void tabwind_join(t_tablestore *x, t_table *user);
void tabwind_leave(t_tablestore *x, t_table *user);
// Drops one reference; the last one frees the store, after the save question (asked from the
// queue: tabwind_asklast) when its values changed and its window asks before closing.
void tabwind_release(t_tablestore *x);
void tabwind_asklast(t_tablestore *x, t_symbol *s, short argc, t_atom *argv);
// While tables use the store, closing its window only hides it; the window of a store that no
// table uses closes for good, and its "close" frees the store.
void tabwind_syncclose(t_tablestore *x);
void *tabwind_close(t_tablestore *x);
void tabwind_setvalue(t_tablestore *x, t_atom_long index, t_atom_long value);
void *tabwind_set(t_tablestore *x, t_symbol *s, short argc, t_atom *argv);
void *tabwind_fill(t_tablestore *x, t_atom_long value);
void *tabwind_resize(t_tablestore *x, t_atom_long n);
void *tabwind_setrange(t_tablestore *x, t_atom_long n);
void *tabwind_flags(t_tablestore *x, t_symbol *s, short argc, t_atom *argv);
// Marks the table changed (closing its window would ask to save).
void tabwind_setdirty(t_tablestore *x, char dirty);
// Replaces every value and the size (the values are copied); false when memory runs out.
bool tabwind_replace(t_tablestore *x, const int32_t *values, t_atom_long count);
// The window: shown, hidden, and the redraw of the whole plot queued.
void tabwind_vis(t_tablestore *x);
void tabwind_invis(t_tablestore *x);
bool tabwind_shown(const t_tablestore *x);
void tabwind_redrawshown(t_tablestore *x);
// After the values were drawn with the mouse: every user bangs its change outlet and the
// clients of the table's named connection get "tabchanged".
void table_changed(t_tablestore *x);
// Takes a name: bound to the store, the window's file name, the server of "<name>.connect".
void tabwind_takename(t_tablestore *x, t_symbol *name, short path, short form);
// The packed word of documents: x zoom code × 10000 + y zoom code × 100 + the store flags.
t_atom_long tabwind_packed(const t_tablestore *x);

// ---- Files and documents (table_file.cpp) -------------------------------------------------

// The file of a table's name on the search path, of type kelb or TEXT: its name as found,
// its folder and its type; false when there is none.
bool tabwind_findfile(t_symbol *name, char *found, short *path, t_fourcc *type);
// Reads a table file into a new handle of longs: 0, or 1 after "%s: read failed" or
// "%s: not a function table". binary reads the binary form.
short tabwind_readvalues(const char *name, short path, short binary, char ***h, t_atom_long *count);
// "read" and "write" of the object, with the dialogs when no file is named.
void tabwind_read(t_tablestore *x, t_symbol *name);
void tabwind_write(t_tablestore *x);
// Writes "table" and the values to a file, replacing it only once complete. 0 on success.
short tabwind_writefile(t_tablestore *x, const char *name, short path, short binary);
// The document lines: "#N vtable ..." and the "#T set" lines (once per save of a shared store).
void tabwind_save(t_tablestore *x, t_binbuf *b);
void tabwind_embed(t_tablestore *x, t_binbuf *b);
// The store messages of this family.
void *tabwind_saveto(t_tablestore *x, t_symbol *s, short argc, t_atom *argv);
void *tabwind_filename(t_tablestore *x, t_symbol *s, short argc, t_atom *argv);
void *tabwind_pstate(t_tablestore *x, t_binbuf *b);

// ---- The window (table_window.cpp) -------------------------------------------------------

enum { TABTOOL_SELECT = 1, TABTOOL_HAND = 2, TABTOOL_PENCIL = 3, TABTOOL_LINE = 4 };
constexpr int32_t TABWIND_NOREADOUT = 999999;
// The messages the window layer and the Edit menu send the store.
void tabwind_windowclass(t_class *c);
// Opens the store's inspector (no patcher, no box), through the opener the shell installs.
void tabwind_opendialog(t_tablestore *x);
extern void (*tabwind_inspector)(t_object *store);
// Told when a store is freed, so that its inspector forgets it (installed by the shell).
extern void (*tabwind_freed)(t_object *store);
// The window state of a new store: its tool, readouts and zooms fitted to the window.
void tabwind_windowinit(t_tablestore *x);
// Erases, lays out and draws the whole window when it is shown.
void tabwind_redrawwindow(t_tablestore *x);
// Lays out the plot and the scroll bars after a change of size, range, zoom or scrolling.
void tabwind_layout(t_tablestore *x);
// Stores one value, drawing its dot again at once when the window is shown.
void tabwind_storedrawn(t_tablestore *x, int32_t index, int32_t value);
// The selection as the Edit menu's commands see it, and its clearing after a resize.
void tabwind_clearselection(t_tablestore *x);

// Installs the hook that makes tables of table files loaded as documents and the expression
// language's access to tables.
void tabwind_install(void);
