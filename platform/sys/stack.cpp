// The calling thread's stack bounds, from the thread's attributes.
#include <pthread.h>

#include "platsys/stack.h"

extern "C" uintptr_t sysstack_lowest(size_t *size) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr)) return 0;
  void *addr = nullptr;
  size_t bytes = 0;
  int err = pthread_attr_getstack(&attr, &addr, &bytes);
  pthread_attr_destroy(&attr);
  if (err) return 0;
  if (size) *size = bytes;
  return (uintptr_t)addr;
}
