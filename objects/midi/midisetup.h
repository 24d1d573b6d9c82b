// The MIDI Setup window and the port pop-up menu of the MIDI objects.
#pragma once

#include "kel/kel_wind.h"
#include "objects/midi/midi_internal.h"
#include "toolbox/menus.h"

// Opens the MIDI Setup window, or brings it to the front when it is open (main thread).
void sysmidi_opensetup(void);
// Draws the open window again from the port lists (after autosetup and the like).
void sysmidi_refreshsetup(void);
// The open window, or null (tests).
t_wind *sysmidi_setupwindow(void);
// Its patcher, or null (tests).
struct patcher;
struct patcher *sysmidi_setuppatcher(void);
// Closes and frees the window (the manager's reset).
void sysmidi_closesetup(void);

// The port menu: flags bit 0 leaves out "All Devices by Channel"; *current is read and, when
// something is chosen, replaced (null for "All Devices by Channel"). 0 when no menu was shown
// or nothing was chosen.
int midi_portmenu(int flags, t_sysmidi_port **current, bool input);
// What picks an item of a shown pop-up menu: the pop-up's own tracking, or a test's answer.
typedef int16_t (*t_midimenu_chooser)(MenuHandle m, int16_t top, int16_t left, int16_t checked);
t_midimenu_chooser midi_portmenu_setchooser(t_midimenu_chooser fn);
// A MIDI object's double click: the menu, and the choice as its port and letter (portgiven,
// when the class has one, tells whether a port was chosen).
void midi_dblclick(t_midilink *x, int flags, bool input, int16_t *portgiven);
