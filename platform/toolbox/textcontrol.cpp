// The text editor's multi-line control: a gap buffer, a wrapped line layout redone only over
// the lines an edit touched, selection, keys, undo and redo by kind, find, the desk scrap
// and drawing of the lines an area meets.
#include "platform/toolbox/textcontrol.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "toolbox/windows.h"

namespace {

constexpr ResType kScrapText = 0x54455854;  // 'TEXT'
constexpr size_t kUndoLimit = 1000;         // changes kept for undo
constexpr int kLeftMargin = 3;

// One primitive change: at pos, removed was taken out and inserted put in.
struct Step {
  // Positions count in the text as it stands when the step is applied, after the earlier steps of
  // the same change. Both strings are kept so that the step can be run either way.
  size_t pos;
  std::string removed, inserted;
};

// One entry of the undo or redo stack. Its steps run first to last for redo and last to first for
// undo, and sela and selb let undo put back the selection as well as the text.
struct Change {
  int kind;
  std::vector<Step> steps;
  size_t sela, selb;  // the selection before the change
};

// Every byte from 0x80 up counts as part of a word, so accented letters do not split one. The cast
// matters: a plain char may be signed, and such bytes would then compare as negative.
bool is_word(char c) {
  const auto u = uint8_t(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

// Only A to Z are folded; accented letters keep their case, so a search that ignores case still
// tells them apart.
uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

// CR LF and CR become LF.
std::string to_lf(const char *text, size_t length) {
  // For example "a\r\nb\rc" becomes "a\nb\nc". The result is never longer than the input, so the
  // reservation is enough.
  std::string s;
  s.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r') {
      s.push_back('\n');
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      s.push_back(text[i]);
    }
  }
  return s;
}

}  // namespace

struct TextControl {
  GrafPtr port = nullptr;
  Rect view{};
  int16_t font = 0, size = 0;
  int widths[256] = {};
  int tabwidth = 28;
  int lineheight = 12, ascent = 10;

  // The gap buffer: text is buf[0, gs) then buf[ge, end).
  std::vector<char> buf;
  // The gap is buf[gs, ge). With a buffer of 100, gs 10 and ge 40 the text is 70 long, and offset
  // 10 is read from buf[40]. What lies inside the gap is stale and must not be read.
  size_t gs = 0, ge = 0;

  // Display line starts; entries from shift_from on are stored less shift_by, so a run of edits
  // moves the later lines' starts once instead of on every edit.
  std::vector<int64_t> lines{0};
  mutable size_t laidout = 0;  // characters laid out so far
  size_t shift_from = 1;
  int64_t shift_by = 0;

  // sela <= selb holds between calls. The anchor is the end that stays put while a selection is
  // extended, so it equals one of the two.
  size_t sela = 0, selb = 0, anchor = 0;
  int goalx = -1;  // the column kept by up and down moves
  long top = 0;
  bool active = true;

  std::deque<Change> undos;
  std::vector<Change> redos;
  bool typing_open = false;  // the next typed character joins the last change

  void (*changefn)(void *) = nullptr;
  void *changedata = nullptr;
  void (*scrollfn)(void *) = nullptr;
  void *scrolldata = nullptr;

  // --- the buffer ---
  size_t len() const { return buf.size() - (ge - gs); }
  char at(size_t i) const { return i < gs ? buf[i] : buf[i + (ge - gs)]; }
  // Slides the text between the old and the new gap position across the gap, so the cost is the
  // distance moved, not the text's length. The ranges overlap when that distance exceeds the gap,
  // hence memmove. p must not be beyond len().
  void move_gap(size_t p) {
    if (p < gs) {
      const size_t n = gs - p;
      std::memmove(&buf[ge - n], &buf[p], n);
      gs -= n;
      ge -= n;
    } else if (p > gs) {
      const size_t n = p - gs;
      std::memmove(&buf[gs], &buf[ge], n);
      gs += n;
      ge += n;
    }
  }
  // Makes room for n more characters without moving the gap's start. The buffer at least doubles,
  // so copying stays rare during long runs of typing. Pointers into buf do not survive a call that
  // grows it.
  void reserve_gap(size_t n) {
    if (ge - gs >= n) return;
    const size_t after = buf.size() - ge;
    const size_t newsize = std::max(buf.size() * 2, len() + n + 4096);
    std::vector<char> nb(newsize);
    // An empty control has no buffer at all yet: nothing to copy.
    if (gs) std::memcpy(nb.data(), buf.data(), gs);
    if (after) std::memcpy(nb.data() + newsize - after, buf.data() + ge, after);
    buf.swap(nb);
    ge = newsize - after;
  }
  // The wanted text may lie on both sides of the gap, so it is joined from up to two pieces. The
  // end is clamped to the text, and an empty or reversed range gives an empty string.
  std::string range(size_t a, size_t b) const {
    b = std::min(b, len());
    if (a >= b) return {};
    std::string s;
    s.reserve(b - a);
    if (a < gs) s.append(&buf[a], std::min(b, gs) - a);
    if (b > gs) {
      const size_t from = std::max(a, gs);
      s.append(&buf[from + (ge - gs)], b - from);
    }
    return s;
  }

  // --- lines ---
  size_t nlines() const { return lines.size(); }
  size_t start(size_t i) const { return size_t(lines[i] + (i >= shift_from ? shift_by : 0)); }
  // Moves the start of the shifted run to index k, keeping every line's value.
  void shift_at(size_t k) {
    // Entries that leave the shifted run take shift_by into their stored value, and entries that
    // join it give it up. With shift_from 5 and shift_by 3, moving to 8 adds 3 to entries 5 to 7,
    // while moving to 2 subtracts 3 from entries 2 to 4. The cost is the distance between the two
    // places, which is small when edits stay close together.
    k = std::min(k, lines.size());
    if (shift_by == 0) {
      shift_from = k;
      return;
    }
    if (shift_from < k) {
      for (size_t i = shift_from; i < k; ++i) lines[i] += shift_by;
    } else {
      for (size_t i = k; i < shift_from && i < lines.size(); ++i) lines[i] -= shift_by;
    }
    shift_from = k;
  }
  // The line holding an offset: the last line starting at or before it.
  size_t line_of(size_t off) const {
    size_t lo = 0, hi = lines.size();
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (start(mid) <= off)
        lo = mid;
      else
        hi = mid;
    }
    return lo;
  }
  size_t line_end(size_t i) const { return i + 1 < lines.size() ? start(i + 1) : len(); }
  // The end of a line's visible text (its line feed left out).
  size_t line_textend(size_t i) const {
    size_t e = line_end(i);
    if (e > start(i) && at(e - 1) == '\n') --e;
    return e;
  }

  // A tab's width depends on where it starts: with stops every 28 pixels, a tab at x 30 is 26 wide
  // and one at 28 is a full 28. Widths must therefore be summed from the line's start, never taken
  // from the middle.
  int char_advance(char c, int x) const {
    if (c == '\t') return tabwidth - (x % tabwidth);
    return widths[uint8_t(c)];
  }
  int wrap_width() const { return std::max(1, view.right - view.left - 2 * kLeftMargin); }

  // Lays out from p (a line start) until the paragraph start stop (or the end of the text when
  // stop is past it), appending each display line's start; stops before a start that done()
  // accepts (from there on the lines are known).
  template <typename Done>
  void layout(size_t p, size_t stop, std::vector<int64_t> &out, Done done) const {
    const int width = wrap_width();
    const size_t n = len();
    const size_t from = p;
    for (;;) {
      // The first line is put out without asking done(), so a call yields at least one start, even
      // for an empty text.
      if (p != from && done(p)) break;
      out.push_back(int64_t(p));
      size_t i = p, linestart = p, brk = SIZE_MAX;
      int x = 0;
      bool finished = false;
      while (i < n) {
        const char c = at(i);
        if (c == '\n') break;
        const int w = char_advance(c, x);
        // Spaces may hang past the edge; anything else that does not fit starts a new line.
        if (x + w > width && i > linestart && c != ' ' && c != '\t') {
          // Cuts after the last space or tab of the line, or inside the word when there is none.
          // With 10-pixel characters and a width of 50, "ab cdefg" overflows at e; brk is 3, so
          // the next line starts at c. The test for i > linestart above gives every line at least
          // one character, so a very narrow view still gets through the text.
          const size_t cut = (brk != SIZE_MAX && brk > linestart) ? brk : i;
          if (done(cut)) {
            finished = true;
            break;
          }
          out.push_back(int64_t(cut));
          linestart = cut;
          brk = SIZE_MAX;
          x = 0;
          // The characters carried down to the new line are measured again from its left edge,
          // since the width of a tab depends on its x.
          for (size_t j = cut; j < i; ++j) x += char_advance(at(j), x);
        }
        x += char_advance(c, x);
        if (c == ' ' || c == '\t') brk = i + 1;
        ++i;
      }
      // Counts what this pass looked at, line feeds left out. The total only grows, and shows how
      // much work the edits caused.
      laidout += i - p;
      if (finished || i >= n) break;
      // When the text ends in a line feed, p is now the text's length and the next round puts out
      // an empty last line, where the caret can stand.
      p = i + 1;
      if (p >= stop) break;
    }
  }
  void layout_all() {
    lines.clear();
    shift_from = 0;
    shift_by = 0;
    layout(0, SIZE_MAX, lines, [](size_t) { return false; });
    // With no entry in the shifted run, each stored value is the true start.
    shift_from = lines.size();
  }

  // --- drawing helpers ---
  int x_in_line(size_t line, size_t off) const {
    int x = 0;
    for (size_t i = start(line); i < off; ++i) x += char_advance(at(i), x);
    return x;
  }
  size_t offset_in_line(size_t line, int x) const {
    const size_t s = start(line), e = line_textend(line);
    int cx = 0;
    for (size_t i = s; i < e; ++i) {
      const int w = char_advance(at(i), cx);
      // The nearer edge of a character wins: on one 7 pixels wide, x 0 to 2 gives the offset
      // before it, and 3 or more goes on to the next. An x past the text gives the end of the
      // visible text, so the result never lies behind the line feed.
      if (x < cx + w / 2) return i;
      cx += w;
    }
    return e;
  }
  // Counts whole lines only, and is at least 1 so that paging moves even in a view lower than one
  // line.
  long page() const { return std::max(1L, long(view.bottom - view.top) / lineheight); }
  Rect line_rect(long line) const {
    const int16_t y = int16_t(view.top + (line - top) * lineheight);
    return Rect{y, view.left, int16_t(y + lineheight), view.right};
  }

  // Runs f with the control's port current and puts the caller's port back afterwards. Without a
  // port f is not run, so the control can be edited before it has somewhere to draw.
  template <typename F>
  void in_port(F f) const {
    if (!port) return;
    GrafPtr saved;
    GetPort(&saved);
    MacSetPort(port);
    f();
    MacSetPort(saved);
  }
  void invalidate_lines(long first, long last) const {
    first = std::max(first, top);
    // The line at top + page() is included because it may be partly visible below the last whole
    // one. Its rectangle is cut at the view's bottom.
    last = std::min(last, top + page());
    if (first > last) return;
    in_port([&] {
      Rect r = line_rect(first);
      r.bottom = std::min<int16_t>(int16_t(view.top + (last - top + 1) * lineheight), view.bottom);
      if (r.bottom > r.top) InvalRect(&r);
    });
  }
  void invalidate_all() const {
    in_port([&] { InvalRect(&view); });
  }
  void invalidate_sel() const { invalidate_lines(long(line_of(sela)), long(line_of(selb))); }

  void set_top(long t) {
    // The last line may be scrolled up to the top of the view, but not beyond. The scroll function
    // runs only when the top line really changes.
    t = std::clamp(t, 0L, std::max(0L, long(nlines()) - 1));
    if (t == top) return;
    top = t;
    invalidate_all();
    if (scrollfn) scrollfn(scrolldata);
  }
  void show_offset(size_t off) {
    const long l = long(line_of(off));
    if (l < top)
      set_top(l);
    else if (l >= top + page())
      set_top(l - page() + 1);
  }
  // Takes the ends in either order and clamps them. Both the old and the new selection are
  // invalidated, as the old highlight has to be erased. The anchor is left alone; callers set it.
  void select(size_t a, size_t b) {
    a = std::min(a, len());
    b = std::min(b, len());
    if (a > b) std::swap(a, b);
    if (a == sela && b == selb) return;
    invalidate_sel();
    sela = a;
    selb = b;
    invalidate_sel();
  }

  // --- edits ---
  // Replaces n characters at pos with text, laying out again only the lines it touched: from
  // the line before the edit's (a word may move back up to it) until a line starts, after the
  // edit, where an old line started, or the paragraph ends.
  void replace(size_t pos, size_t n, const std::string &text) {
    const size_t oldlen = len();
    // Out-of-range positions and counts are cut to the text before anything is computed from them,
    // so delta is the true change in length.
    pos = std::min(pos, oldlen);
    n = std::min(n, oldlen - pos);
    const int64_t delta = int64_t(text.size()) - int64_t(n);
    // A line's breaks depend only on its own text and the word after it, so the lines ending
    // before the edit's line begins keep theirs.
    size_t first = line_of(pos);
    // Only a line that was wrapped can take a word back; after a line feed the line above is
    // closed and keeps its breaks. This reads the old text, so it has to come before the gap
    // moves.
    if (first > 0 && at(start(first) - 1) != '\n') --first;
    const size_t pstart = start(first);
    // The old lines up to the paragraph start after the edit, which stays where it was.
    move_gap(pos);
    // Widening the gap over the n characters deletes them without copying. The new text then goes
    // in at the gap's start, which leaves the gap right behind it and makes the next character
    // typed there cheap.
    ge += n;
    reserve_gap(text.size());
    std::memcpy(&buf[gs], text.data(), text.size());
    gs += text.size();
    size_t stop = SIZE_MAX, last = lines.size();
    {
      const size_t after = pos + text.size();
      const char *tail = &buf[ge];
      const void *nl = std::memchr(tail, '\n', buf.size() - ge);
      if (nl) {
        // The first line feed after the edit ends the paragraph. Whatever follows it wraps as
        // before, so layout need not go past it. If there is none, stop stays SIZE_MAX and last
        // covers all remaining lines.
        stop = after + size_t(static_cast<const char *>(nl) - tail) + 1;
        // The same paragraph start in the old text.
        const size_t oldstop = size_t(int64_t(stop) - delta);
        // Finds the old line that began at that paragraph start. The lines array still describes
        // the old text here and up to the splice below, so every start() in between is an old
        // offset.
        size_t lo = first, hi = lines.size();
        while (lo < hi) {
          const size_t mid = (lo + hi) / 2;
          if (start(mid) < oldstop)
            lo = mid + 1;
          else
            hi = mid;
        }
        last = lo;
      }
    }
    // From an unchanged old line start on, the old lines hold (moved by delta).
    const size_t after = pos + text.size();
    size_t synced = SIZE_MAX;
    auto done = [&](size_t s) {
      // A start inside the inserted text has no counterpart in the old text, so it cannot match.
      if (s < after) return false;
      // After inserting 3 characters, a new start at 20 is compared with old offset 17. If an old
      // line began there, the text from there on is the same and so are its breaks, and layout can
      // stop.
      const size_t old = size_t(int64_t(s) - delta);
      size_t lo = first, hi = last;
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (start(mid) < old)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo >= last || start(lo) != old) return false;
      synced = lo;
      return true;
    };
    std::vector<int64_t> fresh;
    layout(pstart, stop, fresh, done);
    if (synced != SIZE_MAX) last = synced;
    // Which lines look different: those whose start moved other than by the edit's shift.
    const size_t oldcount = last - first;
    long changed_first = long(first), changed_last = long(first + fresh.size()) - 1;
    // With the same number of lines, the lines after the edit stay at their height on screen, so
    // only those whose content changed need drawing. The range is narrowed from both ends.
    if (fresh.size() == oldcount) {
      size_t k = 0;
      const size_t editline_old = line_of(pos);
      // A line before the edit is the same when its start and its end are.
      while (k + 1 < fresh.size() && first + k < editline_old && size_t(fresh[k]) == start(first + k) &&
             size_t(fresh[k + 1]) == start(first + k + 1))
        ++k;
      changed_first = long(first + k);
      // Walks back from the last fresh line over those that began at or after the edit's end and
      // moved by exactly delta; they show the same text as before. At least one line is left to
      // redraw.
      size_t j = fresh.size();
      const size_t editend = pos + n;
      while (j > k) {
        const size_t old = start(first + j - 1);
        if (old < editend || size_t(fresh[j - 1]) != size_t(int64_t(old) + delta)) break;
        --j;
      }
      changed_last = std::max(long(first + j) - 1, changed_first);
    }
    // Splice the new starts in; the lines after them move by delta.
    shift_at(last);
    shift_by += delta;
    if (fresh.size() == oldcount) {
      std::copy(fresh.begin(), fresh.end(), lines.begin() + long(first));
    } else {
      lines.erase(lines.begin() + long(first), lines.begin() + long(last));
      lines.insert(lines.begin() + long(first), fresh.begin(), fresh.end());
      // The fresh starts are true values and must lie outside the shifted run, which now begins
      // right after them.
      shift_from = first + fresh.size();
      // Lines were added or removed, so everything below moves up or down on screen and is redrawn
      // to the bottom of the view.
      changed_last = std::max(changed_last, top + page());
    }
    if (shift_from >= lines.size()) shift_by = 0, shift_from = lines.size();
    if (top >= long(nlines())) top = std::max(0L, long(nlines()) - 1);
    invalidate_lines(changed_first, changed_last);
  }

  void changed() {
    if (changefn) changefn(changedata);
  }

  // One undoable change replacing the selection.
  void edit_selection(const std::string &text, int kind, bool selectnew) {
    const size_t a = sela, b = selb;
    if (a == b && text.empty()) return;
    // The removed text has to be copied before replace() takes it out of the buffer.
    Change c{kind, {Step{a, range(a, b), text}}, a, b};
    push_undo(std::move(c));
    // The old selection is invalidated while the lines still describe the old text; after
    // replace() the same offsets may fall on other lines.
    invalidate_sel();
    replace(a, b - a, text);
    sela = selectnew ? a : a + text.size();
    selb = a + text.size();
    anchor = sela;
    invalidate_sel();
    show_offset(selb);
    changed();
  }
  void push_undo(Change &&c) {
    // Redo steps hold positions in a text that this new change has replaced, so they no longer
    // apply.
    redos.clear();
    undos.push_back(std::move(c));
    if (undos.size() > kUndoLimit) undos.pop_front();
    typing_open = false;
  }

  void type_char(char ch) {
    // Characters typed one after another at the caret are one change.
    if (typing_open && !undos.empty() && sela == selb && undos.back().kind == textkind_typing) {
      // Joins only when the caret is right behind what was typed last. A change at 5 that holds
      // "abc" takes the next character at 8; typed anywhere else, it starts a change of its own.
      Step &s = undos.back().steps.back();
      if (s.pos + s.inserted.size() == sela) {
        s.inserted.push_back(ch);
        redos.clear();
        replace(sela, 0, std::string(1, ch));
        sela = selb = anchor = sela + 1;
        show_offset(selb);
        changed();
        return;
      }
    }
    edit_selection(std::string(1, ch), textkind_typing, false);
    // Set after the edit, because push_undo() has just cleared it.
    typing_open = true;
  }

  // Deletes a..b with the Delete key, joining a run of deletions at one place.
  void delete_range(size_t a, size_t b, bool backwards) {
    if (a >= b) return;
    // Going backwards, each deletion ends where the last one began: removing 9..10 and then 8..9
    // joins, with the new text put in front. Going forwards the place stays the same and the text
    // is added behind. Undo then brings the whole run back at once.
    const bool joins = typing_open && !undos.empty() && undos.back().kind == textkind_delete &&
                       undos.back().steps.size() == 1 && undos.back().steps[0].inserted.empty() &&
                       (backwards ? undos.back().steps[0].pos == b : undos.back().steps[0].pos == a);
    if (joins) {
      Step &s = undos.back().steps[0];
      const std::string gone = range(a, b);
      if (backwards) {
        s.removed.insert(0, gone);
        s.pos = a;
      } else {
        s.removed += gone;
      }
      redos.clear();
      invalidate_sel();
      replace(a, b - a, std::string());
    } else {
      push_undo(Change{textkind_delete, {Step{a, range(a, b), std::string()}}, sela, selb});
      invalidate_sel();
      replace(a, b - a, std::string());
    }
    sela = selb = anchor = a;
    show_offset(a);
    typing_open = true;
    changed();
  }

  size_t word_left(size_t p) const {
    while (p > 0 && !is_word(at(p - 1))) --p;
    while (p > 0 && is_word(at(p - 1))) --p;
    return p;
  }
  size_t word_right(size_t p) const {
    const size_t n = len();
    while (p < n && !is_word(at(p))) ++p;
    while (p < n && is_word(at(p))) ++p;
    return p;
  }

  // Moves the caret (or the selection's moving end, with extend) to p.
  void move_to(size_t p, bool extend, bool keepgoal = false) {
    typing_open = false;
    // Any move other than up or down forgets the kept column, so the next vertical move measures
    // it anew.
    if (!keepgoal) goalx = -1;
    if (extend) {
      const size_t a = anchor;
      select(std::min(a, p), std::max(a, p));
      anchor = a;
    } else {
      select(p, p);
      anchor = p;
    }
    show_offset(p);
  }
  // The moving end of the selection.
  size_t moving_end() const { return anchor == sela ? selb : sela; }

  void vertical(long lines_by, bool extend) {
    // Without extend, up leaves from the selection's start and down from its end. The column
    // measured on the first move is kept, so passing a short line does not pull the caret to the
    // left for good.
    const size_t from = extend ? moving_end() : (lines_by < 0 ? sela : selb);
    const long l = long(line_of(from));
    if (goalx < 0) goalx = x_in_line(size_t(l), from);
    const long target = l + lines_by;
    size_t p;
    if (target < 0)
      p = 0;
    else if (target >= long(nlines()))
      p = len();
    else
      p = offset_in_line(size_t(target), goalx);
    move_to(p, extend, true);
  }

  void apply_steps(const Change &c, bool forwards) {
    if (forwards) {
      for (const Step &s : c.steps) replace(s.pos, s.removed.size(), s.inserted);
    } else {
      // Undo runs the steps backwards, because the later positions assume that the earlier steps
      // have been made.
      for (auto it = c.steps.rbegin(); it != c.steps.rend(); ++it) replace(it->pos, it->inserted.size(), it->removed);
    }
  }
};

TextControl *textctl_new(const Rect *view) {
  auto *tc = new TextControl;
  GetPort(&tc->port);
  tc->view = view ? *view : Rect{0, 0, 100, 100};
  tc->font = tc->port ? tc->port->txFont : 0;
  tc->size = tc->port ? tc->port->txSize : 12;
  // The two -1 values keep the font just taken from the port; the call is needed to measure the
  // widths and lay out the lines.
  textctl_setfont(tc, -1, -1);
  return tc;
}

void textctl_free(TextControl *tc) { delete tc; }

void textctl_setport(TextControl *tc, GrafPtr port) {
  if (tc) tc->port = port;
}

void textctl_setchangefn(TextControl *tc, void (*fn)(void *), void *data) {
  tc->changefn = fn;
  tc->changedata = data;
}
void textctl_setscrollfn(TextControl *tc, void (*fn)(void *), void *data) {
  tc->scrollfn = fn;
  tc->scrolldata = data;
}

void textctl_setfont(TextControl *tc, int16_t font, int16_t size) {
  if (font != -1) tc->font = font;
  if (size != -1) tc->size = size;
  GrafPtr saved;
  GetPort(&saved);
  // Widths are measured in the control's own port. The port's font and size, and then the caller's
  // port, are put back afterwards.
  if (tc->port) MacSetPort(tc->port);
  GrafPtr p;
  GetPort(&p);
  const int16_t oldfont = p ? p->txFont : 0, oldsize = p ? p->txSize : 0;
  TextFont(tc->font);
  TextSize(tc->size);
  for (int c = 0; c < 256; ++c) tc->widths[c] = CharWidth(int16_t(c));
  // Line ends take no room on the line.
  tc->widths[uint8_t('\n')] = 0;
  tc->widths[uint8_t('\r')] = 0;
  // A tab stop is four spaces wide, and at least 1 because char_advance() divides by it.
  tc->tabwidth = std::max(1, 4 * tc->widths[uint8_t(' ')]);
  FontInfo fi;
  GetFontInfo(&fi);
  tc->lineheight = std::max(1, fi.ascent + fi.descent + fi.leading);
  tc->ascent = fi.ascent;
  TextFont(oldfont);
  TextSize(oldsize);
  MacSetPort(saved);
  tc->layout_all();
  tc->invalidate_all();
}

void textctl_setview(TextControl *tc, const Rect *view) {
  if (!view) return;
  const bool rewrap = view->right - view->left != tc->view.right - tc->view.left;
  tc->invalidate_all();
  tc->view = *view;
  if (rewrap) tc->layout_all();
  // Wrapping to a wider view may leave fewer lines, so the top line is clamped again.
  tc->set_top(tc->top);
  tc->invalidate_all();
}

Rect textctl_view(const TextControl *tc) { return tc->view; }

void textctl_settext(TextControl *tc, const char *text, size_t length) {
  // Written straight into the buffer, line ends made line feeds on the way.
  std::vector<char> fresh(length + 4096);
  size_t n = 0;
  for (size_t i = 0; text && i < length; ++i) {
    if (text[i] == '\r') {
      fresh[n++] = '\n';
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      fresh[n++] = text[i];
    }
  }
  tc->buf.swap(fresh);
  tc->gs = n;
  tc->ge = tc->buf.size();
  // Kept changes refer to positions in the old text. Setting the text is not undoable itself and
  // does not call the change function.
  tc->undos.clear();
  tc->redos.clear();
  tc->typing_open = false;
  tc->sela = tc->selb = tc->anchor = 0;
  tc->goalx = -1;
  tc->top = 0;
  tc->layout_all();
  tc->invalidate_all();
  if (tc->scrollfn) tc->scrollfn(tc->scrolldata);
}

size_t textctl_length(const TextControl *tc) { return tc->len(); }
std::string textctl_text(const TextControl *tc) { return tc->range(0, tc->len()); }
std::string textctl_range(const TextControl *tc, size_t start, size_t end) { return tc->range(start, end); }

void textctl_getsel(const TextControl *tc, size_t *start, size_t *end) {
  if (start) *start = tc->sela;
  if (end) *end = tc->selb;
}
void textctl_setsel(TextControl *tc, size_t start, size_t end) {
  tc->typing_open = false;
  tc->select(start, end);
  tc->anchor = tc->sela;
  tc->show_offset(tc->selb);
}
void textctl_selectall(TextControl *tc) { textctl_setsel(tc, 0, tc->len()); }

bool textctl_key(TextControl *tc, int ch, int modifiers) {
  // Command widens a move or deletion from one character to a word, and the line-start and
  // line-end keys to the whole text. The result tells whether the key is one the control uses,
  // even if it had nothing to do, as when deleting backwards at the start.
  const bool shift = (modifiers & shiftKey) != 0, word = (modifiers & cmdKey) != 0;
  switch (ch) {
    case 8:
      if (tc->sela != tc->selb)
        tc->delete_range(tc->sela, tc->selb, true);
      else if (tc->sela > 0)
        tc->delete_range(word ? tc->word_left(tc->sela) : tc->sela - 1, tc->sela, true);
      return true;
    case 0x7F:
      if (tc->sela != tc->selb)
        tc->delete_range(tc->sela, tc->selb, false);
      else if (tc->selb < tc->len())
        tc->delete_range(tc->selb, word ? tc->word_right(tc->selb) : tc->selb + 1, false);
      return true;
    case 28: {
      size_t p = shift ? tc->moving_end() : tc->sela;
      // With a selection and neither modifier, the key only collapses it: with 3..7 selected, left
      // puts the caret at 3 and right, below, at 7.
      if (shift || tc->sela == tc->selb || word) p = word ? tc->word_left(p) : (p > 0 ? p - 1 : 0);
      tc->move_to(p, shift);
      return true;
    }
    case 29: {
      size_t p = shift ? tc->moving_end() : tc->selb;
      if (shift || tc->sela == tc->selb || word) p = word ? tc->word_right(p) : std::min(p + 1, tc->len());
      tc->move_to(p, shift);
      return true;
    }
    case 30: tc->vertical(-1, shift); return true;
    case 31: tc->vertical(1, shift); return true;
    case 11: tc->vertical(-tc->page(), shift); return true;
    case 12: tc->vertical(tc->page(), shift); return true;
    case 1: {
      const size_t from = shift ? tc->moving_end() : tc->sela;
      tc->move_to(word ? 0 : tc->start(tc->line_of(from)), shift);
      return true;
    }
    case 4: {
      const size_t from = shift ? tc->moving_end() : tc->selb;
      tc->move_to(word ? tc->len() : tc->line_textend(tc->line_of(from)), shift);
      return true;
    }
    case 3:
    case 13: tc->type_char('\n'); return true;
    default:
      if (ch == 9 || (ch >= 32 && ch < 256 && ch != 0x7F)) {
        tc->type_char(char(ch));
        return true;
      }
      return false;
  }
}

void textctl_replacesel(TextControl *tc, const char *text, size_t length, int kind, bool selectnew) {
  tc->edit_selection(text ? to_lf(text, length) : std::string(), kind, selectnew);
}

void textctl_movesel(TextControl *tc, size_t to) {
  const size_t a = tc->sela, b = tc->selb;
  to = std::min(to, tc->len());
  // Dropping the selection on itself, its edges included, changes nothing and leaves no undo
  // entry.
  if (a == b || (to >= a && to <= b)) return;
  const std::string moved = tc->range(a, b);
  // The insertion happens after the removal, so a target behind the selection moves down by its
  // length. Moving "bc" of "abcdef" to 5 gives 3: "adef" and then "adebcf".
  const size_t dest = to > b ? to - (b - a) : to;
  Change c{textkind_drag, {Step{a, moved, std::string()}, Step{dest, std::string(), moved}}, a, b};
  tc->invalidate_sel();
  tc->apply_steps(c, true);
  tc->push_undo(std::move(c));
  tc->sela = tc->anchor = dest;
  tc->selb = dest + moved.size();
  tc->invalidate_sel();
  tc->show_offset(tc->selb);
  tc->changed();
}

void textctl_copy(const TextControl *tc) {
  if (tc->sela == tc->selb) return;
  const std::string s = tc->range(tc->sela, tc->selb);
  // The scrap is emptied first, so nothing of an earlier copy stays beside the new text. Without a
  // selection it is left untouched.
  ZeroScrap();
  PutScrap(int32_t(s.size()), kScrapText, s.data());
}

void textctl_cut(TextControl *tc) {
  if (tc->sela == tc->selb) return;
  textctl_copy(tc);
  tc->edit_selection(std::string(), textkind_cut, false);
}

void textctl_paste(TextControl *tc) {
  // GetScrap sizes the handle to fit the data. A result of zero or less means no text to paste,
  // and the selection then stays as it is.
  Handle h = NewHandle(0);
  if (!h) return;
  int32_t offset = 0;
  const int32_t n = GetScrap(h, kScrapText, &offset);
  if (n > 0) tc->edit_selection(to_lf(*h, size_t(n)), textkind_paste, false);
  DisposeHandle(h);
}

void textctl_clear(TextControl *tc) {
  if (tc->sela != tc->selb) tc->edit_selection(std::string(), textkind_delete, false);
}

int textctl_undokind(const TextControl *tc) { return tc->undos.empty() ? textkind_none : tc->undos.back().kind; }
int textctl_redokind(const TextControl *tc) { return tc->redos.empty() ? textkind_none : tc->redos.back().kind; }

const char *textctl_kindname(int kind) {
  switch (kind) {
    case textkind_typing: return "Typing";
    case textkind_delete: return "Delete";
    case textkind_drag: return "Drag";
    case textkind_cut: return "Cut";
    case textkind_paste: return "Paste";
    default: return "";
  }
}

void textctl_undo(TextControl *tc) {
  if (tc->undos.empty()) return;
  Change c = std::move(tc->undos.back());
  tc->undos.pop_back();
  tc->invalidate_sel();
  tc->apply_steps(c, false);
  tc->sela = tc->anchor = c.sela;
  tc->selb = c.selb;
  tc->invalidate_sel();
  tc->show_offset(tc->selb);
  tc->typing_open = false;
  // Pushed directly rather than through push_undo(), which would clear the redo list that is being
  // built.
  tc->redos.push_back(std::move(c));
  tc->changed();
}

void textctl_redo(TextControl *tc) {
  if (tc->redos.empty()) return;
  Change c = std::move(tc->redos.back());
  tc->redos.pop_back();
  tc->invalidate_sel();
  tc->apply_steps(c, true);
  const Step &last = c.steps.back();
  // A redone drag leaves the moved text selected, as the drag itself did; any other change leaves
  // the caret behind the inserted text.
  if (c.kind == textkind_drag) {
    tc->sela = last.pos;
    tc->selb = last.pos + last.inserted.size();
  } else {
    tc->sela = tc->selb = last.pos + last.inserted.size();
  }
  tc->anchor = tc->sela;
  tc->invalidate_sel();
  tc->show_offset(tc->selb);
  tc->typing_open = false;
  tc->undos.push_back(std::move(c));
  tc->changed();
}

long textctl_find(TextControl *tc, const char *needle, size_t length, size_t from, bool ignorecase) {
  const size_t n = tc->len();
  // from is checked before it is subtracted, since n - from would wrap around. This also
  // guarantees that the subtraction for last below cannot.
  if (!needle || length == 0 || from > n || length > n - from) return -1;
  // With the gap at from, everything after it is one run of memory.
  tc->move_gap(from);
  const char *hay = tc->buf.data() + tc->ge;
  const size_t haylen = n - from;
  if (!ignorecase) {
    const size_t at = std::string_view(hay, haylen).find(std::string_view(needle, length));
    return at == std::string_view::npos ? -1 : long(from + at);
  }
  std::string folded(length, '\0');
  for (size_t i = 0; i < length; ++i) folded[i] = char(fold(uint8_t(needle[i])));
  const uint8_t first = uint8_t(folded[0]);
  // Testing the first character against both cases skips most positions without folding any of the
  // text.
  const uint8_t firstup = (first >= 'a' && first <= 'z') ? uint8_t(first - 32) : first;
  const auto *h = reinterpret_cast<const uint8_t *>(hay);
  const size_t last = haylen - length;
  for (size_t i = 0; i <= last; ++i) {
    if (h[i] != first && h[i] != firstup) continue;
    size_t k = 1;
    while (k < length && fold(h[i + k]) == uint8_t(folded[k])) ++k;
    if (k == length) return long(from + i);
  }
  return -1;
}

size_t textctl_offsetat(const TextControl *tc, Point local) {
  // Division rounds towards zero, so points above the view are worked out separately. With
  // 12-pixel lines, 1 to 12 pixels above gives the line before the top one, and 13 gives the one
  // before that. Dragging above the view thus reaches earlier lines and scrolls to them.
  long line = tc->top + (local.v >= tc->view.top ? (local.v - tc->view.top) / tc->lineheight
                                                 : -1 - (tc->view.top - local.v - 1) / tc->lineheight);
  if (line < 0) return 0;
  if (line >= long(tc->nlines())) return tc->len();
  return tc->offset_in_line(size_t(line), local.h - tc->view.left - kLeftMargin);
}

void textctl_click(TextControl *tc, Point local, bool extend, bool doubleclick) {
  const size_t p = textctl_offsetat(tc, local);
  if (doubleclick) {
    // Grows both ways from the point, so a click at either edge of a word takes it too. Between
    // two characters that belong to no word, nothing is selected.
    size_t a = p, b = p;
    while (a > 0 && is_word(tc->at(a - 1))) --a;
    while (b < tc->len() && is_word(tc->at(b))) ++b;
    tc->typing_open = false;
    tc->select(a, b);
    tc->anchor = a;
    return;
  }
  tc->move_to(p, extend);
}

void textctl_dragto(TextControl *tc, Point local) { tc->move_to(textctl_offsetat(tc, local), true); }

long textctl_linecount(const TextControl *tc) { return long(tc->nlines()); }
size_t textctl_laidout(const TextControl *tc) { return tc->laidout; }
long textctl_topline(const TextControl *tc) { return tc->top; }
void textctl_settopline(TextControl *tc, long line) { tc->set_top(line); }
size_t textctl_linestart(const TextControl *tc, long line) {
  if (line < 0) return 0;
  // Past the last line the text's length is returned, so the start of line + 1 also serves as the
  // end of the last line.
  if (line >= long(tc->nlines())) return tc->len();
  return tc->start(size_t(line));
}
long textctl_lineof(const TextControl *tc, size_t offset) { return long(tc->line_of(offset)); }
int textctl_lineheight(const TextControl *tc) { return tc->lineheight; }
long textctl_pagelines(const TextControl *tc) { return tc->page(); }

void textctl_activate(TextControl *tc, bool active) {
  if (tc->active == active) return;
  tc->active = active;
  tc->invalidate_sel();
}

void textctl_draw(TextControl *tc, const Rect *area) {
  Rect clip = tc->view;
  if (area) {
    clip.top = std::max(clip.top, area->top);
    clip.bottom = std::min(clip.bottom, area->bottom);
  }
  if (clip.bottom <= clip.top) return;
  GrafPtr port;
  GetPort(&port);
  if (!port) return;
  // The port's text settings are read before they are changed and put back at the end.
  const int16_t oldfont = port->txFont, oldsize = port->txSize, oldface = port->txFace, oldmode = port->txMode;
  TextFont(tc->font);
  TextSize(tc->size);
  TextFace(0);
  // The letters only add ink, so the highlight painted beneath them stays visible.
  TextMode(srcOr);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  const RGBColor hilite = tc->active ? RGBColor{0xB400, 0xD500, 0xFE00} : RGBColor{0xD800, 0xD800, 0xD800};
  const long firstline = tc->top + (clip.top - tc->view.top) / tc->lineheight;
  const long lastline = tc->top + (clip.bottom - 1 - tc->view.top) / tc->lineheight;
  std::string text;
  for (long l = firstline; l <= lastline; ++l) {
    Rect r = tc->line_rect(l);
    r.bottom = std::min(r.bottom, tc->view.bottom);
    RGBBackColor(&white);
    EraseRect(&r);
    // Rows below the text are still erased, which clears lines left there by a longer text.
    if (l >= long(tc->nlines())) continue;
    const size_t s = tc->start(size_t(l)), e = tc->line_textend(size_t(l)), end = tc->line_end(size_t(l));
    const int x0 = tc->view.left + kLeftMargin;
    // The selection's part of the line; a selected line feed reaches the right edge.
    if (tc->sela != tc->selb && tc->sela < end && tc->selb > s) {
      const size_t a = std::max(tc->sela, s), b = std::min(tc->selb, e);
      Rect h = r;
      h.left = int16_t(x0 + tc->x_in_line(size_t(l), a));
      h.right = (tc->selb > e && e < end) ? tc->view.right : int16_t(x0 + tc->x_in_line(size_t(l), b));
      if (h.right > h.left) {
        RGBForeColor(&hilite);
        PaintRect(&h);
      }
    }
    RGBForeColor(&black);
    text = tc->range(s, e);
    const int16_t base = int16_t(r.top + tc->ascent);
    int x = 0;
    size_t run = 0;
    // Runs one step past the end so that the last stretch is drawn as well. Tabs are not drawn:
    // each stretch between them is, and the tab then moves x to its stop with the same rule that
    // layout used.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\t') {
        for (size_t p = run; p < i; p += 32000) {
          const auto count = int16_t(std::min<size_t>(i - p, 32000));
          MoveTo(int16_t(x0 + x), base);
          DrawText(text.data(), int16_t(p), count);
          for (size_t q = p; q < p + size_t(count); ++q) x += tc->widths[uint8_t(text[q])];
        }
        if (i < text.size()) x += tc->char_advance('\t', x);
        run = i + 1;
      }
    }
    // The caret: before the first character of the line holding it.
    if (tc->active && tc->sela == tc->selb && size_t(tc->line_of(tc->sela)) == size_t(l)) {
      // One pixel to the left of the character, so the caret does not cover its first column; the
      // left margin leaves room for this at the line's start.
      const int16_t cx = int16_t(x0 + tc->x_in_line(size_t(l), tc->sela) - 1);
      MoveTo(cx, r.top);
      LineTo(cx, int16_t(r.bottom - 1));
    }
  }
  RGBForeColor(&black);
  RGBBackColor(&white);
  TextFont(oldfont);
  TextSize(oldsize);
  TextFace(oldface);
  TextMode(oldmode);
}
