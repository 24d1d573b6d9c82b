// Test objects for patcher tests: a probe class whose objects have the inlets and outlets asked
// for and record what reaches them, and helpers that find boxes and cords.
#pragma once

#include <string>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

// What the probes received, in order ("loadbang a", "bang b", ...).
std::vector<std::string> &probe_log();

// The patcher whose other boxes a "tkill" probe frees.
extern t_patcher *probe_killtarget;

// Makes the probe classes once: "tprobe" tag inlets outlets, "preset" tag, and "tkill" tag,
// whose loadbang and freebang free the other boxes of its patcher.
void probe_classes_init();

// The tag of a box's object when it is a probe, else its class name.
std::string box_tag(t_box *b);

// The boxes of a patcher from the head of the list (newest first).
std::vector<t_box *> boxes_of(t_patcher *p);
// The cords of a patcher in list order.
std::vector<t_patchline *> cords_of(t_patcher *p);
// The tags of the boxes an outlet feeds, in delivery order.
std::vector<std::string> fanout_of(t_box *b, int outlet);

// Binds "kel" to a stand-in receiver that answers "v2", as documents begin, unless the kel
// object is bound already.
void document_kel_receiver();
