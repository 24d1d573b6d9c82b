// Runs a call while files may grow to no more than a given size, for tests of writes that fail.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

template <typename Fn>
void with_file_size_limit(rlim_t limit, Fn fn) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = limit;
  // A write past the limit then fails with an error instead of ending the program.
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  fn();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, handler);
}
