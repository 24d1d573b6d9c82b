/* An external calling a function that no library defines: linking it must fail. */
#include "kel/kel.h"

void kel_nowhere_defined(void);

int main(void) {
  kel_nowhere_defined();
  post("never loaded");
  return 0;
}
