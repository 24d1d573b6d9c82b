// The text editor window (class "text"): a wind owner whose window holds the text control, used
// for new text documents, files shown as text, message buffers and other objects' content
// editors (which get the text back through "edclose", "edsave" and "edeval"). Saves replace the
// file only once the new text is wholly written.
#include "shell/windows/text_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files_internal.h"
#include "kel/kel_alert.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "kel/kel_sysfile.h"
#include "kel/kel_sysmem.h"
#include "platform/toolbox/textcontrol.h"
#include "shell/windows/wind_internal.h"
#include "toolbox/events.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"

// Ties three things into one editor: a wind, which brings in window events and menu commands as
// messages; a text control, which holds the text and selection; and an optional owner object.
// Messages reach the methods named in classinit, and drawing and editing go through control(),
// which first refreshes the control's port. Changes and scrolling come back through on_change and
// on_scroll, which keep the scroll bar in step. Text leaves as a zero-ended handle lent to the
// owner, or as a file. Closing frees the editor, and ed_free hands over the final text before
// window and control go.
struct ed {
  t_object ob;
  t_wind *edwind;
  TextControl *edcontrol;
  void *edowner;
  char edmoving;          // a press inside the selection: a release elsewhere moves the text
  size_t edpress;         // where that press was
};

namespace {

constexpr int kBand = 15;  // the scroll bar's band at the right, the grow box's at the bottom
// The wind keeps range and value in int16_t, so longer texts are scaled into this limit.
constexpr int kScrollMax = 32767;
t_class *text_class = nullptr;

using EdCall = void *(*)(void *, char **, t_atom_long);
using EdSave = void *(*)(void *, char **, t_atom_long, const char *, short);

// The control's port follows the window, which exists only while the wind is shown.
TextControl *control(t_ed *x) {
  // Fetched anew at each call, because hiding the wind clears w_syswind and showing it again can
  // make a different window.
  textctl_setport(x->edcontrol, x->edwind ? (GrafPtr)x->edwind->w_syswind : nullptr);
  return x->edcontrol;
}

// The control's area in window coordinates, with kBand left free at the right and bottom: a 576 by
// 300 window gives 561 by 285. A window smaller than the band still gives one pixel each way.
Rect view_of(t_ed *x) {
  const int w = x->edwind->w_right - x->edwind->w_left, h = x->edwind->w_bottom - x->edwind->w_top;
  return Rect{0, 0, int16_t(std::max(1, h - kBand)), int16_t(std::max(1, w - kBand))};
}

// The vertical scroll bar's range and value follow the lines (scaled down past its range).
void sync_scroll(t_ed *x) {
  if (!x->edwind) return;
  const long lines = textctl_linecount(x->edcontrol), top = textctl_topline(x->edcontrol);
  const long range = std::clamp(lines, 1L, long(kScrollMax));
  const long value = lines <= kScrollMax ? top : long(int64_t(top) * (range - 1) / std::max(1L, lines - 1));
  // The range goes first, since wind_setsval clamps the value to the range in force.
  if (x->edwind->w_vscrollmax != range) wind_setsmax(x->edwind, 0, int16_t(range));
  if (x->edwind->w_vscroll != value) wind_setsval(x->edwind, 0, int16_t(value));
}

void on_change(void *data) {
  auto *x = static_cast<t_ed *>(data);
  wind_dirty(x->edwind);
  sync_scroll(x);
}
void on_scroll(void *data) { sync_scroll(static_cast<t_ed *>(data)); }

// The whole text (or a part) in a new handle; null when memory runs out.
char **to_handle(const std::string &s) {
  // One byte more than the text, for the closing zero. Callers pass on the length without it and
  // free the handle themselves.
  Handle h = sysmem_newhandle(t_atom_long(s.size() + 1));
  if (!h) return nullptr;
  std::memcpy(*h, s.data(), s.size());
  (*h)[s.size()] = 0;
  return h;
}

// The owner is checked at every use because it can be freed while its editor stays open. Null
// stands for no owner, a dead one or one without the method.
method owner_fn(t_ed *x, const char *selector) {
  if (!x->edowner || !object_isvalid(x->edowner)) return nullptr;
  return zgetfn((t_object *)x->edowner, gensym(selector));
}

// --- owner messages of the window ---

void ed_dragstep(void *data, Point local, int down) {
  auto *x = static_cast<t_ed *>(data);
  TextControl *tc = control(x);
  if (x->edmoving) {
    // While the button is down the selection is left alone, as it marks the text to be moved.
    if (down) return;
    x->edmoving = 0;
    const size_t to = textctl_offsetat(tc, local);
    size_t a, b;
    textctl_getsel(tc, &a, &b);
    // With 4 to 9 selected and a press at 6, a release at 8 counts as a plain click and puts the
    // caret at 6, while a release at 20 moves the text there.
    if (to == x->edpress || (to >= a && to <= b))
      textctl_setsel(tc, x->edpress, x->edpress);
    else
      textctl_movesel(tc, to);
    return;
  }
  textctl_dragto(tc, local);
}

void *ed_click(t_ed *x, Point p, t_atom_long dbl, t_atom_long mods) {
  // A press taken by the scroll bars must neither reach the control nor start a drag.
  if (wind_defaultscroll(x->edwind, p, 0)) return nullptr;
  TextControl *tc = control(x);
  const bool extend = (mods & shiftKey) != 0;
  size_t a, b;
  textctl_getsel(tc, &a, &b);
  const size_t at = textctl_offsetat(tc, p);
  // Strictly inside counts: with 4 to 9 selected, a press at 6 may move the text, but one at 4 or
  // 9 goes to the control as an ordinary click. So do Shift and double clicks, wherever they fall.
  if (!extend && !dbl && a != b && at > a && at < b) {
    x->edmoving = 1;
    x->edpress = at;
  } else {
    x->edmoving = 0;
    textctl_click(tc, p, extend, dbl != 0);
  }
  wind_drag_start(x->edwind, ed_dragstep, x);
  return nullptr;
}

// Gives null for the Ctrl keys left to the menus and nonzero for the rest, even when the owner
// freed the editor on the way.
void *ed_key(t_ed *x, t_atom_long ch, t_atom_long mods, t_atom_long) {
  control(x);
  const int c = int(ch & 0xFF);
  // With Ctrl only the deleting and moving keys belong to the control: the others are menu keys.
  if (mods & cmdKey) {
    const bool ours = c == 8 || c == 0x7F || c == 1 || c == 4 || c == 11 || c == 12 || (c >= 28 && c <= 31);
    if (!ours) return nullptr;
  }
  const bool enter = c == 13 || c == 3;
  // The selection goes to the owner before the key changes it.
  if (enter && owner_fn(x, "edeval")) ed_evalselection(x);
  // The owner's edeval can free this editor, so it is checked before the control is touched again.
  if (!object_isvalid(x)) return (void *)1;
  textctl_key(control(x), c, int(mods));
  return (void *)1;
}

void *ed_update(t_ed *x) {
  TextControl *tc = control(x);
  GrafPtr port;
  GetPort(&port);
  // While updating, the visible region is what needs drawing.
  Rect area = (**port->visRgn).rgnBBox;
  textctl_draw(tc, &area);
  return nullptr;
}

void *ed_activate(t_ed *x, t_atom_long on) {
  textctl_activate(control(x), on != 0);
  return nullptr;
}

// The two arguments are ignored: the size is read from the wind, whose rectangle must already be
// the new one.
void *ed_wsize(t_ed *x, t_atom_long, t_atom_long) {
  const Rect v = view_of(x);
  textctl_setview(control(x), &v);
  sync_scroll(x);
  return nullptr;
}

void *ed_scroll(t_ed *x) {
  const long lines = textctl_linecount(x->edcontrol);
  const long v = x->edwind->w_vscroll;
  // Reverses the scaling of sync_scroll: with 40000 lines a value of 32766 gives 32766 * 39999 /
  // 32766 = 39999, the last line.
  const long top = lines <= kScrollMax ? v : long(int64_t(v) * (lines - 1) / (kScrollMax - 1));
  textctl_settopline(control(x), top);
  return nullptr;
}

// Returns null once the text is stored, 1 when memory ran out or no file was created, and the
// error number when writing failed. An owner with edsave is offered the text first and takes it by
// returning nonzero; otherwise it goes to the file.
void *ed_saveto(t_ed *x, const char *name, short path) {
  const std::string text = textctl_text(x->edcontrol);
  if (method edsave = owner_fn(x, "edsave")) {
    char **h = to_handle(text);
    if (!h) {
      error("out of memory");
      return (void *)1;
    }
    const void *taken = ((EdSave)edsave)(x->edowner, h, t_atom_long(text.size()), name, path);
    // The handle is lent for the call alone, so an owner that wants to keep the text must copy it.
    sysmem_freehandle(h);
    if (taken) return nullptr;
  }
  short created = 0;
  const short err = path_writereplacing(name, path, FILETYPE_TEXT, text.data(), t_atom_long(text.size()), 1, &created);
  if (err && !created) {
    error("%s: error %d creating file", name, err);
    return (void *)1;
  }
  if (err) {
    error("%s: error %d writing file", name, err);
    return (void *)(intptr_t)err;
  }
  return nullptr;
}

// Freeing runs ed_free, which frees the wind as well, so the caller may use neither afterwards.
void *ed_close(t_ed *x) {
  freeobject((t_object *)x);
  return nullptr;
}

void *ed_cut(t_ed *x) {
  textctl_cut(control(x));
  return nullptr;
}
void *ed_copy(t_ed *x) {
  textctl_copy(control(x));
  return nullptr;
}
void *ed_paste(t_ed *x) {
  textctl_paste(control(x));
  return nullptr;
}
void *ed_clr(t_ed *x) {
  textctl_clear(control(x));
  return nullptr;
}
void *ed_selectall(t_ed *x) {
  textctl_selectall(control(x));
  return nullptr;
}
void *ed_undo(t_ed *x) {
  textctl_undo(control(x));
  return nullptr;
}
void *ed_redo(t_ed *x) {
  textctl_redo(control(x));
  return nullptr;
}

// buf needs room for 256 bytes. It is left untouched when there is nothing to undo.
void *ed_undoitem(t_ed *x, char *buf) {
  const int kind = textctl_undokind(x->edcontrol);
  if (buf && kind != textkind_none) std::snprintf(buf, 256, "Undo %s", textctl_kindname(kind));
  return nullptr;
}
void *ed_redoitem(t_ed *x, char *buf) {
  const int kind = textctl_redokind(x->edcontrol);
  if (buf && kind != textkind_none) std::snprintf(buf, 256, "Redo %s", textctl_kindname(kind));
  return nullptr;
}

void *ed_chkmenu(t_ed *x, int16_t *state) {
  if (!state) return nullptr;
  size_t a, b;
  textctl_getsel(x->edcontrol, &a, &b);
  state[0] = a != b ? 1 : 0;
  int32_t offset = 0;
  // With a null handle GetScrap copies nothing and returns the length, or a negative error when
  // the scrap lacks this type.
  state[1] = GetScrap(nullptr, 0x54455854, &offset) > 0 ? 1 : 0;
  return nullptr;
}

// The message brings size before font, while the control takes font before size.
void *ed_font(t_ed *x, t_atom_long size, t_atom_long font) {
  textctl_setfont(control(x), int16_t(font == -1 ? -1 : font), int16_t(size == -1 ? -1 : size));
  sync_scroll(x);
  return nullptr;
}

// The find object's search in the text: from the top or the selection's end downwards, once
// more from the top with wrap on. A replace-all pass never wraps: it started at the top, and
// wrapping would find the replacements it made.
void *ed_find(t_ed *x, t_findstate *fs, t_atom_long *found) {
  if (!fs || !fs->ffindsym || !fs->ffindsym->s_name[0]) return nullptr;
  TextControl *tc = control(x);
  const char *needle = fs->ffindsym->s_name;
  const size_t n = std::strlen(needle);
  const bool nocase = fs->fignorecase != 0;
  size_t a, b;
  textctl_getsel(tc, &a, &b);
  // Starting at the selection's end steps past the last match: in "ab ab" the first search from
  // the top selects 0 to 2, the next starts at 2 and selects 3 to 5, and a third finds nothing
  // unless it wraps.
  long at = textctl_find(tc, needle, n, fs->ffromstart ? 0 : b, nocase);
  if (at < 0 && fs->fwrap && !fs->fall) at = textctl_find(tc, needle, n, 0, nocase);
  if (at < 0) return nullptr;
  textctl_setsel(tc, size_t(at), size_t(at) + n);
  if (found) *found = 1;
  return nullptr;
}

// Works on the current selection, so the match must still be selected. Without a replacement text
// the match is deleted.
void *ed_freplace(t_ed *x, t_findstate *fs) {
  const char *with = fs && fs->freplacesym ? fs->freplacesym->s_name : "";
  textctl_replacesel(control(x), with, std::strlen(with), textkind_replace, false);
  wind_dirty(x->edwind);
  return nullptr;
}

// Without an owner method the answer stays as the caller set it; wind_close starts it at 0 and
// then asks the user.
void *ed_okclose(t_ed *x, const char *question, int16_t *answer) {
  if (method m = owner_fn(x, "okclose")) m(x->edowner, question, answer);
  return nullptr;
}

// wind_close passes the address of this same w_dirty, so for that call the value stays as it is.
void *ed_isdirty(t_ed *x, char *dirty) {
  if (dirty && x->edwind) *dirty = x->edwind->w_dirty;
  return nullptr;
}

void *ed_nothing(t_ed *) { return nullptr; }

// The owner gets the text while the control still exists, even when nothing was changed. A dead
// owner is passed over, and so is the message when there is no memory for the handle.
void ed_free(t_ed *x) {
  if (x->edowner && object_isvalid(x->edowner)) {
    const std::string text = textctl_text(x->edcontrol);
    if (char **h = to_handle(text)) {
      object_method(x->edowner, gensym("edclose"), h, (void *)(intptr_t)t_atom_long(text.size()));
      sysmem_freehandle(h);
    }
  }
  if (x->edwind) {
    // A drag in progress holds a pointer to this editor for ed_dragstep, so it is dropped first.
    wind_drag_forget(x->edwind);
    t_wind *w = x->edwind;
    // Cleared before the free, so that a call coming back to the editor meanwhile finds no window.
    x->edwind = nullptr;
    freeobject((t_object *)w);
  }
  textctl_free(x->edcontrol);
  x->edcontrol = nullptr;
}

// Makes the class once. Methods are found by these names and called through untyped pointers, as
// wind_close does with "isdirty", "okclose" and "close", so a changed signature must be changed at
// its callers too.
void classinit() {
  if (text_class) return;
  t_class *c = class_new("text", nullptr, (method)ed_free, sizeof(t_ed), nullptr, 0);
  class_addmethod(c, (method)ed_click, "click", A_CANT, 0);
  class_addmethod(c, (method)ed_key, "key", A_CANT, 0);
  class_addmethod(c, (method)ed_activate, "activate", A_CANT, 0);
  class_addmethod(c, (method)ed_update, "update", A_CANT, 0);
  class_addmethod(c, (method)ed_scroll, "scroll", A_CANT, 0);
  class_addmethod(c, (method)ed_nothing, "widle", A_CANT, 0);
  class_addmethod(c, (method)ed_nothing, "print", A_CANT, 0);
  class_addmethod(c, (method)ed_wsize, "wsize", A_CANT, 0);
  class_addmethod(c, (method)ed_saveto, "saveto", A_CANT, 0);
  class_addmethod(c, (method)ed_close, "close", A_CANT, 0);
  class_addmethod(c, (method)ed_cut, "cut", A_CANT, 0);
  class_addmethod(c, (method)ed_copy, "copy", A_CANT, 0);
  class_addmethod(c, (method)ed_paste, "paste", A_CANT, 0);
  class_addmethod(c, (method)ed_clr, "clr", A_CANT, 0);
  class_addmethod(c, (method)ed_selectall, "selectall", A_CANT, 0);
  class_addmethod(c, (method)ed_undo, "undo", A_CANT, 0);
  class_addmethod(c, (method)ed_redo, "redo", A_CANT, 0);
  class_addmethod(c, (method)ed_undoitem, "undoitem", A_CANT, 0);
  class_addmethod(c, (method)ed_redoitem, "redoitem", A_CANT, 0);
  class_addmethod(c, (method)ed_chkmenu, "chkmenu", A_CANT, 0);
  class_addmethod(c, (method)ed_font, "font", A_CANT, 0);
  class_addmethod(c, (method)ed_find, "find", A_CANT, 0);
  class_addmethod(c, (method)ed_freplace, "freplace", A_CANT, 0);
  class_addmethod(c, (method)ed_okclose, "okclose", A_CANT, 0);
  class_addmethod(c, (method)ed_isdirty, "isdirty", A_CANT, 0);
  class_register(_sym_nobox, c);
  text_class = c;
}

// Reads a binary patcher document into its text form; false (with the error posted) when it
// cannot be read or is protected.
bool binary_text(const char *name, short path, std::string &out) {
  t_binbuf *b = binbuf_new();
  if (!b) return false;
  // The flag is global, so a value left by an earlier file has to be cleared before this read is
  // judged by it.
  bf_protecteddocument = 0;
  const short err = binbuf_read(b, name, path, 1);
  if (err) {
    error("%s: read failed error %d", name, int(err));
    freeobject((t_object *)b);
    return false;
  }
  if (bf_protecteddocument) {
    bf_protecteddocument = 0;
    error("%s: file is protected", name);
    freeobject((t_object *)b);
    return false;
  }
  char *text = nullptr;
  t_atom_long size = 0;
  char **h = (char **)sysmem_newhandle(0);
  if (h && !binbuf_totext(b, h, &size)) {
    // Taken after the conversion, since growing the handle can move its block.
    text = *h;
    out.assign(text, size_t(size));
  } else {
    binbuf_set(b, nullptr, 0, nullptr);
    ouchstring("Out of memory");
  }
  if (h) sysmem_freehandle(h);
  freeobject((t_object *)b);
  return true;
}

}  // namespace

extern "C" {

t_ed *ed_new(void *owner) {
  classinit();
  auto *x = (t_ed *)object_alloc(text_class);
  if (!x) return nullptr;
  x->edowner = owner;
  x->edmoving = 0;
  x->edpress = 0;
  Rect desk;
  tb_desktop_getrect(&desk);
  // The desktop's width less 80 caps the 576: a desktop 600 wide gives 520.
  const int width = std::min(desk.right - desk.left - 80, 576);
  // With left and top both 0, wind_new picks a stagger place and takes the other two as width and
  // height.
  x->edwind = wind_new(x, 0, 0, int16_t(width), 300,
                       WIND_SHOW | WIND_GROWBOX | WIND_VSCROLL | WIND_CLOSEBOX | WIND_ZOOMBOX | WIND_CLICKSELECTS);
  if (!x->edwind) {
    freeobject((t_object *)x);
    return nullptr;
  }
  if (owner) x->edwind->w_fixedtitle = 1;
  x->edwind->w_saveformat = -1;
  wind_vis(x->edwind);
  // The control is made with the window's port current. A null result means the window is not
  // shown, and then there is no port to put back.
  void *saved = wind_setport(x->edwind);
  const Rect v = view_of(x);
  x->edcontrol = textctl_new(&v);
  if (saved) MacSetPort((GrafPtr)saved);
  textctl_setchangefn(x->edcontrol, on_change, x);
  textctl_setscrollfn(x->edcontrol, on_scroll, x);
  sync_scroll(x);
  return x;
}

void ed_vis(t_ed *x) {
  if (x && x->edwind) wind_vis(x->edwind);
}

void ed_settext(t_ed *x, char **h, t_atom_long length) {
  if (!x) return;
  // A length of zero or less empties the editor.
  const char *text = (h && *h && length > 0) ? *h : "";
  textctl_settext(control(x), text, size_t(std::max<t_atom_long>(length, 0)));
  sync_scroll(x);
}

t_wind *ed_wind(t_ed *x) { return x ? x->edwind : nullptr; }

}  // extern "C"

t_ed *ed_create(void) { return ed_new(nullptr); }

t_ed *ed_openfile(const char *name, short path) {
  if (!name) return nullptr;
  const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  t_fourcc type = 0;
  fileformat_filetype(path, &type, name, types, 2, 1);
  std::string text;
  char *bytes = nullptr;
  t_atom_long size = 0;
  // Any other type, recognised or not, is read as plain bytes.
  if (type == FILETYPE_KELB) {
    if (!binary_text(name, path, text)) return nullptr;
  } else {
    // The bytes as they are: the control reads every form of line end itself.
    t_sysfile *f = nullptr;
    // Each step runs only if the one before succeeded, so the first error is the one reported, and
    // an opened file is closed either way.
    short err = path_opensysfile(name, path, &f, PATH_READ_PERM);
    if (!err) err = short(sysfile_geteof(f, &size));
    if (!err) err = short(sysfile_readtoptr(f, &bytes));
    if (f) sysfile_close(f);
    if (err) {
      error("%s: can't open, error %d", name, int(err));
      return nullptr;
    }
  }
  // Made after the read has succeeded, so a file that cannot be read leaves no empty window
  // behind.
  t_ed *x = ed_new(nullptr);
  if (x) textctl_settext(control(x), bytes ? bytes : text.data(), bytes ? size_t(size) : text.size());
  if (bytes) sysmem_freeptr(bytes);
  if (!x) return nullptr;
  sync_scroll(x);
  wind_filename(x->edwind, name, path, -1);
  // A binary document must not be written over with text: Save asks for a name instead,
  // unless its suffix is one of text's or it has none.
  if (type == FILETYPE_KELB && std::strchr(name, '.') && !fileformat_suffixmatchestype(name, FILETYPE_TEXT)) {
    // With w_hasfile at 0, wind_save turns to Save As; w_path is left as it was.
    wind_settitle(x->edwind, "Untitled", 0);
    x->edwind->w_hasfile = 0;
  }
  return x;
}

// When the conversion fails the editor is still returned, empty.
t_ed *ed_openbinbuf(t_binbuf *b) {
  if (!b) return nullptr;
  t_ed *x = ed_new(nullptr);
  if (!x) return nullptr;
  char **h = (char **)sysmem_newhandle(0);
  t_atom_long size = 0;
  if (h && !binbuf_totext(b, h, &size)) {
    ed_settext(x, h, size);
  } else {
    binbuf_set(b, nullptr, 0, nullptr);
    ouchstring("Out of memory");
  }
  if (h) sysmem_freehandle(h);
  return x;
}

void ed_evalselection(t_ed *x) {
  if (!x) return;
  size_t a, b;
  textctl_getsel(x->edcontrol, &a, &b);
  if (a == b) return;
  method edeval = owner_fn(x, "edeval");
  if (!edeval) return;
  char **h = to_handle(textctl_range(x->edcontrol, a, b));
  if (!h) return;
  ((EdCall)edeval)(x->edowner, h, t_atom_long(b - a));
  // The owner may have freed the editor by now, so just the local handle is used from here on.
  sysmem_freehandle(h);
}

TextControl *ed_control(t_ed *x) { return x ? control(x) : nullptr; }

t_ed *ed_fromwind(t_wind *w) {
  // The wind is looked up in the live list before its fields are read, so a stale pointer gives
  // null.
  if (!w || !wind_islive(w) || !w->w_owner || !object_isvalid(w->w_owner)) return nullptr;
  return object_class((t_object *)w->w_owner) == text_class ? (t_ed *)w->w_owner : nullptr;
}
