// The Event Manager: the one event queue, internal messages and the pump, activate and update
// events, WaitNextEvent, the button and pointer, and the modal loops' input step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <utility>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "host_internal.h"
#include "platsys/clock.h"
#include "ui_internal.h"

namespace tbx {
namespace {

// A pointer move: queued in order with the other input, never answered as an event.
constexpr int16_t kMouseMoved = 0x7F01;

struct Internal {
  int32_t kind;
  std::string data;
  bool has_data;
};

struct Queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<EventRecord> events;
  std::deque<Internal> internal;
  uint16_t system_mask = everyEvent;
  // The state the processed input left: pointer, button, modifiers.
  Point mouse{0, 0};
  Point latest{0, 0};  // where the pointer is now: the last input posted
  bool down = false;
  uint16_t mods = 0;
  bool end_wait = false;  // tb_end_wait: the next (or current) wait for events returns at once
};

Queue &queue() {
  static Queue q;
  return q;
}

struct Activate {
  WindowPeek w;
  bool active;
};
std::deque<Activate> activates;

tb_internal_hook internal_hook = nullptr;
void *internal_ctx = nullptr;
tb_eventtimer_hook timer_hook = nullptr;
void *timer_ctx = nullptr;

const Backend headless_backend{"headless", false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr};
const Backend *current_backend = &headless_backend;
std::atomic<const BackendWait *> device_wait{nullptr};
// Set while the main thread waits on the display: a post from another thread then wakes it.
std::atomic<bool> waiting_on_device{false};

// Another thread's post ends a wait on the display (the display's own input ends it anyway).
void wake_device() {
  if (!waiting_on_device.load()) return;
  if (const BackendWait *w = device_wait.load()) w->wake();
}

bool is_mouse(int16_t what) { return what == mouseDown || what == mouseUp || what == kMouseMoved; }

// Applies an input event to the state (called under the queue's lock).
void apply(Queue &q, const EventRecord &ev) {
  if (is_mouse(ev.what)) q.mouse = ev.where;
  if (ev.what == mouseDown) q.down = true;
  if (ev.what == mouseUp) q.down = false;
  if (ev.what != kMouseMoved) q.mods = ev.modifiers & ~(btnState | activeFlag);
}

uint16_t modifiers_now(const Queue &q) { return uint16_t(q.mods | (q.down ? 0 : btnState)); }

void fill_null(EventRecord *ev) {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  ev->what = nullEvent;
  ev->message = 0;
  ev->when = ticks_now();
  ev->where = q.mouse;
  ev->modifiers = modifiers_now(q);
}

// Answers the next event for the mask: activates, then queued input, then updates.
bool next_event(uint16_t mask, EventRecord *ev, bool remove) {
  if ((mask & activMask) && take_activate(ev, remove)) return true;
  if (queue_take(mask, ev, remove)) return true;
  if (mask & updateMask) {
    if (WindowPeek w = next_update()) {
      fill_null(ev);
      ev->what = updateEvt;
      ev->message = reinterpret_cast<uintptr_t>(w);
      return true;
    }
  }
  return false;
}

}  // namespace

void set_backend(const Backend *b) {
  current_backend = b ? b : &headless_backend;
  device_wait.store(nullptr);
}

void set_backend_wait(const BackendWait *w) { device_wait.store(w); }
const Backend &backend() { return *current_backend; }

void queue_push(const EventRecord &ev) {
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> lock(q.m);
    q.events.push_back(ev);
    if (is_mouse(ev.what)) q.latest = ev.where;
  }
  q.cv.notify_all();
  wake_device();
}

bool queue_take(uint16_t mask, EventRecord *ev, bool remove) {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  mask &= q.system_mask;
  for (auto it = q.events.begin(); it != q.events.end();) {
    if (it->what == kMouseMoved) {
      // Moves before the answered event take effect only when events are taken.
      if (remove) {
        apply(q, *it);
        it = q.events.erase(it);
      } else {
        ++it;
      }
      continue;
    }
    if (it->what >= 0 && it->what < 16 && (mask & (1u << it->what))) {
      *ev = *it;
      if (remove) {
        apply(q, *it);
        q.events.erase(it);
      }
      return true;
    }
    ++it;
  }
  return false;
}

void queue_wait(int ms) {
  if (ms <= 0) return;
  Queue &q = queue();
  std::unique_lock<std::mutex> lock(q.m);
  q.cv.wait_for(lock, std::chrono::milliseconds(ms),
                [&] { return !q.events.empty() || !q.internal.empty() || q.end_wait; });
}

// Takes a request to end the wait for events.
static bool take_end_wait() {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  return std::exchange(q.end_wait, false);
}

// The wait for events: on the display when it can be waited for, so that its input ends the
// wait at once, else on the event queue.
static void events_wait(int ms) {
  const BackendWait *w = device_wait.load();
  if (ms <= 0 || !w) return queue_wait(ms);
  waiting_on_device.store(true);
  bool waiting;
  {
    Queue &q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    waiting = !q.events.empty() || !q.internal.empty() || q.end_wait;
  }
  if (!waiting) w->wait(ms);
  waiting_on_device.store(false);
}

Point mouse_global() {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  return q.mouse;
}

bool mouse_down() {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  return q.down;
}

ModalStep modal_step_for(Point *global, int ms) {
  tb_pump();
  Queue &q = queue();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  auto pointer_input = [&] {
    for (const EventRecord &ev : q.events)
      if (ev.what == kMouseMoved || ev.what == mouseUp) return true;
    return !q.internal.empty();
  };
  for (;;) {
    int wait_ms = 10;
    {
      std::unique_lock<std::mutex> lock(q.m);
      // The next pointer move or release, in order; other input waits in the queue.
      for (auto it = q.events.begin(); it != q.events.end(); ++it) {
        if (it->what != kMouseMoved && it->what != mouseUp) continue;
        EventRecord ev = *it;
        q.events.erase(it);
        apply(q, ev);
        if (global) *global = q.mouse;
        return ev.what == mouseUp ? ModalStep::kReleased : ModalStep::kMoved;
      }
      if (global) *global = q.mouse;
      if (!q.down) return ModalStep::kReleased;
      // Without an input device the button counts as released, so no loop waits for ever.
      if (!backend().has_input) {
        q.down = false;
        return ModalStep::kReleased;
      }
      if (ms >= 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return ModalStep::kHeld;
        wait_ms = std::clamp(int(std::chrono::ceil<std::chrono::milliseconds>(left).count()), 1, 10);
      }
    }
    if (backend().poll) backend().poll();
    {
      // Woken by pointer input or an internal message only: a key waiting in the queue must
      // not make the loop spin.
      std::unique_lock<std::mutex> lock(q.m);
      q.cv.wait_for(lock, std::chrono::milliseconds(wait_ms), pointer_input);
    }
    tb_pump();
  }
}

bool modal_step(Point *global) { return modal_step_for(global, -1) != ModalStep::kReleased; }

void post_activate(WindowPeek w, bool active) {
  // A deactivate and activate of the same window cancel out.
  for (auto it = activates.begin(); it != activates.end(); ++it) {
    if (it->w == w && it->active != active) {
      activates.erase(it);
      return;
    }
  }
  activates.push_back(Activate{w, active});
}

bool take_activate(EventRecord *ev, bool remove) {
  if (activates.empty()) return false;
  Activate a = activates.front();
  if (remove) activates.pop_front();
  fill_null(ev);
  ev->what = activateEvt;
  ev->message = reinterpret_cast<uintptr_t>(a.w);
  ev->modifiers = uint16_t((ev->modifiers & ~activeFlag) | (a.active ? activeFlag : 0));
  return true;
}

void forget_window_events(WindowPeek w) {
  std::erase_if(activates, [w](const Activate &a) { return a.w == w; });
}

void queue_reset() {
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> lock(q.m);
    q.events.clear();
    q.internal.clear();
    q.down = false;
    q.mods = 0;
    q.mouse = q.latest = Point{0, 0};
    q.system_mask = everyEvent;
  }
  activates.clear();
  internal_hook = nullptr;
  internal_ctx = nullptr;
  timer_hook = nullptr;
  timer_ctx = nullptr;
}

}  // namespace tbx

using namespace tbx;

extern "C" {

void tb_post_event(const EventRecord *ev) {
  if (ev) queue_push(*ev);
}

void tb_post_mouse(int16_t what, Point global, uint16_t modifiers) {
  if (what != mouseDown && what != mouseUp) return;
  EventRecord ev{what, 0, ticks_now(), global, uint16_t(modifiers & ~btnState)};
  queue_push(ev);
}

void tb_post_mousemove(Point global) {
  EventRecord ev{kMouseMoved, 0, ticks_now(), global, 0};
  queue_push(ev);
}

void tb_post_key(int16_t what, uint8_t charCode, uint8_t keyCode, uint16_t modifiers) {
  if (what != keyDown && what != keyUp && what != autoKey) return;
  EventRecord ev{what, uintptr_t(keyCode) << 8 | charCode, ticks_now(), mouse_global(), modifiers};
  keys_note(keyCode, what != keyUp);
  queue_push(ev);
}

void tb_post_appactive(Boolean active) {
  // The active document window loses its activation while the program is in the background
  // and gets it back on return.
  if (WindowPeek w = reinterpret_cast<WindowPeek>(FrontNonFloatingWindow())) {
    if (w->hilited != bool(active)) {
      w->hilited = active;
      post_activate(w, active);
      desktop_damage(window_titlebar(w));
    }
  }
  EventRecord ev{osEvt, uintptr_t(suspendResumeMessage) << 24 | (active ? resumeFlag : 0), ticks_now(), mouse_global(),
                 0};
  queue_push(ev);
}

void tb_post_internal(int32_t kind, const char *data) {
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> lock(q.m);
    q.internal.push_back(Internal{kind, data ? data : "", data != nullptr});
  }
  q.cv.notify_all();
  wake_device();
}

void tb_end_wait(void) {
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> lock(q.m);
    q.end_wait = true;
  }
  q.cv.notify_all();
  wake_device();
}

void tb_set_internal_hook(tb_internal_hook fn, void *ctx) {
  internal_hook = fn;
  internal_ctx = ctx;
}

void tb_set_eventtimer_hook(tb_eventtimer_hook fn, void *ctx) {
  timer_hook = fn;
  timer_ctx = ctx;
}

void tb_pump(void) {
  // A hook that itself waits for events must not re-enter the pump.
  static thread_local bool pumping = false;
  if (pumping) return;
  pumping = true;
  std::deque<Internal> batch;
  {
    Queue &q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    batch.swap(q.internal);
  }
  for (const Internal &m : batch)
    if (internal_hook) internal_hook(m.kind, m.has_data ? m.data.c_str() : nullptr, internal_ctx);
  if (timer_hook) timer_hook(timer_ctx);
  pumping = false;
}

Boolean WaitNextEvent(uint16_t mask, EventRecord *ev, uint32_t sleep, RgnHandle) {
  if (!ev) return false;
  // The sleep is real time, whatever clock the ticks come from; 0 polls without waiting.
  const uint64_t deadline = sysclock_ns() + uint64_t(sleep) * 1000000000u / 60;
  for (;;) {
    tb_pump();
    if (backend().poll) backend().poll();
    if (next_event(mask, ev, true)) return true;
    if (take_end_wait()) break;
    // What changed is shown once the display's refresh allows; with nothing changed there is
    // nothing to composite or present, and the wait lasts until input, a message or the end.
    int64_t present_in = desktop_present_wait();
    if (present_in == 0) {
      desktop_present();
      present_in = desktop_present_wait();
    }
    const uint64_t now = sysclock_ns();
    if (now >= deadline) break;
    uint64_t wait = deadline - now;
    if (present_in > 0) wait = std::min(wait, uint64_t(present_in));
    events_wait(int((wait + 999999) / 1000000));
  }
  fill_null(ev);
  return false;
}

Boolean GetNextEvent(uint16_t mask, EventRecord *ev) { return WaitNextEvent(mask, ev, 0, nullptr); }

Boolean EventAvail(uint16_t mask, EventRecord *ev) {
  if (!ev) return false;
  if (next_event(mask, ev, false)) return true;
  fill_null(ev);
  return false;
}

void FlushEvents(uint16_t mask, uint16_t stopMask) {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  for (auto it = q.events.begin(); it != q.events.end();) {
    if (it->what >= 0 && it->what < 16 && (stopMask & (1u << it->what))) break;
    if (it->what >= 0 && it->what < 16 && (mask & (1u << it->what))) {
      apply(q, *it);
      it = q.events.erase(it);
    } else {
      ++it;
    }
  }
}

void SetEventMask(uint16_t mask) {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  q.system_mask = mask;
}

// The pointer now, though events before its moves may still wait in the queue.
void GetMouse(Point *pt) {
  if (!pt) return;
  Queue &q = queue();
  {
    std::lock_guard<std::mutex> lock(q.m);
    *pt = q.latest;
  }
  GlobalToLocal(pt);
}

Boolean Button(void) { return mouse_down(); }

Boolean StillDown(void) {
  tb_pump();
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  if (!q.down) return false;
  for (const EventRecord &e : q.events)
    if (e.what == mouseUp || e.what == mouseDown) return false;
  return true;
}

Boolean WaitMouseUp(void) {
  Point p;
  return modal_step(&p);
}

uint16_t tb_modifiers(void) {
  Queue &q = queue();
  std::lock_guard<std::mutex> lock(q.m);
  return modifiers_now(q);
}

void SystemClick(const EventRecord *, GrafPtr) {}
Boolean DIBadMount(Point, int32_t) { return false; }

void Delay(int32_t ticks, uint32_t *final) {
  const uint64_t deadline = sysclock_ns() + uint64_t(std::max(ticks, int32_t(0))) * 1000000000u / 60;
  for (;;) {
    tb_pump();
    const uint64_t now = sysclock_ns();
    if (now >= deadline) break;
    queue_wait(int(std::min<uint64_t>((deadline - now) / 1000000 + 1, 16)));
  }
  if (final) *final = ticks_now();
}

}  // extern "C"
