// The run loop's event dispatch: keys to the key objects with Shift+Return as Enter and the
// editing keys no menu takes going on with Ctrl, command keys to the menus, key releases to
// keyup; internal messages open a handed-over or dropped document.
#include <string>
#include <vector>

#include "../toolbox/ui_fixture.h"
#include "console_capture.h"
#include "kel/kel_hostloop.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/host_internal.h"
#include "shell/shell_internal.h"

namespace {

using Lines = std::vector<std::string>;

class Dispatch : public UiTest {};

EventRecord key(int16_t what, uint8_t c, uint16_t mods) {
  return EventRecord{what, uintptr_t(0x24) << 8 | c, 0, Point{0, 0}, mods};
}

TEST_F(Dispatch, KeysReachTheKeyObjectsAsTheRunLoopFixesThem) {
  const std::string doc =
      "#N vpatcher 10 10 410 310;\n"
      "#P newex 10 10 60 196617 key;\n"
      "#P newex 10 40 60 196617 print k;\n"
      "#P newex 10 70 60 196617 keyup;\n"
      "#P newex 10 100 60 196617 print up;\n"
      "#P connect 1 0 0 0;\n"
      "#P connect 3 0 2 0;\n"
      "#P pop;\n";
  t_patcher *p = patcher_loadtext(doc.data(), t_atom_long(doc.size()));
  ASSERT_NE(p, nullptr);
  ConsoleCapture cap;
  struct Case {
    EventRecord ev;
    const char *seen;  // what the key objects print, "" for nothing
  } cases[] = {
      {key(keyDown, 'a', 0), "k: 97"},
      {key(keyDown, '\r', shiftKey), "k: 3"},  // Shift+Return is Enter
      {key(keyDown, '\r', 0), "k: 13"},
      {key(keyDown, 28, cmdKey), "k: 28"},  // an arrow no menu takes goes on
      {key(keyDown, 'q', cmdKey), ""},      // a command key is the menus'
      {key(autoKey, 'a', 0), ""},
      {key(keyUp, 'b', 0), "up: 98"},
  };
  for (Case &c : cases) {
    const size_t before = cap.lines().size();
    main_dispatchevent(&c.ev);
    const Lines now = cap.lines();
    const Lines added(now.begin() + long(before), now.end());
    EXPECT_EQ(added, c.seen[0] ? Lines{c.seen} : Lines{}) << c.seen;
  }
  // A host's key: the character's low 8 bits.
  const size_t before = cap.lines().size();
  EXPECT_EQ(plug_dokey(0x161, 0, shiftKey), 1);
  EXPECT_EQ(cap.lines().back(), "k: 97");
  EXPECT_EQ(cap.lines().size(), before + 1);
  freeobject((t_object *)p);
  EXPECT_EQ(plug_dokey('a', 0, 0), 0);  // no key object left
}

TEST_F(Dispatch, InternalMessagesOpenHandedOverDocuments) {
  ConsoleCapture cap;
  main_internalmessage(kInternalOpenPath, "/nowhere/at/all.pat", nullptr);
  EXPECT_TRUE(cap.has(error_line("/nowhere/at/all.pat: error parsing path"))) << cap.text();
  main_internalmessage(kInternalDrop, "", nullptr);  // an empty name opens nothing
  EXPECT_EQ(cap.lines().size(), 1u);
}

}  // namespace
