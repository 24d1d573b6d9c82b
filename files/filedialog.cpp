// File dialogs: the open, save and folder dialogs' prompts, filter lists and results. A
// script installed as the answer hook answers them; otherwise the Toolbox's file chooser does,
// on the desktop when a display with input is open, else by cancelling.
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel_filedialog.h"
#include "toolbox/dialogs.h"
#include "toolbox/files.h"

namespace {

// Kept between dialogs: the prompt setters fill it, each dialog reads it through state(), and
// answer() updates the folder after a choice in the file chooser.
struct DialogState {
  std::string openprompt, saveprompt, openmessage;
  // Tell a prompt set to an empty text from no prompt at all; without one the dialog gets a null
  // title.
  bool haveopen = false, havesave = false;
  filedialog_answerfn answer = nullptr;
  std::string folder;  // where the last choice was made: the next dialog starts there
};

DialogState &state() {
  static DialogState s;
  return s;
}

// Bounds both the suffix arrays and the count asked for, so further suffixes of a type are left
// out of the filters.
constexpr short kMaxSuffixes = 64;

// The NUL bytes are part of the list, so it must be appended as single characters; appending the
// literal "\0" as a C string would add nothing.
void add(std::string &list, const std::string &description, const std::string &pattern) {
  list += description;
  list += '\0';
  list += pattern;
  list += '\0';
}

// The folder a dialog starts in: where the last choice was made, else the default folder.
std::string start_folder() {
  DialogState &s = state();
  if (!s.folder.empty()) return s.folder;
  FSSpec spec;
  char full[KEL_MAX_PATH];
  // An empty result means no folder could be named; answer() then passes null to the chooser.
  if (path_tospec(path_getdefault(), "", &spec) || ASI_HFSpec(&spec, full, sizeof full)) return "";
  return full;
}

// Asks the answer hook, else the Toolbox's file chooser (a save proposes the name given). 0
// with the chosen full name, 1 for a cancel, -1 for an error.
short answer(short kind, const char *title, const std::string &filters, short first, const char *defext,
             const char *proposed, char *chosen, size_t size) {
  DialogState &s = state();
  // The hook's result goes straight back: it sees neither the proposed name nor the starting
  // folder, and its choice is not remembered.
  if (s.answer) return s.answer(kind, title, filters.c_str(), first, defext, chosen, size);
  const std::string folder = start_folder();
  const TbFileChooser req{int16_t(kind == 0 ? kDialogOpenFile : kind == 1 ? kDialogSaveFile : kDialogChooseFolder),
                          title, filters.c_str(), first, defext, folder.empty() ? nullptr : folder.c_str(), proposed};
  if (!tb_file_chooser(&req, chosen, size)) return 1;
  const char *slash = std::strrchr(chosen, '/');
  // Keeps the part up to and including the last slash: "/a/b/c.txt" gives "/a/b/". A folder chosen
  // as "/a/b" therefore gives its parent, "/a/".
  if (slash) s.folder.assign(chosen, size_t(slash - chosen + 1));
  return 0;
}

// Asks for a file; the chosen full name becomes a name and a folder id.
short ask(short kind, const char *title, const std::string &filters, short first, const char *defext,
          const char *proposed, char *name, short *path, const char *failure) {
  // Callers get 0 or 1 only. A cancel is silent, while an error from the dialog, or a choice that
  // cannot be turned into a name and folder id, prints the failure text. name and path are written
  // on success alone, and name needs room for KEL_MAX_FILENAME characters.
  char chosen[KEL_MAX_PATH] = "";
  short r = answer(kind, title, filters, first, defext, proposed, chosen, sizeof chosen);
  if (r == 0) {
    FSSpec spec;
    short isfile = 0, id = 0;
    char file[KEL_MAX_FILENAME] = "";
    if (!path_nametospec(chosen, &spec, &isfile) && !path_translate(&spec, file, &id, 0)) {
      if (name) std::strcpy(name, file);
      if (path) *path = id;
      return 0;
    }
    r = -1;
  }
  if (r < 0) error("%s", failure);
  return 1;
}

}  // namespace

// Builds description and pattern pairs in a fixed order, as first is a position in them: all
// files, then for an open dialog one entry joining the wanted types, then one entry per type.
std::string filedialog_filters(const t_fourcc *types, short count, bool open, short *first) {
  std::string list;
  add(list, "All Files (*.*)", "*.*");
  if (!types) count = 0;
  if (open && count > 0) {
    std::string description = "All Documents (*", pattern;
    for (short i = 0; i < count; i++) {
      t_symbol *suffixes[kMaxSuffixes];
      short n = fileformat_suffixesfortype(types[i], 0, suffixes, kMaxSuffixes);
      for (short j = 0; j < n; j++) {
        // For suffixes ".txt" and ".kel" the description grows to "All Documents (*.txt, .kel, "
        // and the pattern to "*.txt;*.kel"; the last ", " is turned into ")" below.
        description += std::string(suffixes[j]->s_name) + ", ";
        pattern += (pattern.empty() ? "*" : ";*") + std::string(suffixes[j]->s_name);
      }
    }
    if (description.size() >= 2 && description.compare(description.size() - 2, 2, ", ") == 0)
      description.replace(description.size() - 2, 2, ")");
    else
      description += ")";
    add(list, description, pattern);
  }
  for (short i = 0; i < count; i++) {
    t_symbol *suffixes[kMaxSuffixes];
    short n = fileformat_suffixesfortype(types[i], 0, suffixes, kMaxSuffixes);
    // A type without registered suffixes has no pattern to offer, so it gets no entry of its own.
    if (!n) continue;
    t_symbol *d = fileformat_description(types[i], suffixes[0]);
    // Falls back to the type's four characters followed by " Files" when the table has no
    // description under the first suffix.
    std::string description = d ? d->s_name : std::string(fourcc_totext(types[i])) + " Files";
    std::string names, pattern;
    for (short j = 0; j < n; j++) {
      names += (j ? ", *" : "") + std::string(suffixes[j]->s_name);
      pattern += (j ? ";*" : "*") + std::string(suffixes[j]->s_name);
    }
    add(list, description + " (*" + names + ")", pattern);
  }
  // One more NUL after the last pair's own makes the empty string that ends the list.
  list += '\0';
  // Counted from 1: with types wanted the second entry is preselected, otherwise "All Files".
  if (first) *first = count > 0 ? 2 : 1;
  return list;
}

void filedialog_setanswer(filedialog_answerfn fn) { state().answer = fn; }

// Replaces the whole state, so the remembered folder is forgotten as well.
void filedialog_reset(void) { state() = DialogState{}; }

extern "C" {

// Null drops the prompt and brings back the null title. The text is copied, so the caller may free
// it.
void open_promptset(const char *text) {
  DialogState &s = state();
  s.openprompt = text ? text : "";
  s.haveopen = text != nullptr;
}

void saveas_promptset(const char *text) {
  DialogState &s = state();
  s.saveprompt = text ? text : "";
  s.havesave = text != nullptr;
}

void open_messageset(const char *text) { state().openmessage = text ? text : ""; }

// Returns 1 on a cancel or an error with the outputs untouched. Each output pointer may be null.
short open_dialog(char *name, short *path, t_fourcc *type, const t_fourcc *typelist, short count) {
  DialogState &s = state();
  short first;
  std::string filters = filedialog_filters(typelist, count, true, &first);
  char file[KEL_MAX_FILENAME] = "";
  short id = 0;
  if (ask(0, s.haveopen ? s.openprompt.c_str() : nullptr, filters, first, "", "", file, &id,
          "Error in file open dialog!\n"))
    return 1;
  t_fourcc t = 0;
  // With a type list, the file is matched against the wanted types with sniffing asked for;
  // without one, the suffix alone decides.
  if (count > 0 && typelist)
    fileformat_filetype(id, &t, file, typelist, count, 1);
  else
    fileformat_typefromsuffix(file, &t);
  if (name) std::strcpy(name, file);
  if (path) *path = id;
  if (type) *type = t;
  return 0;
}

// name works both ways: its text on entry is proposed to the user, and the chosen name replaces it
// only on success.
short saveasdialog_extended(char *name, short *path, t_fourcc *type, const t_fourcc *typelist, short count) {
  DialogState &s = state();
  short first;
  std::string filters = filedialog_filters(typelist, count, false, &first);
  // The default extension: the first suffix of the first type that has one, without its dot.
  std::string defext;
  for (short i = 0; typelist && i < count && defext.empty(); i++) {
    t_symbol *suffix;
    // A suffix of ".txt" gives "txt"; the loop ends once one is found.
    if (fileformat_suffixesfortype(typelist[i], 0, &suffix, 1)) defext = suffix->s_name[0] == '.' ? suffix->s_name + 1 : suffix->s_name;
  }
  char file[KEL_MAX_FILENAME] = "";
  short id = 0;
  if (ask(1, s.havesave ? s.saveprompt.c_str() : nullptr, filters, first, defext.c_str(), name ? name : "", file, &id,
          "Error in save dialog!\n"))
    return 1;
  t_fourcc t = 0;
  // The type follows the suffix of the name actually chosen, not the filter selected; an unknown
  // suffix gives 0.
  if (fileformat_typefromsuffix(file, &t)) t = 0;
  if (name) std::strcpy(name, file);
  if (path) *path = id;
  if (type) *type = t;
  return 0;
}

short saveas_dialog(char *name, short *path, short *binflag) {
  static const t_fourcc both[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  static const t_fourcc text[1] = {FILETYPE_TEXT};
  t_fourcc type = 0;
  // Without binflag the caller could not learn of a binary choice, so only text is offered.
  short r = binflag ? saveasdialog_extended(name, path, &type, both, 2) : saveasdialog_extended(name, path, &type, text, 1);
  // Any type other than FILETYPE_KELB, including an unknown one, is reported as 0.
  if (!r && binflag) *binflag = type == FILETYPE_KELB ? 2 : 0;
  return r;
}

short getfolder(short *path) {
  char chosen[KEL_MAX_PATH] = "";
  // One byte is held back from the size so that the slash added below still fits.
  short r = answer(2, nullptr, std::string(1, '\0'), 0, "", "", chosen, sizeof chosen - 1);
  short id = 0;
  char file[KEL_MAX_FILENAME];
  if (r == 0) {
    size_t n = std::strlen(chosen);
    if (!n || chosen[n - 1] != '/') std::strcat(chosen, "/");  // the folder itself
    // An id of 0 names no folder, so it counts as a failure even when the call itself succeeds.
    if (path_frompathname(chosen, &id, file) || !id) r = 1;
  }
  // Cancels and errors look the same to the caller: path becomes -1 and no error line is printed
  // here.
  if (r) {
    if (path) *path = -1;
    return 1;
  }
  if (path) *path = id;
  return 0;
}

}  // extern "C"
