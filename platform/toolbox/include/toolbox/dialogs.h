/* The Dialog Manager's alerts and the program's own small dialogs: message boxes, questions
   and file choosers.

   Every dialog's text goes to the console. A dialog hook, when installed (tests, scripted
   runs), answers it. Otherwise, on a display with input, the dialog is shown on the desktop
   and answered with the mouse or keys; without one it takes its default answer: OK for
   alerts and messages, Cancel for questions, nothing for file choosers. */
#ifndef TOOLBOX_DIALOGS_H
#define TOOLBOX_DIALOGS_H

#include <stddef.h>
#include <stdint.h>

#include "toolbox/textedit.h"
#include "toolbox/windows.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef WindowPtr DialogPtr;
typedef Boolean (*ModalFilterProcPtr)(DialogPtr dialog, void *event, int16_t *itemHit);

enum { ok = 1, cancel = 2 };
/* Answers of questions. */
enum { kQuestionYes = 1, kQuestionNo = 2, kQuestionCancel = 3 };
/* Kinds of dialogs, as the hook sees them. */
enum {
  kDialogAlert = 1, kDialogMessage = 2, kDialogQuestion = 3, kDialogOpenFile = 4, kDialogSaveFile = 5,
  kDialogChooseFolder = 6
};

void InitDialogs(void *resumeProc);
/* The standard filter of a modal dialog: Return or Enter answer its default item, Escape or
   Command-period its cancel item (true, with the item); other events are left to the dialog
   (false). event is an EventRecord. */
Boolean StdFilterProc(DialogPtr dialog, void *event, int16_t *itemHit);
int16_t GetStdFilterProc(ModalFilterProcPtr *proc);
/* The edit commands on the dialog's edit field, through the desk scrap (so through the host
   clipboard): nothing when the dialog has no edit field. */
void DialogCut(DialogPtr dialog);
void DialogCopy(DialogPtr dialog);
void DialogPaste(DialogPtr dialog);
void DialogDelete(DialogPtr dialog);
/* The alert of 'ALRT' id with its 'DITL' items; answers the item hit (its first button, 1,
   by default). -1 when the alert's resources are missing or malformed. */
int16_t Alert(int16_t alertID, ModalFilterProcPtr filter);
int16_t StopAlert(int16_t alertID, ModalFilterProcPtr filter);
int16_t NoteAlert(int16_t alertID, ModalFilterProcPtr filter);
int16_t CautionAlert(int16_t alertID, ModalFilterProcPtr filter);

/* Not Toolbox calls. */
/* A window made a dialog of the program's own: its default and cancel items (0: none) and its
   edit field (null: none), which the filters and the edit commands use. */
void tb_dialog_setitems(DialogPtr dialog, int16_t defaultItem, int16_t cancelItem, TEHandle editField);
/* The program's filter: the library's own dialogs on the desktop (alerts without a filter of
   their own, messages, questions) give it every event before the standard filter. An item it
   answers that is no button of the dialog leaves the dialog up, except the cancel item 2. */
void tb_set_app_filter(ModalFilterProcPtr filter);
/* While a question is up: 1 when it has no Cancel button, 2 when it has one; 0 otherwise. On
   the desktop a question's items are 1 Yes, 2 Cancel and 3 No. */
int16_t tb_question_up(void);
/* A message with an OK button, under a caption. */
void tb_message_box(const char *caption, const char *text);
/* A question: buttons Yes, No and Cancel (or only Yes and No when cancellable is 0); answers
   kQuestion... Dismissing the dialog any other way is Cancel (No without a Cancel button). */
int16_t tb_question(const char *text, Boolean cancellable);
/* The same with the Yes and No buttons titled as given (null or empty: "Yes", "No"), as the
   save question's Save and Don't Save. */
int16_t tb_question_titled(const char *text, const char *yes, const char *no, Boolean cancellable);
/* A file chooser: writes the chosen path into path (size bytes) and answers 1, or 0 when
   cancelled. For saving, path holds the suggested name on entry. */
int16_t tb_file_dialog(int16_t kind, const char *prompt, char *path, size_t size);
/* A file chooser of kind kDialogOpenFile, kDialogSaveFile or kDialogChooseFolder. filters:
   pairs of a description and its patterns ("*.txt;*.pat", "*.*" for every file), each
   NUL-terminated, the list ending with an empty string (null: every file); firstFilter counts
   from 1. folder: where it starts, a full name (null: the current folder). name: a save's
   suggested name; defaultExtension (without its dot) is added to a saved name without one.
   The hook answers it as tb_file_dialog; else, on a display with input, it shows on the
   desktop. Writes the chosen full name (in the system's text) into path and answers 1; 0 when
   cancelled. */
typedef struct TbFileChooser {
  int16_t kind;
  const char *prompt;
  const char *filters;
  int16_t firstFilter;
  const char *defaultExtension;
  const char *folder;
  const char *name;
} TbFileChooser;
int16_t tb_file_chooser(const TbFileChooser *req, char *path, size_t size);
/* The hook: answers a dialog of kind with text (and, for file choosers, a path written into
   reply); a negative answer takes the dialog's default. */
typedef int16_t (*tb_dialog_hook)(int16_t kind, const char *text, char *reply, size_t replySize, void *ctx);
void tb_set_dialog_hook(tb_dialog_hook hook, void *ctx);

#ifdef __cplusplus
}
#endif
#endif
