// The MIDI tests' application folder: a "mididrivers" folder holding the loopback driver (and
// the drivers loading refuses), the MIDI manager started from it, and the scheduler driven by
// the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../files/app_fixture.h"
#include "binbuf_text.h"
#include "kernel/kernel_internal.h"
#include "objects/midi/midi_internal.h"
#include "objects_support.h"
#include "shell/shell_internal.h"

class MidiFolderTest : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    kel_new();
    clocklist_empty();
    sched_restart();
    sched_setoverdrive(0);
    sched_setpollthrottle(30);
    sched_setlogicaltime(0);
    rec_take();
  }
  void TearDown() override {
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) release(*it);
    objs.clear();
    sysmidi_reset();
    clocklist_empty();
    AppFolderTest::TearDown();
  }
  // Copies the named drivers into the application's "mididrivers" folder.
  void install(const std::vector<std::string> &drivers) {
    tmp.mkdir("app/mididrivers");
    for (const std::string &d : drivers)
      std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/drivers/" + d + ".kle",
                                 tmp / ("app/mididrivers/" + d + ".kle"));
  }
  // Starts the paths and the MIDI manager.
  void begin() {
    start();
    sysmidi_init();
  }
  // The loopback driver alone, with letters a, b and channel offsets 0, 16.
  void loopback() {
    install({"midi_loop"});
    begin();
    midi("autosetup");
  }
  // A message to the MIDI manager, as "kel midi ..." gives it (text as in a document, so a
  // port name with a blank is quoted).
  void midi(const std::string &text) {
    t_binbuf *b = binbuf_new();
    binbuf_settext(b, text);
    std::vector<t_atom> a;
    t_atom_long ti = 0, vi = 0;
    t_atom at;
    while (!binbuf_getatom(b, &ti, &vi, &at)) a.push_back(at);
    freeobject(b);
    sysmidi_message((short)a.size(), a.data());
  }
  t_object *obj(const std::string &box) {
    t_object *x = make(box);
    if (x) objs.push_back(x);
    return x;
  }
  // Runs scheduler ticks until the input queue is empty.
  void pump() {
    for (int i = 0; i < 100; i++) sched_poll();
  }
  t_sysmidi_port *inport(const char *name) { return sysmidi_portnamed(gensym(name), true); }
  t_sysmidi_port *outport(const char *name) { return sysmidi_portnamed(gensym(name), false); }

  std::vector<t_object *> objs;
};
