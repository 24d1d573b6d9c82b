// Kernel-internal links between the kernel's own files.
#pragma once

#include <cstdarg>

#include "kel/kel_types.h"

// Whether a class builder is open (the loader keeps one open while an external's main runs).
bool class_builder_isopen();
// The kind code of a class's header entry: 'obex', 'ZEK!' or 0.
uint32_t messlist_kind(const t_messlist *entry1);
// A message table of n entries: header (class record, kind), no entries, terminator.
t_messlist *messlist_alloc(t_class *c, long entries, uint32_t kind);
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
