// The memory monitor: a reserve of memory the Memory Manager may eat into when an allocation
// would fail, a warning once memory runs low, and the kernel's memory-is-low flag that makes
// object creation refuse new work. The runtime's own handle allocations are marked so that the
// reserve is never given up for them.
#include "kel/kel.h"
#include "kel/kel_app.h"
#include "kel/kel_systhread.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/memory.h"

namespace {

constexpr Size kReserveSize = 60000;
constexpr Size kReserveStep = 5000;
constexpr Size kLevelLow = 40000;
constexpr short kAlertLow = 1300;  // 1302 minus level 2; 1301 is level 1
constexpr uint32_t kCheckTicks = 3;

Handle reserve = nullptr;
short previous_level = 3;
uint32_t last_check = 0;
// Set around the runtime's own allocations, on the thread that makes them: another thread's
// allocation at the same time still gets the reserve.
thread_local short own_allocation = 0;

// The report of a handle call made on the timer thread in overdrive, where it is not safe.
void check_thread(const char *what) {
  if (sched_overdrive() && systhread_istimerthread()) post_checkfailed("%s in overdrive", what);
}

struct OwnAllocation {
  OwnAllocation() { own_allocation++; }
  ~OwnAllocation() { own_allocation--; }
};

Size reserve_size() { return reserve ? GetHandleSize(reserve) : 0; }

short level_of(Size size) { return size >= kReserveSize ? 3 : size >= kLevelLow ? 2 : 1; }

void refill() {
  if (!reserve) return;
  while (GetHandleSize(reserve) < kReserveSize && MemError() == noErr)
    if (growhandle(reserve, GetHandleSize(reserve) + kReserveStep)) break;
}

}  // namespace

int32_t memmonitor_growzone(Size) {
  if (!own_allocation && reserve) {
    const Size left = GetHandleSize(reserve);
    if (left <= kReserveStep) return 0;
    SetHandleSize(reserve, left - kReserveStep);
    return 1;
  }
  __atomic_store_n(&kel_memislow, 1, __ATOMIC_RELAXED);
  if (kel_verbose) post("mem monitor: setting g_kel_memislow (%ld left)", long(reserve_size()));
  return 0;
}

void memmonitor_init(void) {
  if (!tb_get_growzone()) SetGrowZone(memmonitor_growzone);
  if (!reserve) reserve = newhandle(kReserveSize);
  previous_level = 3;
  last_check = TickCount();
}

void memmonitor_check(void) {
  refill();
  const short level = level_of(reserve_size());
  if (level < previous_level) {
    if (reserve) {
      check_thread("growhandle");
      OwnAllocation own;
      SetHandleSize(reserve, 0);
    }
    Alert(int16_t(kAlertLow + 2 - level), nullptr);
    refill();
    kel_memislow = 1;
    if (kel_verbose) post("setting g_kel_memislow from memcheck");
  }
  previous_level = level;
}

void memmonitor_idle(void) {
  const uint32_t now = TickCount();
  if (now - last_check < kCheckTicks) return;
  last_check = now;
  memmonitor_check();
}

Handle memmonitor_reserve(void) { return reserve; }

void memmonitor_free(void) {
  if (reserve) DisposeHandle(reserve);
  reserve = nullptr;
  if (tb_get_growzone() == memmonitor_growzone) SetGrowZone(nullptr);
}

extern "C" {

Handle newhandle(t_atom_long size) {
  check_thread("newhandle");
  OwnAllocation own;
  return NewHandle(Size(size));
}

short growhandle(Handle h, t_atom_long size) {
  if (size < 0) return -1;
  check_thread("growhandle");
  OwnAllocation own;
  SetHandleSize(h, Size(size));
  return MemError() ? 1 : 0;
}

}  // extern "C"
