// Test programs start the kernel once, as the runtime does, before any test runs.
#include <gtest/gtest.h>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  kel_kernel_init();
  return RUN_ALL_TESTS();
}
