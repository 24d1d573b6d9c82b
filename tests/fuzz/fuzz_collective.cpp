// libFuzzer target: opens arbitrary bytes as a collective in memory, then opens and reads
// every entry its directory lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/xpcoll.h"
#include "kel/kel_sysmem.h"
#include "kernel/kernel_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    kel_kernel_init();
    xpcoll_init();
    return true;
  }();
  (void)ready;
  // A copy of exactly the input's size, so a read past its end is caught.
  std::vector<char> bytes(data, data + size);
  t_sysfile *f = nullptr;
  if (sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f)) return 0;
  t_xpcoll *x = xpcoll_opensysfile("fuzz.klf", 0, f, 0, 0, nullptr);
  if (!x) {
    sysfile_close(f);
    return 0;
  }
  xpcoll_reference(x);
  for (t_atom_long i = 0; i < linklist_getsize(x->entries); i++) {
    auto *e = (t_xpcentry *)linklist_getindex(x->entries, i);
    t_sysfile *entry = nullptr;
    if (xpcoll_openentry(e->name->s_name, x->id, &entry)) continue;
    char *p = nullptr;
    if (!sysfile_readtoptr(entry, &p)) sysmem_freeptr(p);
    sysfile_close(entry);
  }
  xpcoll_dereference(x);  // the last reference: closes the collective and its sysfile
  return 0;
}
