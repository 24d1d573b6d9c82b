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
constexpr uint16_t PATCHER_INBATCH = 0x0200; // taken from the queue by the loadbang pass running

typedef struct patcher {
  t_object p_ob;                   // header with the inlet and outlet lists
  t_wind *p_wind;                  // always present, even while not shown
  t_box *p_box;                    // containing box; null at top level
  struct patcher *p_nextqueued;    // link of the loadbang queue
  struct patcher *p_prevqueued;    // and back, so that a patcher leaves it at once
  uint64_t p_queuedserial;         // when it was queued: the queue runs from the latest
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
  int16_t p_origin[2];             // vertical, horizontal: the total scroll ("#P origin" x y)
  t_object *p_enclosingbox;        // #B when this one was made
  void *p_redrawlimit;
  uint16_t p_windstate;
  t_box *p_pendinghilite;
  uint16_t p_bglock;
  void *p_pvars;                   // the pvar objects made in this patcher
  uint16_t p_brgb[3];
  char p_pendingwindow[16];
  t_boxfont *p_boxfont;
  char p_freebangsent;
  struct patchline *p_lastline;    // the last cord made, for "lcolor"
  void *p_boxindex;                // boxes by position, for cord lines
  uint32_t p_loadid;               // the document load that made it; 0 outside loads
  int32_t p_depth;                 // subpatcher levels above it when it was made; 0 at top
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
  uint8_t l_color;
  char l_needsredraw;
  t_outlet *l_outlet;
  t_box *l_src;
  // The points 0 .. l_last: in l_ends while the cord is straight, in a block of
  // PATCHLINE_POINTS of each once it has bend points (patchline_bendroom).
  int16_t *l_x;
  int16_t *l_y;
  int16_t l_ends[4];
  void *l_inlet;                   // a kernel inlet, or the destination box's object
  t_box *l_dst;
  struct patchline *l_next;
  method l_drawer;
} t_patchline;

// The object box.
typedef struct newobj {
  t_box n_box;
  void *n_image;
  int16_t n_imageshown;
  int16_t n_fontsize;
} t_newobj;

// The window services, installed by the shell at start-up.
struct t_windowservice {
  t_wind *(*create)(void *owner, int16_t left, int16_t top, int16_t right, int16_t bottom, t_atom_long flags);
  void (*show)(t_wind *w);
  void (*hide)(t_wind *w);
  void (*settitle)(t_wind *w, const char *title, int16_t flag);
  t_wind *(*front)(void);
  t_wind *(*next)(t_wind *w);
  void (*filename)(t_wind *w, const char *name, int16_t path, int16_t saveformat);
  // The decorations made again from the window's kind and flag fields while it is shown; its
  // rectangle set relative to its origin (moved, sized, erased and read back); the area a
  // window of those flags is placed in, relative to its origin. Null where the shell has none.
  void (*redecorate)(t_wind *w);
  void (*setrect)(t_wind *w, int16_t left, int16_t top, int16_t right, int16_t bottom);
  Rect (*area)(t_atom_long flags);
  // The frame in full screen over the monitor nearest the window's top-left corner, or (0) back
  // in its own style and place.
  void (*framefull)(t_wind *w, int on);
};
void patcher_windowservice_install(const t_windowservice *s);
const t_windowservice *patcher_windows(void);

// Start-up of this layer: the classes, the object maker bound to #N and its creator search.
void patcher_init(void);
// The box colours: one set (index 0-15), all written to their preference file (0, or non-zero
// after a console error), and read back from it at start-up.
void boxcolor_set(int16_t index, const RGBColor *rgb);
short boxcolor_save(void);
void boxcolor_init(void);
// The palette colours of box drawing (entries of palette 9997; black past its end; without the
// palette white for 0, light grey for 21, black for the rest): one copied, or made the current
// port's foreground or background colour.
extern "C" void palette_getcolor(void *ignored, int16_t index, RGBColor *rgb);
extern "C" void forecolor(int16_t index, int16_t ignored);
extern "C" void backcolor(int16_t index, int16_t ignored);
// The frame a framed box that draws itself shows: palette colour 1, doubled while selected in an
// unlocked patcher.
void box_drawframe(t_box *b);
// Object images: a PNG picture shown in an object box in place of its text, one record per
// box, decoded on a worker thread. boximage_draw draws it stretched into the box's rectangle in
// the current port (1 when drawn; the first drawing starts the decoding, and once the picture is
// ready the ready hook redraws the box). Errors are console errors; after one the file is not
// tried again until it changes. Freeing a record, or the box it shows in, joins its worker.
typedef struct boximage t_boximage;
t_boximage *boximage_new(t_box *box, t_symbol *file, int16_t width, int16_t height, int32_t frame);
t_boximage *boximage_ofbox(const t_box *box);
void boximage_free(t_boximage *x);
void boximage_boxfreed(t_box *box);
// The same file does nothing; the empty symbol frees the record; another file starts over.
void boximage_setfile(t_boximage *x, t_symbol *file);
void box_setimage(t_box *box, t_symbol *file);
// Whether the box shows images (it answers "setimage"); otherwise the console says it does not.
bool boximage_takes(t_box *box);
// The file a record shows.
t_symbol *boximage_file(const t_boximage *x);
// The object box's "getimage" (its record, or null) and "setimage" (the record becomes the box's
// image, replacing another; null forgets the box's record without freeing it).
void *boximage_getimage(t_box *box);
void *boximage_setimage(t_box *box, t_boximage *x);
// Reads the file and starts the worker unless the picture is there, failed or decoding.
int16_t boximage_load(t_boximage *x);
int16_t boximage_draw(t_boximage *x);
// Waits for a running worker and takes its result (tests and synchronous callers).
void boximage_wait(t_boximage *x);
int16_t boximage_loaded(const t_boximage *x);
// The box's "#P objectimage file width height frame" line, when it shows an image.
void boximage_save(const t_box *box, t_binbuf *b);
// Called on the main thread when a picture became ready: redraws its box (the window layer sets it).
extern void (*boximage_redraw)(t_boximage *x);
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
// The text editor's windows for a loaded file that holds no document, installed by the shell
// at start-up (null: the file is only not loaded): the file shown as it is, and a binary file's
// message buffer shown in its text form. A load with report set uses them.
extern void (*loader_showtextfile)(const char *name, short path);
extern void (*loader_showbinbuf)(t_binbuf *b);
// The core load of a document of type TEXT or kelb; the patcher made, or null.
void *loader_loadfile(const char *name, short path, t_fourcc type, short argc, t_atom *argv, short report);
// A top-level load: the folder becomes the default, the type (0: looked up) and a fresh guard.
void *fileload_start(const char *name, t_fourcc type, short path, short argc, t_atom *argv);
// A start-up folder document: default arguments, no report, sent "front"; the patcher or null.
void *loader_loadinitfile(short path, const char *name, t_fourcc type);
// A preference document (type kelb or TEXT looked up): default arguments, no report.
void *loader_loadprefsfile(short path, const char *name);
// A document or a collective found by name, loaded with creation arguments; a document is sent
// "front" when asked. err is 0 when a patcher was made or a collective opened, else -1. The
// patcher made, or null (always null for a collective).
void *loader_loadbyname(const char *name, short argc, t_atom *argv, short front, short *err);
// A file handed over by the command line, a drop or a second instance, opened by its type: an
// external loaded, a collective opened and loaded, a document loaded and sent "front".
enum { LOADER_OPEN_DONE = 0, LOADER_OPEN_FAILED = -1, LOADER_OPEN_NONE = -2, LOADER_OPEN_NOTDOCUMENT = -3 };
// LOADER_OPEN_FAILED: the reason is on the console; LOADER_OPEN_NONE: the file has no type
// that opens; LOADER_OPEN_NOTDOCUMENT: a document type whose file builds no patcher.
short loader_openfile(FSSpec *spec);
// The Open command: the open dialog for documents and collectives, the choice opened (a
// document loaded and sent "front", a collective opened and loaded); the dialog's result.
short loader_opendialog(void);
// The name of the document being loaded innermost; the empty symbol outside loads.
t_symbol *loader_currentname(void);
// The object maker's "onecopy": a record of the patcher being built and its file name; and how
// many such records live.
void *onecopy_new(void);
int onecopy_count(void);
// How a collective opens its documents: a top-level load with the default arguments.
void *loader_opencollectivedocument(const char *name, short path, t_fourcc type);
// Loads the external file in the folder and runs its main inside a class builder named after
// the class; 0, or -1 with the console error.
short loader_loadexternal(const char *filename, short path, t_symbol *classname);
void *loader_loadexternalclass(t_symbol *classname, const char *filename, short path, long argc, t_atom *argv);
// An object by name: a class, an external of that name, or an abstraction (marked as having its
// own file when mark is set); null with "%s: No such object".
void *loader_newobject(t_symbol *s, long argc, t_atom *argv, bool mark);
void *loader_newobject_anything(t_symbol *s, long argc, t_atom *argv);
// Forgets the documents being loaded (a saved document may be loaded again at once).
void loader_clearguard(void);
// Forgets the object file names found missing during the load that ended.
void loader_forgetmissing(void);
// Unloads every external module, newest first (the last step of quit that touches them).
void loader_freeexternals(void);

// Load state of document building (main thread).
extern char patcher_hiddenflag;     // a "hidden" line is being evaluated
extern char patcher_protectedflag;  // a protected document is being read
extern char textbox_usercomment;    // a "user com" line: the comment maker reads the wide form
extern int16_t box_loadoffset_x, box_loadoffset_y;

// Patchers.
t_class *patcher_class(void);
void patcher_classinit(void);
void patcher_boxindex_push(t_patcher *p, t_box *b);
void patcher_boxindex_invalidate(t_patcher *p);
// Frees the index of boxes by position once a document's patcher is built; a later look-up by
// position builds it again.
void patcher_boxindex_release(t_patcher *p);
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
// Patchers a load left unfinished (a document cut short) are reported and freed when it ends,
// and so are subpatchers that no box took.
void patcher_loadbegin(void);
void patcher_loadend(void);
// Checks what the innermost load made, once its document is read, before patcher_loadend:
// answers the result when it is a patcher the document began and finished at its top, else
// null (the document was cut short, nested too deep, or its last line answered with another
// patcher); a failed document's patchers are freed.
void *patcher_loadcheck(void *result);
// The load running innermost (0: none); the patchers it makes carry it.
uint32_t patcher_currentload(void);
// The deepest nesting of subpatchers a document may build; a deeper one is not loaded.
constexpr int32_t PATCHER_MOSTNESTED = 2000;
// Reads a text document and builds it in a load bracket: the patcher it makes, or null.
t_patcher *patcher_loadtext(const char *text, t_atom_long size);
extern int16_t patcher_defaultwidth, patcher_defaultheight;
// Hands a timeline its box text; installed by the timeline layer.
extern void (*patcher_timeline_setboxfile)(t_object *timeline, t_atombuf *text);
void patcher_settitle(t_patcher *p, t_symbol *title);
// The box at a position from the head of the list (0 = newest), or null.
t_box *patcher_boxat(t_patcher *p, t_atom_long index);

// The box font of documents. The font maps ("fontmap" and its siblings of the kel object): the
// load map turns names read into names looked up, the save map names written into names stored.
void fontmap_add(int save, t_symbol *from, t_symbol *to, int generic);
void fontmap_clear(void);
// The box font read from a "#P window setfont" line (the name through the load map; a name no
// font bears keeps the record's font); the size is stored in every case.
void patcher_setboxfont(t_patcher *p, t_symbol *name, double size);
// The patcher's "window" message: "setfont" sets the box font; "title", "notitle", "flags",
// "size" and "zoom" collect changes that "exec" applies; "scroll" sets the scroll values;
// "getsize", "getflags" and "gettitle" answer through the registered outlet.
void *patcher_window(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
// A window in full screen leaves it (hidden or freed); how many normal windows are in it.
void patcher_leavefullscreen(t_patcher *p);
int patcher_fullscreencount(void);
// "fullscreen", "rawtitle", "setobscured", "chkmenu", "contextmenu" and "objectimage".
void patcher_windowmsg_add(void);
// The patcher's "objectimage" line: an image for the box made last.
void *patcher_objectimage(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
// The box an image record shows in.
t_box *boximage_box(const t_boximage *x);
// The font word of a text box's line as a font number and size; the box font read from the
// document replaces them.
void textbox_boxfont(t_atom_long word, t_box *b, int16_t *font, int16_t *size);

// Text boxes: the creator a saved line is handed to (patcher, left, top, width, font word,
// the text), and the check of the line's four leading numbers ("TETextBox: bad args").
typedef void *(*textbox_creator)(t_patcher *p, int16_t left, int16_t top, int16_t width, t_atom_long fontword,
                                 long argc, t_atom *argv);
void *TETextBox(t_atom *argv, long argc, t_patcher *p, textbox_creator creator);

// Saving documents (main thread).
// Appends the patcher's description: vpatcher line, settings, boxes, cords, pop.
void patcher_save(t_patcher *p, t_binbuf *b);
// Saves the patcher into the file in the window's save format: 0, or 1 after the console error
// (or the "Out of memory" alert). The file is replaced only by a complete new one, and the
// patcher takes the folder as its own only when the save succeeded.
short patcher_saveto(t_patcher *p, const char *name, short path);
// The box's own line and the lines that follow it (noclick, background, name, image).
void box_save(t_box *b, t_binbuf *buf);
// The cord's line: connect or fasten with its bend points, then its colour.
void patchline_save(t_atom_long src, t_atom_long outlet, t_atom_long dst, t_atom_long inlet, t_patchline *l,
                    t_binbuf *b);
// The four window lines for the receiver: flags, size, title, exec.
void patcher_savewindow(t_patcher *p, t_symbol *receiver, t_binbuf *b);
// The number of an outlet in its box (0 = leftmost), and of a receiver among the box's inlets
// (0 = the box's object itself; with the object as inlet the inlets count from 1).
t_atom_long box_outletnumber(t_box *b, t_outlet *o);
t_atom_long box_inletnumber(t_box *b, void *receiver);
// Cleared to save a file without telling the other instances of it (set by default).
extern char patcher_saveupdates;
// Told after a document was saved, so timelines reload the actions made from it.
extern void (*patcher_timeline_fileupdated)(const char *name, short path);
// The patcher whose document is being saved (while the other instances of it are told), else null.
t_patcher *patcher_beingsaved(void);
void patcher_saveinit(void);

// Named boxes and scripting. A patcher's names live in a registry name space of its own,
// named after the patcher; the name is made only when a box is named (make), so lookups in
// patchers without names leave no symbols behind.
t_symbol *patcher_namespace(t_patcher *p, bool make);
// Removes the patcher's name space (its boxes are gone).
void patcher_removenames(t_patcher *p);
// Names a box by script: another box holding the name loses it first.
void patcher_scriptname(t_patcher *p, t_box *b, t_symbol *name);
void *patcher_script(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_objectname(t_patcher *p, t_symbol *name);
// Frees at once the boxes that scripting took out of the patcher and that still wait to be freed.
void patcher_freepending(t_patcher *p);
// The outlets of the thispatcher object whose message the patcher is running, through which
// the patcher answers ("path"); null otherwise.
extern t_outlet *patcher_answer_outlets[2];
// Shows the patcher: its window to the front, or the embedded-patcher box that shows it;
// a window shown afresh sends "vis" to every box. Answers the patcher.
void *patcher_wvis(t_patcher *p);
// The patcher stops being shown: closebang objects bang, the boxes hear "invis".
void patcher_invis(t_patcher *p);
// The patcher's messages of window state, layers and the like, added to its class.
void patcher_messages_add(void);

// Drawing (main thread). The patcher's drawing port made current: false when nothing shows the
// patcher; saved gets the port that was current.
bool patcher_port(t_patcher *p, GrafPtr *saved);
extern "C" void *patcher_setport(t_patcher *p);
extern "C" void patcher_restoreport(void *port);
// Moves the rectangle of dialog template (DLOG) id beside the rectangle of the patcher's window
// (in its local coordinates): right of it when the frame's client area leaves room, else left of
// it, centred on it vertically, inside the client area with 10 pixels to spare (40 above, for the
// dialog's title). Nothing when the patcher does not show or there is no such template.
extern "C" void patcher_avoidrect(t_patcher *p, const Rect *r, int16_t id);
// The current port's drawing area less the 15-pixel bands of a window with a grow box.
Rect patcher_contentrect(t_patcher *p);
// Draws the patcher in the current port: the area (all when null) erased in the background
// colour, the boxes that meet it, then every cord.
void patcher_update(t_patcher *p, const Rect *area);
// Queues the redraw element (once until it runs); the element draws the marked boxes, the
// background layer first, then the cords marked for redraw.
void patcher_markredraw(t_patcher *p);
// "refresh" waits for the same element: its pass erases and invalidates the whole content
// area (the update that follows draws everything), however many refreshes were asked for.
void patcher_refreshlater(t_patcher *p);
void patcher_redraw(t_patcher *p);
// How many redraw passes drew something since start-up.
uint64_t patcher_redrawpasses(void);
void patcher_freeredraw(t_patcher *p);
void patcher_drawinit(void);
// A box drawn with its class's "update" when it may be drawn; it is unmarked either way.
void box_draw(t_box *b);
// The text-box look: white inside (unless transparent), a frame, the text in the box's font
// at that size cut to the width (in textcolor, black when null), the inlet and outlet marks.
constexpr int BOXDRAW_FRAME = 1, BOXDRAW_MARKS = 2, BOXDRAW_THICK = 4, BOXDRAW_TRANSPARENT = 8;
void box_drawtextbox(t_box *b, int16_t fontsize, const t_atombuf *text, int flags, const RGBColor *textcolor = nullptr);
void box_drawtext(t_box *b, int16_t fontsize, const char *text, int16_t inset);
// A cord drawn in the current port, and the colour of its index (0 and beyond 16: black).
void patchline_draw(t_patchline *l);
void patchline_color(const t_patchline *l, RGBColor *rgb);
// The cord drawers of signal and matrix outlets (a drawer's arguments: the source box's object
// and the cord); the patcher's "drawline" draws a cord with the signal drawer.
typedef void (*t_patchline_drawer)(void *source, t_patchline *l);
void patchline_drawsignal(void *source, t_patchline *l);
void patchline_drawmatrix(void *source, t_patchline *l);
void *patcher_drawline(t_patcher *p, t_patchline *l);
// patchline_setdrawer adds or replaces the drawer of an outlet type; patchline_finddrawer
// answers a new cord's drawer: the signal drawer for signal outlets, else the first registered
// type the outlet is of, else none.
void patchline_setdrawer(t_symbol *type, t_patchline_drawer draw);
t_patchline_drawer patchline_finddrawer(t_outlet *o);
// Whether a cord has a point inside the rectangle or a segment crossing its edges.
bool patchline_crossesrect(const t_patchline *l, const Rect &r);
// Draws again, in the box's area, the boxes behind it (background layer first) and the marked
// cords that cross it.
void box_redrawbehind(t_box *b);

// Window events. The box a click at the point goes to (the front-most that takes clicks), or null.
t_box *patcher_boxatpoint(t_patcher *p, Point pt);
// A key from the window: the character, the modifiers and the key code, to the hilite target;
// in an unlocked patcher editing a box's text, into that text (Enter ends the editing).
void *patcher_key(t_patcher *p, t_atom_long character, t_atom_long modifiers, t_atom_long code);
// Ends the editing of the patcher's edited box (its p_editbox), if any: "btext" gives the box
// the typed text, which an object box evaluates again.
void patcher_endedit(t_patcher *p);
// The box the Edit menu's commands go to ("bcut", "bcopy", "bpaste", "bclr"): in a locked
// patcher the box that takes the keys (p_hilited), in an unlocked one the box whose text is
// being edited; null when none.
t_box *patcher_edittarget(t_patcher *p);
// How a character typed reaches the text field of the box being edited; installed by the
// interface layer, which owns the fields (null: typing does nothing).
extern void (*patcher_edittyping)(t_box *b, t_atom_long character);
// Draws the text field of an object box whose text is being edited (its class word while
// editing), over the box's frame; installed by the interface layer.
extern void (*patcher_drawfield)(t_box *b);
// Moves every box and cord point by (dx, dy); the origin keeps the total scroll.
void patcher_offsetall(t_patcher *p, int16_t dx, int16_t dy);
// The content bounds (top, left, bottom, right) from the shown boxes, then the scroll bars.
void patcher_calcbounds(t_patcher *p);
void patcher_updatescrollbars(t_patcher *p);
void patcher_windowmessages_add(void);
// Layer order: the selected boxes (selected flag) move to the front (the end of the box list) or
// to the back (its head), background boxes staying behind the others; the list only, nothing is
// drawn. patcher_redrawlayers marks a box that changed layer for drawing again with the boxes it
// overlaps.
void patcher_bringtofront(t_patcher *p);
void patcher_sendtoback(t_patcher *p);
void patcher_redrawlayers(t_patcher *p, t_box *b);
// A box being freed stops being the box under the mouse.
void patcher_forgetmouse(t_box *b);
// The box under the mouse, if any, hears "bidleout" (point and modifiers -1) and is forgotten:
// what showed it is being hidden.
void patcher_mouseleave(void);

// pvar objects watching names of a patcher (the list in the patcher's pvar field).
void *pvar_new(t_symbol *s, long argc, t_atom *argv);
void pvar_connectname(t_patcher *p, t_symbol *name, t_box *b);
void pvar_disconnectname(t_patcher *p, t_symbol *name);
// Forgets every pvar of a patcher being freed (the objects go with their boxes).
void pvar_freelist(t_patcher *p);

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
void box_freelines(t_box *b);
void box_markredraw(t_box *b);
// A box made by a document line that held argument words keeps the line as written and as
// sent; box_restorewritten puts the words back into what the box saved from the cursor on,
// where the box still holds the values they stood for.
void box_keepwritten(t_box *b, t_patcher *p);
void box_forgetwritten(t_box *b);
void box_restorewritten(t_box *b, t_binbuf *buf, t_atom_long typeoffset, t_atom_long valoffset);
// The box's colour index (0..15, 0: none) in the top bits of its first flag word.
inline int16_t box_colorindex(const t_box *b) { return (int16_t)(b->b_flagsa >> BOXA_COLORSHIFT); }
inline void box_setcolorindex(t_box *b, t_atom_long index) {
  b->b_flagsa = (uint16_t)((b->b_flagsa & 0x0FFF) | ((uint16_t)(index & 0xF) << BOXA_COLORSHIFT));
}
// The inlets (outlets) of a box that holds a patcher, sorted left to right by the positions of
// the inlet (outlet) boxes that made them; the inlet or outlet given names the patcher. Its cords
// follow their inlets and outlets.
void box_resortinlet(t_box *container, t_inlet *inlet);
void box_resortoutlet(t_box *container, t_outlet *outlet);
// An inlet or outlet box moved: the box its patcher sits in sorts its inlets or outlets again.
void box_inoutmoved(t_box *b);
// An inlet or outlet box goes: the inlet or outlet it made on its patcher goes with it, and so
// do the cords at it in the patcher around.
void box_freeproxy(t_box *b);

// Object boxes.
t_class *newobj_class(void);
void *newobj_vnewobj(t_symbol *s, long argc, t_atom *argv);
void *patcher_newobj(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_newex(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *newex_eval(t_newobj *b, t_atom_long edited);
void newobj_classinit(void);
void bogus_classinit(void);
// The placeholder of an interface box whose class nothing could make: a 100 by 17 box at the
// line's position that keeps the line's atoms and saves them back.
void uibogus_classinit(void);
t_box *uibogus_new(long argc, const t_atom *argv, t_patcher *p, t_symbol *classname);
// The same for a box line ("#P toggle ...") whose box this program does not make yet: saved
// back as that line.
t_box *uibogus_newline(t_patcher *p, t_symbol *word, long argc, const t_atom *argv);
// The patcher's answer to a line it has no method for: a box line of an interface box that
// nothing makes yet gets a placeholder box, so the boxes after it keep their numbers; any other
// selector is reported as not understood. The placeholder, or null.
void *patcher_anything(t_patcher *p, t_symbol *s, long argc, t_atom *argv);

// The embedded-patcher box: the patcher's "bpatcher" line makes one (patcher, left, top, width,
// height, x offset, y offset, then the file name, flags and arguments). Its contents draw within
// the inside of the box and of every embedded-patcher box around it: bpatcher_cliprect narrows
// the rectangle to that.
void bpatcher_classinit(void);
t_box *bpatcher_new(t_patcher *p, t_atom_long left, t_atom_long top, t_atom_long width, t_atom_long height,
                    t_atom_long xoff, t_atom_long yoff, short argc, t_atom *argv);
void bpatcher_cliprect(t_box *b, Rect *r);
// Opens the inspector of an object shown in a box of a patcher ("info"); installed by the window
// layer at start-up, null without one.
extern void (*patcher_inspector)(t_object *x, t_patcher *p, t_box *b);
extern "C" int16_t isbpatcher(void *x);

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
// Puts the box made last (the head) where another box stands and frees that one later (outside
// every delivery); the cords of the snapshot, numbered by the boxes listed when it was taken,
// are made again on the new box where it has the outlets and inlets.
void patcher_replacebox(t_patcher *p, t_box *old, t_box *made, t_cordsnapshot snapshot,
                        const std::vector<t_box *> &numbered);
t_patcher *patcher_connect(t_patcher *p, t_atom_long src, t_atom_long outlet, t_atom_long dst, t_atom_long inlet);
void *patcher_fasten(t_patcher *p, t_symbol *s, long argc, t_atom *argv);
void *patcher_lcolor(t_patcher *p, t_atom_long color);
void *patcher_hook(t_patcher *p, t_box *src, t_atom_long outlet, t_box *dst, t_atom_long inlet);
void patchline_free(t_patchline *l);
// Room for bend points: false when the block cannot be had (the cord stays straight).
bool patchline_bendroom(t_patchline *l);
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
