/* A library that knows only the C library: it reports through the C library's error(3) and
   says how many messages that counted. */
#include <error.h>

unsigned libc_error_user_report(void) {
  unsigned before = error_message_count;
  error(0, 0, "%s", "a report through the C library");
  return error_message_count - before;
}
