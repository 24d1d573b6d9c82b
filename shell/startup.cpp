// Start-up and shut-down of the whole program, in their order: the Toolbox managers, the kernel
// and every layer above it while the splash box shows progress, the start-up folder, the option
// files, the document named on the command line, the run loop; then, once quit, the scheduler,
// the temporary files, the quit tasks before the externals they may call are unloaded, the
// collectives' folder and the scrap.
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files_internal.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "kel/kel_bitwrap.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kernel/kernel_internal.h"
#include "media/media_internal.h"
#include "objects/midi/midi_internal.h"
#include "objects/objects_internal.h"
#include "patcher/patcher_internal.h"
#include "platform/toolbox/host_internal.h"
#include "shell/resource_byteswap.h"
#include "shell/shell_internal.h"
#include "shell/ui/uibox.h"
#include "shell/windows/console_window.h"
#include "shell/windows/insp_window.h"
#include "shell/windows/text_window.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/gestalt.h"
#include "toolbox/menus.h"
#include "toolbox/process.h"
#include "toolbox/resources.h"
#include "toolbox/scrap.h"
#include "toolbox/textedit.h"

namespace {

bool on_screen = false;
int exit_status = 0;
// Internal messages that come while the program starts (a document handed over, a quit asked
// for while the splash box shows) wait until it runs.
bool running = false;
struct Waiting {
  int32_t kind;
  std::string data;
  bool has_data;
};
std::vector<Waiting> waiting_messages;

void internal_message(int32_t kind, const char *data, void *ctx) {
  if (running) {
    main_internalmessage(kind, data, ctx);
    return;
  }
  if (kind != kInternalEventTimer) waiting_messages.push_back(Waiting{kind, data ? data : "", data != nullptr});
}

void eventtimer_and_memory(void *ctx) {
  main_eventtimer_hook(ctx);
  if (running) memmonitor_idle();
}

// The step about to run, on the console while verbose is on ("startup: ..." and
// "shutdown: ...").
void step(const char *phase, const char *name) {
  if (!kel_verbose) return;
  std::string line = std::string(phase) + ": " + name;
  startup_post(line.c_str());
}

// The command-line document, opened from the queue once the run loop runs. A document that
// cannot be opened ends a run that has nothing else to show.
void open_commandline(t_object *, t_symbol *s, short, t_atom *) {
  if (shell_opendocument(s->s_name)) {
    exit_status = 1;
    shell_quit();
  }
}

}  // namespace

const char *main_appname(void) {
  // Made once, from the string the resources give ("Kel" without it); externals read the
  // buffer through "__#appname#__", so it stays where it is for the whole run.
  // The hand-over and the frame's placement ask for it before start-up runs.
  static char name[260];
  if (!name[0]) {
    std::strcpy(name, "Kel");
    if (!CurResFile()) InitResources();
    if (Handle h = GetString(2176)) {
      const auto *p = reinterpret_cast<const unsigned char *>(*h);
      if (p && p[0]) {
        std::memcpy(name, p + 1, p[0]);
        name[p[0]] = 0;
      }
    }
  }
  return name;
}

void startup_bindappname(void) {
  gensym("__#appname#__")->s_thing = reinterpret_cast<t_object *>(const_cast<char *>(main_appname()));
}

void kel_runtime_init(void) {
  kel_kernel_init();
  wind_init();
  patcher_init();
  objects_init();
  textwindow_init();
  inspector_init();
  menubar_objectinit();
  graphic_init();
  // Registers the sketch classes only: OpenGL itself is opened when the first sketch is made.
  sketch_init();
}

void shell_toolbox_init(void) {
  FlushEvents(everyEvent, 0);
  SetEventMask(everyEvent);
  // A system older than this would want InitWindows; the layer's windows need no start.
  int32_t system = 0;
  Gestalt(gestaltSystemVersion, &system);
  InitMenus();
  TEInit();
  InitDialogs(nullptr);
  InitCursor();
  tb_set_internal_hook(internal_message, nullptr);
  tb_set_eventtimer_hook(eventtimer_and_memory, nullptr);
}

int shell_onscreen(void) { return on_screen; }
void shell_setonscreen(int screen) { on_screen = screen != 0; }

void shell_present(void) {
  EventRecord ev;
  WaitNextEvent(0, &ev, 0, nullptr);
}

void event_drain(void) {
  // Headless there is no display to settle and nothing is drawn yet: the drain would only make
  // the desktop (and load its fonts) early.
  if (!on_screen) return;
  for (int i = 0; i < 3; ++i) shell_present();
}

void shell_boxclasses_init(void) {
  message_classinit();
  comment_classinit();
  inoutbox_classinit();
  number_classinit();
  preset_classinit();
  slider_classinit();
  toggle_classinit();
  vpicture_classinit();
}

int main_startup(const char *document, int screen) {
  shell_setonscreen(screen);
  startup_holdlines();
  step("startup", "resources");
  // The Toolbox's resources come before the kernel (the application name may have opened
  // them already), and our types swap.
  if (!CurResFile()) InitResources();
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  tempresfile_open();
  step("startup", "process");
  FSSpec program;
  ProcessSerialNumber self;
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processAppSpec = &program;
  GetCurrentProcess(&self);
  const bool have_program = GetProcessInformation(&self, &info) == noErr;
  step("startup", "toolbox");
  shell_toolbox_init();
  qdport_keepstartup();
  qdport_enforce("startup(1)");
  main_appname();
  step("startup", "standalone");
  const short standalone = path_standalonecheck();
  if (on_screen) splash_open();
  if (!standalone) splash_status("Initializing Kernel");
  step("startup", "kernel");
  kel_runtime_init();
  startup_kernelready();
  step("startup", "kel");
  kel_new();
  kel_setstandalone(standalone);
  // Quit closes every window, asking about changed documents, and every patcher before the
  // run loop ends; alerts show on the main thread.
  shell_setclosewindows(shell_closeallwindows);
  alerts_init();
  step("startup", "classes");
  shell_boxclasses_init();
  shell_zeklib_load();
  step("startup", "memory monitor");
  memmonitor_init();
  step("startup", "dialog filter");
  dialogfilter_init();
  startup_bindappname();
  if (!standalone) {
    splash_status("Reading Preferences");
    splash_status("Initializing Interface");
  }
  step("startup", "files");
  fileformat_init();
  media::media_filetypes();  // the image, movie and sound suffixes beside the runtime's own
  xpcoll_init();
  path_setstartup(have_program ? &program : nullptr, standalone);
  path_init();
  console_setcreatefile(path_createfile);
  step("startup", "font map");
  shell_fontmap_load(tb_support_folder());
  step("startup", "box colours");
  boxcolor_init();
  step("startup", "startup folder");
  startup_loadfolder("init");
  step("startup", "midi");
  splash_status("Initializing MIDI");
  sysmidi_init();
  sched_starttimer();
  step("startup", "options");
  main_buildmenus();  // the menu bar, then the option files
  // The console window takes its place and visibility from the options just read.
  if (on_screen) console_window_open();
  step("startup", "image filters");
  bitwrap_init();
  if (!standalone) {
    splash_close();
    event_drain();
  }
  // Standalone mode: the collective named after the program runs its documents.
  if (standalone) {
    step("startup", "collective");
    t_xpcoll *coll = xpcoll_openstandalone();
    splash_close();
    if (kel_settings.kelwindowvisible) event_drain();
    if (coll) xpcoll_load(coll, 0, nullptr);
  }
  step("startup", "event timer");
  kel_settings.eventinterval = 2;
  main_seteventtimer();
  main_idleinit();
  kel_settings.sleep = 2;
  splash_close();
  step("startup", "document");
  if (document && *document) {
    // The name is the system's text: the runtime's symbols are in its own character set.
    t_symbol *name = gensym(document);
    defer_low(nullptr, (method)open_commandline, name, 0, nullptr);
  }
  step("startup", "cord drawers");
  patchline_setdrawer(gensym("zek_matrix"), patchline_drawmatrix);
  display_settitle(main_appname());
  running = true;
  for (const Waiting &m : waiting_messages) main_internalmessage(m.kind, m.has_data ? m.data.c_str() : nullptr, nullptr);
  waiting_messages.clear();
  step("startup", "run loop");
  main_runloop();

  running = false;
  step("shutdown", "inactive");
  EventRecord suspend{osEvt, uintptr_t(suspendResumeMessage) << 24, TickCount(), Point{0, 0}, 0};
  main_dispatchevent(&suspend);
  main_stopeventtimer();
  shell_handover_end();
  step("shutdown", "scheduler");
  sched_stop();
  step("shutdown", "temporary resources");
  tempresfile_close();
  step("shutdown", "temporary files");
  path_deletetempfiles();
  // Quit tasks may still read collectives and call into externals: both go after them.
  step("shutdown", "quit tasks");
  quittask_runall();
  step("shutdown", "externals");
  loader_freeexternals();
  step("shutdown", "collective folder");
  xpcoll_cleartempfolder();
  step("shutdown", "scrap");
  UnloadScrap();
  // The display's window closes with the process: the libraries its backend loaded stay
  // loaded to the end, as the rest of the program's.
  step("shutdown", "frame");
  frame_saveplacement();
  return exit_status;
}
