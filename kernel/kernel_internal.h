// Kernel-internal links between the kernel's own files.
#pragma once

#include <cstdarg>

#include "kel/kel_linklist.h"
#include "kel/kel_types.h"

// Whether a class builder is open (the loader keeps one open while an external's main runs).
bool class_builder_isopen();
// The kind code of a class's header entry: 'obex', 'ZEK!' or 0.
uint32_t messlist_kind(const t_messlist *entry1);
// A message table of n entries: header (class record, kind), no entries, terminator.
t_messlist *messlist_alloc(t_class *c, long entries, uint32_t kind);
// The current table (entry 1) of the class that a table, possibly an outgrown one, belongs to.
t_messlist *messlist_current(t_messlist *entry1);
// The object maker's entries that classic box classes take as their creators.
t_messlist *object_maker_findcreator(t_symbol *classname);

// Argument type codes from a variadic list: up to max codes, the first given, ending at 0.
void messlist_readtypes(char out[8], int max, int first, va_list ap);
// The 16 argument words of object_method and its relatives.
void words_read(va_list ap, void *w[16]);
// Calls a method with an object and 16 words.
void *words_call(method m, void *x, void *const w[16]);
// The bytes an object of the class takes: never less than its header.
size_t object_bytes(const t_class *c);

// The shell's message box for alerts: called with the formatted text, from any thread (the
// shell defers the box to the main thread).
typedef void (*ouchstring_hook)(const char *text);
void ouchstring_sethook(ouchstring_hook hook);

// Stops the scheduler and empties the global clock list (the stack guard's overflow path).
void sched_overflow(void);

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
// The C heap, with the heap-call flag up meanwhile.
void *heap_calloc(size_t count, size_t size);
void heap_free(void *p);
// The number of live objects in the validity registry.
size_t object_live_count();
