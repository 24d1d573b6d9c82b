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

// ---- Threads, time and the scheduler ------------------------------------------------------

// Records the calling thread as the main thread (kernel start-up).
void systhread_init(void);
// Records the thread that runs scheduler ticks in overdrive.
void systhread_settimerthread(uint32_t id);

// The temporary resource file: made first at start-up, closed and deleted at quit.
void tempresfile_open(void);
void tempresfile_close(void);
// Its resource file reference, -1 when there is none.
int16_t tempresfile_refnum(void);
