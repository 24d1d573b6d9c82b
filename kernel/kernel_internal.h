// Kernel-internal links between the kernel's own files.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "kel/kel_critical.h"
#include "kel/kel_linklist.h"
#include "kel/kel_sched.h"
#include "kel/kel_systhread.h"
#include "kel/kel_types.h"

// Whether a class builder is open (the loader keeps one open while an external's main runs).
bool class_builder_isopen();
// The kind code of a class's header entry: 'obex', 'ZEK!' or 0.
uint32_t messlist_kind(const t_messlist *entry1);
// A message table of n entries: header (class record, kind), no entries, terminator.
t_messlist *messlist_alloc(t_class *c, long entries, uint32_t kind);
// The current table (entry 1) of the class that a table, possibly an outgrown one, belongs to.
t_messlist *messlist_current(t_messlist *entry1);
// The object maker's entry that a classic box class takes as its creator, or null. The
// patcher layer, which owns the maker, installs the search at start-up.
typedef t_messlist *(*creator_search_fn)(t_symbol *classname);
extern creator_search_fn kel_creator_search;

// Argument type codes from a variadic list: up to max codes, the first given, ending at 0.
void messlist_readtypes(char out[8], int max, int first, va_list ap);
// The 16 argument words of object_method and its relatives.
void words_read(va_list ap, void *w[16]);
// Calls a method with an object and 16 words.
void *words_call(method m, void *x, void *const w[16]);
// The bytes an object of the class takes: never less than its header.
size_t object_bytes(const t_class *c);

// Holds a list's lock (none for a read-only list) across a compound step, so that a find and
// the change that follows it are one operation. Exit releases what enter took.
struct linklist_hold {
  t_linklist *x;
  bool locked;
  explicit linklist_hold(t_linklist *list);
  ~linklist_hold();
  linklist_hold(const linklist_hold &) = delete;
  linklist_hold &operator=(const linklist_hold &) = delete;
};
// Takes every node out of a list under its lock; linklist_nodes_free frees the taken nodes
// (and their elements with freeobject, when asked) after the lock is left.
t_llelem *linklist_detach(t_linklist *x);
void linklist_nodes_free(t_llelem *nodes, bool free_elements);

// The kernel's own raise of the lockout flag around a change of shared lists: counted, so that
// threads raising and lowering it at once never leave it up or take it down under another.
void lockout_raise();
void lockout_lower();
// Whether the lockout flag is up other than by the calling thread's own setting: a tick asks
// it between passes, its own raise not counted.
bool lockout_raisedelsewhere();
// The C heap, with the heap-call flag up meanwhile.
void *heap_calloc(size_t count, size_t size);
void heap_free(void *p);
// The number of live objects in the validity registry.
size_t object_live_count();
// The main pool's arenas keep their objects' marks of the validity registry in a bitmap at their
// head, one bit for each grain, after the link to the arena before: the registry then costs an
// object one bit instead of a table slot. The pool tells the registry of each arena it takes.
constexpr size_t LIVEARENA_SIZE = 0x40000;
constexpr size_t LIVEARENA_GRAIN = 8;
constexpr size_t LIVEARENA_BITMAP = 16;  // where the bitmap starts
constexpr size_t LIVEARENA_HEADER = LIVEARENA_BITMAP + LIVEARENA_SIZE / LIVEARENA_GRAIN / 8;
void object_live_addarena(char *base);

// What the runtime's own modules and the tests share with the kernel but externals never call:
// start-up, the kernel's globals, pool internals and the console's line store. C linkage, as
// the definitions sit in the kernel's extern "C" blocks.
extern "C" {

struct hashtab;
struct mempool;

// Start-up, in the order kel_kernel_init runs it; each runs once.
void kel_kernel_init(void);
void critical_init(void);
void symbol_init(void);
void mempool_init(void);
void console_init(void);
t_max_err obex_init(void);
void commonsyms_init(void);
void hashtab_classinit(void);
void linklist_classinit(void);
// Runs and frees every quit task, newest first (the program's shut-down).
void quittask_runall(void);

// The kernel lock and the clock lock, made at start-up and never freed.
// Holds the null critical section for a scope: the kernel lock while the scheduler runs in
// overdrive, so a list changed on the main thread and walked on the timer thread is never seen
// half-changed; nothing otherwise.
struct OverdriveLock {
  OverdriveLock() { critical_enter(nullptr); }
  ~OverdriveLock() { critical_exit(nullptr); }
  OverdriveLock(const OverdriveLock &) = delete;
  OverdriveLock &operator=(const OverdriveLock &) = delete;
};
extern t_critical kel_kernel_lock;
extern t_critical kel_clock_lock;
// Set while the scheduler's tick runs on the timer thread.
extern volatile char kel_overdrive;
// The kel receiver's verbose switch: verbose diagnostics only while it is on.
extern volatile char kel_verbose;

// The symbol table's shape; the static symbols in their fixed order, the last one empty.
#define SYMBOL_STATIC_COUNT 510
#define SYMBOL_STATIC_SLOTS 959
#define SYMBOL_CHAINS 2048
extern t_symbol symbol_statics[SYMBOL_STATIC_COUNT];

// The two pools, and blocks larger than the 16-bit sizes externals may ask for.
void *kel_getbytes(size_t size);
void kel_freebytes(void *block, size_t size);
void mempool_counters(struct mempool *pool, long *allocated, long *freed);
void mempool_resetcounters(struct mempool *pool);
// Bytes of the arenas the pools took outside the C heap (from huge-page blocks).
size_t mempool_mappedbytes(void);
extern struct mempool *kel_pool_a;
extern struct mempool *kel_pool_b;
extern volatile short kel_heapcall;  // raised around the kernel's direct C-heap calls
extern volatile short kel_memislow;  // set when an arena could not be had

// The console's line store, read by the console window, the tests and standard output.
long console_linecount(void);
const char *console_line(long index);
// Frees every line; the window follows through the redraw element.
void console_clear(void);
// What the window reads of the store in one step: the line count, how many lines were dropped
// at the limit and how often the store was cleared (both only grow), and the widest line (-1:
// none). The lines are copied out, since another thread may replace them at any time.
struct t_consoleview {
  long count, dropped, clears, widestline;
};
void console_view(t_consoleview *v);
std::vector<std::string> console_lines(long first, long count);
// Copies every line to standard output as it is posted (headless runs).
void console_echo(int on);
// Ends the line standard output is on, so a reader sees it whole before the next line comes;
// called once per visit of the event timer.
void console_echoflush(void);
// Whether a line echoed to standard output waits for its end (console_echoflush writes it).
bool console_echopending(void);
// Called with the text of every error line (the error objects hook in here).
typedef void (*console_errorhook)(const char *text);
void console_seterrorhook(console_errorhook hook);

// The live-object registry behind object_isvalid.
void object_live_add(void *x);
void object_live_remove(void *x);
// Told of every object freed, before its memory goes back: references that must tell a new
// object made at the same address from the old one forget it here. Null: nobody is told.
void object_setfreedhook(void (*hook)(void *x));

// The class record of a message table (entry 1 pointer) or of an object.
t_class *messlist_class(const t_messlist *entry1);
// Fills the top class builder from an existing class record (class_register).
void class_builder_load(t_class *c);
// How deep freeobject calls are nested on this thread.
long freeobject_depth(void);

// The kernel's classes and registries.
extern t_class *hashtab_class;
extern t_class *hashtab_entry_class;
extern t_class *linklist_class;
extern struct hashtab *kel_namespaces;
extern struct hashtab *kel_registry;
extern struct hashtab *kel_registry_pmap;
// Static message entries of the attribute lookups.
extern t_messlist messlist_attr_getdump;
extern t_messlist messlist_attr_setvalueof;

// The object bound to #N, whose entries are the creators of box classes; a creator called
// through it receives no object and its result becomes the newest object (per thread).
extern t_object *object_maker;
t_object *newest_object_get(void);
void newest_object_set(t_object *x);

}  // extern "C"

// A class of small records: objects without inlet and outlet lists, never registered.
t_class *kernel_smallclass(const char *name, method mfree, long size);

// ---- Threads, time and the scheduler ------------------------------------------------------

// Records the calling thread as the main thread (kernel start-up).
void systhread_init(void);
// Records the thread that runs scheduler ticks in overdrive.
void systhread_settimerthread(uint32_t id);
// How many threads wait on a condition (for tests).
int systhread_cond_waitercount(t_systhread_cond c);

// The temporary resource file: made first at start-up, closed and deleted at quit.
void tempresfile_open(void);
void tempresfile_close(void);
// Its resource file reference, -1 when there is none.
int16_t tempresfile_refnum(void);

// Stops the scheduler and empties the global clock list (the delivery's stack-overflow stop).
void sched_overflow(void);
// A stack overflow caught on a tick: the alert, then sched_overflow.
void sched_stackoverflow(void);
// Binds "##suspend##", "##_initialenable_##" and "__takeover".
void sched_init(void);
// One tick: fires due clocks up to pollthrottle passes. Non-zero when it ended early.
int sched_poll(void);
// One timer-driven tick: logical time from the timer time, then sched_poll.
void sched_timerpoll(void);
void sched_starttimer(void);
void sched_stop(void);
// The user's Resume: clears the stopped flag.
void sched_restart(void);
int sched_isstopped(void);
double sched_logicaltime(void);
void sched_setlogicaltime(double t);
// Overdrive on or off (the run loop's switch).
void sched_setoverdrive(int on);
int sched_overdrive(void);
// The kel receiver's settings: values below their minimum are refused (the call returns -1).
int sched_setpollthrottle(t_atom_long n);
int sched_setqueuethrottle(t_atom_long n);
int sched_setslop(double ms);
t_atom_long sched_pollthrottle(void);
t_atom_long sched_queuethrottle(void);
double sched_slop(void);
// The "takedump" listing of the global clock list.
void kel_takedump(void);
// The interrupt chord (Ctrl+period): the window layer installs what tells whether it is down.
void sched_setinterrupthook(int (*down)(void));
// The MIDI input queue's side of the tick: whether input is active (asked once per tick),
// and taking the oldest record and dispatching it (non-zero when there was one).
struct sched_midisource {
  int (*active)(void);
  int (*take_one)(double now);
  void (*stop)(void);  // at quit: the drivers' preferences written, each driver stopped
};
void sched_setmidisource(const struct sched_midisource *source);
// Whether the last tick ran all the passes its throttle allows (rather than ending when
// nothing more was due).
bool sched_lastpollfull(void);
// The global clock list, for the tick: when its head is due (due time at most the logical
// time given), unlinks it and returns what to call with its times as they were (another
// thread may set or free the clock as soon as the lock is left); empties the list; copies its
// clocks in order.
struct t_duecall {
  method fn;
  void *owner;
  double due;
  double logical;
};
bool clocklist_takedue(double logical, t_duecall *out);
// The due time of the global list's head, HUGE_VAL when the list is empty.
double clocklist_headdue(void);
void clocklist_empty(void);
std::vector<struct clock> clocklist_snapshot(void);
// The setclock objects' unset, to which clock_unset hands a clock that one of them holds.
void sched_setsetclockunset(void (*unset)(void *setclock, struct clock *c));
// The thing of "##suspend##": an outlet cell and a byte that keeps the tick off the chord.
struct sched_suspendrecord {
  void *outlet;
  char nochord;
};

// The millisecond timer driver.
void systimer_start(void);
void systimer_stop(void);
void systimer_setinterval(double ms);
int systimer_isrunning(void);
// Milliseconds of the timer's clock: the monotonic clock, or a clock a test installs (null
// puts the monotonic clock back).
double systimer_ms(void);
void systimer_setclock(double (*ms)(void));
// One timer callback as the timer thread makes it, with the generation it was armed with.
void systimer_callback(uint32_t generation);
uint32_t systimer_generation(void);
// The takeover record's run function, and whether an outside engine has taken the scheduler.
void systimer_takeoverpoll(void);
int sched_takeover_inforce(void);
// Set while a tick runs on the timer thread; the flag itself, for the takeover record.
int systimer_intimer(void);
volatile char *systimer_intimerflag(void);
// Whether the caller runs in a timer-thread tick or at interrupt level, where main-thread work
// (deferred calls, refilling the pools) must wait.
inline bool systimer_ininterrupt(void) {
  return systimer_intimer() || __atomic_load_n(&inISR, __ATOMIC_ACQUIRE);
}
// The timer time: written by each callback, read by the timer-driven tick.
double systimer_timertime(void);
void systimer_settimertime(double ms);
// Outside overdrive the timer thread sleeps (a test may give it an idle step, 0 for none): the
// timer time is read from the clock, and the event timer writes it before each visit with
// systimer_refresh. A change of overdrive wakes the thread (systimer_overdrivechanged). The
// step, the count of idle waits begun and the count of callbacks that ran are there for the
// tests.
void systimer_refresh(void);
void systimer_overdrivechanged(void);
void systimer_setidlestep(double ms);
uint64_t systimer_idlewaits(void);
uint64_t systimer_callbacks(void);
// Whether the timer time follows the monotonic clock (the timer runs, no test's clock), and
// the monotonic time (ns) at which it reaches ms (-1 when it does not follow it).
bool systimer_followsclock(void);
int64_t systimer_deadline_ns(double ms);

// Makes the deferred calls' symbol "idlepriority" (the last step of start-up).
void defer_init(void);
// The queue drain's in-drain flag, which a timer-driven tick clears while it runs.
char qelem_setindrain(char on);
// Whether the main queue holds an element (queued elements and deferred calls).
bool qelem_pending(void);

// The kernel's part of one event-timer visit on the main thread: pass and event serial
// numbers, logical time, the queue drain, the pools' spare arenas and, outside overdrive, one
// tick. plug_preevent (kel_hostloop.h) is the same without the tick for a host's own event loop.
void kel_doeventtimerproc(void);
// The pass serial number of the event timer (the loadbang compares its low 7 bits).
uint32_t kel_passserial(void);
// The event timer's thread sleeps until a visit is wanted. eventtimer_nextvisit_ns says when:
// 0 when work waits now (a queued element, an unfinished echoed line, a clock due already, a
// tick that ran all its passes), the monotonic time (ns) at which the next clock falls due,
// or INT64_MAX when nothing is due. eventtimer_wait sleeps until the deadline (INT64_MAX:
// none) or until a wake after the wake serial read before the look; whatever makes work for a
// visit, on any thread, calls eventtimer_wake (a clock set before all others, an element
// queued, a deferred call, MIDI input, a line echoed, a change of overdrive).
int64_t eventtimer_nextvisit_ns(void);
void eventtimer_wake(void);
uint64_t eventtimer_wakeserial(void);
void eventtimer_wait(int64_t deadline_ns, uint64_t serial);
// Between visits (outside overdrive and outside a tick) the logical time follows the timer
// time, as visits every event interval kept it: a clock that an event's dispatch sets counts
// from now, not from the last visit. The pump calls it.
void eventtimer_followtime(void);

// ---- The console ---------------------------------------------------------------------------

// The console object (class "post"), to which the window layer sends "chkmenu", "copy",
// "cut", "clr" and "saveto" (file name, path id; returns 1 on failure).
t_object *console_object(void);
// The window layer's redraw, run on the main thread through the console's redraw element.
void console_setredrawhook(void (*redraw)(void));
// How "saveto" makes its file: created, or an existing one opened without truncation (the
// file layer installs path_createfile). Returns 0 and the file's reference, or an error.
typedef short (*console_createfile)(const char *name, short path, uint32_t type, short *ref);
void console_setcreatefile(console_createfile create);

// The shell's message box for alerts: called with the formatted text, from any thread (the
// shell defers the box to the main thread).
typedef void (*ouchstring_hook)(const char *text);
void ouchstring_sethook(ouchstring_hook hook);
