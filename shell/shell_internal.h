// The shell's links between its own files and its start-up.
#pragma once

// Starts the runtime's layers in their order: the kernel, the window layer, the patcher layer, the built-in objects.
void kel_runtime_init(void);

// Makes the window class and installs the window services the patcher layer calls.
void wind_init(void);
// Installs the object maker's "graphic" creator.
void graphic_init(void);
// Sees every rectangle an offscreen buffer copies to its window (tests); null stops.
struct Rect;
void off_setcopyhook(void (*fn)(const struct Rect *r));

#include <string>

#include "toolbox/quickdraw.h"

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "toolbox/windows.h"

// The settings of the kel object that the run loop and the layers read.
struct t_kelsettings {
  t_atom_long sleep = 0;          // ticks; 2 after start-up
  t_atom_long eventinterval = 1;  // ms; 2 after start-up
  double timerperiod = 0;         // the scheduler timer's period (0: 1 ms)
  double refreshperiod = 1000.0 / 30;
  char refreshenable = 1;
  char overdrive = 0;
  char noloadbangdisable = 0;
  int16_t version = 0x454;  // bit 0x4000: a standalone application
  t_atom_long portcheck = 1;                       // the drawing port is checked at its places
  int16_t consolerect[4] = {40, 40, 400, 400};     // top, left, bottom, right at creation
  char consoleinwindowsmenu = 1;
  char allwindowsactive = 0;
  char kelwindowvisible = 0;                       // the console shows at start-up
  t_atom_long deffont = 3, deffontsize = 9;        // of new windows
  char drawmenubar = 1;
  char nomidisetup = 0;
  char cursorhidden = 0;                           // 1 while "hidecursor" keeps the cursor hidden
};
extern t_kelsettings kel_settings;

// The menubar object's class and its "#N menubar" creator; the installed one, or null.
void menubar_objectinit(void);
t_object *menubar_installed(void);

// Makes the kel class and its one instance bound to "kel".
void kel_new(void);
// The getters' reply: the selector with its atoms to the object bound to the symbol, through
// the typed dispatch; nothing for an unbound symbol.
void kel_reply(t_symbol *to, const char *selector, short argc, t_atom *argv);
void kel_replyint(t_symbol *to, t_atom_long v);
void kel_replyfloat(t_symbol *to, double v);
// The kel messages of files, paths and types, and those of the application, its windows and
// the cursor: each adds its methods to the kel class being built.
void kel_filemessages(void);
void kel_appmessages(void);
// Sets the overdrive switch (the run loop changes loops at its next event).
void kel_setoverdrive(char on);
// Runs a call on the main thread: queued at the back on the timer thread or at interrupt
// level, else deferred (at once on the main thread).
void kel_tomainthread(t_object *x, method fn, t_symbol *s, short argc, t_atom *argv);
// The shell's own classes: the message box, with its "message" line in patchers.
// The interface box classes and their patcher lines, made at start-up.
void shell_boxclasses_init(void);
void message_classinit(void);
// The comment box, with its "comment" line in patchers ("user com" for its wide form).
void comment_classinit(void);
// The inlet and outlet boxes, with their "inlet" and "outlet" lines in patchers and the object
// maker's "vinlet", "voutlet" and "comlet".
void inoutbox_classinit(void);
// The number boxes, with their "number" and "flonum" lines in patchers.
void number_classinit(void);

// The auto-growing text field of message and comment boxes: a TextEdit record whose view holds
// exactly its lines (at least one). Whenever its number of lines may have changed the owner's
// callback (user data, field, view rectangle, flag) hears it and resizes its box to the view.
#include "toolbox/textedit.h"
struct t_tebox;
typedef int16_t (*t_teboxcallback)(void *userdata, t_tebox *field, const Rect *view, int16_t flag);
struct t_tebox {
  TEHandle te_handle;
  int32_t te_reserved;           // passed by the creator, never read
  t_teboxcallback te_callback;
  void *te_userdata;
  int16_t te_anchor;             // the end of the selection the last click kept
};
// A field over the rectangle in the current port with that font and size, one line high.
t_tebox *tebox_new(const Rect *r, int16_t font, int16_t size, t_teboxcallback callback, void *userdata,
                   int32_t reserved);
void tebox_free(t_tebox *x);
// The text becomes the atoms' text form (1 when it cannot be made, else 0); then the callback.
short tebox_settextatoms(t_tebox *x, t_atombuf *text, int16_t flag);
// The text becomes these bytes; the callback's answer.
int16_t tebox_settext(const char *text, t_atom_long length, t_tebox *x);
// Moves the field; lines are recounted only when the view's size changed.
void tebox_setrect(const Rect *r, t_tebox *x);
// A click in the field (Shift 0x200 extends the selection); the anchor is the far end.
void tebox_click(t_atom_long modifiers, t_tebox *x, Point pt);
// A typed character; the field follows its number of lines.
void tebox_key(t_tebox *x, int16_t ch);
// An Edit command on the field: cut, copy and paste go through the desk scrap (the program's
// clipboard), clear deletes the selection; the field follows its number of lines.
enum { TEBOX_CUT = 1, TEBOX_COPY, TEBOX_PASTE, TEBOX_CLEAR };
void tebox_edit(t_tebox *x, int command);
// Draws the editable text (selection, caret) in the record's port.
void tebox_update(t_tebox *x);
// Draws the text's lines alone in the current port, in its colours.
void tebox_drawlines(t_tebox *x);
// A fresh zeroed C-heap copy of the text in *buffer (the old one freed), of even size, ending
// with at least one zero byte.
void tebox_copytext(t_tebox *x, char **buffer);
void tebox_setlines(t_tebox *x, int16_t lines);
TEHandle tebox_te(const t_tebox *x);

// Text boxes (message, comment): the box part, then the size of the box's font. The field is
// the box's class word and the text its atombuf; the frame style (1 comment, 2 message) lies in
// bits 8-10 of the first flag word.
struct t_textbox {
  t_box t_box_part;
  int16_t t_fontsize;
  int16_t t_shown;                   // "vis" came: the field is made when first needed
  void (*t_fill)(t_textbox *x);      // puts the box's text into a new field
};
// The field of a shown box, made on first need (drawing, a click, a key), so that a shown box
// that is never drawn opens no font; null while the box is not shown.
t_tebox *textbox_needfield(t_textbox *x);
inline t_tebox *textbox_field(t_box *b) { return (t_tebox *)b->b_classword; }
inline int16_t textbox_framestyle(const t_box *b) { return int16_t((b->b_flagsa >> 8) & 7); }
// The field's text from the box's atoms (under the kernel lock in overdrive); the flag goes to
// the size-change callback.
void textbox_filltext(t_box *b, int16_t flag);
// The text area: the box's rectangle less the frame style at top and bottom and 1 at the sides.
Rect textbox_textarea(const t_box *b);
// The size (at least 9), the font and the frame style; a shown box gets "vis".
void textbox_setfont(int16_t size, t_textbox *x, int16_t font, int16_t framestyle);
// The field's text up to its first white space (empty without a field), cut to the buffer.
void textbox_firstword(t_box *b, char *buffer, size_t size);
// The shared messages of text boxes, added to the class being built: vis, bsize, textport,
// bclick, and unless the class keeps its field itself invis and btext.
void textbox_addmessages(bool own_field);
void *textbox_vis(t_textbox *x);
void *textbox_invis(t_textbox *x);
void *textbox_bsize(t_textbox *x);
void *textbox_textport(t_textbox *x, GrafPtr port, t_atom_long dh, t_atom_long dv);
// Non-null when the point lies in the text area: the click went to the field.
void *textbox_bclick(t_textbox *x, t_atom_long modifiers, Point pt);
// Ends the editing: the box takes the field's text and, when it changed, hears "eval"; answers
// what "eval" answered (an object box: the name of the box class its text names, else null).
void *textbox_btext(t_textbox *x);
// A character typed into the box's field; the box is marked as edited, so that "btext" gives
// it "eval".
void textbox_key(t_box *b, int16_t ch);
// The field's size-change callback: the box follows the view (the frame style above and below).
int16_t textbox_resized(void *box, t_tebox *field, const Rect *view, int16_t flag);
// The box's inspector; nothing while there are no inspectors.
void textbox_info(t_box *b);
// The preset box, with its "preset" line in patchers and the object maker's "vpreset"; the slot
// count, current slot and a slot's state of a preset (-1, -1 and 0 for anything else).
void preset_classinit(void);
int16_t preset_slotcount(t_object *x);
int16_t preset_current(t_object *x);
int16_t preset_slotstate(t_object *x, t_atom_long k);
// The slider and toggle boxes, with their "slider" and "toggle" lines in patchers and the object
// maker's "vslider" and "vtoggle".
void slider_classinit(void);
void toggle_classinit(void);
// The picture object of documents (the object maker's "picture", filled by "#K" lines) and
// the picture box with its "vpicture" line in patchers.
void picture_classinit(void);
void vpicture_classinit(void);

// Opens the matrix library from the support folder and starts it, when it is there.
void shell_zeklib_load(void);

// The Toolbox managers, and the hooks by which the Toolbox's event pump (WaitNextEvent and
// every modal loop) runs the event timer's visits and hands over the internal messages.
void shell_toolbox_init(void);

// The event timer: its thread posts one tick at a time (a stale generation's or a second
// waiting tick is dropped); the hook, called on every pump, makes the waiting tick's visit.
// main_seteventtimer (re)starts the thread at the event interval; main_stopeventtimer ends it.
void main_seteventtimer(void);
void main_stopeventtimer(void);
uint32_t main_eventtimer_generation(void);
void main_eventtimer_callback(uint32_t generation);
void main_eventtimer_hook(void *ctx);
// Work of the shell's own that visits serve on a period: next_ns answers when it next wants a
// visit (monotonic ns, 0 for at once, INT64_MAX for not before something else is due); the
// thread asks it before each wait, and a change that wants a visit sooner calls
// eventtimer_wake. Null: none.
void main_seteventtimerduty(int64_t (*next_ns)(void));

// What the menus and the alerts give the event dispatch and the window layer; a null entry
// keeps the behaviour without them: a click in the menu bar tracks the menus, a command key is
// looked up, a close box closes through wind_close, and a changed window with no one to ask
// stays open.
struct EventRecord;
struct wind;
struct t_shellhooks {
  void (*menuclick)(Point where);              // a press in the menu bar
  int (*commandkey)(const EventRecord *ev);    // a key with Ctrl: non-zero when a command took it
  int (*mnemonickey)(const EventRecord *ev);   // a key with Alt: non-zero when a menu took it
  void (*menuupdate)(void);                    // the items for the front window, before menus open
  int (*closewindow)(struct wind *w);          // File > Close's road: 0 closed, -1 kept
  int16_t (*advise)(const char *question);     // Save changes? 1 save, 2 don't save, 3 cancel
  int (*save)(struct wind *w);                 // saves the window's document: 0, or non-zero on failure
};
extern t_shellhooks shell_hooks;

// The event timer's visit on the main thread: the kernel's visit (once: a nested visit from a
// handler that waits for events runs only the rest), the box redraws held for the display's
// next frame, the idle routine, the caret of an edited box text and the drag step; nothing
// while the window layer creates or selects windows.
void main_eventtimerproc(void);
// The idle routine: "widle" to the front window, the cursor passes; at most every 3 ticks.
void main_idle(void);
// The idle routine runs at the next visit and sees the mouse anew (tests).
void main_idlereset(void);
// Registers the idle routine's wants with the event timer, which otherwise visits only when
// something is due.
void main_idleinit(void);
// When the visits' own work (the idle routine, a drag, held box redraws, a blinking caret) next
// wants a visit, on the monotonic clock (ns); INT64_MAX: none, the program sleeps.
int64_t main_idledue(void);
// On the main thread after each wait for events: a pointer that moved asks for a visit.
void main_idlepointer(void);
// The front document window as the run loop knows it (set by activate events).
void *main_frontwindow(void);

// The run loop: waits for events with the sleep setting and dispatches them until the quit
// flag is set; an interrupt or terminate signal quits as "quit" does.
struct EventRecord;
void main_runloop(void);
void main_normalloop(void);
void main_overdriveloop(void);
void main_waitevent(void);
void main_dispatchevent(EventRecord *ev);
// Internal messages on the main thread: a document handed over or dropped is opened, a quit
// request quits.
void main_internalmessage(int32_t kind, const char *data, void *ctx);

// The single-instance hand-over: answers 1 when another instance listens and took the command
// line (this one then ends), else 0 after starting to listen for later instances' documents.
int shell_handover_begin(const char *commandline);
void shell_handover_end(void);

// The frame's placement in the registry store: applied to the display's window (0, or -1 when
// a value is missing or there is no window), and saved from it at the end.
int frame_restoreplacement(void);
void frame_saveplacement(void);
// The frame's full-screen style (no border or caption, over the monitor nearest the window's
// top-left corner), or (0) its own style and place back.
void frame_fullscreen(t_wind *w, int on);
// The quit procedure: every window closed (when a window layer is installed), then the run
// loop ends. A close that is refused keeps the program running.
void shell_quit(void);
int shell_quitting(void);
// What closes the windows at quit; answers 0 when the user kept one open.
void shell_setclosewindows(int (*closeall)(void));
// Closes every top-level patcher shown in a window (their closebang and freebang fire); 1.
int shell_closeallpatchers(void);

// Marks the runtime as a standalone application in its version word.
void kel_setstandalone(short standalone);
// Reads the option files at start-up (the run options only outside standalone mode).
void kel_readoptions(short standalone);
// The start-up folder of that name: its externals loaded, its documents opened.
void startup_loadfolder(const char *name);
// The application name, made once from string 2176 ("Kel" without it; the program's resources
// are opened first if they are closed), and its binding to the symbol "__#appname#__" for
// externals.
const char *main_appname(void);
void startup_bindappname(void);
// The whole life of the program after its entry: start-up in its order (the splash box shown
// when screen is set), the document opened, the run loop, shut-down in its order. Answers the
// exit status.
int main_startup(const char *document, int screen);
// The command line the program was started with, kept for externals.
void main_setcommandline(int argc, char **argv);
// Whether the program shows a display; what was drawn so far shown on it.
int shell_onscreen(void);
void shell_setonscreen(int screen);
void shell_present(void);
// On a screen, lets pending events pass three times (shown, none taken), so the display
// settles after the splash box closes; headless it does nothing.
void event_drain(void);
// The port check: qdport_keepstartup keeps the graphics world current once the Toolbox
// started; qdport_enforce (location), while "portenforce" is on, reports a current port that
// no longer exists on the debugger output and makes that world current again.
void qdport_keepstartup(void);
void qdport_enforce(const char *location);

// The font-map file "asifont.map" of the folder: written from the program's default when
// missing, then read; a damaged one gives a console error and is not used. Answers the entries
// applied, or -1.
int shell_fontmap_load(const char *folder);

// The splash box, while the program starts (only with a display), and its status line (at most
// 256 characters), also on the console while verbose is on.
void splash_open(void);
void splash_close(void);
void splash_status(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
WindowPtr splash_windowptr(void);
// A line of the start-up on the console; between startup_holdlines (before the kernel runs) and
// startup_kernelready the lines wait, then go in their order.
void startup_post(const char *line);
void startup_holdlines(void);
void startup_kernelready(void);
// The box the splash and the About box share: picture 2310 centred on the desktop, and its
// status line.
WindowPtr infobox_open(void);
void infobox_settext(WindowPtr w, const char *text);
// The About box: modal until a key or a mouse press (its text alone on the console without a
// display). about_open makes the box and answers it; about_text is its line.
void about_show(void);
WindowPtr about_open(void);
void about_text(char *out, size_t size);

// The memory monitor: its grow-zone procedure and reserve (memmonitor_init), the check the idle
// routine makes at most every 3 ticks (memmonitor_idle; memmonitor_check at once), the reserve
// itself and its end.
int32_t memmonitor_growzone(int32_t bytesNeeded);
void memmonitor_init(void);
void memmonitor_check(void);
void memmonitor_idle(void);
Handle memmonitor_reserve(void);
void memmonitor_free(void);

// Opens a document or external named on the command line (the native name): 0, or -1 after
// its console error.
int shell_opendocument(const char *name);
// A document name as a command line gives it: one leading and one trailing double quote are
// not part of the name.
std::string shell_unquoted(std::string name);

// ---- The menu bar, the menu commands, alerts and questions ------------------------------------
struct MenuInfo;
// The menus' ids and the items whose numbers the commands use.
enum {
  kAppMenuID = 328, kFileMenuID = 329, kEditMenuID = 330, kWindowsMenuID = 331, kHelpMenuID = -16490,
  kFileNew = 1, kFileOpen = 2, kFileClose = 3, kFileSave = 5, kFileSaveAs = 6, kFileMidiSetup = 8, kFileQuit = 10,
  kEditUndo = 1, kEditRedo = 2, kEditCut = 4, kEditCopy = 5, kEditPaste = 6, kEditClear = 7, kEditOverdrive = 9,
  kEditResume = 10,
  kAppAbout = 1, kAppHelp = 153
};
// Builds the application, File, Edit and Window menus into the menu bar, reads the option
// files, and builds the Windows menu (a start-up step).
void main_buildmenus(void);
// The four menus made (once) and put into the menu bar where they are missing; the run loop's
// and the window layer's hooks set to the menus' and the save's.
void menus_install(void);
// Before a menu opens or a key equivalent is looked up: the Windows menu rebuilt, then every
// item's state for the front window (or the no-window states), then the menus' mnemonics.
void menus_update(void);
// A press in the menu bar at a global point: the menus track it and the choice runs (the run
// loop updates the items first).
void menus_click(Point where);
// A key with the command modifier: the item it stands for runs; 1 when one did.
int menus_commandkey(const EventRecord *ev);
// A key with Alt and no Ctrl: the menu whose title has that mnemonic opens and follows the
// keyboard, and what is chosen there runs; 1 when a menu took the key.
int menus_mnemonickey(const EventRecord *ev);
// Runs a menu choice (menu id << 16 | item) for the front window's wind (null: none); 1 when it
// was one of the runtime's menus.
int main_menuselect(int32_t choice, t_wind *w);
// The Windows menu: the console item and the shown windows, sorted by title; choosing an item.
void windowsmenu_build(MenuInfo **menu);
void windowsmenu_select(int16_t item);
// The wind an entry of the Windows menu stands for (item number), or null.
t_wind *windowsmenu_entry(int16_t item);
// Overdrive on or off, with its Edit-menu check mark.
void overdrive_toggle(void);
// The Edit items' states: undo and redo (1 on, 0 off, -1 untouched), selection, paste.
void editmenu_setstates(int16_t undo, int16_t redo, int16_t selection, int16_t paste);
// The File and Edit commands for the front window's wind (null: none), and the items' states
// for that window.
void filemenu_command(t_wind *w, int16_t item);
void editmenu_command(t_wind *w, int16_t item);
void editmenu_update(t_wind *w);
// Closes a window as its close box and File > Close do (wind_close): a changed document asks
// whether to save it first. 0 closed, -1 kept open (Cancel, or a save that failed).
int shell_closewindow(t_wind *w);
// Saves the window's document to its file (or, without one, as Save As does); 0 saved.
int shell_savewindow(t_wind *w);
int shell_savewindowas(t_wind *w);
// Quit's walk: the console behind the others, then every window closed as above, newest first;
// 0 when the user kept one open. Then the top-level patchers without a window go.
int shell_closeallwindows(void);
// The question asked before a changed document closes: 1 Save, 2 Don't Save, 3 Cancel
// (dismissing it is Cancel).
int16_t shell_asksave(const char *text, bool cancellable);
// Takes the one-shot "no Cancel" switch of the next question: 1 when it was set.
int shell_takenocancel(void);
// Cut and Copy drop the clipboard picture the runtime keeps (it keeps none); t_cpytext notes
// that text went to the scrap.
void scrap_droppicture(void);
extern "C" void t_cpytext(void);
// Alerts raised from any thread: shown on the main thread, a second waiting one dropped; the
// window layer's save question asked with Save, Don't Save and Cancel.
void alerts_init(void);
