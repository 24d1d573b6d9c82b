// Interface boxes draw at the display's rate: a box draws at most once a display frame. A
// redraw asked for again within the frame it last drew in is held and made at the start of
// the next frame by the event timer's visit, so a value arriving a thousand times a second is
// drawn about sixty times, always the newest one, and the scheduler never waits for drawing.
#include <atomic>
#include <climits>
#include <unordered_map>
#include <vector>

#include "kernel/kernel_internal.h"
#include "platsys/clock.h"
#include "shell/ui/uibox.h"

namespace {

struct FrameEntry {
  int64_t frame = -1;  // the frame the box last drew in
  bool held = false;
  t_uiboxagain again = nullptr;
  void *arg = nullptr;
  t_uiboxdraw draw = nullptr;
};

// Main thread only: the redraw elements, the event timer's visits and the frees run there.
struct FramePace {
  std::unordered_map<const t_box *, FrameEntry> boxes;
  std::vector<const t_box *> held;  // in the order the redraws were asked for
  uint64_t (*clock)(void) = nullptr;
  bool flushing_forced = false;
  uint64_t drawn = 0;
};

FramePace &pace() {
  static FramePace p;
  return p;
}

// The start of the next frame, read by the event timer's thread to plan its next visit:
// INT64_MAX while nothing is held.
std::atomic<int64_t> due{INT64_MAX};

uint64_t now_ns() {
  const FramePace &p = pace();
  return p.clock ? p.clock() : uint64_t(platsys_monotonic_ns());
}

int64_t frame_of(uint64_t ns) { return int64_t(ns / kUiboxFrameNs); }

void note_due() {
  const FramePace &p = pace();
  if (p.held.empty()) {
    due.store(INT64_MAX, std::memory_order_relaxed);
    return;
  }
  // On the pace's clock: the monotonic one, which the event timer plans with, unless a test
  // gave its own.
  const uint64_t next = uint64_t(frame_of(now_ns()) + 1) * kUiboxFrameNs;
  const int64_t was = due.exchange(int64_t(next), std::memory_order_relaxed);
  // The event timer's thread may be asleep with no visit planned: it looks again.
  if (was == INT64_MAX) eventtimer_wake();
}

}  // namespace

bool uibox_frameready(t_box *b, t_uiboxagain again, void *arg, t_uiboxdraw draw) {
  FramePace &p = pace();
  FrameEntry &e = p.boxes[b];
  const int64_t frame = frame_of(now_ns());
  if (p.flushing_forced || e.frame != frame) {
    p.drawn++;
    e.frame = frame;
    e.held = false;  // a held redraw still listed is skipped at the flush
    return true;
  }
  // Drawn in this frame already: the newest value waits for the next one.
  e.again = again;
  e.arg = arg;
  e.draw = draw;
  if (!e.held) {
    e.held = true;
    p.held.push_back(b);
    note_due();
  }
  return false;
}

int uibox_frameflush(int force) {
  FramePace &p = pace();
  if (p.held.empty()) return 0;
  const int64_t frame = frame_of(now_ns());
  std::vector<const t_box *> batch;
  batch.swap(p.held);
  const bool was = p.flushing_forced;
  p.flushing_forced = force != 0;
  int drawn = 0;
  for (const t_box *b : batch) {
    auto it = p.boxes.find(b);
    // A box freed meanwhile left the table; one drawn by its own element since is not held.
    if (it == p.boxes.end() || !it->second.held) continue;
    if (!force && it->second.frame == frame) {
      p.held.push_back(b);  // it drew in this frame: the next one draws it
      continue;
    }
    it->second.held = false;
    if (const t_uiboxagain again = it->second.again) {
      // The redraw may free boxes or hold others again; the entry is not touched after it.
      again(it->second.arg, it->second.draw);
      drawn++;
    }
  }
  p.flushing_forced = was;
  note_due();
  return drawn;
}

uint64_t uibox_framedrawn(void) { return pace().drawn; }

int64_t uibox_framedue(void) { return due.load(std::memory_order_relaxed); }

void uibox_frameforget(t_box *b) {
  FramePace &p = pace();
  auto it = p.boxes.find(b);
  if (it == p.boxes.end()) return;
  if (it->second.held)
    for (auto h = p.held.begin(); h != p.held.end(); ++h)
      if (*h == b) {
        p.held.erase(h);
        break;
      }
  p.boxes.erase(it);
  note_due();
}

void uibox_setframeclock(uint64_t (*clock)(void)) {
  FramePace &p = pace();
  p.clock = clock;
  note_due();
}

void uibox_framereset(void) {
  FramePace &p = pace();
  p.boxes.clear();
  p.held.clear();
  p.flushing_forced = false;
  note_due();
}
