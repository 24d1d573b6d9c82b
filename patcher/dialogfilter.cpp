// The modal-dialog filter of the program: Return and Enter choose the first item; the command
// keys of the save-changes question (Save, Don't Save, Cancel); copy, paste and cut on a
// dialog's edit field; everything else to the standard filter. It is published as the thing
// of "Psst! Want a Filter Proc?" for externals that run modal dialogs, and the library's own
// dialogs ask it first.
#include "patcher/patcher_internal.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"

namespace {

constexpr int16_t kEditCommandItem = 300;

// The question's command keys while it is up: the item, or 0 for a key it does not take.
int16_t question_item(char c, int16_t up) {
  switch (c) {
    case 'c':
    case 'C':
      return up == 2 ? 2 : 0;  // Cancel only where there is one
    case 'd':
    case 'D':
      return 3;
    case 's':
    case 'S':
      return 1;
    case '.':
      return 2;
    default:
      return 0;
  }
}

}  // namespace

Boolean dialogfilter_proc(DialogPtr dialog, void *event, int16_t *item) {
  const auto *ev = static_cast<const EventRecord *>(event);
  if (!ev || !item) return false;
  if (ev->what == keyDown) {
    const char c = char(ev->message & charCodeMask);
    if (c == '\r' || c == 3) {
      *item = 1;
      return true;
    }
    if (ev->modifiers & cmdKey) {
      if (const int16_t up = tb_question_up()) {
        if (const int16_t i = question_item(c, up)) {
          *item = i;
          return true;
        }
      } else {
        void (*command)(DialogPtr) = nullptr;
        if (c == 'c' || c == 'C') command = DialogCopy;
        if (c == 'v' || c == 'V') command = DialogPaste;
        if (c == 'x' || c == 'X') command = DialogCut;
        if (command) {
          command(dialog);
          *item = kEditCommandItem;
          return true;
        }
      }
    }
  }
  ModalFilterProcPtr standard = nullptr;
  if (GetStdFilterProc(&standard) != 0 || !standard) return false;
  return standard(dialog, const_cast<EventRecord *>(ev), item);
}

void dialogfilter_init(void) {
  gensym("Psst! Want a Filter Proc?")->s_thing = reinterpret_cast<t_object *>(reinterpret_cast<void *>(dialogfilter_proc));
  tb_set_app_filter(dialogfilter_proc);
}
