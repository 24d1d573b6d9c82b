// Regions: span-set algebra, the stored form of region handles, and the region calls.
//
// A region handle holds the 10-byte header (size, bounding box) followed by the scan-line
// form: for each line where the region changes, its v, the h positions where the inside
// flips, and 0x7FFF; a final 0x7FFF ends it. A rectangle has no scan lines at all.
#include <algorithm>
#include <cstring>

#include "bigendian.h"
#include "qd_internal.h"
#include "toolbox/memory.h"

namespace tbx {
namespace {

constexpr int kEnd = 0x7FFF;

// A region being recorded: the insides of framed shapes, and the lines of its outline.
struct RgnRecording {
  Spans spans;
  std::vector<Edge> edges;
};

bool op_apply(SetOp op, bool a, bool b) {
  switch (op) {
    case SetOp::Union: return a || b;
    case SetOp::Intersect: return a && b;
    case SetOp::Diff: return a && !b;
    case SetOp::Xor: return a != b;
  }
  return false;
}

void combine_x(const std::vector<int> &a, const std::vector<int> &b, SetOp op, std::vector<int> &out) {
  size_t i = 0, j = 0;
  bool ina = false, inb = false, inr = false;
  while (i < a.size() || j < b.size()) {
    int x = (i < a.size() && (j >= b.size() || a[i] <= b[j])) ? a[i] : b[j];
    if (i < a.size() && a[i] == x) ina = !ina, ++i;
    if (j < b.size() && b[j] == x) inb = !inb, ++j;
    bool r = op_apply(op, ina, inb);
    if (r != inr) out.push_back(x), inr = r;
  }
}

// Appends a band, merging it with the previous one when they touch and match.
void push_band(std::vector<Band> &bands, int top, int bottom, std::vector<int> &&xs) {
  if (xs.empty() || top >= bottom) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().xs == xs) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(Band{top, bottom, std::move(xs)});
}

// Sorts and merges intervals given as pairs into a boundary list.
std::vector<int> merge_intervals(std::vector<std::pair<int, int>> &iv) {
  std::vector<int> xs;
  std::sort(iv.begin(), iv.end());
  for (auto &p : iv) {
    if (p.first >= p.second) continue;
    if (!xs.empty() && p.first <= xs.back()) {
      xs.back() = std::max(xs.back(), p.second);
    } else {
      xs.push_back(p.first);
      xs.push_back(p.second);
    }
  }
  return xs;
}

// Scan-line coordinates stop short of 0x7FFF, which marks the end of a line.
int clamp16(int v) { return std::clamp(v, -32767, 32766); }
int clamp_bbox(int v) { return std::clamp(v, -32768, 32767); }

}  // namespace

Spans Spans::rect(int left, int top, int right, int bottom) {
  Spans s;
  if (left < right && top < bottom) s.bands.push_back(Band{top, bottom, {left, right}});
  return s;
}

Rect Spans::bbox() const {
  Rect r{0, 0, 0, 0};
  if (bands.empty()) return r;
  int left = bands[0].xs.front(), right = bands[0].xs.back();
  for (const Band &b : bands) left = std::min(left, b.xs.front()), right = std::max(right, b.xs.back());
  r.top = int16_t(clamp_bbox(bands.front().top));
  r.bottom = int16_t(clamp_bbox(bands.back().bottom));
  r.left = int16_t(clamp_bbox(left));
  r.right = int16_t(clamp_bbox(right));
  return r;
}

void Spans::offset(int dh, int dv) {
  for (Band &b : bands) {
    b.top += dv;
    b.bottom += dv;
    for (int &x : b.xs) x += dh;
  }
}

bool Spans::contains(int h, int v) const {
  for (const Band &b : bands) {
    if (v < b.top) return false;
    if (v >= b.bottom) continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (h >= b.xs[i] && h < b.xs[i + 1]) return true;
    return false;
  }
  return false;
}

bool Spans::operator==(const Spans &o) const {
  if (bands.size() != o.bands.size()) return false;
  for (size_t i = 0; i < bands.size(); ++i)
    if (bands[i].top != o.bands[i].top || bands[i].bottom != o.bands[i].bottom || bands[i].xs != o.bands[i].xs)
      return false;
  return true;
}

Spans combine(const Spans &a, const Spans &b, SetOp op) {
  std::vector<int> ys;
  ys.reserve(2 * (a.bands.size() + b.bands.size()));
  for (const Band &x : a.bands) ys.push_back(x.top), ys.push_back(x.bottom);
  for (const Band &x : b.bands) ys.push_back(x.top), ys.push_back(x.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Spans out;
  static const std::vector<int> none;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands.size() && a.bands[ia].bottom <= y0) ++ia;
    while (ib < b.bands.size() && b.bands[ib].bottom <= y0) ++ib;
    const std::vector<int> &xa = (ia < a.bands.size() && a.bands[ia].top <= y0) ? a.bands[ia].xs : none;
    const std::vector<int> &xb = (ib < b.bands.size() && b.bands[ib].top <= y0) ? b.bands[ib].xs : none;
    std::vector<int> xs;
    combine_x(xa, xb, op, xs);
    push_band(out.bands, y0, y1, std::move(xs));
  }
  return out;
}

Spans inset(const Spans &s, int dh, int dv) {
  Spans h;
  for (const Band &b : s.bands) {
    std::vector<std::pair<int, int>> iv;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) iv.emplace_back(b.xs[i] + dh, b.xs[i + 1] - dh);
    push_band(h.bands, b.top, b.bottom, merge_intervals(iv));
  }
  if (dv == 0) return h;
  // Vertically, row y keeps (erosion) or gains (dilation) what every (or any) row within n
  // of it holds. The answer changes only where a band edge enters or leaves that window.
  const int n = std::abs(dv);
  const bool erode = dv > 0;
  std::vector<int> ys;
  for (const Band &b : h.bands)
    for (int edge : {b.top, b.bottom}) ys.push_back(edge - n), ys.push_back(edge + n);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Spans out;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int y0 = ys[k], lo = y0 - n, hi = y0 + n + 1;  // the window: rows [lo, hi)
    auto first = std::partition_point(h.bands.begin(), h.bands.end(), [&](const Band &b) { return b.bottom <= lo; });
    std::vector<int> xs;
    bool started = false, covered = true;
    int reach = lo;
    for (auto it = first; it != h.bands.end() && it->top < hi; ++it) {
      if (it->top > reach) covered = false;  // a gap inside the window
      reach = it->bottom;
      if (!started) {
        xs = it->xs;
        started = true;
      } else {
        std::vector<int> next;
        combine_x(xs, it->xs, erode ? SetOp::Intersect : SetOp::Union, next);
        xs.swap(next);
      }
    }
    if (reach < hi) covered = false;
    if (erode && !covered) xs.clear();
    push_band(out.bands, y0, ys[k + 1], std::move(xs));
  }
  return out;
}

namespace {
// The bands of s that share rows with [top, bottom): [first, last).
std::pair<size_t, size_t> bands_in_rows(const Spans &s, int top, int bottom) {
  auto first = std::partition_point(s.bands.begin(), s.bands.end(), [&](const Band &b) { return b.bottom <= top; });
  auto last = std::partition_point(first, s.bands.end(), [&](const Band &b) { return b.top < bottom; });
  return {size_t(first - s.bands.begin()), size_t(last - s.bands.begin())};
}
}  // namespace

void spans_add_rect(Spans &s, const Rect &r) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  auto [first, last] = bands_in_rows(s, r.top, r.bottom);
  Spans part;
  part.bands.assign(std::make_move_iterator(s.bands.begin() + first), std::make_move_iterator(s.bands.begin() + last));
  Spans merged = combine(part, Spans::rect(r), SetOp::Union);
  // The new bands take the old ones' place; at each seam a band equal to its neighbour joins it.
  auto at = s.bands.erase(s.bands.begin() + first, s.bands.begin() + last);
  size_t i = size_t(at - s.bands.begin());
  s.bands.insert(at, std::make_move_iterator(merged.bands.begin()), std::make_move_iterator(merged.bands.end()));
  const size_t end = i + merged.bands.size();
  auto join = [&](size_t k) {  // joins band k + 1 into band k when they touch and match
    if (k + 1 >= s.bands.size()) return false;
    Band &a = s.bands[k], &b = s.bands[k + 1];
    if (a.bottom != b.top || a.xs != b.xs) return false;
    a.bottom = b.bottom;
    s.bands.erase(s.bands.begin() + std::ptrdiff_t(k) + 1);
    return true;
  };
  if (end > 0) join(end - 1);
  if (i > 0) join(i - 1);
}

Spans rect_minus_spans(const Rect &r, const Spans &s) {
  if (r.left >= r.right || r.top >= r.bottom) return Spans();
  auto [first, last] = bands_in_rows(s, r.top, r.bottom);
  if (first == last) return Spans::rect(r);
  Spans part;
  part.bands.assign(s.bands.begin() + first, s.bands.begin() + last);
  return combine(Spans::rect(r), part, SetOp::Diff);
}

SpanBuilder::SpanBuilder(int top, int bottom) : top_(top), rows_(std::max(0, bottom - top)) {}

void SpanBuilder::add(int y, int x0, int x1) {
  if (x0 >= x1 || y < top_ || y >= top_ + int(rows_.size())) return;
  rows_[y - top_].emplace_back(x0, x1);
}

void SpanBuilder::add_rect(int left, int top, int right, int bottom) {
  for (int y = std::max(top, top_); y < bottom && y < top_ + int(rows_.size()); ++y) add(y, left, right);
}

Spans SpanBuilder::build() const {
  Spans out;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].empty()) continue;
    auto iv = rows_[i];
    push_band(out.bands, top_ + int(i), top_ + int(i) + 1, merge_intervals(iv));
  }
  return out;
}

Spans union_rects(const std::vector<Rect> &rects) {
  // One sweep over the rectangles' distinct edges: each band takes the merged intervals of the
  // rectangles that cover it, so the cost does not grow with the result for every rectangle.
  std::vector<int> ys;
  ys.reserve(rects.size() * 2);
  for (const Rect &r : rects)
    if (r.left < r.right && r.top < r.bottom) ys.push_back(r.top), ys.push_back(r.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<const Rect *> order;
  order.reserve(rects.size());
  for (const Rect &r : rects)
    if (r.left < r.right && r.top < r.bottom) order.push_back(&r);
  std::sort(order.begin(), order.end(), [](const Rect *a, const Rect *b) { return a->top < b->top; });
  Spans out;
  std::vector<const Rect *> active;
  size_t next = 0;
  std::vector<std::pair<int, int>> iv;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int y0 = ys[k], y1 = ys[k + 1];
    while (next < order.size() && order[next]->top <= y0) active.push_back(order[next++]);
    std::erase_if(active, [y0](const Rect *r) { return r->bottom <= y0; });
    iv.clear();
    for (const Rect *r : active) iv.emplace_back(r->left, r->right);
    push_band(out.bands, y0, y1, merge_intervals(iv));
  }
  return out;
}

// Decodes scan lines read through a word reader; false on malformed data.
template <typename Next>
static bool decode_lines(Next next, Spans *out) {
  std::vector<int> active;
  int v = 0, prev_v = -32768 - 1;
  bool have = false;
  int word;
  out->bands.clear();
  while (next(&word)) {
    if (word == kEnd) {
      // The region must be closed: every inversion undone.
      return active.empty();
    }
    v = word;
    if (v <= prev_v) return false;
    if (have && !active.empty()) {
      std::vector<int> xs = active;
      push_band(out->bands, prev_v, v, std::move(xs));
    }
    std::vector<int> flips;
    for (;;) {
      if (!next(&word)) return false;
      if (word == kEnd) break;
      flips.push_back(word);
    }
    std::sort(flips.begin(), flips.end());
    std::vector<int> merged;
    std::vector<int> none;
    // Toggling the flips is the symmetric difference of the two boundary sets.
    std::vector<int> uniq;
    for (size_t i = 0; i < flips.size(); ++i) {
      if (i + 1 < flips.size() && flips[i] == flips[i + 1]) {
        ++i;  // a point flipped twice cancels
        continue;
      }
      uniq.push_back(flips[i]);
    }
    std::set_symmetric_difference(active.begin(), active.end(), uniq.begin(), uniq.end(), std::back_inserter(merged));
    if (merged.size() % 2) return false;
    active.swap(merged);
    prev_v = v;
    have = true;
  }
  return false;  // ran out of data before the end mark
}

bool region_decode_bytes(const uint8_t *data, size_t size, bool big_endian, Spans *out) {
  if (size < 10) return false;
  auto word_at = [&](size_t off) -> int {
    uint16_t w = big_endian ? be16(data + off) : uint16_t(data[off] | data[off + 1] << 8);
    return int16_t(w);
  };
  Rect bb{int16_t(word_at(2)), int16_t(word_at(4)), int16_t(word_at(6)), int16_t(word_at(8))};
  if (size == 10) {
    *out = Spans::rect(bb);
    return true;
  }
  size_t pos = 10;
  auto next = [&](int *w) {
    if (pos + 2 > size) return false;
    *w = word_at(pos);
    pos += 2;
    return true;
  };
  return decode_lines(next, out);
}

Spans region_spans(RgnHandle rgn) {
  Spans s;
  if (!rgn || !*rgn) return s;
  Size size = GetHandleSize(reinterpret_cast<Handle>(rgn));
  if (size < 10) return s;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(*rgn);
  if (size == 10) return Spans::rect((*rgn)->rgnBBox);
  if (!region_decode_bytes(p, size_t(size), false, &s)) s.bands.clear();
  return s;
}

void region_set(RgnHandle rgn, const Spans &shape) {
  if (!rgn) return;
  // Scan lines hold only coordinates short of the end mark. A shape reaching beyond them keeps
  // the part within them; clamping its edges instead could make two lines or flips coincide
  // and spoil the whole stored form.
  Spans within;
  if (!shape.empty() && !shape.is_rect())
    within = combine(shape, Spans::rect(-32767, -32767, 32766, 32766), SetOp::Intersect);
  const Spans &s = shape.empty() || shape.is_rect() ? shape : within;
  std::vector<int16_t> words;
  if (!s.empty() && !s.is_rect()) {
    std::vector<int> prev;
    for (size_t i = 0; i < s.bands.size(); ++i) {
      const Band &b = s.bands[i];
      std::vector<int> flips;
      std::set_symmetric_difference(prev.begin(), prev.end(), b.xs.begin(), b.xs.end(), std::back_inserter(flips));
      words.push_back(int16_t(clamp16(b.top)));
      for (int x : flips) words.push_back(int16_t(clamp16(x)));
      words.push_back(kEnd);
      prev = b.xs;
      bool gap = i + 1 == s.bands.size() || s.bands[i + 1].top != b.bottom;
      if (gap) {
        words.push_back(int16_t(clamp16(b.bottom)));
        for (int x : prev) words.push_back(int16_t(clamp16(x)));
        words.push_back(kEnd);
        prev.clear();
      }
    }
    words.push_back(kEnd);
  }
  Size total = Size(10 + words.size() * 2);
  SetHandleSize(reinterpret_cast<Handle>(rgn), total);
  if (MemError() != noErr) return;
  (*rgn)->rgnSize = uint16_t(std::min<Size>(total, 0xFFFF));
  (*rgn)->rgnBBox = s.bbox();
  if (!words.empty()) std::memcpy(reinterpret_cast<char *>(*rgn) + 10, words.data(), words.size() * 2);
}

namespace {

// The scan lines of a stored region, read from its end: the line that holds word `end`'s kEnd
// starts at the returned index (one past the previous line's end mark, or 0).
size_t line_start(const int16_t *w, size_t end) {
  size_t i = end;
  while (i > 0 && w[i - 1] != kEnd) --i;
  return i;
}

// Sets dst to a rectangle region's union with a region stored in scan lines, rewriting only
// the lines from the rectangle's top down: the lines above it and the inside state they leave
// are kept as they are. Regions grown a rectangle at a time near their bottom (rows of boxes,
// lists of items) so cost what each rectangle touches, not the whole region. False, with
// nothing done, when the shapes do not suit it; the general union then answers.
bool union_with_rect(RgnHandle complex, RgnHandle rect, RgnHandle dst) {
  if (!complex || !*complex || !rect || !*rect || !dst) return false;
  const Size size = GetHandleSize(reinterpret_cast<Handle>(complex));
  if (size <= 10 || size % 2 || GetHandleSize(reinterpret_cast<Handle>(rect)) != 10) return false;
  const Rect r = (*rect)->rgnBBox;
  if (r.left >= r.right || r.top >= r.bottom) return false;
  // Scan-line coordinates stop short of the end mark; the general union clips the rest.
  if (r.left < -32767 || r.top < -32767 || r.right > 32766 || r.bottom > 32766) return false;
  const auto *w = reinterpret_cast<const int16_t *>(reinterpret_cast<const char *>(*complex) + 10);
  const size_t n = size_t(size - 10) / 2;
  if (n < 2 || w[n - 1] != kEnd || w[n - 2] != kEnd) return false;
  // Walks the lines up from the end until one starts at or above the rectangle's top; `above`
  // is then the inside state of the rows just above that line.
  std::vector<int> above, flips, next;
  size_t start = n - 1;  // the first word of the lines kept below the prefix
  for (size_t end = n - 2;;) {
    const size_t first = line_start(w, end);
    if (first >= end) return false;  // a line without its v
    flips.assign(w + first + 1, w + end);
    for (size_t i = 1; i < flips.size(); ++i)
      if (flips[i - 1] >= flips[i]) return false;
    next.clear();
    std::set_symmetric_difference(above.begin(), above.end(), flips.begin(), flips.end(), std::back_inserter(next));
    above.swap(next);
    start = first;
    if (w[first] <= r.top) break;
    if (first == 0) return false;  // the rectangle reaches above the region: the general union
    end = first - 1;
  }
  if (start == 0) return false;
  // The rows from that line down, as spans, united with the rectangle.
  Spans tail;
  {
    std::vector<int> cur = above;
    int prev_v = 0;
    bool have = false;
    for (size_t i = start; i + 1 < n;) {
      const size_t end = std::find(w + i, w + n, int16_t(kEnd)) - w;
      const int v = w[i];
      if (have && v <= prev_v) return false;
      if (have) push_band(tail.bands, prev_v, v, std::vector<int>(cur));
      flips.assign(w + i + 1, w + end);
      next.clear();
      std::set_symmetric_difference(cur.begin(), cur.end(), flips.begin(), flips.end(), std::back_inserter(next));
      cur.swap(next);
      prev_v = v;
      have = true;
      i = end + 1;
    }
    if (!cur.empty()) return false;  // not closed
  }
  const int first_v = w[start];
  spans_add_rect(tail, r);
  // The new lines: one wherever the inside state changes, from the state the prefix left.
  std::vector<int16_t> words;
  std::vector<int> prev = above;
  auto emit = [&](int y, const std::vector<int> &set) {
    if (set == prev) return;
    words.push_back(int16_t(y));
    next.clear();
    std::set_symmetric_difference(prev.begin(), prev.end(), set.begin(), set.end(), std::back_inserter(next));
    for (int x : next) words.push_back(int16_t(x));
    words.push_back(kEnd);
    prev = set;
  };
  static const std::vector<int> none;
  int y = first_v;
  for (const Band &b : tail.bands) {
    if (b.top > y) emit(y, none);
    emit(b.top, b.xs);
    y = b.bottom;
  }
  emit(y, none);
  words.push_back(kEnd);
  Rect box = (*complex)->rgnBBox;
  UnionRect(&box, &r, &box);
  // Two lines with the same two flips are a rectangle, which is stored without scan lines.
  if (start + words.size() == 9) {
    std::vector<int16_t> all(w, w + start);
    all.insert(all.end(), words.begin(), words.end());
    if (all[3] == kEnd && all[7] == kEnd && all[1] == all[5] && all[2] == all[6]) {
      region_set(dst, Spans::rect(box));
      return true;
    }
  }
  const Size total = Size(10 + (start + words.size()) * 2);
  if (dst != complex) {
    // dst may be the rectangle's handle: everything needed from it is read.
    std::vector<int16_t> prefix(w, w + start);
    SetHandleSize(reinterpret_cast<Handle>(dst), total);
    if (MemError() != noErr) return true;
    std::memcpy(reinterpret_cast<char *>(*dst) + 10, prefix.data(), prefix.size() * 2);
  } else {
    SetHandleSize(reinterpret_cast<Handle>(dst), total);
    if (MemError() != noErr) return true;
  }
  (*dst)->rgnSize = uint16_t(std::min<Size>(total, 0xFFFF));
  (*dst)->rgnBBox = box;
  std::memcpy(reinterpret_cast<char *>(*dst) + 10 + start * 2, words.data(), words.size() * 2);
  return true;
}

}  // namespace

}  // namespace tbx

using namespace tbx;

extern "C" {

RgnHandle NewRgn(void) {
  RgnHandle rgn = reinterpret_cast<RgnHandle>(NewHandleClear(10));
  if (rgn) (*rgn)->rgnSize = 10;
  return rgn;
}

void DisposeRgn(RgnHandle rgn) {
  if (rgn) DisposeHandle(reinterpret_cast<Handle>(rgn));
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (src && dst && src != dst) region_set(dst, region_spans(src));
}

void SetEmptyRgn(RgnHandle rgn) { region_set(rgn, Spans()); }

void MacSetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  region_set(rgn, Spans::rect(left, top, right, bottom));
}
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  MacSetRectRgn(rgn, left, top, right, bottom);
}
void RectRgn(RgnHandle rgn, const Rect *r) {
  if (r) region_set(rgn, Spans::rect(*r));
}

void MacOffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
  Spans s = region_spans(rgn);
  s.offset(dh, dv);
  region_set(rgn, s);
}
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) { MacOffsetRgn(rgn, dh, dv); }

void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) { region_set(rgn, inset(region_spans(rgn), dh, dv)); }

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  region_set(dst, combine(region_spans(a), region_spans(b), SetOp::Intersect));
}
void MacUnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (union_with_rect(a, b, dst) || union_with_rect(b, a, dst)) return;
  region_set(dst, combine(region_spans(a), region_spans(b), SetOp::Union));
}
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { MacUnionRgn(a, b, dst); }
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  region_set(dst, combine(region_spans(a), region_spans(b), SetOp::Diff));
}
void MacXorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  region_set(dst, combine(region_spans(a), region_spans(b), SetOp::Xor));
}
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { MacXorRgn(a, b, dst); }

Boolean PtInRgn(Point pt, RgnHandle rgn) { return region_spans(rgn).contains(pt.h, pt.v); }

Boolean RectInRgn(const Rect *r, RgnHandle rgn) {
  return r && !combine(Spans::rect(*r), region_spans(rgn), SetOp::Intersect).empty();
}

Boolean MacEqualRgn(RgnHandle a, RgnHandle b) { return region_spans(a) == region_spans(b); }
Boolean EqualRgn(RgnHandle a, RgnHandle b) { return MacEqualRgn(a, b); }
Boolean EmptyRgn(RgnHandle rgn) { return region_spans(rgn).empty(); }

Rect *GetRegionBounds(RgnHandle rgn, Rect *bounds) {
  if (bounds) *bounds = rgn ? (*rgn)->rgnBBox : Rect{0, 0, 0, 0};
  return bounds;
}

Boolean IsRegionRectangular(RgnHandle rgn) { return rgn && GetHandleSize(reinterpret_cast<Handle>(rgn)) == 10; }

// While a region is recorded the pen is hidden: framed shapes and lines are recorded, not drawn.
void OpenRgn(void) {
  GrafPtr port = current_port();
  if (!port) return;
  if (port->rgnSave)
    delete static_cast<RgnRecording *>(port->rgnSave);  // a recording begun again starts empty
  else
    HidePen();
  port->rgnSave = new RgnRecording();
}

void CloseRgn(RgnHandle dst) {
  GrafPtr port = current_port();
  if (!port || !port->rgnSave) return;
  auto *rec = static_cast<RgnRecording *>(port->rgnSave);
  region_set(dst, combine(rec->spans, edge_spans(rec->edges), SetOp::Xor));
  delete rec;
  port->rgnSave = nullptr;
  ShowPen();
}

}  // extern "C"

namespace tbx {
// Shapes framed while a region is open add their inside to it, flipping what was inside.
void rgn_record_spans(GrafPtr port, const Spans &s) {
  if (port && port->rgnSave) {
    auto *rec = static_cast<RgnRecording *>(port->rgnSave);
    rec->spans = combine(rec->spans, s, SetOp::Xor);
  }
}

// Lines drawn while a region is open are its outline: what they enclose joins it on closing.
void rgn_record_line(GrafPtr port, Point from, Point to) {
  if (port && port->rgnSave) static_cast<RgnRecording *>(port->rgnSave)->edges.emplace_back(from, to);
}

void rgn_recording_free(GrafPtr port) {
  if (!port) return;
  delete static_cast<RgnRecording *>(port->rgnSave);
  port->rgnSave = nullptr;
}
}  // namespace tbx
