// The shared methods that do nothing: what lookups answer for a missing selector.
#include "kel/kel_class.h"

extern "C" {

void *nullfn(void) { return nullptr; }
void *callback_new(void) { return nullptr; }
void *method_false(void) { return nullptr; }
void *method_true(void) { return (void *)1; }

}  // extern "C"
