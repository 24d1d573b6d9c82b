// The auto-growing text field of message and comment boxes: a TextEdit record whose view always
// holds exactly its lines. When the text changes its number of lines the field grows or
// shrinks to that many line heights and tells its owner, which resizes its box.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "kel/kel_sysmem.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"

namespace {

// Font 3 at size 9 sits 2 pixels higher in its field and the view ends a pixel sooner, so its
// lines fill the 15-pixel message box as the other sizes fill theirs.
struct Shift {
  int16_t up, shorter;
};
Shift shift_of(TEHandle te) {
  const TERec &r = **te;
  return r.txFont == 3 && r.txSize == 9 ? Shift{2, 1} : Shift{0, 0};
}

int16_t lines_of(TEHandle te) { return std::max<int16_t>(1, (*te)->nLines); }

// The view and destination bottoms for that many lines (at least 1).
void set_bottoms(TEHandle te, int lines) {
  TERec &r = **te;
  const int bottom = r.viewRect.top - shift_of(te).shorter + std::max(1, lines) * r.lineHeight;
  r.viewRect.bottom = int16_t(bottom);
  r.destRect.bottom = int16_t(bottom);
}

// Destination and view from a rectangle: the destination 2 pixels in at the left.
void place(TEHandle te, const Rect &r) {
  TERec &rec = **te;
  const Shift s = shift_of(te);
  rec.viewRect = r;
  rec.destRect = Rect{int16_t(r.top - s.up), int16_t(r.left + 2), r.bottom, r.right};
}

int16_t call_back(t_tebox *x, int16_t flag) {
  if (!x->te_callback) return 0;
  Rect view = (*x->te_handle)->viewRect;
  return x->te_callback(x->te_userdata, x, &view, flag);
}

// The text of a record as the field takes it: a line break is the carriage return alone (the
// text form of a semicolon ends with a return and a line feed).
void set_text(TEHandle te, const char *text, t_atom_long length) {
  std::string s(text, size_t(std::max<t_atom_long>(length, 0)));
  for (size_t i = 0; (i = s.find("\r\n", i)) != std::string::npos;) s.erase(i + 1, 1);
  TESetText(s.data(), int32_t(s.size()), te);
}

}  // namespace

t_tebox *tebox_new(const Rect *r, int16_t font, int16_t size, t_teboxcallback callback, void *userdata,
                   int32_t reserved) {
  if (!r) return nullptr;
  auto *x = (t_tebox *)sysmem_newptrclear((t_atom_long)sizeof(t_tebox));
  if (!x) return nullptr;
  GrafPtr port = nullptr;
  GetPort(&port);
  int16_t oldfont = 0, oldsize = 0;
  uint8_t oldface = 0;
  if (port) oldfont = port->txFont, oldsize = port->txSize, oldface = port->txFace;
  TextFont(font);
  TextFace(0);
  TextSize(size);
  // One line high until the text is known.
  Rect view = *r, dest = *r;
  TEHandle te = TENew(&dest, &view);
  if (port) TextFont(oldfont), TextFace(oldface), TextSize(oldsize);
  if (!te) {
    sysmem_freeptr(x);
    return nullptr;
  }
  place(te, *r);
  set_bottoms(te, 1);
  x->te_handle = te;
  x->te_reserved = reserved;
  x->te_callback = callback;
  x->te_userdata = userdata;
  x->te_anchor = 0;
  return x;
}

void tebox_free(t_tebox *x) {
  if (!x) return;
  if (x->te_handle) TEDispose(x->te_handle);
  sysmem_freeptr(x);
}

short tebox_settextatoms(t_tebox *x, t_atombuf *text, int16_t flag) {
  if (!x) return 1;
  Handle h = NewHandle(0);
  if (!h) return 1;
  short failed = 1;
  {
    // The atoms belong to a box that scheduler code may change at the same moment.
    const short lockout = lockout_set(1);
    OverdriveLock lock;
    t_atom_long size = 0;
    failed = atombuf_totext(text, h, &size);
    if (!failed) {
      HLock(h);
      set_text(x->te_handle, *h, size);
      HUnlock(h);
    }
    lockout_set(lockout);
  }
  DisposeHandle(h);
  if (failed) return 1;
  TECalText(x->te_handle);
  set_bottoms(x->te_handle, lines_of(x->te_handle));
  call_back(x, flag);
  return 0;
}

int16_t tebox_settext(const char *text, t_atom_long length, t_tebox *x) {
  if (!x) return 0;
  set_text(x->te_handle, text, length);
  TECalText(x->te_handle);
  set_bottoms(x->te_handle, lines_of(x->te_handle));
  return call_back(x, 0);
}

void tebox_setrect(const Rect *r, t_tebox *x) {
  if (!x || !r) return;
  TEHandle te = x->te_handle;
  const Rect old = (*te)->viewRect;
  place(te, *r);
  if (old.right - old.left == r->right - r->left && old.bottom - old.top == r->bottom - r->top) return;
  const int16_t lines = (*te)->nLines;
  TECalText(te);
  if ((*te)->nLines == lines) return;
  set_bottoms(te, lines_of(te));
  call_back(x, 0);
}

void tebox_click(t_atom_long modifiers, t_tebox *x, Point pt) {
  if (!x) return;
  TEHandle te = x->te_handle;
  TEClick(pt, (modifiers & 0x200) != 0, te);
  // The anchor is the end of the selection away from the click.
  const Point a = TEGetPoint((*te)->selStart, te), b = TEGetPoint((*te)->selEnd, te);
  const int left = std::min(a.h, b.h), right = std::max(a.h, b.h);
  x->te_anchor = std::abs(pt.h - right) < std::abs(pt.h - left) ? (*te)->selStart : (*te)->selEnd;
}

void tebox_key(t_tebox *x, int16_t ch) {
  if (!x) return;
  TEHandle te = x->te_handle;
  const int16_t lines = (*te)->nLines;
  TEKey(ch, te);
  if ((*te)->nLines == lines) return;
  set_bottoms(te, lines_of(te));
  call_back(x, 0);
}

void tebox_edit(t_tebox *x, int command) {
  if (!x) return;
  TEHandle te = x->te_handle;
  const int16_t lines = (*te)->nLines;
  // Through the desk scrap, which the Toolbox exchanges with the host's clipboard, so text goes
  // between boxes, the program's other windows and other programs alike.
  switch (command) {
    case TEBOX_CUT:
      scrap_droppicture();
      TECut(te);
      TEToScrap();
      break;
    case TEBOX_COPY:
      scrap_droppicture();
      TECopy(te);
      TEToScrap();
      break;
    case TEBOX_PASTE:
      if (TEFromScrap() != noErr) return;
      TEPaste(te);
      break;
    case TEBOX_CLEAR:
      TEDelete(te);
      break;
    default:
      return;
  }
  if ((*te)->nLines == lines) return;
  set_bottoms(te, lines_of(te));
  call_back(x, 0);
}

void tebox_update(t_tebox *x) {
  if (!x) return;
  TEHandle te = x->te_handle;
  const SignedByte state = HGetState((Handle)te);
  HLock((Handle)te);
  const Rect view = (*te)->viewRect;
  if ((*te)->teLength == 0) EraseRect(&view);
  TEUpdate(&view, te);
  HSetState((Handle)te, state);
}

void tebox_drawlines(t_tebox *x) {
  if (!x) return;
  TEHandle te = x->te_handle;
  const TERec &r = **te;
  if (r.nLines <= 0 || !r.lineStarts) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  if (!port) return;
  const int16_t oldfont = port->txFont, oldsize = port->txSize;
  const uint8_t oldface = port->txFace;
  TextFont(r.txFont);
  TextSize(r.txSize);
  TextFace(0);
  const int height = TEGetHeight(1, 1, te);
  const char *text = *r.hText;
  for (int i = 0; i < r.nLines; i++) {
    const int start = r.lineStarts[i];
    int end = i + 1 < r.nLines ? r.lineStarts[i + 1] : r.teLength;
    if (end > start && text[end - 1] == '\r') end--;
    MoveTo(r.destRect.left, int16_t(r.destRect.top + r.fontAscent + i * height));
    if (end > start) DrawText(text, int16_t(start), int16_t(end - start));
  }
  TextFont(oldfont);
  TextSize(oldsize);
  TextFace(oldface);
}

void tebox_copytext(t_tebox *x, char **buffer) {
  if (!x || !buffer) return;
  if (*buffer) sysmem_freeptr(*buffer);
  *buffer = nullptr;
  const TERec &r = **x->te_handle;
  const t_atom_long length = r.teLength;
  char *copy = sysmem_newptrclear(length + (length % 2) + 2);
  if (!copy) return;
  if (length) std::memcpy(copy, *r.hText, size_t(length));
  *buffer = copy;
}

void tebox_setlines(t_tebox *x, int16_t lines) {
  if (x) set_bottoms(x->te_handle, lines);
}

TEHandle tebox_te(const t_tebox *x) { return x ? x->te_handle : nullptr; }
