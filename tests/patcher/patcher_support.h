// Test objects for patcher tests: a probe class whose objects have the inlets and outlets asked
// for and record what reaches them, and helpers that find boxes and cords.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"

// What the probes received, in order ("loadbang a", "bang b", ...).
std::vector<std::string> &probe_log();

// The patcher whose other boxes a "tkill" probe frees.
extern t_patcher *probe_killtarget;

// Makes the probe classes once: "tprobe" tag inlets outlets, "preset" tag, and "tkill" tag,
// whose loadbang and freebang free the other boxes of its patcher. Probes log "bang", "int",
// "list", "enable" and any other selector ("<selector> <tag>") too. "tscript" tag words...: its bang sends "script" with the words to the
// patcher it was made in, then logs "done <tag>" from its own record.
void probe_classes_init();

// The tag of a box's object when it is a probe, else its class name.
std::string box_tag(t_box *b);

// The first box of a patcher (from the head of the list) whose tag is the one given; null if none.
t_box *box_tagged(t_patcher *p, const std::string &tag);
// The boxes of a patcher from the head of the list (newest first).
std::vector<t_box *> boxes_of(t_patcher *p);
// The cords of a patcher in list order.
std::vector<t_patchline *> cords_of(t_patcher *p);
// The tags of the boxes an outlet feeds, in delivery order.
std::vector<std::string> fanout_of(t_box *b, int outlet);

// The bytes of a fixture of tests/fixtures/patcher.
std::string fixture_text(const char *name);
// A saved document's text with its line ends made plain.
std::string plain(std::string s);

// Binds "kel" to a stand-in receiver that answers "v2", as documents begin, unless the kel
// object is bound already.
void document_kel_receiver();
// Reads a fixture document of tests/fixtures/patcher as the loader does; null when none is made.
t_patcher *load_fixture(const char *name);
// Reads a document given as text.
t_patcher *load_text(const std::string &text);
// The atoms of a text, read as message text is.
std::vector<t_atom> atoms_of(const std::string &text);
// Sends a message given as text ("script move a 10 10") to an object.
void *send_text(void *x, const std::string &message);

// A patcher of probe boxes, made while a load is held and freed after the test.
class ProbePatcherTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A probe box at (x, y) with one inlet beyond the object and one outlet.
  t_box *probe(const char *tag, int x, int y);
  t_patcher *p = nullptr;
};
