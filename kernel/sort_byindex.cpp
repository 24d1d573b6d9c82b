// The index-range quicksort driven by callbacks, and its callbacks over length-prefixed strings.
#include <cstring>

#include "kel/kel_utils.h"

sort_comparefn sort_compare = nullptr;
sort_swapfn sort_swap = nullptr;
unsigned char (*pstrsort_strings)[256] = nullptr;
void **pstrsort_pointers = nullptr;

extern "C" {

// First element as pivot; the smaller part recursively and the larger by the loop, so the
// depth of recursion stays logarithmic.
void sort_byindex(t_atom_long from, t_atom_long to) {
  if (!sort_compare || !sort_swap) return;
  while (to - from >= 2) {
    t_atom_long pivot = from, i = from + 1, j = to - 1;
    for (;;) {
      while (i < to && sort_compare(i, pivot) < 0) i++;
      while (j > from && sort_compare(j, pivot) > 0) j--;
      if (i >= j) break;
      sort_swap(i, j);
      i++;
      j--;
    }
    if (j == from) {
      from++;
      continue;
    }
    sort_swap(pivot, j);
    if (j - from < to - (j + 1)) {
      sort_byindex(from, j);
      from = j + 1;
    } else {
      sort_byindex(j + 1, to);
      to = j;
    }
  }
}

int16_t pstrsort_compare(t_atom_long i, t_atom_long j) {
  return (int16_t)pstr_compare(pstrsort_strings[j], pstrsort_strings[i]);
}

void pstrsort_swap(t_atom_long i, t_atom_long j) {
  unsigned char held[256];
  pstr_copy(held, pstrsort_strings[i]);
  pstr_copy(pstrsort_strings[i], pstrsort_strings[j]);
  pstr_copy(pstrsort_strings[j], held);
  if (pstrsort_pointers) {
    void *p = pstrsort_pointers[i];
    pstrsort_pointers[i] = pstrsort_pointers[j];
    pstrsort_pointers[j] = p;
  }
}

}  // extern "C"
