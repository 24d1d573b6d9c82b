// Kernel-internal message evaluation: the two evaluators, dollar expansion and the shared
// instance counter.
#pragma once

#include "kel/kel_atom.h"
#include "kel/kel_binbuf.h"

// Evaluates count atoms; argv[0] is argument 0, argv[1..argc-1] the $1.. arguments. Returns
// the result of the last method called.
void *message_eval_atoms(t_atom_long count, const t_atom *atoms, short argc, const t_atom *argv, void *receiver);
void *message_eval_binbuf(t_binbuf *x, short argc, const t_atom *argv, void *receiver);
// The symbol of argument text[0]'s text followed by the rest of text; null when out of range.
t_symbol *dollarsym_expand(const char *text, short argc, const t_atom *argv);
// "f1".."f9" give a float 0 and "i1".."i9" a long 0 (the text after '#'); 1 when recognised.
short eval_placeholder_zero(const char *text, t_atom *a);
// The buffer's message the calling thread is sending, while it is sent, when it held dollar
// atoms: its atoms as written, the atoms sent in their place, their count and the receiver.
// Count 0 otherwise (also inside a method that a message without dollar atoms called).
typedef struct evalwritten {
  const t_atom *written;
  const t_atom *sent;
  int count;
  void *receiver;
} t_evalwritten;
t_evalwritten eval_written();
// The calling thread's message-stack top, in atoms (0 when no evaluation runs).
int message_stack_top();
// The process-wide instance counter (1000 at start): argument 0 of evaluated documents.
t_atom_long instance_counter_next();
// The table store's maker of a table from a handle of longs, installed by the table objects.
typedef void *(*binbuf_tablehook)(char **values, t_atom_long count);
void binbuf_settablehook(binbuf_tablehook hook);
// A loaded document: a table file becomes a table, anything else is evaluated.
void *binbuf_evaldocument(t_binbuf *x, short argc, t_atom *argv, void *receiver);
