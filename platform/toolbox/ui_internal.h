// Private interfaces of the Toolbox's interactive managers: the event clock, the display
// backend, the desktop and its windows, the event queue and the modal loops' input.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qd_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/textedit.h"
#include "toolbox/windows.h"

namespace tbx {

// Sets what MemError answers on this thread, for managers that refuse work for want of room
// (TextEdit at its length limit).
void set_memerr(OSErr err);

// The event clock in ticks; a test may replace its source (null restores the monotonic clock).
uint32_t ticks_now();
void set_tick_source(uint32_t (*fn)(void));

// What shows the desktop and brings input. The headless backend has no input device.
struct Backend {
  const char *name;
  bool has_input;
  // Moves pending input of the device into the event queue without waiting.
  void (*poll)();
  // Shows the composited desktop where it changed: count rectangles (global, count >= 1).
  void (*present)(const PixMap *desktop, const Rect *changed, int count);
  // The host clipboard as UTF-8 text; null functions keep the clipboard in the process.
  void (*clipboard_put)(const std::string &utf8);
  bool (*clipboard_get)(std::string *utf8);
  // The cursor shown (null: hidden), and moving the pointer; null functions do nothing.
  void (*set_cursor)(const Cursor *cursor);
  void (*warp)(Point global);
  // A picture on the host clipboard, as the raw bytes of a Toolbox picture, beside its text:
  // each put leaves the other kind as it is, and an empty put withdraws the kind. Null
  // functions keep pictures in the process.
  void (*clipboard_put_picture)(const std::string &pict);
  bool (*clipboard_get_picture)(std::string *pict);
  // Brings the display's window to the front, restored; null: nothing to raise.
  void (*raise)();
};
void set_backend(const Backend *backend);  // null: headless
const Backend &backend();
// A display whose input the main thread can wait for: wait blocks up to ms until input comes
// or wake is called (from another thread). Set after the backend that has it (set_backend
// forgets it); without one the wait for events sees the event queue alone.
struct BackendWait {
  void (*wait)(int ms);
  void (*wake)();
};
void set_backend_wait(const BackendWait *wait);

// The event queue.
void queue_push(const EventRecord &ev);
// Takes the first event in mask (true), applying pointer moves on the way.
bool queue_take(uint16_t mask, EventRecord *ev, bool remove);
// Waits until input or an internal message arrives, at most ms milliseconds.
void queue_wait(int ms);
void queue_reset();
// The button and pointer as the processed input left them (global).
Point mouse_global();
bool mouse_down();

// Modal loops: one step of tracking. Pumps, then follows the input to the next pointer
// position; false once the button is released (or when input can never come).
bool modal_step(Point *global);
// The same step, which also answers kHeld, with the button still down, once ms milliseconds
// pass without pointer input (ms < 0: it waits for input): for actions that repeat while the
// button is held. Every loop checks after each step that what it tracks still exists, since
// patch code runs during the step.
enum class ModalStep { kMoved, kReleased, kHeld };
ModalStep modal_step_for(Point *global, int ms);

// A window's private state.
struct WinPriv {
  Spans update;               // global; the update region, merged
  std::vector<Rect> pending;  // global rectangles invalidated since the last merge
  Spans vis;                  // the visible part of the structure, global
  RgnHandle saved_vis = nullptr;  // the port's visRgn during BeginUpdate
  void *pixels = nullptr;
  size_t pixels_size = 0;  // bytes, for pixels_free
  bool own_storage = false;
  // A dialog's items for the filters and the edit commands: its default and cancel items (0:
  // none) and its edit field.
  int16_t default_item = 0, cancel_item = 0;
  TEHandle edit_field = nullptr;
};
inline WinPriv *priv(WindowPeek w) { return static_cast<WinPriv *>(w->qdPriv); }
// Whether w is a window of the desktop (open, shown or hidden).
bool is_window(WindowPtr w);
// Merges the pending invalid rectangles into the update region (and its handle).
void window_merge_update(WindowPeek w);
// Recomputes the visible parts of the windows that a change of the desktop's structure met.
void desktop_visible();

// Desktop.
struct Desktop {
  int width = 1024, height = 768;
  WindowPeek first = nullptr;  // front to back, every layer
  GWorldPtr surface = nullptr; // composited desktop
  RgnHandle gray = nullptr;    // the frame's client area
  // Areas (global) where windows moved, were reordered, shown or hidden since the visible parts
  // were last computed; all: every window's visible part is stale.
  std::vector<Rect> restructured;
  bool restructure_all = true;
  // What changed on screen since the last present (global), or all of it. Pixels may be drawn
  // on any thread, so this and the windows' pixel owners are kept under damage_lock.
  std::mutex damage_lock;
  std::vector<Rect> damage;
  bool damage_all = true;
  std::unordered_map<const void *, WindowPeek> pixel_owner;
  uint64_t presented_ns = 0;  // when the last present was made
  uint64_t composited = 0;    // pixels composited so far (tests and benchmarks)
};
Desktop &desktop();
// Everything on the desktop may look different (the menu bar, an overlay, the screen's size).
void desktop_changed();
// An area of the desktop (global) looks different: a window's frame, the menu bar.
void desktop_damage(const Rect &global);
// A window's structure at global moved, appeared, vanished or changed its place in the order:
// the windows it meets get their visible parts anew, and the area is shown anew.
void desktop_restructure(const Rect &global);
// The window whose pixels start at base (null: none) is w; its drawing marks the desktop.
void desktop_set_pixel_owner(const void *base, WindowPeek w);
// Nanoseconds until the changed area may be shown, at most once per display refresh: 0 now,
// -1 when nothing changed.
int64_t desktop_present_wait();
// Composites the area changed since the last present and hands it to the backend (headless:
// forgets it). Modal loops call it after each step; it keeps the refresh pace unless forced.
void desktop_present(bool force = false);
// The clock of the present's pace; a test may replace it (null: the monotonic clock).
void set_present_clock(uint64_t (*ns)(void));
// Geometry of a window's structure (decorations and content), global.
Rect window_content(WindowPeek w);
Rect window_structure(WindowPeek w);
Rect window_titlebar(WindowPeek w);
bool window_has_grow(WindowPeek w);
bool window_has_zoom(WindowPeek w);
bool window_has_title(WindowPeek w);
// The close and zoom boxes in the title bar, global.
Rect window_goaway_box(WindowPeek w);
Rect window_zoom_box(WindowPeek w);
// Pending activate and deactivate events, delivered before any other.
void post_activate(WindowPeek w, bool active);
bool take_activate(EventRecord *ev, bool remove);
void forget_window_events(WindowPeek w);
// The front window with a non-empty update region.
WindowPeek next_update();
// Resets the desktop, the menu bar, the scrap and the event state (tests).
void ui_reset();
void windows_reset();
void menus_reset();
void scrap_reset();
void cursors_reset();
// Key events record which keys are held.
void keys_note(uint8_t keyCode, bool down);

// Drawing helpers shared by the managers: a desktop overlay drawn above every window while a
// menu or a drag outline is tracked.
using Overlay = void (*)(GrafPtr desktopPort, void *ctx);
void set_overlay(Overlay fn, void *ctx);
// Draws the menu bar into the desktop port (menus.cpp).
void menubar_draw(GrafPtr port);
// Draws a window's controls (controls.cpp), for updates.
void controls_dispose_all(WindowPeek w);

// The dialogs' shared pieces: a line on the program's console, and a push button.
void dialog_console(bool is_error, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void dialog_draw_button(const Rect &r, const std::string &title, bool is_default);
// The file chooser on the desktop (filedialog_screen.cpp): 1 with the chosen full name in
// path, 0 when cancelled.
int16_t file_chooser_on_screen(const TbFileChooser &req, char *path, size_t size);

// Converts a C string to a length-prefixed one (cut at 255).
void pstr_from(const std::string &s, uint8_t *out);
std::string pstr_to(const uint8_t *p);

}  // namespace tbx
