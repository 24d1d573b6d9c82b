// Pictures: the PICT interpreter (versions 1 and 2). Every read is checked against the
// picture's size, pixel maps are limited in size, and the number of opcodes is bounded, so
// a damaged or hostile picture stops playing instead of reading or writing out of bounds.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "bigendian.h"
#include "qd_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"

namespace tbx {
namespace {

// Replays recorded drawing commands into the current port, scaled from the picture's frame to a
// destination rectangle. DrawPicture and tb_picture_play both end in play(), which saves the
// port's state, runs a Player over the bytes and restores the state. The Player reads opcodes
// through a Reader, maps coordinates, builds spans or 32-bit images and charges each drawing to a
// work budget before it paints. Handles marked with kHandleCBit hold a device-independent bitmap
// instead and go to play_dib, which makes one CopyBits call.
constexpr long kMaxOpcodes = 1000000;
// The most pixels a picture may paint, in port areas (plus a floor for small ports): a damaged
// or hostile picture that paints the whole port over and over stops instead of hanging.
constexpr uint64_t kWorkPortAreas = 256;
constexpr uint64_t kWorkFloor = uint64_t(1) << 22;
// 4095 * 4 is 16380, within the 14-bit maximum of 16383; a side of 4096 would need 16384.
constexpr int kMaxSide = 4095;  // rows of 32-bit pixels fit a pixel map's 14-bit rowBytes
// Shapes are built this many rows (plus one) beyond the port, so a wider pen would need a wider
// margin there too.
constexpr int kMaxPen = 64;
// Two sides of kMaxSide give 16,769,025 pixels, just under this limit, so it begins to matter only
// if kMaxSide is raised.
constexpr long kMaxPixels = 16L * 1024 * 1024;

// A cursor over big-endian bytes with a sticky failure flag. Once a read runs past the end, ok
// stays false, later reads give zero or null and pos no longer moves, so callers may make several
// reads and test ok once. It relies on pos never exceeding size.
struct Reader {
  const uint8_t *p;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  bool need(size_t n) {
    // Comparing with what is left, instead of adding n to pos, cannot wrap around for a huge n.
    if (!ok || n > size - pos) ok = false;
    return ok;
  }
  uint8_t u8() { return need(1) ? p[pos++] : 0; }
  int8_t s8() { return int8_t(u8()); }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = be16(p + pos);
    pos += 2;
    return v;
  }
  int16_t s16() { return int16_t(u16()); }
  uint32_t u32() {
    uint32_t hi = u16();
    return hi << 16 | u16();
  }
  Point point() {
    int16_t v = s16();
    // Points are stored vertical first; v is read in its own statement before the horizontal half.
    return Point{v, s16()};
  }
  Rect rect() {
    Rect r;
    r.top = s16();
    r.left = s16();
    r.bottom = s16();
    r.right = s16();
    return r;
  }
  void skip(size_t n) {
    if (need(n)) pos += n;
  }
  // Gives a pointer into the picture's own data, not a copy. A count of zero succeeds and gives a
  // non-null pointer when the data is non-null.
  const uint8_t *bytes(size_t n) {
    if (!need(n)) return nullptr;
    const uint8_t *b = p + pos;
    pos += n;
    return b;
  }
};

// Expands PackBits data of `in` bytes into exactly `want` bytes (or 2-byte units); short
// input leaves zeros, long runs are cut at the end of the row.
void unpack_bits(const uint8_t *in, size_t n, uint8_t *out, size_t want, int unit) {
  size_t i = 0, o = 0;
  while (i < n && o < want) {
    int8_t f = int8_t(in[i++]);
    if (f >= 0) {
      // A flag of 0 to 127 copies flag + 1 units as they stand: 2 copies three bytes, or six when
      // the unit is two bytes.
      size_t count = size_t(f + 1) * unit;
      for (size_t k = 0; k < count && i < n && o < want; ++k) out[o++] = in[i++];
    } else if (f != -128) {
      // A negative flag repeats the next unit 1 - flag times: 0xFE is -2 and gives three copies.
      // -128 carries no data and is passed over.
      size_t count = size_t(1 - f);
      if (i + unit > n) break;
      for (size_t k = 0; k < count && o < want; ++k)
        for (int u = 0; u < unit && o < want; ++u) out[o++] = in[i + u];
      i += unit;
    }
  }
}

// Interprets one picture. It changes the port's fields directly and leaves putting them back to
// the free play() below. Positions and remembered shapes are kept in picture coordinates and
// mapped at each use, because the origin can change between opcodes.
class Player {
 public:
  Player(GrafPtr port, const uint8_t *data, size_t size, const Rect &frame, const Rect &dst)
      : port_(port), r_{data, size, 10}, frame_(frame), dst_(dst), limit_(port->portRect) {}

  OSErr play() {
    if (!begin()) return badFormat;
    for (long count = 0; count < kMaxOpcodes; ++count) {
      // Version 2 opcodes are words on even offsets, so odd-length data, such as a count byte with
      // two characters, is followed by one pad byte.
      if (v2_ && (r_.pos & 1)) r_.skip(1);
      uint16_t op = v2_ ? r_.u16() : r_.u8();
      if (!r_.ok) return eofErr;
      if (op == 0x00FF) return noErr;
      // A refused opcode counts as bad format unless the data ran out while it was being read.
      if (!opcode(op)) return r_.ok ? OSErr(badFormat) : OSErr(eofErr);
      if (!r_.ok) return eofErr;
      // A drawing over budget has already been refused by spend() or text(); this ends the picture
      // as well.
      if (work_ > budget_) return badFormat;
    }
    return badFormat;
  }

 private:
  bool begin() {
    fw_ = frame_.right - frame_.left;
    fh_ = frame_.bottom - frame_.top;
    // fw_ and fh_ are divisors in all the mapping below, so an empty or inverted frame must stop
    // here.
    if (fw_ <= 0 || fh_ <= 0) return false;
    // Version 1 has one-byte opcodes and starts with 11 01 after the 10-byte header; version 2 has
    // words and starts with 00 11 02 FF.
    if (r_.size >= 12 && r_.p[10] == 0x11 && r_.p[11] == 0x01) {
      v2_ = false;
      r_.pos = 12;
      return true;
    }
    if (r_.size >= 14 && r_.p[10] == 0x00 && r_.p[11] == 0x11 && r_.p[12] == 0x02 && r_.p[13] == 0xFF) {
      v2_ = true;
      r_.pos = 14;
      return true;
    }
    return false;
  }

  // Picture coordinates to port coordinates.
  // Mapped coordinates stay within the 16-bit plane, however far out the picture points.
  static int clamp16(int64_t v) { return int(std::clamp<int64_t>(v, -32767, 32767)); }
  // With a frame 100 wide starting at 0 and a destination from 10 to 210, h = 25 gives 10 + 25 *
  // 200 / 100 = 60. The 64-bit product cannot overflow before the clamp.
  int mh(int h) const { return clamp16(dst_.left + (int64_t(h) - origin_h_ - frame_.left) * (dst_.right - dst_.left) / fw_); }
  int mv(int v) const { return clamp16(dst_.top + (int64_t(v) - origin_v_ - frame_.top) * (dst_.bottom - dst_.top) / fh_); }
  Point mp(Point p) const { return Point{int16_t(mv(p.v)), int16_t(mh(p.h))}; }
  Rect mr(const Rect &r) const { return Rect{int16_t(mv(r.top)), int16_t(mh(r.left)), int16_t(mv(r.bottom)), int16_t(mh(r.right))}; }
  // Scales a length, with no offset. A nonzero length stays at least 1, so a one-pixel pen drawn
  // at half size (1 * 50 / 100 = 0) does not vanish.
  int sx(int d) const { return d ? int(std::clamp<int64_t>(int64_t(d) * (dst_.right - dst_.left) / fw_, 1, 32767)) : 0; }
  int sy(int d) const { return d ? int(std::clamp<int64_t>(int64_t(d) * (dst_.bottom - dst_.top) / fh_, 1, 32767)) : 0; }
  Spans ms(const Spans &s) const {
    Spans out;
    if (s.empty()) return out;
    Rect bb = s.bbox();
    // Only rows the port can show are built, so a scaled-up region costs no more than the port.
    SpanBuilder b(std::max(mv(bb.top), int(limit_.top)), std::min(mv(bb.bottom) + 1, int(limit_.bottom)));
    for (const Band &band : s.bands) {
      // Edges are mapped, not heights, so two bands that share an edge still meet after scaling,
      // with no gap or overlap.
      int y0 = mv(band.top), y1 = mv(band.bottom);
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2) b.add_rect(mh(band.xs[i]), y0, mh(band.xs[i + 1]), y1);
    }
    return b.build();
  }

  bool read_region(Spans *out) {
    size_t start = r_.pos;
    uint16_t size = r_.u16();
    if (!r_.ok || size < 10) return false;
    // The size word counts itself and the decoder expects to see it, so the reader goes back to it
    // before taking the whole region. Ten bytes is that word plus the bounding rectangle.
    r_.pos = start;
    const uint8_t *b = r_.bytes(size);
    return b && region_decode_bytes(b, size, true, out);
  }

  bool read_poly(std::vector<Point> *pts) {
    uint16_t size = r_.u16();
    if (size < 10) return false;
    r_.rect();
    // The size covers its own word and an 8-byte rectangle, then four bytes a point: 22 means (22
    // - 10) / 4 = 3 points.
    size_t n = (size - 10) / 4;
    pts->clear();
    for (size_t i = 0; i < n && r_.ok; ++i) pts->push_back(r_.point());
    r_.skip((size - 10) % 4);
    return r_.ok;
  }

  uint64_t port_area() const {
    // An inverted port rectangle counts as zero instead of wrapping to a huge unsigned area.
    return uint64_t(std::max(0, limit_.right - limit_.left)) * uint64_t(std::max(0, limit_.bottom - limit_.top));
  }

  // Counts the pixels a drawing call may touch: its bounds within the port.
  bool spend(const Rect &r) {
    int64_t w = std::min<int64_t>(r.right, limit_.right) - std::max<int64_t>(r.left, limit_.left);
    int64_t h = std::min<int64_t>(r.bottom, limit_.bottom) - std::max<int64_t>(r.top, limit_.top);
    // The work is added before the test, so a call that goes over budget is not drawn and play()
    // sees the excess. Parts outside the port cost nothing.
    if (w > 0 && h > 0) work_ += uint64_t(w) * uint64_t(h);
    return work_ <= budget_;
  }

  void shape(Verb verb, const Spans &interior) {
    if (!spend(interior.bbox())) return;
    Spans frame;
    if (verb == Verb::Frame)
      frame = combine(interior, inset(interior, port_->pnSize.h, port_->pnSize.v), SetOp::Diff);
    draw_spans_verb(port_, verb, interior, frame, &fill_);
  }

  static Verb verb_of(uint16_t op) { return Verb(op & 7); }

  void set_clip(const Spans &pic_clip) {
    // Intersects with the clip saved at the start, not the current one: a later clip opcode can
    // widen an earlier one but cannot reach outside the caller's clip.
    Spans s = combine(region_spans(saved_clip_), ms(pic_clip), SetOp::Intersect);
    region_set(port_->clipRgn, s);
  }

  // Draws at text_loc_, which stays at the start of the text, so the next relative text opcode
  // measures from there. The scaled size is set just for the call and the picture's own size put
  // back on both ways out; otherwise each text would be scaled again. A size of 0 is scaled as 12.
  void text(const uint8_t *s, int n) {
    MoveTo(int16_t(mh(text_loc_.h)), int16_t(mv(text_loc_.v)));
    int16_t size = port_->txSize;
    port_->txSize = int16_t(sy(size ? size : 12));
    // Each character may cover a square of the text size, at most the whole port.
    const uint64_t em = uint64_t(std::max<int64_t>(1, port_->txSize));
    // Ten characters at a scaled size of 20 cost 10 * 400 = 4000 pixels.
    work_ += uint64_t(n) * std::min(em * em, port_area());
    if (work_ > budget_) {
      port_->txSize = size;
      return;
    }
    DrawText(s, 0, int16_t(n));
    port_->txSize = size;
  }

  bool read_text() {
    uint8_t n = r_.u8();
    const uint8_t *s = r_.bytes(n);
    if (s) text(s, n);
    return r_.ok;
  }

  bool pixpat(Pattern *pat) {
    uint16_t type = r_.u16();
    const uint8_t *p1 = r_.bytes(8);
    if (!p1) return false;
    // The 8-byte pattern comes first for every type and is taken over even when colour data
    // follows it.
    std::memcpy(pat->pat, p1, 8);
    if (type == 2) {
      // The colour is passed over, so the port gets the plain pattern and the reader still lands
      // on the next opcode.
      r_.skip(6);
      return r_.ok;
    }
    if (type != 1) return type == 0;
    // A full colour pattern: its pixel map is read and passed over; the one-bit form stands in.
    return pixels(true, false, false);
  }

  // Carries out one opcode and consumes its data; false stops the picture. Many cases return true
  // even after a short read, because play() tests the reader afterwards.
  bool opcode(uint16_t op) {
    switch (op) {
      case 0x0000: return true;
      case 0x0001: {
        Spans s;
        if (!read_region(&s)) return false;
        set_clip(s);
        return true;
      }
      case 0x0002: return copy8(&port_->bkPat);
      case 0x0003: port_->txFont = r_.s16(); return true;
      case 0x0004: port_->txFace = r_.u8(); return true;
      case 0x0005: port_->txMode = r_.s16(); return true;
      case 0x0006: port_->spExtra = Fixed(r_.u32()); return true;
      case 0x0007: {
        Point p = r_.point();
        // A negative pen size counts as zero, and the scaled size is capped at kMaxPen, which the
        // margins in shape_op depend on.
        port_->pnSize = Point{int16_t(std::min(kMaxPen, sy(std::max<int>(p.v, 0)))), int16_t(std::min(kMaxPen, sx(std::max<int>(p.h, 0))))};
        return true;
      }
      case 0x0008: port_->pnMode = r_.s16(); return true;
      case 0x0009: return copy8(&port_->pnPat);
      case 0x000A: return copy8(&fill_);
      case 0x000B: oval_size_ = r_.point(); return true;
      // Horizontal comes first here, unlike in a point. The shift is added to the earlier ones.
      case 0x000C: origin_h_ += r_.s16(), origin_v_ += r_.s16(); return true;
      case 0x000D: port_->txSize = r_.s16(); return true;
      case 0x000E: ForeColor(int32_t(r_.u32())); return true;
      case 0x000F: BackColor(int32_t(r_.u32())); return true;
      case 0x0010: r_.skip(8); return true;
      case 0x0011: v2_ ? r_.skip(2) : r_.skip(1); return true;
      case 0x0012: return pixpat(&port_->bkPat);
      case 0x0013: return pixpat(&port_->pnPat);
      case 0x0014: return pixpat(&fill_);
      case 0x0015: case 0x0016: r_.skip(2); return true;
      case 0x001A: case 0x001B: case 0x001D: case 0x001F: {
        // Braced initialisers are evaluated left to right, so the three reads arrive as red, green
        // and blue.
        RGBColor c{r_.u16(), r_.u16(), r_.u16()};
        if (op == 0x001A) port_->rgbFgColor = c;
        if (op == 0x001B) port_->rgbBkColor = c;
        if (op == 0x001D) port_->rgbHiliteColor = c;
        if (op == 0x001F) port_->rgbOpColor = c;
        return true;
      }
      case 0x0020: {
        Point a = r_.point(), b = r_.point();
        line(a, b);
        return true;
      }
      case 0x0021: line(pen_, r_.point()); return true;
      case 0x0022: {
        Point a = r_.point();
        // Offsets are signed bytes, horizontal before vertical, so a short line reaches at most
        // 128 units left or up and 127 right or down.
        int dh = r_.s8(), dv = r_.s8();
        line(a, Point{int16_t(a.v + dv), int16_t(a.h + dh)});
        return true;
      }
      case 0x0023: {
        int dh = r_.s8(), dv = r_.s8();
        line(pen_, Point{int16_t(pen_.v + dv), int16_t(pen_.h + dh)});
        return true;
      }
      case 0x0028: text_loc_ = r_.point(); return read_text();
      case 0x0029: text_loc_.h = int16_t(text_loc_.h + r_.u8()); return read_text();
      case 0x002A: text_loc_.v = int16_t(text_loc_.v + r_.u8()); return read_text();
      case 0x002B:
        text_loc_.h = int16_t(text_loc_.h + r_.u8());
        text_loc_.v = int16_t(text_loc_.v + r_.u8());
        return read_text();
      case 0x002C: {
        uint16_t len = r_.u16();
        size_t end = r_.pos + len;
        if (!r_.need(len) || len < 3) return false;
        // The font number stored in the picture is ignored; the font is looked up by name, and an
        // unknown name leaves the current font as it was.
        r_.u16();
        uint8_t n = r_.u8();
        if (size_t(n) + 3 > len) return false;
        Str255 name;
        name[0] = n;
        // bytes() cannot fail here: len is known to be available and n + 3 fits in it. A Str255
        // holds the largest n, 255.
        std::memcpy(name + 1, r_.bytes(n), n);
        int16_t num = 0;
        GetFNum(name, &num);
        if (num) port_->txFont = num;
        // Goes to the end of the declared data, even if the name was shorter.
        r_.pos = end;
        return true;
      }
      // The low bit says that a mask region follows the transfer mode; opcodes from 0x98 have
      // packed rows.
      case 0x0090: case 0x0091: case 0x0098: case 0x0099: return pixels(false, op & 1, op >= 0x98);
      case 0x009A: case 0x009B: return pixels(false, op & 1, true, true);
      case 0x00A0: r_.skip(2); return true;
      case 0x00A1: {
        r_.skip(2);
        r_.skip(r_.u16());
        return true;
      }
      case 0x0C00: r_.skip(24); return true;
      default: break;
    }
    if (op >= 0x0030 && op <= 0x008F) return shape_op(op);
    return skip_reserved(op);
  }

  bool copy8(Pattern *pat) {
    const uint8_t *b = r_.bytes(8);
    if (b) std::memcpy(pat->pat, b, 8);
    return r_.ok;
  }

  void line(Point a, Point b) {
    // The pen moves even when it is hidden or nothing gets painted, so the next line from the pen
    // starts at the right place.
    pen_ = b;
    if (port_->pnVis < 0) return;
    Spans s = line_spans(mp(a), mp(b), port_->pnSize.h, port_->pnSize.v, limit_);
    if (spend(s.bbox())) paint_area(port_, s, port_->pnPat, port_->pnMode);
  }

  bool shape_op(uint16_t op) {
    // Opcode 0x51 gives family (0x51 - 0x30) >> 4 = 2, an oval, with low = 1 as its verb. 0x59 is
    // the same verb on the last oval, with no rectangle in the data.
    int family = (op - 0x30) >> 4;  // 0 rect, 1 rrect, 2 oval, 3 arc, 4 poly, 5 region
    bool same = op & 8;
    int low = op & 7;
    if (low > 4) {
      // Reserved opcodes inside the shape ranges carry the data of their kind.
      if (family == 4 || family == 5) return same || skip_counted();
      static const int sizes[] = {8, 8, 8, 12};
      // An arc's 12 bytes are its rectangle and two angles. The angles are present even when the
      // rectangle is reused, hence 4.
      r_.skip(same ? (family == 3 ? 4 : 0) : sizes[family]);
      return r_.ok;
    }
    Verb verb = verb_of(uint16_t(low));
    switch (family) {
      case 0: case 1: case 2: {
        Rect &last = family == 0 ? last_rect_ : family == 1 ? last_rrect_ : last_oval_;
        if (!same) last = r_.rect();
        if (!r_.ok) return false;
        Rect m = mr(last);
        if (EmptyRect(&m)) return true;
        // The shape reaches past the port by more than the widest pen. Cut at the port's edge, its
        // inset would take the cut for a real edge and frame would draw a line along it.
        const int y0 = limit_.top - kMaxPen - 1, y1 = limit_.bottom + kMaxPen + 1;
        Spans s = family == 0 ? Spans::rect(m)
                  : family == 1 ? roundrect_spans(m, sx(oval_size_.h), sy(oval_size_.v), y0, y1)
                                : oval_spans(m, y0, y1);
        shape(verb, s);
        return true;
      }
      case 3: {
        if (!same) last_arc_ = r_.rect();
        int start = r_.s16(), arc = r_.s16();
        if (!r_.ok) return false;
        Rect m = mr(last_arc_);
        if (!EmptyRect(&m)) {
          if (verb == Verb::Frame) {
            Spans oval = oval_spans(m, limit_.top - kMaxPen - 1, limit_.bottom + kMaxPen + 1);
            // The outline comes from the whole oval and is then cut to the wedge. Shrinking the
            // wedge itself would also outline its two straight sides.
            Spans edge = combine(oval, inset(oval, port_->pnSize.h, port_->pnSize.v), SetOp::Diff);
            Spans wedge = arc_spans(m, start, arc, limit_);
            if (spend(wedge.bbox())) draw_spans_verb(port_, verb, wedge, combine(edge, wedge, SetOp::Intersect), &fill_);
          } else {
            shape(verb, arc_spans(m, start, arc, limit_));
          }
        }
        return true;
      }
      case 4: {
        if (!same && !read_poly(&last_poly_)) return false;
        std::vector<Point> pts;
        for (Point p : last_poly_) pts.push_back(mp(p));
        if (verb == Verb::Frame) {
          Spans frame;
          // Joins the given points in order and does not close the shape. The union is painted
          // once, so where segments meet an inverting pen mode is not applied twice.
          for (size_t i = 0; i + 1 < pts.size(); ++i)
            frame = combine(frame, line_spans(pts[i], pts[i + 1], port_->pnSize.h, port_->pnSize.v, limit_), SetOp::Union);
          if (port_->pnVis >= 0 && spend(frame.bbox())) paint_area(port_, frame, port_->pnPat, port_->pnMode);
        } else {
          shape(verb, polygon_spans(pts, limit_.top, limit_.bottom));
        }
        return true;
      }
      default: {
        if (!same && !read_region(&last_rgn_)) return false;
        shape(verb, ms(last_rgn_));
        return true;
      }
    }
  }

  bool skip_counted() {
    uint16_t n = r_.u16();
    // The count includes its own word, so a value below 2 means that nothing more follows.
    if (n < 2) return r_.ok;
    r_.skip(n - 2);
    return r_.ok;
  }

  // Passes over opcodes that draw nothing here, so that reading can go on behind them. Depending
  // on the range they carry no data, a 16-bit length, a 32-bit length or a size held in the opcode
  // itself.
  bool skip_reserved(uint16_t op) {
    if ((op >= 0x0017 && op <= 0x0019) || op == 0x001C || op == 0x001E || (op >= 0x00B0 && op <= 0x00CF) ||
        (op >= 0x8000 && op <= 0x80FF))
      return true;
    if ((op >= 0x0024 && op <= 0x0027) || op == 0x002D || op == 0x002E || op == 0x002F ||
        (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) || (op >= 0x00A2 && op <= 0x00AF)) {
      r_.skip(r_.u16());
      return r_.ok;
    }
    if ((op >= 0x00D0 && op <= 0x00FE) || op >= 0x8100) {
      r_.skip(r_.u32());
      return r_.ok;
    }
    if (op >= 0x0100 && op <= 0x7FFF) {
      // The high byte gives the number of data words: 0x0200 is followed by 2 * 2 = 4 bytes.
      r_.skip(size_t(op >> 8) * 2);
      return r_.ok;
    }
    return false;
  }

  // Bitmaps and pixel maps: read, expand to 32-bit or one-bit rows, copy into the port.
  bool pixels(bool pattern, bool with_region, bool packed, bool direct = false) {
    if (direct) r_.skip(4);  // base address
    uint16_t rb = r_.u16();
    bool is_pixmap = rb & 0x8000;
    // The top bit marks a pixel map; the low 14 bits are the length of a row.
    int rowBytes = rb & 0x3FFF;
    Rect bounds = r_.rect();
    int depth = 1, packType = 0, cmpCount = 1;
    std::vector<uint32_t> ctab;
    if (is_pixmap) {
      r_.u16();  // version
      packType = r_.u16();
      r_.skip(4 + 8);  // packSize, resolutions
      r_.u16();        // pixelType
      depth = r_.u16();
      cmpCount = r_.u16();
      r_.u16();  // cmpSize
      r_.skip(12);
      if (!direct) {
        r_.skip(4);
        uint16_t flags = r_.u16();
        int n = r_.u16() + 1;
        if (!r_.ok || n > 256) return false;
        // All 256 entries start black, so any index of up to 8 bits finds a colour even when the
        // table is short.
        ctab.assign(256, px_make(0, 0, 0));
        for (int i = 0; i < n && r_.ok; ++i) {
          uint16_t value = r_.u16();
          uint8_t red = uint8_t(r_.u16() >> 8), green = uint8_t(r_.u16() >> 8), blue = uint8_t(r_.u16() >> 8);
          // With the top flag bit set the entries are in index order; otherwise each entry names
          // its own index.
          int at = (flags & 0x8000) ? i : (value & 0xFF);
          ctab[size_t(at)] = px_make(red, green, blue);
        }
      }
    }
    if (!r_.ok) return false;
    // Rows shorter than 8 bytes are stored as they are, whatever the packing says.
    if (rowBytes < 8 && packType != 2) packType = 1;
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || long(width) * height > kMaxPixels)
      return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) return false;
    // Direct images carry no colour table, so a smaller depth would have nothing to look its
    // indexes up in.
    if (direct && depth < 16) return false;
    // A pixel has at most four components (alpha, red, green, blue).
    if (is_pixmap && cmpCount > 4) return false;
    // The row as stored must hold the pixels its bounds name; only 32-bit rows stored as three
    // bytes a pixel are read by their width.
    long need = (long(width) * depth + 7) / 8;
    if (rowBytes < need && !(direct && depth == 32 && packType == 2)) return false;
    Rect srcRect{}, dstRect{};
    int16_t mode = 0;
    Spans mask;
    // A pattern's pixel map has no rectangles, mode or mask; its rows follow at once.
    if (!pattern) {
      srcRect = r_.rect();
      dstRect = r_.rect();
      mode = r_.s16();
      if (with_region && !read_region(&mask)) return false;
    }
    if (!r_.ok) return false;

    // Decoded rows: for one-bit images the bits as they are, for the rest 32-bit pixels.
    bool one_bit = depth == 1 && !is_pixmap;
    size_t out_stride = one_bit ? size_t(rowBytes) : size_t(width) * 4;
    std::vector<uint8_t> image(out_stride * size_t(height), 0);
    std::vector<uint8_t> row;
    for (int y = 0; y < height; ++y) {
      size_t row_len = size_t(rowBytes);
      int unit = 1;
      // Each component is stored as a plane: a row 10 pixels wide takes 30 bytes with three
      // components and 40 with four.
      if (direct && depth == 32 && (packType == 0 || packType == 4)) row_len = size_t(width) * std::max(cmpCount, 3);
      if (direct && depth == 32 && packType == 2) row_len = size_t(width) * 3;
      // 16-bit rows are packed in whole pixels, so a run repeats two bytes at a time.
      if (depth == 16 && (packType == 0 || packType == 3)) unit = 2;
      // Zeroed for every row, so packed data that ends early gives zeros, not the previous row's
      // pixels.
      row.assign(row_len, 0);
      bool raw = rowBytes < 8 || packType == 1 || (direct && packType == 2) || (!packed && !direct && !pattern);
      if (raw) {
        const uint8_t *b = r_.bytes(row_len);
        if (!b) return false;
        std::memcpy(row.data(), b, row_len);
      } else {
        // The packed length takes two bytes once a row is longer than 250 bytes, one byte
        // otherwise.
        size_t n = rowBytes > 250 ? r_.u16() : r_.u8();
        const uint8_t *b = r_.bytes(n);
        if (!b) return false;
        unpack_bits(b, n, row.data(), row_len, unit);
      }
      uint8_t *out = image.data() + size_t(y) * out_stride;
      if (one_bit) {
        std::memcpy(out, row.data(), out_stride);
        continue;
      }
      auto *px = reinterpret_cast<uint32_t *>(out);
      for (int x = 0; x < width; ++x) {
        uint32_t v;
        if (depth == 32) {
          if (row_len == size_t(width) * 3 && packType == 2) {
            v = px_make(row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
          } else if (packType == 0 || packType == 4) {
            // Component planes: alpha first when there are four.
            size_t off = cmpCount >= 4 ? size_t(width) : 0;
            v = px_make(row[off + size_t(x)], row[off + size_t(width) + x], row[off + 2 * size_t(width) + x]);
          } else {
            v = px_make(row[size_t(x) * 4 + 1], row[size_t(x) * 4 + 2], row[size_t(x) * 4 + 3]);
          }
        } else if (depth == 16) {
          uint16_t w = uint16_t(row[size_t(x) * 2] << 8 | row[size_t(x) * 2 + 1]);
          // Widens five bits to eight by repeating the top bits below: 31 becomes 255 and 16
          // becomes 132, where a plain shift would stop at 248.
          auto c5 = [](int c) { return uint8_t(c << 3 | c >> 2); };
          v = px_make(c5((w >> 10) & 31), c5((w >> 5) & 31), c5(w & 31));
        } else {
          int bitpos = x * depth;
          // The leftmost pixel is in the high bits. At depth 4, x = 3 starts at bit 12: byte 1,
          // shift 8 - 4 - 4 = 0, the low half.
          int idx = (row[size_t(bitpos >> 3)] >> (8 - depth - (bitpos & 7))) & ((1 << depth) - 1);
          if (ctab.empty())
            v = idx ? px_make(0, 0, 0) : px_make(255, 255, 255);
          else
            v = ctab[size_t(idx)];
        }
        px[x] = v;
      }
    }
    // A pattern's rows were decoded to get past them; the caller already has the 8-byte form.
    if (pattern) return true;
    PixMap src{};
    src.baseAddr = reinterpret_cast<Ptr>(image.data());
    src.bounds = bounds;
    if (one_bit) {
      src.rowBytes = int16_t(rowBytes);
    } else {
      // The flag tells a pixel map from a bitmap. kMaxSide keeps out_stride clear of the flag
      // bits.
      src.rowBytes = int16_t(kPixMapFlag | int16_t(out_stride));
      src.pixelSize = 32;
    }
    blit(reinterpret_cast<BitMap *>(&src), srcRect, dstRect, mode, with_region ? &mask : nullptr);
    return true;
  }

  void blit(const BitMap *src, const Rect &srcRect, const Rect &dstRect, int16_t mode, const Spans *mask) {
    PixMap *pm = port_pixmap(port_);
    if (!pm) return;
    // The destination and the mask are mapped to the port, while srcRect stays in the image's own
    // coordinates.
    Rect d = mr(dstRect);
    if (!spend(d)) return;
    RgnHandle rgn = nullptr;
    if (mask) {
      rgn = NewRgn();
      region_set(rgn, ms(*mask));
    }
    CopyBits(src, reinterpret_cast<const BitMap *>(pm), &srcRect, &d, int16_t(mode & 0x7F), rgn);
    if (rgn) DisposeRgn(rgn);
  }

 public:
  // Borrowed from play(), which must set it before playing, since set_clip() reads it, and which
  // disposes of it afterwards.
  RgnHandle saved_clip_ = nullptr;

 private:
  GrafPtr port_;
  Reader r_;
  Rect frame_, dst_;
  Rect limit_;  // the port's rectangle: shapes are built only where they can show
  uint64_t work_ = 0;
  // Members are initialised in declaration order and port_area() reads limit_, so limit_ must stay
  // declared above. A 640 by 480 port gets 307,200 * 256 = 78,643,200 pixels; a 100 by 100 port
  // would get 2,560,000 and is raised to the floor of 4,194,304.
  uint64_t budget_ = std::max<uint64_t>(kWorkFloor, kWorkPortAreas * port_area());
  int fw_ = 1, fh_ = 1;
  bool v2_ = false;
  int64_t origin_h_ = 0, origin_v_ = 0;  // summed over any number of origin opcodes
  Pattern fill_ = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  Point pen_{0, 0}, text_loc_{0, 0}, oval_size_{0, 0};
  Rect last_rect_{}, last_rrect_{}, last_oval_{}, last_arc_{};
  std::vector<Point> last_poly_;
  Spans last_rgn_;
};

// Plays with the port's drawing state saved and put back afterwards.
OSErr play(GrafPtr port, const uint8_t *data, size_t size, const Rect &frame, const Rect &dst) {
  if (!port || !data || size < 10) return paramErr;
  GrafPort saved = *port;
  // The struct copy holds just the region's handle, and clip opcodes change the region behind it,
  // so its contents need a copy of their own.
  RgnHandle clip = NewRgn();
  CopyRgn(port->clipRgn, clip);
  Player player(port, data, size, frame, dst);
  player.saved_clip_ = clip;
  // Pictures start from the standard pen, colours and text.
  PenNormal();
  OSErr err = player.play();
  // The port keeps the handles it has now, not the earlier values in the saved copy; the clip's
  // contents are then restored through the current handle.
  RgnHandle visRgn = port->visRgn, clipRgn = port->clipRgn;
  void *rgnSave = port->rgnSave, *polySave = port->polySave;
  *port = saved;
  port->visRgn = visRgn;
  port->clipRgn = clipRgn;
  port->rgnSave = rgnSave;
  port->polySave = polySave;
  CopyRgn(clip, port->clipRgn);
  DisposeRgn(clip);
  return err;
}

// A bitmap picture: after the 10-byte header a device-independent bitmap as other programs
// hand it over (a little-endian 40-byte information header, a colour table for 8 bits and
// fewer, rows padded to 4 bytes, bottom-up unless the height is negative).
OSErr play_dib(GrafPtr port, const uint8_t *d, size_t n, const Rect &dst) {
  // These readers check no bounds; the test for 40 bytes below must come before the first header
  // field is read.
  auto le16 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8; };
  auto le32 = [&](size_t o) { return le16(o) | le16(o + 2) << 16; };
  if (!port_pixmap(port) || n < 40) return badFormat;
  uint32_t header = le32(0), bits = le16(14), compression = le32(16), used = le32(32);
  // Held in 64 bits, so that negating the most negative 32-bit height cannot overflow.
  int64_t width = int32_t(le32(4)), height = int32_t(le32(8));
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (header < 40 || header > n || compression != 0 || width <= 0 || height <= 0 || width > kMaxSide ||
      height > kMaxSide || width * height > kMaxPixels)
    return badFormat;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return badFormat;
  // A count of zero stands for a full table: 16 colours at 4 bits. Deeper images have none.
  uint64_t colors = bits <= 8 ? (used ? used : 1u << bits) : 0;
  if (colors > 256) return badFormat;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, 32
  // bytes.
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  uint64_t start = header + colors * 4;
  // Proves that the table and all the rows are present before anything is allocated or read. With
  // sides and colours already limited, the sum cannot overflow.
  if (start + stride * uint64_t(height) > n) return eofErr;
  std::vector<uint32_t> image(size_t(width * height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t *row = d + start + stride * uint64_t(top_down ? y : height - 1 - y);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bits >= 24) {
        const uint8_t *p = row + x * (bits / 8);
        // Bytes are stored blue, green, red.
        v = px_make(p[2], p[1], p[0]);
      } else {
        int64_t bit = x * bits;
        uint32_t idx = (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
        // An index past a short table falls back to the first colour, which keeps the read inside
        // the table.
        if (idx >= colors) idx = 0;
        const uint8_t *q = d + header + idx * 4;
        v = px_make(q[2], q[1], q[0]);
      }
      image[size_t(y * width + x)] = v;
    }
  }
  PixMap src{};
  src.baseAddr = reinterpret_cast<Ptr>(image.data());
  src.rowBytes = int16_t(kPixMapFlag | int16_t(width * 4));
  src.bounds = Rect{0, 0, int16_t(height), int16_t(width)};
  src.pixelSize = 32;
  // The bitmap's own colours, not colourised by the port's.
  RGBColor fore = port->rgbFgColor, back = port->rgbBkColor;
  port->rgbFgColor = RGBColor{0, 0, 0};
  port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  CopyBits(reinterpret_cast<BitMap *>(&src), reinterpret_cast<const BitMap *>(port_pixmap(port)), &src.bounds, &dst,
           srcCopy, nullptr);
  port->rgbFgColor = fore;
  port->rgbBkColor = back;
  return noErr;
}

void swap_header(void *data, size_t size) {
  // The header is five 16-bit words; shorter data is left as it is. Swapping the same header twice
  // would undo the change.
  if (size >= 10) ASI_ByteSwapWORDS(data, 5);
}

}  // namespace

// Pictures keep their header in the processor's order in memory.
void picture_header_swap(void *data, size_t size) {
  if constexpr (std::endian::native == std::endian::little) swap_header(data, size);
}

}  // namespace tbx

using namespace tbx;

extern "C" {

PicHandle GetPicture(int16_t id) {
  Handle h = GetResource(TB_FOURCC('P', 'I', 'C', 'T'), id);
  // Callers read the header directly, so a resource too short to hold it is no picture.
  if (h && GetHandleSize(h) < Size(sizeof(Picture))) return nullptr;
  return reinterpret_cast<PicHandle>(h);
}

// Draws into the current port and does nothing when the port, rectangle or handle is missing or
// invalid. It plays from a copy, so the bytes stay put even if drawing moves the handle's block.
void DrawPicture(PicHandle pic, const Rect *dstRect) {
  GrafPtr port = current_port();
  Handle h = reinterpret_cast<Handle>(pic);
  if (!port || !dstRect || !h || !tb_handle_isvalid(h)) return;
  Size size = GetHandleSize(h);
  if (size < 10) return;
  // The body is big-endian; the header has been brought to the processor's order.
  std::vector<uint8_t> copy(reinterpret_cast<const uint8_t *>(*h), reinterpret_cast<const uint8_t *>(*h) + size);
  if (HGetState(h) & kHandleCBit) {
    play_dib(port, copy.data() + 10, copy.size() - 10, *dstRect);
    return;
  }
  // The frame comes from the header already in the processor's order. The player itself starts
  // behind those 10 bytes.
  Rect frame = (*pic)->picFrame;
  play(port, copy.data(), copy.size(), frame, *dstRect);
}

void KillPicture(PicHandle pic) {
  Handle h = reinterpret_cast<Handle>(pic);
  // A picture that belongs to a resource is left alone; just a plain handle is disposed of here.
  if (h && !(HGetState(h) & kHandleResourceBit)) DisposeHandle(h);
}

OSErr tb_picture_play(const void *data, Size size, const Rect *dstRect) {
  GrafPtr port = current_port();
  if (!data || size < 10 || !dstRect || !port) return paramErr;
  const auto *b = static_cast<const uint8_t *>(data);
  // Here the whole picture, header included, must still be big-endian, unlike the one DrawPicture
  // takes. The frame follows the 2-byte size field.
  Rect frame{int16_t(be16(b + 2)), int16_t(be16(b + 4)), int16_t(be16(b + 6)), int16_t(be16(b + 8))};
  return play(port, b, size_t(size), frame, *dstRect);
}

}  // extern "C"
