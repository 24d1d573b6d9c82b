// Alerts, messages, questions and file choosers: their texts to the console, answered by the
// dialog hook, by the user on the desktop, or by their defaults.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/dialogs.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/textedit.h"
#include "host_internal.h"
#include "ui_internal.h"

namespace tbx {
namespace {
std::atomic<tb_console_hook> console_hook{nullptr};
}  // namespace

void dialog_console(bool is_error, const char *fmt, ...) {
  const tb_console_hook hook_fn = console_hook.load();
  if (!hook_fn) return;
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  hook_fn(is_error ? 1 : 0, line);
}

void dialog_draw_button(const Rect &r, const std::string &title, bool is_default) {
  RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  EraseRect(&r);
  FrameRoundRect(&r, 8, 8);
  if (is_default) {
    Rect outer = r;
    MacInsetRect(&outer, -3, -3);
    PenSize(2, 2);
    FrameRoundRect(&outer, 12, 12);
    PenNormal();
  }
  const int w = TextWidth(title.data(), 0, int16_t(title.size()));
  MoveTo(int16_t((r.left + r.right - w) / 2), int16_t(r.bottom - 6));
  DrawText(title.data(), 0, int16_t(title.size()));
}

namespace {

tb_dialog_hook hook = nullptr;
void *hook_ctx = nullptr;
ModalFilterProcPtr app_filter = nullptr;
int16_t question_up = 0;

// A button: its title, the answer it gives, its place, and its item number as filters see it
// (0: the same as the answer).
struct DialogButton {
  std::string title;
  int16_t answer;
  Rect r;
  int16_t item = 0;
  int16_t item_number() const { return item ? item : answer; }
};

// A dialog's own record; null for what is no window of the desktop.
WinPriv *dialog_priv(DialogPtr d) { return d && is_window(d) ? priv(reinterpret_cast<WindowPeek>(d)) : nullptr; }

TEHandle edit_field(DialogPtr d) {
  WinPriv *p = dialog_priv(d);
  return p ? p->edit_field : nullptr;
}

bool has_selection(TEHandle te) { return (*te)->selStart != (*te)->selEnd; }

// The items of a 'DITL': buttons in order, and the static texts joined.
bool read_items(int16_t id, std::vector<DialogButton> *buttons, std::string *text) {
  Handle h = GetResource(TB_FOURCC('D', 'I', 'T', 'L'), id);
  if (!h || !*h) return false;
  const auto *p = reinterpret_cast<const uint8_t *>(*h);
  const size_t size = size_t(GetHandleSize(h));
  if (size < 2) return false;
  const int count = (p[0] << 8 | p[1]) + 1;
  size_t at = 2;
  for (int i = 1; i <= count; ++i) {
    // placeholder (4), rectangle (8), type (1), length (1), data padded to an even length
    if (at + 14 > size) return false;
    const uint8_t type = p[at + 12] & 0x7F, len = p[at + 13];
    if (at + 14 + len > size) return false;
    std::string data(reinterpret_cast<const char *>(p + at + 14), len);
    if (type == 4 || type == 5 || type == 6) {
      buttons->push_back(DialogButton{data, int16_t(i), Rect{}});
    } else if (type == 8) {
      if (!text->empty()) *text += ' ';
      *text += data;
    }
    at += 14 + len + (len & 1);
  }
  return true;
}

void draw_button(const DialogButton &b, bool is_default) { dialog_draw_button(b.r, b.title, is_default); }

// The answer of an item a filter chose: its button's, the cancel answer for the cancel item 2
// when no button has that number, else none (the dialog stays up).
int16_t answer_for_item(const std::vector<DialogButton> &buttons, int16_t item, int16_t cancel_answer) {
  for (const DialogButton &b : buttons)
    if (b.item_number() == item) return b.answer;
  return item == 2 ? cancel_answer : 0;
}

// Shows a dialog on the desktop and waits for a button, or what a filter answers: the given one
// or the program's, then the standard one (Return for the first button, Escape or the
// command-period for the cancel answer). The close box also cancels.
int16_t run_on_screen(const std::string &title, const std::string &text, std::vector<DialogButton> buttons,
                      int16_t cancel_answer, ModalFilterProcPtr filter) {
  Rect desk;
  tb_desktop_getrect(&desk);
  const int width = 380, text_width = width - 40;
  Rect r{int16_t(desk.bottom / 3), int16_t((desk.right - width) / 2), int16_t(desk.bottom / 3 + 40),
         int16_t((desk.right + width) / 2)};
  Str255 t;
  pstr_from(title, t);
  WindowPtr w = NewCWindow(nullptr, &r, t, false, noGrowDocProc, reinterpret_cast<WindowPtr>(-1), true, 0);
  if (!w) return cancel_answer;
  tb_window_setlayer(w, kWindowLayerTopLevel);
  GrafPtr saved = current_port();
  MacSetPort(w);
  TextFont(systemFont);
  TextSize(12);
  Rect dest{10, 20, 1000, int16_t(20 + text_width)};
  TEHandle te = TENew(&dest, &dest);
  int lines = 1;
  if (te) {
    TESetText(text.data(), int32_t(std::min<size_t>(text.size(), teMaxLength)), te);
    lines = (*te)->nLines;
    (*te)->viewRect.bottom = int16_t(dest.top + lines * (*te)->lineHeight);
  }
  const int height = 10 + lines * 16 + 50;
  SizeWindow(w, width, int16_t(height), false);
  int right = width - 20;
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    it->r = Rect{int16_t(height - 32), int16_t(right - 70), int16_t(height - 12), int16_t(right)};
    right -= 82;
  }
  int16_t cancel_item = 0;
  for (const DialogButton &b : buttons)
    if (b.answer == cancel_answer) cancel_item = b.item_number();
  tb_dialog_setitems(w, buttons.front().item_number(), cancel_item, nullptr);
  if (!filter) filter = app_filter;
  MacShowWindow(w);
  auto draw = [&] {
    MacSetPort(w);
    EraseRect(&w->portRect);
    if (te) TEUpdate(&w->portRect, te);
    for (const DialogButton &b : buttons) draw_button(b, &b == &buttons.front());
  };
  draw();
  int16_t answer = 0;
  while (!answer) {
    EventRecord ev;
    // Releases are taken too: one left by a click outside the dialog would otherwise wait in
    // the queue and end the tracking of the next press on a button.
    if (!WaitNextEvent(mDownMask | mUpMask | keyDownMask, &ev, 6, nullptr)) continue;
    if (ev.what == mouseUp) continue;
    int16_t item = 0;
    if ((filter && filter(w, &ev, &item)) || StdFilterProc(w, &ev, &item)) {
      answer = answer_for_item(buttons, item, cancel_answer);
      continue;
    }
    if (ev.what != mouseDown) continue;
    WindowPtr hit;
    const int16_t part = FindWindow(ev.where, &hit);
    if (hit != w) continue;
    if (part == inGoAway) {
      if (TrackGoAway(w, ev.where)) answer = cancel_answer;
    } else if (part == inDrag) {
      DragWindow(w, ev.where, &desk);
    } else if (part == inContent) {
      Point p = ev.where;
      MacSetPort(w);
      GlobalToLocal(&p);
      for (const DialogButton &b : buttons) {
        if (!MacPtInRect(p, &b.r)) continue;
        Point g = ev.where;
        while (modal_step(&g)) {
        }
        GlobalToLocal(&g);
        if (MacPtInRect(g, &b.r)) answer = b.answer;
      }
    }
    draw();
  }
  if (te) TEDispose(te);
  DisposeWindow(w);
  MacSetPort(saved);
  return answer;
}

// Asks the hook, then the user when a display can answer; else the default answer.
int16_t answer(int16_t kind, const std::string &text, char *reply, size_t reply_size, std::vector<DialogButton> buttons,
               int16_t dflt, int16_t cancel_answer, const std::string &title = "", ModalFilterProcPtr filter = nullptr) {
  if (hook) {
    const int16_t a = hook(kind, text.c_str(), reply, reply_size, hook_ctx);
    if (a >= 0) return a;
    return dflt;
  }
  if (backend().has_input && !buttons.empty())
    return run_on_screen(title, text, std::move(buttons), cancel_answer, filter);
  return dflt;
}

int16_t alert(int16_t id, ModalFilterProcPtr filter) {
  Handle a = GetResource(TB_FOURCC('A', 'L', 'R', 'T'), id);
  if (!a || !*a || GetHandleSize(a) < 10) {
    dialog_console(true, "alert %d: no such alert", int(id));
    return -1;
  }
  const auto *p = reinterpret_cast<const uint8_t *>(*a);
  const int16_t ditl = int16_t(p[8] << 8 | p[9]);
  std::vector<DialogButton> buttons;
  std::string text;
  if (!read_items(ditl, &buttons, &text)) {
    dialog_console(true, "alert %d: its items are missing or damaged", int(id));
    return -1;
  }
  dialog_console(false, "%s", text.c_str());
  const int16_t dflt = buttons.empty() ? 1 : buttons.front().answer;
  const int16_t cancel_answer = buttons.size() > 1 ? buttons[1].answer : dflt;
  return answer(kDialogAlert, text, nullptr, 0, buttons, dflt, cancel_answer, "", filter);
}

}  // namespace
}  // namespace tbx

using namespace tbx;

extern "C" {

void InitDialogs(void *) {}

int16_t Alert(int16_t alertID, ModalFilterProcPtr filter) { return alert(alertID, filter); }
int16_t StopAlert(int16_t alertID, ModalFilterProcPtr filter) { return alert(alertID, filter); }
int16_t NoteAlert(int16_t alertID, ModalFilterProcPtr filter) { return alert(alertID, filter); }
int16_t CautionAlert(int16_t alertID, ModalFilterProcPtr filter) { return alert(alertID, filter); }

Boolean StdFilterProc(DialogPtr dialog, void *event, int16_t *itemHit) {
  const auto *ev = static_cast<const EventRecord *>(event);
  if (!ev || !itemHit || (ev->what != keyDown && ev->what != autoKey)) return false;
  const WinPriv *p = dialog_priv(dialog);
  if (!p) return false;
  const uint8_t c = uint8_t(ev->message & charCodeMask);
  int16_t item = 0;
  if (c == '\r' || c == 3) item = p->default_item;
  if (c == 27 || ((ev->modifiers & cmdKey) && c == '.')) item = p->cancel_item;
  if (!item) return false;
  *itemHit = item;
  return true;
}

int16_t GetStdFilterProc(ModalFilterProcPtr *proc) {
  if (!proc) return paramErr;
  *proc = StdFilterProc;
  return noErr;
}

void DialogCut(DialogPtr dialog) {
  TEHandle te = edit_field(dialog);
  if (!te || !has_selection(te)) return;
  TECut(te);
  TEToScrap();
}

void DialogCopy(DialogPtr dialog) {
  TEHandle te = edit_field(dialog);
  if (!te || !has_selection(te)) return;
  TECopy(te);
  TEToScrap();
}

void DialogPaste(DialogPtr dialog) {
  TEHandle te = edit_field(dialog);
  if (!te) return;
  TEFromScrap();
  TEPaste(te);
}

void DialogDelete(DialogPtr dialog) {
  if (TEHandle te = edit_field(dialog)) TEDelete(te);
}

void tb_dialog_setitems(DialogPtr dialog, int16_t defaultItem, int16_t cancelItem, TEHandle editField) {
  WinPriv *p = dialog_priv(dialog);
  if (!p) return;
  p->default_item = defaultItem;
  p->cancel_item = cancelItem;
  p->edit_field = editField;
}

void tb_set_app_filter(ModalFilterProcPtr filter) { app_filter = filter; }

void tb_set_console_hook(tb_console_hook hook) { console_hook.store(hook); }

int16_t tb_question_up(void) { return question_up; }

void tb_message_box(const char *caption, const char *text) {
  const std::string t = text ? text : "";
  // The caption titles the box on a display; the console line is the message alone.
  dialog_console(true, "%s", t.c_str());
  answer(kDialogMessage, t, nullptr, 0, {DialogButton{"OK", 1, Rect{}}}, 1, 1, caption ? caption : "");
}

int16_t tb_question(const char *text, Boolean cancellable) { return tb_question_titled(text, nullptr, nullptr, cancellable); }

int16_t tb_question_titled(const char *text, const char *yes, const char *no, Boolean cancellable) {
  const std::string t = text ? text : "";
  dialog_console(false, "%s", t.c_str());
  // Items as the save-changes alert numbers them: 1 Yes, 2 Cancel, 3 No.
  std::vector<DialogButton> buttons{DialogButton{yes && *yes ? yes : "Yes", kQuestionYes, Rect{}, 1},
                                    DialogButton{no && *no ? no : "No", kQuestionNo, Rect{}, 3}};
  if (cancellable) buttons.push_back(DialogButton{"Cancel", kQuestionCancel, Rect{}, 2});
  const int16_t cancel_answer = cancellable ? kQuestionCancel : kQuestionNo;
  const int16_t outer = question_up;
  question_up = cancellable ? 2 : 1;
  int16_t a = answer(kDialogQuestion, t, nullptr, 0, buttons, cancel_answer, cancel_answer);
  question_up = outer;
  // An answer the question does not offer counts as dismissing it.
  if (a != kQuestionYes && a != kQuestionNo && !(cancellable && a == kQuestionCancel)) a = cancel_answer;
  return a;
}

int16_t tb_file_dialog(int16_t kind, const char *prompt, char *path, size_t size) {
  if (!path || size == 0) return 0;
  const std::string suggested = kind == kDialogSaveFile ? std::string(path, strnlen(path, size)) : "";
  TbFileChooser req{kind, prompt, nullptr, 1, nullptr, nullptr, suggested.c_str()};
  return tb_file_chooser(&req, path, size) > 0 ? 1 : 0;
}

int16_t tb_file_chooser(const TbFileChooser *req, char *path, size_t size) {
  if (!req || !path || size == 0) return 0;
  const std::string t = req->prompt ? req->prompt : "";
  if (!t.empty()) dialog_console(false, "%s", t.c_str());
  if (hook) {
    std::string reply(size, '\0');
    if (req->kind == kDialogSaveFile && req->name) std::strncpy(reply.data(), req->name, size - 1);
    const int16_t a = hook(req->kind, t.c_str(), reply.data(), size, hook_ctx);
    reply[size - 1] = 0;
    if (a <= 0 || !reply[0]) return 0;
    std::memcpy(path, reply.data(), size);
    return 1;
  }
  if (backend().has_input) return file_chooser_on_screen(*req, path, size);
  return 0;
}

void tb_set_dialog_hook(tb_dialog_hook fn, void *ctx) {
  hook = fn;
  hook_ctx = ctx;
}

}  // extern "C"
