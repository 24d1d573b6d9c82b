// Shuffling a linked list with the runtime's generator: one swap per index, each under the lock.
#include "kel/kel_linklist.h"
#include "kel/kel_utils.h"

extern "C" void linklist_shuffle(t_linklist *x) {
  if (!x) return;
  t_atom_long count = x->count;
  for (t_atom_long i = 0; i < count; i++) linklist_swap(x, i, rerand() % count);
}
