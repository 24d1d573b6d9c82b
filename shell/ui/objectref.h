// References to objects that tell an object from a new one made later at the same address: a
// watched object has a serial, and freeing it forgets the serial.
#pragma once

#include <cstdint>

// The serial of a live object, given on its first watch; 0 for null.
uint64_t objectref_watch(void *x);
// Whether x is still the object that was watched under that serial (false once it was freed,
// also when another object now lives at its address). Reads nothing of x.
bool objectref_is(void *x, uint64_t serial);
// Starts watching frees (once; the interface layer's start-up and its first use).
void objectref_init(void);
