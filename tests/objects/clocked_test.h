// A test fixture for objects on a scheduler driven by the test: the clock list emptied, logical
// time at 0, and outputs stamped with the logical time they came at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "objects_support.h"

class ClockedTest : public ::testing::Test {
 protected:
  using Lines = std::vector<std::string>;
  void SetUp() override {
    clocklist_empty();
    sched_restart();
    sched_resume();
    sched_setoverdrive(0);
    sched_setpollthrottle(1000);
    sched_setslop(25);
    set_time(0);
    rec_take();
  }
  void TearDown() override {
    for (auto it = objs_.rbegin(); it != objs_.rend(); ++it) release(*it);
    objs_.clear();
    clocklist_empty();
  }
  // An object freed when the test ends.
  t_object *obj(const std::string &box) {
    t_object *x = make(box);
    EXPECT_NE(x, nullptr) << box;
    if (x) objs_.push_back(x);
    return x;
  }
  void set_time(double t) {
    now_ = t;
    sched_setlogicaltime(t);
  }
  // What came out since the last call, each entry led by the time it came at.
  Lines take() {
    Lines out;
    for (auto &e : rec_take()) out.push_back(stamp(now_) + e);
    return out;
  }
  // Runs the scheduler one pass per millisecond up to and including t, collecting outputs.
  Lines run_to(double t) {
    Lines out = take();
    while (now_ < t) {
      set_time(now_ + 1);
      sched_poll();
      for (auto &e : take()) out.push_back(e);
    }
    return out;
  }
  static std::string stamp(double t) { return std::to_string((long)t) + ": "; }
  double now_ = 0;
  std::vector<t_object *> objs_;
};
