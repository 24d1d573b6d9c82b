// The About box: the splash box with "Version" and the runtime's version as its status line,
// modal until any key or mouse button. While it is up the cursor is hidden and held at its
// centre. Without a display the line goes to the console.
#include <cstdio>

#include "kel/kel.h"
#include "kel/kel_app.h"
#include "shell/shell_internal.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"

namespace {

Point centre_of(WindowPtr w) {
  Point p{int16_t((w->portRect.top + w->portRect.bottom) / 2), int16_t((w->portRect.left + w->portRect.right) / 2)};
  GrafPtr saved;
  GetPort(&saved);
  MacSetPort(w);
  LocalToGlobal(&p);
  MacSetPort(saved);
  return p;
}

}  // namespace

void about_text(char *out, size_t size) {
  // The version word holds the version's three digits in its low twelve bits.
  const unsigned v = unsigned(kelversion()) & 0xFFF;
  std::snprintf(out, size, "Version %u.%u.%u", v >> 8, (v >> 4) & 0xF, v & 0xF);
}

WindowPtr about_open(void) {
  WindowPtr w = infobox_open();
  char text[64];
  about_text(text, sizeof text);
  infobox_settext(w, text);
  return w;
}

void about_show(void) {
  char text[64];
  about_text(text, sizeof text);
  if (!shell_onscreen()) {
    post("%s", text);
    return;
  }
  WindowPtr w = about_open();
  if (!w) return;
  const Point centre = centre_of(w);
  HideCursor();
  tb_warp_pointer(centre);
  for (;;) {
    EventRecord ev;
    // The rest of the desktop is still drawn; other events wait for the box to close.
    const bool got = WaitNextEvent(mDownMask | keyDownMask | autoKeyMask | updateMask, &ev, 6, nullptr);
    if (got && ev.what != updateEvt) break;
    if (got) main_dispatchevent(&ev);
    Point now;
    GrafPtr saved;
    GetPort(&saved);
    MacSetPort(w);
    GetMouse(&now);
    LocalToGlobal(&now);
    MacSetPort(saved);
    if (now.h != centre.h || now.v != centre.v) tb_warp_pointer(centre);
  }
  MacShowCursor();
  DisposeWindow(w);
}
