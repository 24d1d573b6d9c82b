// The port pop-up menu that MIDI objects show on a double click: "All Devices by Channel" (for
// the objects that can listen or send by channel) and one item per port, the current one
// checked; the choice becomes the object's port.
#include <algorithm>
#include <cstring>

#include "objects/midi/midi_internal.h"
#include "objects/midi/midisetup.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr int16_t kMenuID = 19378;
constexpr int kItemHeight = 12;

int16_t popup_choose(MenuHandle m, int16_t top, int16_t left, int16_t checked) {
  const int32_t r = PopUpMenuSelect(m, top, left, checked);
  return (r >> 16) == kMenuID ? int16_t(r & 0xFFFF) : 0;
}

t_midimenu_chooser chooser = popup_choose;

// An item whose text is taken as it is: port names may hold the menu's metacharacters.
void append_literal(MenuHandle m, const char *text) {
  const unsigned char placeholder[] = {1, 'x'};
  AppendMenu(m, placeholder);
  Str255 p;
  const size_t n = std::min<size_t>(std::strlen(text), 255);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, text, n);
  SetMenuItemText(m, CountMItems(m), p);
}

}  // namespace

t_midimenu_chooser midi_portmenu_setchooser(t_midimenu_chooser fn) {
  const t_midimenu_chooser old = chooser;
  chooser = fn ? fn : popup_choose;
  return old;
}

int midi_portmenu(int flags, t_sysmidi_port **current, bool input) {
  if (!gensym("#SM")->s_thing || !current) return 0;
  const std::vector<t_sysmidi_port *> ports = sysmidi_ports(input);
  if (ports.empty()) return 0;
  const bool all = !(flags & 1);
  MacDeleteMenu(kMenuID);
  const unsigned char title[] = {0};
  MenuHandle m = NewMenu(kMenuID, title);
  if (!m) return 0;
  if (all) {
    append_literal(m, "All Devices by Channel");
    const unsigned char separator[] = {2, '(', '-'};
    AppendMenu(m, separator);
  }
  const int first = all ? 3 : 1;
  int c = -1;
  for (size_t i = 0; i < ports.size(); i++) {
    append_literal(m, ports[i]->p_name ? ports[i]->p_name->s_name : "");
    if (ports[i] == *current) c = int(i);
  }
  const int16_t checked = int16_t(c >= 0 ? c + first : 1);
  CheckItem(m, checked, true);
  MacInsertMenu(m, -1);
  Point mouse;
  GetMouse(&mouse);
  LocalToGlobal(&mouse);
  // The checked item comes up under the mouse.
  int top = mouse.v;
  if (all)
    top = c >= 0 ? mouse.v - kItemHeight * c - kItemHeight : mouse.v;
  else
    top = mouse.v - kItemHeight * c;
  const int16_t item = chooser(m, int16_t(top), int16_t(mouse.h - 50), checked);
  MacDeleteMenu(kMenuID);
  DisposeMenu(m);
  if (item <= 0) return 0;
  if (all && item == 1) {
    *current = nullptr;
    return 1;
  }
  const int index = item - first;
  if (index < 0 || size_t(index) >= ports.size()) return 0;
  *current = ports[size_t(index)];
  return 1;
}

void midi_dblclick(t_midilink *x, int flags, bool input, int16_t *portgiven) {
  t_sysmidi_port *p = x->port;
  if (!midi_portmenu(flags, &p, input)) return;
  x->port = p;
  x->letter = p ? char(p->p_abbrev) : 0;
  if (portgiven) *portgiven = p ? 1 : 0;
}
