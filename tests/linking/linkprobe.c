/* linkprobe: an external whose entry posts an error line through the runtime's console as it
   registers its class. */
#include "kel/kel.h"

static t_messlist *linkprobe_class;

static void *linkprobe_new(void) { return newobject(linkprobe_class); }

int main(void) {
  setup(&linkprobe_class, (method)linkprobe_new, 0, (short)sizeof(t_object), 0, 0);
  error("linkprobe: %s", "reached the runtime's console");
  return 0;
}
