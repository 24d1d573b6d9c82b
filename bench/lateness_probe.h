// A receiver for the timing benchmarks: each bang records its lateness, the timer's time when
// it arrives less the logical time it was due, in milliseconds.
#pragma once

#include <vector>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"

struct LatenessProbe {
  t_object ob;
};

// The lateness of every bang received, in arrival order.
inline std::vector<double> lateness;

inline void *latenessprobe_bang(LatenessProbe *) {
  double due;
  clock_getftime(&due);
  lateness.push_back(systimer_gettime() - due);
  return nullptr;
}

// The probe's class, made on first use.
inline t_class *latenessprobe_class() {
  static t_class *c = [] {
    t_class *k = class_new("lateness_probe", nullptr, nullptr, sizeof(LatenessProbe), nullptr, 0);
    k->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    class_addmethod(k, (method)latenessprobe_bang, "bang", A_NOTHING);
    return k;
  }();
  return c;
}
