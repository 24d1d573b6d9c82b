// libFuzzer target: compiles arbitrary bytes as an expression and evaluates what compiles, with
// a table and every variable slot set. A compile either fails with no nodes or gives a node array
// whose evaluation consumes it exactly up to its end node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/expr_internal.h"

namespace {

int32_t g_vals[4] = {1, -2, 3, 2147483647};
bool tab_get(t_symbol *name, int32_t **vals, int32_t *size) {
  if (name != gensym("t")) return false;
  *vals = g_vals;
  *size = 4;
  return true;
}
void tab_store(t_symbol *, int32_t index, int32_t value) {
  if (index < 0 || index >= 4) std::abort();
  g_vals[index] = value;
}
const ex_tablestore kStore{tab_get, tab_store};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (kel_kernel_init(), ex_settablestore(&kStore), true);
  (void)started;
  if (size > 1024) return 0;
  std::string text((const char *)data, size);
  ex_prog p;
  if (ex_compile(text.c_str(), &p) != 0) {
    if (!p.nodes.empty()) std::abort();
    return 0;
  }
  if (p.nodes.empty() || p.nodes.back().type != ET_END) std::abort();
  for (int k = 0; k < 9; k++) {
    if (p.vars[k].type == ET_FI) p.vars[k].v.f = -1.5f * (float)k;
    else if (p.vars[k].type == ET_SI) p.vars[k].v.s = k & 1 ? gensym("t") : nullptr;
    else p.vars[k].v.i = (int32_t)(k * 0x7654321);
  }
  ex_ex r{};
  const ex_ex *end = ex_eval(&p, p.nodes.data(), &r);
  if (end && end != &p.nodes.back()) std::abort();
  return 0;
}
