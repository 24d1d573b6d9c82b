// The drawing-port check at its places, and the start-up's drain of pending events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolbox/host_internal.h"
#include "platform/toolbox/ui_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

class PortCheck : public testing::Test {
 protected:
  // Order matters: qdport_keepstartup() runs while startup is the current port, which makes it the
  // world the check falls back to. The gone pointer keeps its value after disposal, so tests can
  // set it as a stale port but must not draw in it.
  void SetUp() override {
    GetGWorld(&saved_port, &saved_device);
    Rect r{0, 0, 8, 8};
    ASSERT_EQ(NewGWorld(&startup, 32, &r, nullptr, nullptr, 0), noErr);
    SetGWorld(startup, nullptr);
    qdport_keepstartup();
    // A port current once, disposed of since: what a saved port of a closed window is.
    ASSERT_EQ(NewGWorld(&gone, 32, &r, nullptr, nullptr, 0), noErr);
    DisposeGWorld(gone);
  }
  void TearDown() override {
    kel_settings.portcheck = 1;
    SetGWorld(saved_port, saved_device);
    DisposeGWorld(startup);
    // The kept port is taken again with no world set, so that the disposed startup is not what a
    // later check brings back; only then does the port from before the test return.
    SetGWorld(nullptr, nullptr);
    qdport_keepstartup();
    SetGWorld(saved_port, saved_device);
  }
  // What the check writes to the debugger output.
  std::string check(const char *where) {
    testing::internal::CaptureStderr();
    qdport_enforce(where);
    return testing::internal::GetCapturedStderr();
  }
  GWorldPtr startup = nullptr, gone = nullptr;
  CGrafPtr saved_port = nullptr;
  GDHandle saved_device = nullptr;
};

TEST_F(PortCheck, AStalePortIsReportedAndTheStartupWorldComesBack) {
  MacSetPort((GrafPtr)gone);
  const std::string line = check("kel_doeventtimerproc(1)");
  // rfind with position 0 matches only at the start of the line. The port's address differs
  // between runs, so the text around it is checked in two parts.
  EXPECT_EQ(line.rfind("KelDwe qdport_enforce: location=kel_doeventtimerproc(1), port=", 0), 0u) << line;
  EXPECT_NE(line.find(", valid=0\n"), std::string::npos) << line;
  GrafPtr now = nullptr;
  GetPort(&now);
  EXPECT_EQ(now, (GrafPtr)startup);
}

TEST_F(PortCheck, ALivePortOrTheSwitchOffLeavesThePortAlone) {
  GWorldPtr live = nullptr;
  Rect r{0, 0, 4, 4};
  ASSERT_EQ(NewGWorld(&live, 32, &r, nullptr, nullptr, 0), noErr);
  struct Case {
    GrafPtr port;
    // The third case pairs the disposed port with the switch off: nothing is written and even a
    // stale port stays current.
    int portcheck;
  } cases[] = {{(GrafPtr)live, 1}, {(GrafPtr)startup, 1}, {(GrafPtr)gone, 0}};
  for (const Case &c : cases) {
    kel_settings.portcheck = c.portcheck;
    MacSetPort(c.port);
    EXPECT_EQ(check("startup(1)"), "");
    GrafPtr now = nullptr;
    GetPort(&now);
    EXPECT_EQ(now, c.port);
  }
  kel_settings.portcheck = 1;
  // The loop ends with the disposed port current, so startup is set before live goes too.
  SetGWorld(startup, nullptr);
  DisposeGWorld(live);
}

// At namespace scope because the hook's lambda captures nothing and could not reach a local.
std::vector<int32_t> internal_seen;

TEST(EventDrain, OnAScreenPendingMessagesPassAndNoInputIsTaken) {
  tbx::ui_reset();
  shell_setonscreen(1);
  internal_seen.clear();
  tb_set_internal_hook([](int32_t kind, const char *, void *) { internal_seen.push_back(kind); }, nullptr);
  tb_post_internal(kInternalRaise, nullptr);
  tb_post_key(keyDown, 'a', 0, 0);
  event_drain();
  EXPECT_EQ(internal_seen, std::vector<int32_t>{kInternalRaise});
  EventRecord ev;
  // EventAvail looks without removing, so finding the 'a' here proves the drain left it queued.
  ASSERT_TRUE(EventAvail(keyDownMask, &ev));
  EXPECT_EQ(ev.message & charCodeMask, uint32_t('a'));
  // Headless nothing is asked for.
  shell_setonscreen(0);
  tb_post_internal(kInternalRaise, nullptr);
  event_drain();
  // Still one entry, from the first drain: the second message never reached the hook.
  EXPECT_EQ(internal_seen.size(), 1u);
  tb_set_internal_hook(nullptr, nullptr);
  FlushEvents(everyEvent, 0);
  tbx::ui_reset();
}

}  // namespace
