// Runs a table of cases and reports each failing one with its box text and inputs.
#pragma once

#include <gtest/gtest.h>

#include "kernel/inout_internal.h"
#include "objects_support.h"

inline void check_cases(const std::vector<ObjCase> &cases) {
  for (const ObjCase &c : cases) {
    std::string inputs;
    for (const Input &in : c.inputs) inputs += " [" + std::to_string(in.inlet) + "] " + in.message;
    EXPECT_EQ(run(c.box, c.inputs), c.out) << c.box << inputs;
  }
}
