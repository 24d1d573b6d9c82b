// What the timeline's files share: the timeline, track and event records, the scheduled-event
// nodes, the editor and action registries, and the calls between them. The timeline's window,
// its drawing and its mouse and key handling hang off these records (the window pointer, the
// redraw flags and lists, the rectangles and modes) and are built on top of them.
#pragma once

#include <cstdint>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kernel/kernel_internal.h"
#include "patcher/patcher_internal.h"
#include "toolbox/menus.h"
#include "toolbox/textedit.h"

struct t_timeline;
struct t_track;
struct t_tlevent;
struct t_tldatatype;

// ---- Registry of data types, editors and actions --------------------------------------------

// Makes an event from saved atoms: (data type, count, atoms), the track object first.
typedef void *(*tl_makefn)(t_symbol *type, short argc, t_atom *argv);
// Makes an event at a click: (data type, target, track, first receiver, start ms, top, key).
typedef void *(*tl_clickfn)(t_symbol *type, t_symbol *target, t_track *track, t_object *receiver,
                            int32_t start, int16_t top, t_symbol *key);
// Draws an event; the flag asks for the full drawing.
typedef void (*tl_drawfn)(t_tlevent *event, void *unused, short full);

struct t_tleditor {
  t_symbol *name;
  tl_makefn make;
  tl_clickfn click;
  tl_drawfn draw;
  t_tldatatype *type;
  t_tleditor *next;
};

struct t_tldatatype {
  t_symbol *name;
  int32_t count;
  t_tleditor *editors;  // the editor registered last first
  t_tldatatype *next;
};

enum { TLACTION_BUILTIN = 1, TLACTION_EXTERNAL = 2, TLACTION_PATCHER = 3 };

struct t_tlaction {
  t_tlaction *next;
  method icon;
  t_symbol *name;
  int16_t path;
  int16_t kind;
  char registered;
};

extern "C" void editor_register(t_symbol *type, t_symbol *name, tl_makefn make, tl_clickfn click, tl_drawfn draw);
t_tldatatype *datatype_find(t_symbol *name);
t_tleditor *editor_find(t_tldatatype *type, t_symbol *name);
t_tlaction *action_register(int16_t path, t_symbol *name, int16_t kind);
t_tlaction *action_find(t_symbol *name, int16_t *path);
t_tlaction *action_locate(t_symbol *name, int16_t *path);
// The action list, in list order.
t_tlaction *action_first(void);
void action_scanfolder(void);
void action_checkfolder(void);
t_object *action_instantiate(t_timeline *tl, t_track *track, t_symbol *name, int16_t path);
void timeline_registereditors(void);
// Forgets every action record and the folder scan (tests start from a clean registry).
void action_reset(void);
// Calls fn on every timeline with a shown window, front to back, until it answers non-zero;
// that answer is returned (0 when every call answered 0).
t_atom_long timeline_eachwindow(t_atom_long (*fn)(t_timeline *tl, void *arg), void *arg);
// "pupdate": the track whose action object is the patcher gets a fresh one made from the
// action's file, unless that patcher is the one being saved.
void *timeline_pupdate(t_timeline *tl, t_patcher *p);
// Saving a patcher document remakes the action patchers made from it.
void timeline_actionupdate_init(void);

// ---- Events and scheduled-event nodes --------------------------------------------------------

// The common head of every event object.
struct t_tlevent {
  t_object e_ob;
  t_box *e_box;            // the box part whose flag words carry the drawing flags
  t_tlevent *e_nextredraw; // the track's redraw list
  t_boxrect *e_rect;       // track-relative top and bottom, window x left and right
  t_tlevent *e_next;       // the track's list, by start
  t_track *e_track;
  struct t_tlrecvnode *e_receivers;
  t_object *e_receiver;
  t_symbol *e_label;
  int32_t e_start;
  int32_t e_duration;
  t_symbol *e_type;
  t_symbol *e_target;
  t_symbol *e_editorname;
  t_tleditor *e_editor;
  int32_t e_id;
  int16_t e_savedtop;
  char e_selected;
  char e_preview;
  char e_fixedwidth;
  char e_takesinput;
  char e_ownsbox;
};

enum { TLNODE_DROPATSTOP = 0x1, TLNODE_ALWAYS = 0x2, TLNODE_ABSOLUTE = 0x4 };

typedef void (*tl_nodefn)(t_tlevent *event, intptr_t a, intptr_t b);

// A scheduled call of a track: a small record with its own clock, on the track's circular
// pending list (new nodes right after the sentinel, flushes from the other end).
struct t_tlnode {
  t_tinyobject n_header;
  intptr_t n_a;
  t_clock *n_clock;
  t_tlevent *n_event;
  intptr_t n_b;
  tl_nodefn n_fn;
  t_tlnode *n_next;
  t_tlnode *n_prev;
  int32_t n_delay;
  int32_t n_base;
  t_timeline *n_timeline;
  uint16_t n_flags;
  t_track *n_track;
};

extern "C" {
void event_new(t_tlevent *e, t_track *track, t_symbol *type, t_symbol *target, t_symbol *editor, t_symbol *label,
               int32_t start, int32_t duration, int16_t flags, t_box *box);
void event_box(t_tlevent *e, int16_t top, int16_t bottom);
void event_offsetRect(t_tlevent *e);
void event_save(t_tlevent *e, t_atom *atoms);
void event_spool(t_tlevent *e);
t_tlnode *event_schedule(t_tlevent *e, tl_nodefn fn, intptr_t a, intptr_t b, int32_t delay, int16_t flags);
t_object *event_clock(t_tlevent *e);
}
// Frees what event_new allocated (the spare box part); editors' free routines call it.
void event_release(t_tlevent *e);
int32_t event_rectToDuration(t_tlevent *e);
bool event_growTest(t_tlevent *e, int16_t h, int16_t v);
t_tlnode *event_schedulenode(t_track *track, uint16_t flags, t_tlevent *e, tl_nodefn fn, intptr_t a, intptr_t b,
                             int32_t delay);
// The firing rule; from_clock: fired by the node's own clock (it may be set again). Frees the
// node unless it was set again.
void event_firenode(t_tlnode *n, bool from_clock);
// Unlinks and frees a node and its clock without a call.
void event_dropnode(t_tlnode *n);

// ---- Tracks ----------------------------------------------------------------------------------

struct t_tlrecvnode {
  t_object *receiver;
  t_tlrecvnode *next;
};

struct t_tlreceiver {
  t_tlrecvnode *list;
  t_symbol *key;
  t_symbol *target;
  t_tldatatype *type;
  t_tlreceiver *next;
};

struct t_track {
  t_object t_ob;
  t_symbol *t_name;
  int32_t t_index;
  char t_fntrack;
  int32_t t_sampleinterval;
  t_symbol *t_tag;
  int32_t t_min, t_max;
  float t_scale;
  t_tlevent *t_lastread;
  int16_t t_mode, t_savedmode;
  t_timeline *t_tl;
  char t_preview, t_mute, t_solo;
  char t_onredraw, t_active, t_visible;
  int16_t t_actionpath;
  t_symbol *t_actionname;
  method t_icon;
  int16_t t_actionkind;
  t_tlreceiver *t_regs;
  t_object *t_actionobj;
  int16_t t_prevtop, t_top, t_height, t_savedheight;
  t_tlevent *t_nextev;
  t_tlevent *t_first;
  t_tlevent *t_current;
  uint16_t t_redraw;
  char t_reset;
  t_tlevent *t_redrawlist;
  t_tlnode t_pending;  // sentinel of the pending list
  t_object *t_savedTR;
  t_track *t_nextredraw;
  t_track *t_next;
  TEHandle t_nameedit;  // the name's editor, made when the name is first edited
};

t_track *track_new(t_timeline *tl, t_symbol *action, t_symbol *name);
void track_free(t_track *t);
void track_insertevent(t_track *t, t_tlevent *e);
// Takes an event out of its track and frees it (its pending nodes first).
void track_deleteevent(t_track *t, t_tlevent *e);
void track_markers(t_track *t, t_outlet *o);
void track_psave(t_track *t, t_binbuf *b, t_symbol *where);
void track_saveto(t_track *t, t_binbuf *b);
void track_height(t_track *t, t_atom_long n);
int32_t track_playstep(t_track *t, int32_t now);
void track_locate(t_track *t, int32_t time);
void track_flush(t_track *t);
void track_stop(t_track *t);
// Frees every pending node that holds the event, without a call.
void track_dropnodes(t_track *t, t_tlevent *e);
t_tlreceiver *track_registration(t_track *t, t_symbol *target);
// The paste offsets of the event lines being read (ms, pixels); 0 outside a paste.
extern int32_t track_pastetime, track_pastevert;

extern "C" {
void message_register(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_track *track);
void message_unregister(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_track *track);
void message_patcherRegister(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_patcher *p);
void message_patcherUnregister(t_symbol *name, t_symbol *type, t_object *receiver, t_symbol *key, t_patcher *p);
}

// ---- The timeline ----------------------------------------------------------------------------

enum { TL_MODE_NONE = 0, TL_MODE_TRACKEDIT = 1, TL_MODE_SETTIME = 2, TL_MODE_DRAGTIME = 3, TL_MODE_TRACKSEL = 4,
       TL_MODE_INSERT = 5, TL_MODE_LOOPSEL = 6 };
constexpr int16_t TL_PLAYING = 7;

struct t_timeline {
  t_patcher tl_patcher;  // the patcher part: holds the timebomb box and the number boxes
  t_outlet **tl_outlets;
  int32_t tl_outletcount;
  t_symbol *tl_name;
  int16_t tl_wmode;
  int16_t tl_playstate;
  int16_t tl_savedmode;
  int32_t tl_loopstart, tl_loopend;
  t_wind *tl_wind;  // null while the timeline has no window
  t_track *tl_first;
  int32_t tl_solocount;
  int32_t tl_loopstoptime;
  t_clock *tl_playclock;
  int32_t tl_time;
  int32_t tl_offset;
  int32_t tl_endtime;
  int32_t tl_visiblespan;
  int32_t tl_firstvisible;
  int32_t tl_displaystart;
  int16_t tl_divider;
  char tl_embed;
  char tl_colour;
  char tl_showmute;
  char tl_updatedisplay;
  float tl_zoompix;
  int32_t tl_zoomms;
  int32_t tl_zoomlevel;
  int32_t tl_format, tl_rate;
  int32_t tl_step;
  int32_t tl_divisions;
  t_binbuf *tl_trackclip;
  t_track *tl_current;
  t_object *tl_prevTL;
  int16_t tl_followsabs;
  uint16_t tl_redraw;
  t_qelem *tl_redrawq;
  t_track *tl_redrawlist;
  t_symbol *tl_clockname;
  t_box *tl_box;
  void *tl_proxy;
  t_atom_long tl_inletnum;
  t_qelem *tl_timeq;
  char tl_instep;
  char tl_status[60];
  int32_t tl_setclocktime;
  int32_t tl_displaysize;
  int32_t tl_scrollunit;
  t_box *tl_timebomb;
  t_clock *tl_locateclock;  // carries a locate asked for during a step
  int32_t tl_locateto;
  int16_t tl_rect[4];  // the window's left, top, right, bottom, kept while it has none
  char tl_binformat;   // documents are written in the binary form
  // Window drawing state (set when the window is made).
  int16_t tl_markerx;     // the play marker's x; 0x7fff when not drawn
  int16_t tl_looplinex;   // the loop-bar drag line's x; 0x7fff when none
  int16_t tl_trackbottom; // the track area's bottom after layout
  int16_t tl_trackcount;
  // Header controls and the window's mouse.
  Rect tl_pressed;         // the transport button held down, empty when none
  Rect tl_menubutton;      // the track menu's button
  Rect tl_insertbutton;    // the insert-track menu's button
  Point tl_lastclick;
  int16_t tl_lastvscroll, tl_lasthscroll;  // the scroll values at the last "scroll"
  int16_t tl_draglinex;    // the time drag's line across the tracks; 0x7fff when none
  int16_t tl_looplinev;    // the loop-bar line's last point (x is tl_looplinex)
  char tl_holdloopbar;     // the loop drag draws the loop bar itself
  int32_t tl_loopanchor;   // the loop drag's fixed end
  int32_t tl_dragtime;     // the time under the mouse during a drag
  Point tl_scrollpoint;    // the auto-scrolling drag's last point
  char tl_scrollarmed;     // the auto-scrolling drag may scroll on its next step
  uint32_t tl_scrolltick;  // when the auto-scrolling drag last scrolled
  int16_t tl_dividerx;     // the divider drag's line; 0x7fff when none
  char tl_statusdirty;     // the status text waits for the redraw pass
};

void objects_timeline_init(void);
// The layout defaults of a new timeline: divider, zoom, time format, the header's buttons.
void timeline_layoutdefaults(t_timeline *tl);
// Before the first timeline: "#TP" made, the built-in action registered, the action folder
// scanned, "#TA" cleared. Runs once.
void timeline_startup(void);
void *timeline_new(t_symbol *s, long argc, t_atom *argv);
bool timeline_visible(t_timeline *tl);
void timeline_removetracks(t_timeline *tl);
void timeline_appendtrack(t_timeline *tl, t_track *t);
void timeline_inserttrack(t_timeline *tl, t_track *after, t_track *t);
void timeline_removetrack(t_timeline *tl, t_track *t);
void timeline_deleteselected(t_timeline *tl);
void timeline_collapse(t_timeline *tl, bool all);
void timeline_expand(t_timeline *tl, bool all);
void timeline_status(t_timeline *tl, const char *text);
void timeline_setredraw(t_timeline *tl, uint16_t flags);
bool timeline_isbound(t_timeline *tl);
// The symbols the document lines and the makers use.
t_symbol *sym_TL();
t_symbol *sym_TR();
t_symbol *sym_TA();
t_symbol *sym_TP();

// Time mapping of the window's x axis.
int16_t timeline_MSToPos(t_timeline *tl, int32_t ms);
int32_t timeline_posToMS(t_timeline *tl, int16_t x);

// Transport and settings.
void timeline_play(t_timeline *tl);
void timeline_playloop(t_timeline *tl);
void timeline_stop(t_timeline *tl);
void timeline_locate(t_timeline *tl, int32_t ms);
void timeline_locaterequest(t_timeline *tl, int32_t ms);
void timeline_playstep(t_timeline *tl);
int16_t timeline_setmode(t_timeline *tl, int16_t mode);
void timeline_setzoom(t_timeline *tl, int32_t level);
void timeline_setclock(t_timeline *tl, t_symbol *name);
void timeline_timeformat(t_timeline *tl, t_atom_long mode, t_atom_long rate);
struct t_smpte {
  int32_t hours, minutes, seconds, frames;
};
t_smpte timeline_smpte(int32_t ms, int32_t rate);
// The time in the current format into a buffer of at least 32 bytes.
void timeline_formattime(t_timeline *tl, int32_t ms, char *buf);
void timeline_formattime_as(int32_t format, int32_t rate, int32_t ms, char *buf);
int32_t timeline_lastend(t_timeline *tl);

// Documents.
// Reads a document into the timeline; with nodialog a missing file is posted, not asked for.
void timeline_read(t_timeline *tl, t_symbol *name, bool nodialog);
// Reads the document file of that name in that folder (binary: the kelb form).
bool timeline_readfile(t_timeline *tl, const char *name, short path, bool binary);
// The reading of a document already in a buffer; name is the file name for messages.
bool timeline_readbuffer(t_timeline *tl, t_binbuf *b, const char *name);
// Evaluates document lines: only #TL and #TR lines reach their receivers; anything else is
// refused with an error naming the receiver.
void timeline_evallines(t_binbuf *b, short argc, t_atom *argv);
void timeline_writelines(t_timeline *tl, t_binbuf *b, bool header, bool settings, t_symbol *where);
void timeline_save(t_timeline *tl, t_binbuf *b);
void timeline_saveto(t_timeline *tl, const char *name, short path, bool binary);
// "write": to the named file, or without a name to the file the Save As dialog chooses.
void timeline_write(t_timeline *tl, t_symbol *name);
void timeline_readtemplate(t_timeline *tl, t_symbol *name);
void timeline_copytracks(t_timeline *tl, t_binbuf *b);
void timeline_pastetracks(t_timeline *tl);
t_track *timeline_newtrack(t_timeline *tl, t_symbol *where, t_symbol *action, t_symbol *name);

// The edit commands of the window (by window mode).
void timeline_clr(t_timeline *tl);
void timeline_copy(t_timeline *tl);
void timeline_cut(t_timeline *tl);
void timeline_paste(t_timeline *tl);
void timeline_dup(t_timeline *tl);
void timeline_selectall(t_timeline *tl);

// ---- The window and its drawing --------------------------------------------------------------

// Window layout: the header band's bottom line, the first track's top, the scroll bars' width.
constexpr int16_t TL_HEADERBOTTOM = 51;
constexpr int16_t TL_BAR = 15;
constexpr int16_t TL_NOX = 0x7fff;

// Makes the window when the timeline has none, shows it and draws it whole.
void timeline_front(t_timeline *tl);
// Frees the window (the timeline is being freed).
void timeline_freewindow(t_timeline *tl);
// The window's methods, added to the timeline's message table while it is being made.
void timeline_windowmethods(void);
// The window's click method (the scroll bars, the header, the divider, the zoom control, the
// tracks) and the drags that follow a click.
void timeline_clickmethods(void);
// The window's cursor, key, idle, activation and scroll methods.
void timeline_keymethods(void);
// Header controls: a click in the header band (true when a control took it), a transport
// button's press, and the three pop-up menus.
enum { TL_GOSTART, TL_STEPBACK, TL_STOP, TL_LOOPPLAY, TL_PLAYBUTTON, TL_STEPFORWARD, TL_GOEND, TL_BUTTONS };
Rect timeline_buttonrect(int which);
bool timeline_headerclick(t_timeline *tl, Point p, t_atom_long mods);
void timeline_button(t_timeline *tl, int which);
void timeline_clockmenu(t_timeline *tl);
void timeline_trackmenu(t_timeline *tl);
void timeline_trackmenuselect(t_timeline *tl, int16_t menu, int16_t item);
void timeline_insertmenu(t_timeline *tl);
// The drags a header click starts.
void timeline_timedrag(t_timeline *tl, Point p);
void timeline_loopdrag(t_timeline *tl, Point p, t_atom_long mods);
// Moves the display start to a time (less the time offset, not below 0), redraws the tracks
// when it moved, then adds the flags and runs the redraw pass when there are any.
void timeline_scrollto(t_timeline *tl, int32_t start, uint16_t flags);
// Moves the event area's pixels from the old display start to the new one (called while the
// display start is still the old one, the port set) and clips to the uncovered strip: answers
// the clip to restore, or null when the caller must draw the whole event area.
RgnHandle timeline_scrollevents(t_timeline *tl, int32_t start, int32_t old);
// The track under a y, and which part: 0 none, 1 its header, 2 its event area, 3 its bottom edge.
t_track *timeline_trackhit(t_timeline *tl, Point p, int *part);
// Ends the current track's editing, deselects every selected track; no current track, mode 0.
void timeline_endtrackediting(t_timeline *tl);
// One step of a drag that scrolls the display by a step when the mouse moves on past either end
// of the event area (at most one step per 10 ticks): returns the time under the mouse, or the
// display's new end after a scroll. `before` (when given) runs just before the pixels move, so
// the drag can take its feedback off them. A drag starts with timeline_autoscrollbegin.
void timeline_autoscrollbegin(t_timeline *tl, Point p);
int32_t timeline_autoscroll(t_timeline *tl, Point p, void (*before)(void *), void *arg);
// True while one of the window's drags runs.
bool timeline_dragging(void);
void timeline_deselectall(t_timeline *tl);
int32_t timeline_selectedcount(t_timeline *tl);
// The redraw pass run by the redraw element: draws what the redraw flags and the tracks' redraw
// bits ask for, nothing when nothing was asked for.
void timeline_redraw(t_timeline *tl);
// Draws the whole window, whatever the flags.
void timeline_update(t_timeline *tl);
int16_t timeline_width(t_timeline *tl);
int16_t timeline_height(t_timeline *tl);
void timeline_layouttracks(t_timeline *tl);
void timeline_setscroll(t_timeline *tl);
void timeline_followtime(t_timeline *tl, int32_t ms);

// Header and bottom band pieces (nothing while the window is hidden; they set the port).
void timeline_drawframe(t_timeline *tl);
void timeline_drawdivider(t_timeline *tl);
void timeline_drawbuttons(t_timeline *tl);
void timeline_drawtime(t_timeline *tl, int32_t ms);
void timeline_drawdragtimes(t_timeline *tl, int32_t a, int32_t b);
void timeline_drawlabels(t_timeline *tl);
void timeline_drawruler(t_timeline *tl);
void timeline_drawmarker(t_timeline *tl, int32_t ms);
void timeline_movemarker(t_timeline *tl, int32_t ms);
void timeline_erasemarker(t_timeline *tl, int16_t distance);
void timeline_putmarker(t_timeline *tl, int16_t x);
void timeline_drawloopbar(t_timeline *tl);
void timeline_eraseloopline(t_timeline *tl);
void timeline_loopline(t_timeline *tl, Point p);
void timeline_trackline(t_timeline *tl, int16_t x);
void timeline_zoomtext(t_timeline *tl, int32_t level);
void timeline_movezoommarker(t_timeline *tl, int32_t level, int32_t old);
// Redraws the transport buttons inside a rectangle (the pressed button's highlight goes).
void timeline_drawtransport(t_timeline *tl, const Rect *clip);
void timeline_drawzoomcontrol(t_timeline *tl);
void timeline_drawzoommarker(t_timeline *tl, int32_t level);
void timeline_drawstatus(t_timeline *tl);
void timeline_drawemptyarea(t_timeline *tl);
// These draw into the current port, which the caller has set.
void timeline_drawtimefield(t_timeline *tl, int32_t ms);
void timeline_drawdragtext(t_timeline *tl, const char *text);
void timeline_drawloopsel(t_timeline *tl);
void timeline_eraseloopsel(t_timeline *tl);
// The ruler's ticks between two x positions (current port).
void timeline_rulerticks(t_timeline *tl, int16_t x1, int16_t x2);

// Track drawing and the redraw queue.
void track_invalidate(t_track *t, uint16_t bits, uint16_t tlflags);
void timeline_invalidate(uint16_t bits, t_timeline *tl, uint16_t tlflags);
// Draws the parts of the track its redraw bits mark, then clears them and its event list.
void track_update(t_track *t);
// The track's event area in window coordinates (left, top, right, bottom).
Rect track_eventarea(t_track *t);
void track_eventrect(t_tlevent *e, t_track *t, int16_t shift);
void track_frameevent(t_track *t, t_tlevent *e);
void track_unframeevent(t_tlevent *e, t_track *t);
void track_eraseevent(t_tlevent *e, t_track *t);
void track_spoolend(t_track *t, t_tlevent *e);
void track_spooloverlaps(t_track *t, t_tlevent *e);
// The frame phase of selected events' marching stripes (0 to 7).
extern int16_t track_framephase;

// The functions event editors call to map times and draw into the window.
#include "kel/kel_track.h"

// ---- Track editing: modes, mouse, keys, selection, edit commands, menus ----------------------

// Track modes.
enum { TRACK_IDLE = 0, TRACK_SELECTED = 1, TRACK_NAME = 2, TRACK_EVENTS = 3, TRACK_EDITEVENT = 4,
       TRACK_ADDEVENT = 5, TRACK_MOVE = 6, TRACK_DRAGSELECT = 7 };
// The event's editing highlight (second flag word of its box part).
constexpr uint16_t TL_EVENT_HILITE = 0x10;

// Sets the track's mode with its status text and the window mode it implies; the previous mode.
int16_t track_setmode(t_track *t, int16_t mode);
void track_selectevent(t_track *t, t_tlevent *e);
void track_deselectevent(t_track *t, t_tlevent *e);
void track_deselectall(t_track *t);
void track_selectallevents(t_track *t);
void track_deleteselected(t_track *t);
void track_moveselected(t_track *t, int32_t dt, int16_t dv, bool clamp);
void track_fitheight(t_track *t, int16_t oldheight, int16_t newheight);
void track_hilite(t_track *t, t_tlevent *e, bool on);
// The event under a window point (smallest area wins); null when none.
t_tlevent *track_hitevent(t_track *t, Point p);
int32_t track_selectedcount(t_track *t);
// The next event to play found again from the timeline's current time.
void track_findnext(t_track *t);
void track_click(t_track *t, Point p, bool dbl, t_atom_long mods);
void track_key(t_track *t, int16_t key, t_atom_long a, t_atom_long b);
void track_activate(t_track *t, bool on);
void track_idle(t_track *t);
void track_cursor(t_track *t, Point p, t_atom_long a, t_atom_long b);
// Opens the name of the current, shown track for editing with all of it selected.
void track_editname(t_track *t);
void track_endnameedit(t_track *t);
// The track under a window y among the visible ones, or null.
t_track *timeline_trackat(t_timeline *tl, int16_t y);
// The track becomes the focused track and the only one selected or edited.
void timeline_selecttrack(t_timeline *tl, t_track *t);
// A click in the track area: the track under the point gets it.
void timeline_trackclick(t_timeline *tl, Point p, bool dbl, t_atom_long mods);
// Marks the timeline's window modified.
void timeline_setdirty(t_timeline *tl);
// Forgets a drag of the track in progress (the track is going).
void track_forgetdrag(t_track *t);
void track_eventstart(t_tlevent *e);

// Edit commands by the track's state, the events clipboard and the track's menus.
int16_t track_state(t_track *t);
void track_editmethods(t_class *c);
// The process-wide events clipboard (null until the first copy), and its slot for copying.
t_binbuf *track_clipboard(void);
t_binbuf **track_clipboardslot(void);
// Frees the events clipboard (tests start without one).
void track_clipboard_reset(void);
void track_copyevents(t_track *t, t_binbuf **slot);
void track_pasteevents(t_binbuf *b, t_track *t, int32_t time, int16_t dv);
void track_locatemenu(t_track *t, Point p);
void track_addeventmenu(t_track *t, Point p);
void track_templatemenu(t_track *t);
t_tlevent *track_newevent(t_track *t, t_tlreceiver *reg, t_tleditor *ed, Point p);
// Tracks a pop-up menu at a global point: menu id in the high word, item in the low word, or 0.
// Tests replace it to choose an item.
extern int32_t (*track_popupfn)(MenuHandle m, int16_t top, int16_t left);
