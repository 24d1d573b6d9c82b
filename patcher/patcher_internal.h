// The patcher layer's records, the links between its files, and what the program's start-up and
// the tests call and externals never do.
#pragma once

#include <vector>

#include "kel/kel.h"
#include "kernel/inout_internal.h"
#include "kernel/kernel_internal.h"
#include "kel/kel_patcher.h"
#include "kel/kel_wind.h"
#include "kel/kel_draw.h"
#include "kel/kel_path.h"
#include "toolbox/dialogs.h"

struct patchline;
struct undo;

// The box-font record: the font of the last box-font line written or read.
struct t_boxfont {
  t_symbol *f_name;
  int16_t f_num;  // -1: none
  double f_size;
  int32_t f_spare;
};

// Patcher flags.
constexpr uint16_t PATCHER_FREEING = 0x0002;
constexpr uint16_t PATCHER_SKIPONCE = 0x0010;
constexpr uint16_t PATCHER_PROTECTED = 0x0080;
constexpr uint16_t PATCHER_QUEUED = 0x0100;  // in the loadbang queue

typedef struct patcher {
  t_object p_ob;                   // header with the inlet and outlet lists
  t_wind *p_wind;                  // always present, even while not shown
  t_box *p_box;                    // containing box; null at top level
  struct patcher *p_nextqueued;    // link of the loadbang queue
  int32_t p_redrawpending;
  void *p_redrawelem;
  t_box *p_editbox;
  t_box *p_firstbox;               // newest first
  struct patchline *p_firstline;   // newest first
  int16_t p_bounds[4];
  int16_t p_scrollseen[2];
  t_object *p_enclosing;           // #P when this one was made
  t_box *p_hilited;
  t_object *p_owner;
  int16_t p_selection;
  int16_t p_path;
  char p_locked;
  char p_ownfile;
  char p_enabled;
  uint16_t p_flags;
  uint8_t p_loadbangserial;
  char p_cordcolors;
  t_object *p_okclose;
  t_object *p_owner2;
  struct undo *p_undo;
  int16_t p_wfont, p_wfontsize;
  t_object *p_collective;
  char p_obscured;
  int16_t p_origin[2];
  t_object *p_enclosingbox;        // #B when this one was made
  void *p_redrawlimit;
  uint16_t p_windstate;
  t_box *p_pendinghilite;
  uint16_t p_bglock;
  void *p_namedboxes;
  uint16_t p_brgb[3];
  char p_pendingwindow[16];
  t_boxfont *p_boxfont;
  char p_freebangsent;
  struct patchline *p_lastline;    // the last cord made, for "lcolor"
  void *p_boxindex;                // boxes by position, for cord lines
} t_patcher;

// A patch cord.
constexpr int PATCHLINE_POINTS = 12;
constexpr uint8_t PATCHLINE_CUSTOMDRAW = 0x04;
constexpr uint8_t PATCHLINE_DRAWN = 0x10;
constexpr uint8_t PATCHLINE_MOVED = 0x20;  // moved with a selection in this operation

typedef struct patchline {
  t_tinyobject l_ob;
  uint8_t l_state;
  char l_hidden;
  int8_t l_last;                   // index of the end point, 1..11
  t_outlet *l_outlet;
  t_box *l_src;
  int16_t l_x[PATCHLINE_POINTS];
  int16_t l_y[PATCHLINE_POINTS];
  void *l_inlet;                   // a kernel inlet, or the destination box's object
  t_box *l_dst;
  struct patchline *l_next;
  uint8_t l_color;
  method l_drawer;
  char l_needsredraw;
} t_patchline;

// The object box.
typedef struct newobj {
  t_box n_box;
  void *n_image;
  int16_t n_imageshown;
} t_newobj;

// The window services, installed by the shell at start-up.
struct t_windowservice {
  t_wind *(*create)(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags);
  void (*show)(t_wind *w);
  void (*hide)(t_wind *w);
  void (*settitle)(t_wind *w, const char *title, int16_t flag);
  t_wind *(*front)(void);
  t_wind *(*next)(t_wind *w);
};
void patcher_windowservice_install(const t_windowservice *s);
const t_windowservice *patcher_windows(void);

// Start-up of this layer: the classes, the object maker bound to #N and its creator search.
void patcher_init(void);
// Loads the runtime's patterns from the system pattern list (start-up, after the resources).
extern "C" void patterns_init(void);
void objectmaker_init(void);
void *objectmaker_anything(t_symbol *s, long argc, t_atom *argv);
// Makes an object of a class of the box name space, named exactly or else ignoring case;
// found is false when no such class has a creator of its own.
void *objectmaker_newbyclass(t_symbol *s, long argc, t_atom *argv, bool *found);

// The loader (main thread). Document arguments are always 10 atoms: the default form leaves
// "#0".."#9" unexpanded, the creation form puts the instance counter in #0.
void loader_defaultargs(t_atom *argv);
void loader_makeargs(t_atom *argv, long argc, const t_atom *given);
// The core load of a document of type TEXT or kelb; the patcher made, or null.
void *loader_loadfile(const char *name, short path, t_fourcc type, short argc, t_atom *argv, short report);
// A top-level load: the folder becomes the default, the type (0: looked up) and a fresh guard.
void *fileload_start(const char *name, t_fourcc type, short path, short argc, t_atom *argv);
// Loads the external file in the folder and runs its main inside a class builder named after
// the class; 0, or -1 with the console error.
short loader_loadexternal(const char *filename, short path, t_symbol *classname);
void *loader_loadexternalclass(t_symbol *classname, const char *filename, short path, long argc, t_atom *argv);
// An object by name: a class, an external of that name, or an abstraction (marked as having its
// own file when mark is set); null with "%s: No such object".
void *loader_newobject(t_symbol *s, long argc, t_atom *argv, bool mark);
void *loader_newobject_anything(t_symbol *s, long argc, t_atom *argv);
void *loader_newboxobject(t_symbol *s, long argc, t_atom *argv, short *handled);
// Unloads every external module, newest first (the last step of quit that touches them).
void loader_freeexternals(void);

// Load state of document building (main thread).
extern char patcher_hiddenflag;     // a "hidden" line is being evaluated
extern char patcher_protectedflag;  // a protected document is being read
extern int16_t box_loadoffset_x, box_loadoffset_y;

// Patchers.
t_class *patcher_class(void);
void patcher_classinit(void);
void patcher_boxindex_push(t_patcher *p, t_box *b);
void patcher_boxindex_invalidate(t_patcher *p);
void *patcher_hidden(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_user(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
t_patcher *patcher_new(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t show);
void *patcher_typednew(t_symbol *name);
void *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom, t_atom_long unused);
void *patcher_pop(t_patcher *p, t_atom_long show);
void *loadstack_new(void);
void patcher_unlinkbox(t_patcher *p, t_box *b);
void *patcher_subpatcher(t_patcher *p, t_atom_long index, void *arg);
void patcher_markownfile(t_patcher *p);
int patcher_isshown(t_patcher *p);
void *patcher_loadbang(t_patcher *p);
void patcher_unqueue(t_patcher *p);
void loadstack_classinit(void);
// The bracket of a document load: the outermost one collects the loadbang queue and sends it.
void patcher_loadbegin(void);
void patcher_loadend(void);
// Reads a text document and builds it in a load bracket: the patcher it makes, or null.
t_patcher *patcher_loadtext(const char *text, t_atom_long size);
extern int16_t patcher_defaultwidth, patcher_defaultheight;
// Hands a timeline its box text; installed by the timeline layer.
extern void (*patcher_timeline_setboxfile)(t_object *timeline, t_atombuf *text);
void patcher_settitle(t_patcher *p, t_symbol *title);
// The box at a position from the head of the list (0 = newest), or null.
t_box *patcher_boxat(t_patcher *p, t_atom_long index);

// Boxes.
extern char box_hiddenprefix;
// The object a box shows: the one it holds, or the box itself for a box that is its own object.
inline t_object *box_object(t_box *b) { return b->b_obj ? b->b_obj : (t_object *)b; }
// The method of an object known to be alive (no validity test), or null.
inline method object_livemethod(t_object *x, t_symbol *s) {
  t_messlist *m = class_mess(messlist_class(x->o_messlist), s);
  return m ? m->m_fun : nullptr;
}
void box_setobject(t_box *b, t_object *x);
void box_layoutinlets(t_box *b);
void box_move(t_box *b, int16_t x, int16_t y, int16_t resort);
void box_repositionlines(t_box *b);
void box_freelines(t_box *b);
void box_markredraw(t_box *b);

// Object boxes.
t_class *newobj_class(void);
void *newobj_vnewobj(t_symbol *s, long argc, t_atom *argv);
void *patcher_newobj(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_newex(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *newex_eval(t_newobj *b, t_atom_long edited);
void newobj_classinit(void);
void bogus_classinit(void);

// The placeholder object.
t_object *bogus_new(void);
void *box_growinlet(t_box *b, t_atom_long n);
t_outlet *box_growoutlet(t_box *b, t_atom_long n);

// Cords.
void patchline_classinit(void);
// One cord of a snapshot taken while a box's object is made again.
struct t_cordentry {
  t_atom_long src, dst;  // box numbers from the head of the list
  t_atom_long outlet, inlet;
  char hidden;
  int8_t last;
  int16_t x[PATCHLINE_POINTS], y[PATCHLINE_POINTS];
  uint8_t color;
};
typedef std::vector<t_cordentry> t_cordsnapshot;
void patcher_savecords(t_cordsnapshot *snapshot, t_patcher *p, t_box *b, int free_them);
void patcher_restorecords(t_patcher *p, const t_cordsnapshot &snapshot);
t_patcher *patcher_connect(t_patcher *p, t_atom_long src, t_atom_long outlet, t_atom_long dst, t_atom_long inlet);
void *patcher_fasten(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_lcolor(t_patcher *p, t_atom_long color);
void *patcher_hook(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet);
void patchline_free(t_patchline *l);
void patchline_reposition(t_patchline *l, int resort);
void patchline_offset(t_patchline *l, int16_t dy, int16_t dx);
t_patchline *patchline_sort(t_patchline *list, long n);
void outlet_resort(t_box *src, t_outlet *o);
void box_resortconnections(t_box *b, t_patcher *p);

// Unlinks a connection node of an outlet and links it in again right after another.
void outlet_moveafter(t_outlet *o, outletconn *node, outletconn *after);

// The modal-dialog filter (a ModalFilterProcPtr): Return and Enter, the save-changes
// question's command keys, copy, paste and cut on the dialog's edit field (item 300), else
// the standard filter. dialogfilter_init binds it to "Psst! Want a Filter Proc?" and makes it
// the filter of the library's own dialogs.
Boolean dialogfilter_proc(DialogPtr dialog, void *event, int16_t *item);
void dialogfilter_init(void);
