// TextEdit: text in a handle, word-wrapped lines, drawing with selection and caret, clicks and
// drag selection, keys, the TextEdit scrap and one level of undo.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "toolbox/textedit.h"
#include "ui_internal.h"

namespace tbx {
namespace {

struct TEPriv {
  int16_t kind = teUndoNone;
  int start = 0;             // where the change happened
  std::string removed;       // the text the change took out
  int inserted = 0;          // the length of the text it put in
  std::vector<int16_t> lines;  // line starts, kept beside the record
  uint32_t last_click = 0;
  int last_click_offset = -1;
};

TEPriv &priv_of(TEHandle te) { return *static_cast<TEPriv *>((*te)->qdPriv); }

std::string te_scrap;

std::string text_of(TEHandle te) {
  TERec &r = **te;
  return std::string(*r.hText, size_t(r.teLength));
}

// Runs f with the record's port and text style current, restoring the caller's.
template <typename F>
auto with_port(TEHandle te, F f) {
  GrafPtr saved = current_port();
  GrafPtr port = (*te)->inPort;
  if (port) MacSetPort(port);
  int16_t font = 0, size = 0, mode = 0;
  uint8_t face = 0;
  if (port) {
    font = port->txFont, size = port->txSize, face = port->txFace, mode = port->txMode;
    TextFont((*te)->txFont);
    TextSize((*te)->txSize);
    TextFace((*te)->txFace);
    TextMode((*te)->txMode);
  }
  struct Restore {
    GrafPtr saved, port;
    int16_t font, size, mode;
    uint8_t face;
    ~Restore() {
      if (port) {
        TextFont(font);
        TextSize(size);
        TextFace(face);
        TextMode(mode);
      }
      MacSetPort(saved);
    }
  } restore{saved, port, font, size, mode, face};
  return f();
}

int char_width(char c) { return c == '\r' ? 0 : CharWidth(int16_t(uint8_t(c))); }

void calc(TEHandle te) {
  TERec &r = **te;
  const std::string s = text_of(te);
  const int width = std::max(1, r.destRect.right - r.destRect.left);
  std::vector<int16_t> &starts = priv_of(te).lines;
  starts.clear();
  with_port(te, [&] {
    size_t i = 0;
    starts.push_back(0);
    while (i < s.size()) {
      int w = 0;
      size_t j = i, last_space = std::string::npos;
      bool cr = false;
      for (; j < s.size(); ++j) {
        if (s[j] == '\r') {
          ++j;
          cr = true;
          break;
        }
        const int cw = char_width(s[j]);
        if (w + cw > width && j > i) break;
        w += cw;
        if (s[j] == ' ') last_space = j;
      }
      // A line that would split a word breaks after its last space; spaces hang at the end.
      if (!cr && j < s.size() && last_space != std::string::npos && s[j] != ' ') j = last_space + 1;
      while (!cr && j < s.size() && s[j] == ' ') ++j;
      i = j;
      if (i < s.size() || cr) starts.push_back(int16_t(i));
    }
    if (starts.size() == 1 || starts.back() != int16_t(s.size())) starts.push_back(int16_t(s.size()));
    // After a final return the caret has a line of its own.
    if (!s.empty() && s.back() == '\r') starts.push_back(int16_t(s.size()));
    return 0;
  });
  // nLines counts lines with text; an empty text or a final return still gives a caret line.
  r.nLines = int16_t(std::min<size_t>(starts.size() - 1, INT16_MAX));
  r.lineStarts = starts.data();
}

int line_of(TEHandle te, int offset) {
  TERec &r = **te;
  for (int l = 0; l < r.nLines; ++l)
    if (offset < r.lineStarts[l + 1] || l == r.nLines - 1) {
      // An offset at a line's end belongs to the next line only when that line starts there.
      if (offset == r.lineStarts[l + 1] && l + 1 < r.nLines) continue;
      return l;
    }
  return std::max(0, r.nLines - 1);
}

// The horizontal position of an offset drawn on line l.
int x_at(TEHandle te, int l, int offset) {
  TERec &r = **te;
  const std::string s = text_of(te);
  return with_port(te, [&] {
    int x = r.destRect.left;
    for (int i = r.lineStarts[l]; i < offset && i < int(s.size()); ++i) x += char_width(s[size_t(i)]);
    return x;
  });
}

int x_of(TEHandle te, int offset) { return x_at(te, line_of(te, offset), offset); }

// The offset nearest horizontal position h on line l.
int offset_on_line(TEHandle te, int l, int h) {
  TERec &r = **te;
  l = std::clamp(l, 0, std::max(0, r.nLines - 1));
  const std::string s = text_of(te);
  return with_port(te, [&] {
    int x = r.destRect.left;
    int i = r.lineStarts[l];
    int end = r.lineStarts[l + 1];
    if (end > i && s[size_t(end - 1)] == '\r') --end;
    for (; i < end; ++i) {
      const int cw = char_width(s[size_t(i)]);
      if (h < x + cw / 2) break;
      x += cw;
    }
    return i;
  });
}

int offset_at(TEHandle te, Point pt) {
  TERec &r = **te;
  return offset_on_line(te, (pt.v - r.destRect.top) / std::max<int>(1, r.lineHeight), pt.h);
}

void redraw(TEHandle te) {
  if ((*te)->inPort) TEUpdate(&(*te)->viewRect, te);
}

// Replaces [start, end) with text, keeping the caret after it.
bool replace(TEHandle te, int start, int end, const std::string &text) {
  TERec &r = **te;
  if (r.teLength - (end - start) + int(text.size()) > teMaxLength) return false;
  std::string s = text_of(te);
  s.replace(size_t(start), size_t(end - start), text);
  SetHandleSize(r.hText, Size(s.size()));
  if (MemError() != noErr) return false;
  TERec &r2 = **te;
  if (!s.empty()) std::memcpy(*r2.hText, s.data(), s.size());
  r2.teLength = int16_t(s.size());
  r2.selStart = r2.selEnd = int16_t(start + int(text.size()));
  calc(te);
  return true;
}

// Records a change for undo; typing that continues the previous typing joins it.
void record(TEHandle te, int16_t kind, int start, const std::string &removed, int inserted) {
  TEPriv &u = priv_of(te);
  if (kind == teUndoTyping && u.kind == teUndoTyping && removed.empty() && start == u.start + u.inserted) {
    u.inserted += inserted;
    return;
  }
  if (kind == teUndoTyping && u.kind == teUndoTyping && inserted == 0 && start + int(removed.size()) == u.start + u.inserted &&
      u.inserted >= int(removed.size())) {
    // Backspacing over what was just typed shortens the typing.
    u.inserted -= int(removed.size());
    return;
  }
  u.kind = kind;
  u.start = start;
  u.removed = removed;
  u.inserted = inserted;
}

void edit(TEHandle te, int16_t kind, const std::string &text) {
  TERec &r = **te;
  const int a = r.selStart, b = r.selEnd;
  const std::string removed = text_of(te).substr(size_t(a), size_t(b - a));
  const bool done = replace(te, a, b, text);
  if (done) record(te, kind, a, removed, int(text.size()));
  redraw(te);
  // An edit that does not fit the record's teMaxLength characters is refused: MemError says so.
  if (!done) set_memerr(memFullErr);
}

}  // namespace
}  // namespace tbx

using namespace tbx;

extern "C" {

void TEInit(void) {}

TEHandle TENew(const Rect *destRect, const Rect *viewRect) {
  if (!destRect || !viewRect) return nullptr;
  auto te = reinterpret_cast<TEHandle>(NewHandleClear(sizeof(TERec)));
  if (!te) return nullptr;
  auto *u = new (std::nothrow) TEPriv;
  Handle text = NewHandle(0);
  if (!u || !text) {
    delete u;
    if (text) DisposeHandle(text);
    DisposeHandle(reinterpret_cast<Handle>(te));
    return nullptr;
  }
  TERec &r = **te;
  r.destRect = *destRect;
  r.viewRect = *viewRect;
  r.hText = text;
  r.qdPriv = u;
  r.inPort = current_port();
  if (r.inPort) {
    r.txFont = r.inPort->txFont;
    r.txSize = r.inPort->txSize;
    r.txFace = r.inPort->txFace;
    r.txMode = r.inPort->txMode;
  }
  with_port(te, [&] {
    FontInfo fi;
    GetFontInfo(&fi);
    (*te)->lineHeight = int16_t(fi.ascent + fi.descent + fi.leading);
    (*te)->fontAscent = fi.ascent;
    return 0;
  });
  calc(te);
  return te;
}

void TEDispose(TEHandle te) {
  if (!te || !*te) return;
  DisposeHandle((*te)->hText);
  delete static_cast<TEPriv *>((*te)->qdPriv);
  DisposeHandle(reinterpret_cast<Handle>(te));
}

void TESetText(const void *text, int32_t length, TEHandle te) {
  if (!te || length < 0 || (length > 0 && !text)) return;
  // The record holds at most teMaxLength characters: a longer text is cut there and the cut
  // reported through MemError.
  const bool cut = length > teMaxLength;
  length = std::min<int32_t>(length, teMaxLength);
  SetHandleSize((*te)->hText, length);
  if (MemError() != noErr) return;
  if (length) std::memcpy(*(*te)->hText, text, size_t(length));
  (*te)->teLength = int16_t(length);
  (*te)->selStart = (*te)->selEnd = int16_t(length);
  priv_of(te).kind = teUndoNone;
  calc(te);
  if (cut) set_memerr(memFullErr);
}

CharsHandle TEGetText(TEHandle te) { return te ? (*te)->hText : nullptr; }

void TECalText(TEHandle te) {
  if (te) calc(te);
}

void TEUpdate(const Rect *rUpdate, TEHandle te) {
  if (!te || !(*te)->inPort) return;
  with_port(te, [&] {
    TERec &r = **te;
    const std::string s = text_of(te);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    Rect clip = r.viewRect;
    if (rUpdate) SectRect(&clip, rUpdate, &clip);
    ClipRect(&clip);
    // Only the lines that meet the clip are drawn, found by arithmetic: their coordinates lie
    // near the clip, so they fit the 16-bit coordinates of QuickDraw however long the text.
    const int height = std::max<int>(r.lineHeight, 1);
    const int first = std::max(0, (clip.top - r.destRect.top) / height - 1);
    const int last = std::min<int>(r.nLines, (clip.bottom - r.destRect.top) / height + 2);
    for (int l = first; l < last; ++l) {
      const int top = r.destRect.top + l * r.lineHeight;
      Rect line{int16_t(top), r.destRect.left, int16_t(top + r.lineHeight), r.destRect.right};
      Rect meet;
      if (!SectRect(&line, &clip, &meet)) continue;
      EraseRect(&line);
      int a = r.lineStarts[l], b = r.lineStarts[l + 1];
      if (b > a && s[size_t(b - 1)] == '\r') --b;
      MoveTo(r.destRect.left, int16_t(top + r.fontAscent));
      if (b > a) DrawText(s.data(), int16_t(a), int16_t(b - a));
      if (!r.active) continue;
      if (r.selStart != r.selEnd) {
        const int s0 = std::max<int>(r.selStart, r.lineStarts[l]), s1 = std::min<int>(r.selEnd, r.lineStarts[l + 1]);
        if (s0 < s1) {
          // A selection running on past the line fills it to the right edge.
          const int right = r.selEnd > b ? r.destRect.right : x_at(te, l, s1);
          Rect hl{line.top, int16_t(x_at(te, l, s0)), line.bottom, int16_t(right)};
          MacInvertRect(&hl);
        }
      } else if (r.caretState && line_of(te, r.selStart) == l) {
        const int x = x_of(te, r.selStart);
        MoveTo(int16_t(x), line.top);
        MacLineTo(int16_t(x), int16_t(line.bottom - 1));
      }
    }
    // Below the last line the view is empty.
    const int bottom = r.destRect.top + r.nLines * r.lineHeight;
    if (bottom < r.viewRect.bottom) {
      Rect rest{int16_t(std::max<int>(bottom, r.viewRect.top)), r.viewRect.left, r.viewRect.bottom, r.viewRect.right};
      EraseRect(&rest);
    }
    SetClip(saved);
    DisposeRgn(saved);
    return 0;
  });
}

void TESetSelect(int32_t selStart, int32_t selEnd, TEHandle te) {
  if (!te) return;
  const int len = (*te)->teLength;
  int a = std::clamp<int32_t>(selStart, 0, len), b = std::clamp<int32_t>(selEnd, 0, len);
  if (a > b) std::swap(a, b);
  (*te)->selStart = int16_t(a);
  (*te)->selEnd = int16_t(b);
  redraw(te);
}

int16_t TEGetOffset(Point pt, TEHandle te) { return te ? int16_t(offset_at(te, pt)) : 0; }

Point TEGetPoint(int16_t offset, TEHandle te) {
  if (!te) return Point{0, 0};
  const int o = std::clamp<int>(offset, 0, (*te)->teLength);
  const int l = line_of(te, o);
  const int h = x_at(te, l, o);
  return Point{int16_t((*te)->destRect.top + (l + 1) * (*te)->lineHeight), int16_t(h)};
}

void TEClick(Point pt, Boolean extend, TEHandle te) {
  if (!te) return;
  TEPriv &u = priv_of(te);
  const int at = offset_at(te, pt);
  const uint32_t now = TickCount();
  const bool dbl = !extend && at == u.last_click_offset && now - u.last_click <= GetDblTime();
  u.last_click = now;
  u.last_click_offset = at;
  const std::string s = text_of(te);
  auto word = [&](int o, int *a, int *b) {
    auto in_word = [&](int i) { return i >= 0 && i < int(s.size()) && (std::isalnum(uint8_t(s[size_t(i)])) || uint8_t(s[size_t(i)]) >= 0x80); };
    *a = o, *b = o;
    while (in_word(*a - 1)) --*a;
    while (in_word(*b)) ++*b;
  };
  int anchor0, anchor1;
  if (dbl) {
    word(at, &anchor0, &anchor1);
  } else if (extend) {
    // Extending keeps the end of the selection farther from the click.
    const TERec &r = **te;
    anchor0 = anchor1 = std::abs(at - r.selStart) > std::abs(at - r.selEnd) ? r.selStart : r.selEnd;
  } else {
    anchor0 = anchor1 = at;
  }
  auto select_to = [&](int o) {
    int a = std::min(anchor0, o), b = std::max(anchor1, o);
    if (dbl) {
      int w0, w1;
      word(o, &w0, &w1);
      a = std::min(a, w0);
      b = std::max(b, w1);
    }
    TESetSelect(a, b, te);
  };
  select_to(at);
  Point g;
  GrafPtr port = (*te)->inPort;
  while (modal_step(&g)) {
    // Patch code runs during each step: the record or its window may be gone.
    if (!tb_handle_isvalid(reinterpret_cast<Handle>(te)) || !IsValidPort(port)) {
      while (modal_step(&g)) {
      }
      return;
    }
    GrafPtr saved = current_port();
    MacSetPort(port);
    GlobalToLocal(&g);
    MacSetPort(saved);
    select_to(offset_at(te, g));
  }
}

void TEKey(int16_t ch, TEHandle te) {
  if (!te) return;
  TERec &r = **te;
  const uint8_t c = uint8_t(ch);
  const int a = r.selStart, b = r.selEnd;
  switch (c) {
    case 8:
      if (a != b) {
        edit(te, teUndoTyping, "");
      } else if (a > 0) {
        (*te)->selStart = int16_t(a - 1);
        edit(te, teUndoTyping, "");
      }
      return;
    case 0x7F:
      if (a == b && b < r.teLength) (*te)->selEnd = int16_t(b + 1);
      if ((*te)->selStart != (*te)->selEnd) edit(te, teUndoDelete, "");
      return;
    case 28:
      TESetSelect(a == b ? a - 1 : a, a == b ? a - 1 : a, te);
      return;
    case 29:
      TESetSelect(a == b ? b + 1 : b, a == b ? b + 1 : b, te);
      return;
    case 30:
    case 31: {
      const int l = line_of(te, b) + (c == 30 ? -1 : 1);
      if (l < 0) {
        TESetSelect(0, 0, te);
      } else if (l >= r.nLines) {
        TESetSelect(r.teLength, r.teLength, te);
      } else {
        const int o = offset_on_line(te, l, x_of(te, b));
        TESetSelect(o, o, te);
      }
      return;
    }
    default:
      edit(te, teUndoTyping, std::string(1, char(c)));
  }
}

void TEIdle(TEHandle te) {
  if (!te || !(*te)->active || (*te)->selStart != (*te)->selEnd) return;
  const uint32_t now = TickCount();
  if (now - (*te)->caretTime < 30) return;
  (*te)->caretTime = now;
  (*te)->caretState = (*te)->caretState ? 0 : 1;
  redraw(te);
}

void TEActivate(TEHandle te) {
  if (!te) return;
  (*te)->active = 1;
  (*te)->caretState = 1;
  redraw(te);
}

void TEDeactivate(TEHandle te) {
  if (!te) return;
  (*te)->active = 0;
  redraw(te);
}

void TEDelete(TEHandle te) {
  if (te && (*te)->selStart != (*te)->selEnd) edit(te, teUndoDelete, "");
}

void TEInsert(const void *text, int32_t length, TEHandle te) {
  if (!te || length <= 0 || !text) return;
  // Inserting puts the text before the selection and leaves the selection as it was.
  TERec &r = **te;
  const int a = r.selStart, b = r.selEnd;
  const bool done = replace(te, a, a, std::string(static_cast<const char *>(text), size_t(length)));
  if (done) {
    record(te, teUndoPaste, a, "", length);
    (*te)->selStart = int16_t(a + length);
    (*te)->selEnd = int16_t(b + length);
  }
  redraw(te);
  if (!done) set_memerr(memFullErr);
}

void TECopy(TEHandle te) {
  if (!te) return;
  const TERec &r = **te;
  te_scrap = text_of(te).substr(size_t(r.selStart), size_t(r.selEnd - r.selStart));
}

void TECut(TEHandle te) {
  if (!te) return;
  TECopy(te);
  if ((*te)->selStart != (*te)->selEnd) edit(te, teUndoCut, "");
}

void TEPaste(TEHandle te) {
  if (te) edit(te, teUndoPaste, te_scrap);
}

OSErr TEFromScrap(void) {
  Handle h = NewHandle(0);
  if (!h) return memFullErr;
  int32_t offset;
  const int32_t n = GetScrap(h, TB_FOURCC('T', 'E', 'X', 'T'), &offset);
  if (n >= 0) te_scrap.assign(*h, size_t(n));
  DisposeHandle(h);
  return n >= 0 ? OSErr(noErr) : OSErr(n);
}

OSErr TEToScrap(void) {
  ZeroScrap();
  return OSErr(PutScrap(int32_t(te_scrap.size()), TB_FOURCC('T', 'E', 'X', 'T'), te_scrap.data()));
}

Handle TEScrapHandle(void) {
  static Handle h = nullptr;
  if (!h) h = NewHandle(0);
  SetHandleSize(h, Size(te_scrap.size()));
  if (MemError() == noErr && !te_scrap.empty()) std::memcpy(*h, te_scrap.data(), te_scrap.size());
  return h;
}

int32_t TEGetScrapLength(void) { return int32_t(te_scrap.size()); }

int32_t TEGetHeight(int32_t endLine, int32_t startLine, TEHandle te) {
  if (!te) return 0;
  const int n = (*te)->nLines;
  const int a = std::clamp<int32_t>(std::min(startLine, endLine), 1, std::max(1, n));
  const int b = std::clamp<int32_t>(std::max(startLine, endLine), 1, std::max(1, n));
  return (b - a + 1) * (*te)->lineHeight;
}

int16_t tb_te_undokind(TEHandle te) { return te ? priv_of(te).kind : int16_t(teUndoNone); }

Boolean tb_te_undo(TEHandle te) {
  if (!te || priv_of(te).kind == teUndoNone) return false;
  TEPriv &u = priv_of(te);
  const std::string now = text_of(te).substr(size_t(u.start), size_t(u.inserted));
  const std::string back = u.removed;
  if (!replace(te, u.start, u.start + u.inserted, back)) return false;
  // The undone change becomes the one a second undo takes back.
  u.removed = now;
  u.inserted = int(back.size());
  (*te)->selStart = int16_t(u.start);
  (*te)->selEnd = int16_t(u.start + u.inserted);
  redraw(te);
  return true;
}

}  // extern "C"
