// libFuzzer target: opens arbitrary bytes as a resource file and reads every resource.
#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int16_t ref = tb_openresmemory(data, Size(size));
  if (ref < 0) return 0;
  for (int16_t t = 1; t <= Count1Types(); ++t) {
    ResType type;
    Get1IndType(&type, t);
    for (int16_t i = 1; i <= Count1Resources(type); ++i) {
      Handle h = Get1IndResource(type, i);
      int16_t id;
      Str255 name;
      GetResInfo(h, &id, &type, name);
      Str255 s;
      GetIndString(s, id, 1);
      GetIndString(s, id, 3);
      Pattern p;
      GetIndPattern(&p, id, 2);
    }
  }
  CloseResFile(ref);
  return 0;
}
