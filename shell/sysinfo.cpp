// System information for externals: Gestalt answers by selector, and the system code that
// externals written for other systems check before they run.
#include "kel/kel_app.h"
#include "kel/kel_xqt.h"
#include "toolbox/gestalt.h"

namespace {

constexpr uint32_t kSelectorQuickTime = TB_FOURCC('q', 't', 'i', 'm');
// The newest system the externals' table knows: they run on it.
constexpr short kSystemCode = 1;

}  // namespace

extern "C" {

short sysinfo_query(uint32_t selector, int32_t *result) {
  if (!result) return -50;  // paramErr
  *result = 0;
  // QuickTime's own Gestalt answers its version, bound from the helper library on this first
  // ask (never at start-up): -1, with the 0 kept, when the library or the name is missing.
  if (selector == kSelectorQuickTime) return XQT_Gestalt(selector, result);
  return Gestalt(selector, result);
}

void sysinfo_get_osversion(short *code, short *second) {
  if (code) *code = kSystemCode;
  if (second) *second = 0;
}

short sysinfo_iswinxp(void) { return kSystemCode == 1; }
short sysinfo_iswin2k(void) { return kSystemCode == 2; }
short sysinfo_is_supported_os(void) { return kSystemCode == 1 || kSystemCode == 2; }

}  // extern "C"
