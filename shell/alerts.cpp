// Alerts and questions: the "Kel Error" box of ouchstring (raised from any thread, shown on the
// main thread), the Yes/No/Cancel questions of advise, and the save question before a changed
// document closes. They show on the desktop, or a scripted answer takes them in headless runs.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kel/kel.h"
#include "kel/kel_alert.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"

namespace {

// The one alert waiting for the main thread; a second one raised before it shows is dropped.
std::mutex pending_lock;
std::string pending_text;
bool pending = false;

std::atomic<bool> nocancel{false};

void show_alert(const char *text) {
  InitCursor();
  tb_message_box("Kel Error", text);
}

void show_pending(t_object *, t_symbol *, short, t_atom *) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(pending_lock);
    text.swap(pending_text);
    pending = false;
  }
  show_alert(text.c_str());
}

bool on_main_thread() { return systhread_ismainthread() && !systimer_ininterrupt() && !isr(); }

// The kernel hands every ouchstring text here, already formatted.
void alert_hook(const char *text) {
  if (on_main_thread()) {
    show_alert(text);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(pending_lock);
    if (pending) return;
    pending = true;
    pending_text = text ? text : "";
  }
  defer_low(nullptr, (method)show_pending, nullptr, 0, nullptr);
}

// A question's text: formatted into 256 characters, then only letters, digits, the plain
// punctuation and blanks kept.
int16_t question(const char *fmt, va_list ap) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  str_keepplain(text);
  InitCursor();
  const bool cancellable = !nocancel.exchange(false);
  return tb_question(text, cancellable);
}

}  // namespace

int shell_takenocancel(void) { return nocancel.exchange(false) ? 1 : 0; }

int16_t shell_asksave(const char *text, bool cancellable) {
  InitCursor();
  return tb_question_titled(text, "Save", "Don't Save", cancellable);
}

namespace {
int16_t ask_window_save(const char *question) { return shell_asksave(question, !shell_takenocancel()); }
}  // namespace

void alerts_init(void) {
  ouchstring_sethook(alert_hook);
  shell_hooks.advise = ask_window_save;
}

extern "C" {

short advise(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int16_t a = question(fmt, ap);
  va_end(ap);
  return a;
}

short wind_advise(struct wind *, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int16_t a = question(fmt, ap);
  va_end(ap);
  return a;
}

void wind_nocancel(void) { nocancel.store(true); }

}  // extern "C"
