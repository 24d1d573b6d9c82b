// The Gestalt Manager: the system version, and an error with 0 for any selector the layer does
// not know (the QuickTime selector among them: its answer is the media layer's).
#include "toolbox/gestalt.h"

#include "toolbox/files.h"

extern "C" OSErr Gestalt(OSType selector, int32_t *response) {
  if (!response) return paramErr;
  if (selector == gestaltSystemVersion) {
    *response = kGestaltSystemVersion;
    return noErr;
  }
  *response = 0;
  return gestaltUndefSelectorErr;
}
