// Test programs start the runtime's layers once, as the runtime does, before any test runs.
#include <gtest/gtest.h>

#include "kel/kel.h"
#include "shell/shell_internal.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  kel_runtime_init();
  return RUN_ALL_TESTS();
}
