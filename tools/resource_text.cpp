// Compiles the readable resource source into resource items.
#include "tools/resource_text.h"

#include <cctype>
#include <cstdlib>

#include "platsys/macroman.h"

namespace tbx {
namespace {

// Compiles resource source text in one pass. The Lexer yields one token at a time, with strings
// already converted to MacRoman and four-character codes also packed into numbers. rez_compile
// keeps a single token in hand, reads a resource's heading, then gathers the arguments of each
// item in the braces and appends their big-endian bytes to the resource being built. The first
// error stops the work with a line number in the error text, and the resources finished before it
// stay in the list.
struct Token {
  enum Kind { Word, Number, String, Code, Open, Close, End } kind;
  std::string text;
  long long value = 0;
  int line = 0;
};

class Lexer {
 public:
  // Only a reference is kept, so the source string must outlive the lexer.
  explicit Lexer(const std::string &s) : s_(s) {}

  // Returns false only on a malformed token, with err filled in. The end of the text is a normal
  // End token and comes again on further calls. value is set for numbers and codes alone, so a
  // reused token of another kind still holds the old one.
  bool next(Token *t, std::string *err) {
    skip();
    // Taken after the blanks and comments are skipped, so it is the line the token starts on.
    t->line = line_;
    t->text.clear();
    if (pos_ >= s_.size()) return t->kind = Token::End, true;
    char c = s_[pos_];
    if (c == '{' || c == '}') {
      t->kind = c == '{' ? Token::Open : Token::Close;
      ++pos_;
      return true;
    }
    if (c == '"') return string(t, err);
    if (c == '\'') {
      size_t end = s_.find('\'', pos_ + 1);
      // The next quote must stand exactly five places on, so a code cannot hold a quote itself.
      if (end == std::string::npos || end - pos_ - 1 != 4) return fail(err, "a four-character code needs 4 characters");
      t->kind = Token::Code;
      t->text = s_.substr(pos_ + 1, 4);
      // The packed value lets a code stand where a number is accepted: 'TEXT' becomes 0x54455854,
      // which fits a long but not a word.
      t->value = (long long)TB_FOURCC(t->text[0], t->text[1], t->text[2], t->text[3]);
      pos_ = end + 1;
      return true;
    }
    if (std::isdigit((unsigned char)c) || c == '-') {
      size_t start = pos_;
      ++pos_;
      while (pos_ < s_.size() && std::isalnum((unsigned char)s_[pos_])) ++pos_;
      std::string num = s_.substr(start, pos_ - start);
      char *end = nullptr;
      // Base 0 reads 0x10 as 16, 010 as 8 and 10 as ten. The token took in every letter and digit
      // that followed, so 12ab stops early and is refused, as is a lone minus sign.
      t->value = std::strtoll(num.c_str(), &end, 0);
      if (*end) return fail(err, "bad number " + num);
      t->kind = Token::Number;
      return true;
    }
    if (std::isalpha((unsigned char)c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && std::isalnum((unsigned char)s_[pos_])) ++pos_;
      t->kind = Token::Word;
      t->text = s_.substr(start, pos_ - start);
      return true;
    }
    return fail(err, std::string("unexpected character '") + c + "'");
  }
  int line() const { return line_; }

 private:
  void skip() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') ++line_, ++pos_;
      else if (std::isspace((unsigned char)c)) ++pos_;
      else if (c == '#') while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      else break;
    }
  }
  // Starts on the opening quote. Plain characters collect in utf8 and are converted in runs, since
  // bytes given by number must bypass the conversion.
  bool string(Token *t, std::string *err) {
    std::string utf8;
    ++pos_;
    for (;;) {
      // A string cannot run over a line end; a line break inside one has to be written as an
      // escape.
      if (pos_ >= s_.size() || s_[pos_] == '\n') return fail(err, "unterminated string");
      char c = s_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        utf8 += c;
        continue;
      }
      if (pos_ >= s_.size()) return fail(err, "unterminated string");
      char e = s_[pos_++];
      switch (e) {
        case 'n': utf8 += '\n'; break;
        case 'r': utf8 += '\r'; break;
        case 't': utf8 += '\t'; break;
        case 'x': {
          if (pos_ + 2 > s_.size() || !std::isxdigit((unsigned char)s_[pos_]) || !std::isxdigit((unsigned char)s_[pos_ + 1]))
            return fail(err, "bad \\x escape");
          // A byte given by number is already in the Toolbox set; keep it apart from UTF-8.
          flush(utf8, &t->text);
          // Exactly two digits are used, so \x414 gives the byte 0x41 and then the character 4.
          t->text += char(std::strtol(s_.substr(pos_, 2).c_str(), nullptr, 16));
          pos_ += 2;
          break;
        }
        // Any other escaped character stands for itself, which is how a quote or a backslash gets
        // into a string.
        default: utf8 += e; break;
      }
    }
    flush(utf8, &t->text);
    t->kind = Token::String;
    return true;
  }
  static void flush(std::string &utf8, std::string *out) {
    *out += utf8_to_macroman(utf8.data(), utf8.size());
    // Emptied so that the next flush does not add the same run again.
    utf8.clear();
  }
  bool fail(std::string *err, const std::string &what) {
    *err = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  const std::string &s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Writes the low bytes of x, highest first: 258 in two bytes is 01 02, and -1 is FF FF. Higher
// bits are dropped silently, so callers check the range first.
void put(std::vector<uint8_t> &v, long long x, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// Packs a row with its leftmost cell in the top bit: "#.#" gives 0xA0. A negative width means the
// row's own length; otherwise a short row is filled with clear bits and a long one is cut. On a
// bad character nothing is appended.
bool row_bits(const std::string &row, std::vector<uint8_t> &out, int width) {
  int w = width < 0 ? int(row.size()) : width;
  std::vector<uint8_t> bytes(size_t((w + 7) / 8), 0);
  for (int i = 0; i < int(row.size()) && i < w; ++i) {
    char c = row[size_t(i)];
    if (c == '#' || c == 'X') bytes[size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
    else if (c != '.' && c != ' ') return false;
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

// A version-1 picture holding one bitmap, copied to its own frame.
void make_picture(int w, int h, const std::vector<std::string> &rows, std::vector<uint8_t> &out) {
  // QuickDraw rows take an even number of bytes: a width of 16 needs 2, a width of 17 needs 4.
  int rowBytes = ((w + 15) / 16) * 2;
  std::vector<uint8_t> p;
  put(p, 0, 2);  // size, filled in below
  put(p, 0, 2), put(p, 0, 2), put(p, h, 2), put(p, w, 2);
  p.push_back(0x11), p.push_back(0x01);
  p.push_back(0x90);
  put(p, rowBytes, 2);
  // The bitmap's bounds, the source and the destination are the same rectangle, so the picture is
  // drawn without scaling.
  for (int k = 0; k < 3; ++k) put(p, 0, 2), put(p, 0, 2), put(p, h, 2), put(p, w, 2);
  put(p, 0, 2);  // srcCopy
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> r;
    row_bits(y < int(rows.size()) ? rows[size_t(y)] : std::string(), r, w);
    // row_bits rounds only to whole bytes, so a row 17 wide comes back as 3 and is filled up to 4.
    r.resize(size_t(rowBytes), 0);
    p.insert(p.end(), r.begin(), r.end());
  }
  p.push_back(0xFF);
  // The size field holds the low 16 bits of the length: a picture of 70000 bytes stores 4464.
  p[0] = uint8_t(p.size() >> 8), p[1] = uint8_t(p.size());
  out.insert(out.end(), p.begin(), p.end());
}

}  // namespace

bool rez_compile(const std::string &source, std::vector<ResourceItem> *items, std::string *error) {
  Lexer lex(source);
  Token t;
  items->clear();
  auto fail = [&](const std::string &what) {
    *error = "line " + std::to_string(t.line) + ": " + what;
    return false;
  };
  if (!lex.next(&t, error)) return false;
  // Each pass starts with t already on the resource's first token, so every branch must leave t
  // one past what it used.
  while (t.kind != Token::End) {
    if (t.kind != Token::Word || t.text != "resource") return fail("expected 'resource'");
    // Kept because t has moved past the closing brace by the time a duplicate is reported.
    const int resource_line = t.line;
    ResourceItem item{};
    if (!lex.next(&t, error)) return false;
    if (t.kind != Token::Code) return fail("expected a resource type such as 'STR#'");
    item.type = ResType(t.value);
    if (!lex.next(&t, error)) return false;
    if (t.kind != Token::Number || t.value < -32768 || t.value > 32767) return fail("expected a resource id");
    item.id = int16_t(t.value);
    if (!lex.next(&t, error)) return false;
    // The name and the attributes are both optional, but a name has to come first. An empty string
    // still sets has_name.
    if (t.kind == Token::String) {
      if (t.text.size() > 255) return fail("resource name longer than 255 bytes");
      item.has_name = true;
      item.name = t.text;
      if (!lex.next(&t, error)) return false;
    }
    if (t.kind == Token::Word && t.text == "attrs") {
      if (!lex.next(&t, error)) return false;
      if (t.kind != Token::Number || t.value < 0 || t.value > 255) return fail("expected attributes 0..255");
      item.attrs = uint8_t(t.value);
      if (!lex.next(&t, error)) return false;
    }
    if (t.kind != Token::Open) return fail("expected '{'");
    if (!lex.next(&t, error)) return false;
    // Refers into item, so nothing may be written through it once item has been moved into the
    // list.
    std::vector<uint8_t> &out = item.bytes;
    while (t.kind != Token::Close) {
      if (t.kind != Token::Word) return fail("expected an item such as 'word' or 'pstring'");
      std::string kind = t.text;
      const int item_line = t.line;
      auto ifail = [&](const std::string &what) {
        *error = "line " + std::to_string(item_line) + ": " + what;
        return false;
      };
      std::vector<Token> args;
      // Stops on the first token that is not an argument, usually the next item's word or the
      // closing brace, and leaves it in t for the loop above.
      for (;;) {
        if (!lex.next(&t, error)) return false;
        if (t.kind != Token::Number && t.kind != Token::String && t.kind != Token::Code) break;
        args.push_back(t);
      }
      // Numbers of a field of that many bytes: signed or unsigned, as long as they fit.
      auto fits = [](long long v, int bytes) {
        // One byte takes -128 to 255 and two bytes take -32768 to 65535. The shift is done in long
        // long so that four bytes work too.
        long long span = 1LL << (8 * bytes);
        return v >= -span / 2 && v < span;
      };
      // Tells the two failures of numbers apart: null means an argument of the wrong kind,
      // otherwise it points at the value that is too large or too small.
      const Token *wide = nullptr;
      auto numbers = [&](int bytes) {
        for (const Token &a : args) {
          if (a.kind == Token::String) return false;
          if (!fits(a.value, bytes)) {
            wide = &a;
            return false;
          }
          // Values before a bad one are already in out, but the error abandons the whole resource.
          put(out, a.value, bytes);
        }
        return true;
      };
      auto out_of_range = [&](const std::string &what) {
        *error = "line " + std::to_string(wide->line) + ": " + std::to_string(wide->value) + " does not fit " + what;
        return false;
      };
      auto all_strings = [&] {
        for (const Token &a : args)
          if (a.kind != Token::String) return false;
        return true;
      };
      if (kind == "byte" || kind == "word" || kind == "long") {
        if (!numbers(kind == "byte" ? 1 : kind == "word" ? 2 : 4)) {
          if (wide) return out_of_range("a " + kind);
          return ifail(kind + " takes numbers");
        }
      } else if (kind == "rect") {
        if (args.size() != 4) return ifail("rect takes top left bottom right");
        if (!numbers(2)) return wide ? out_of_range("a rect's word") : ifail("rect takes top left bottom right");
      } else if (kind == "pstring" || kind == "strings") {
        if (!all_strings()) return ifail(kind + " takes strings");
        // The count comes first, then each string with its length byte: "a" "bc" gives 00 02 01 61
        // 02 62 63.
        if (kind == "strings") put(out, (long long)args.size(), 2);
        for (const Token &a : args) {
          if (a.text.size() > 255) return ifail("string longer than 255 bytes");
          out.push_back(uint8_t(a.text.size()));
          out.insert(out.end(), a.text.begin(), a.text.end());
        }
      } else if (kind == "cstring" || kind == "text") {
        if (!all_strings()) return ifail(kind + " takes strings");
        for (const Token &a : args) {
          out.insert(out.end(), a.text.begin(), a.text.end());
          // A cstring ends each argument with a zero byte, while text joins its arguments with
          // nothing between them.
          if (kind == "cstring") out.push_back(0);
        }
      } else if (kind == "hex") {
        if (!all_strings()) return ifail("hex takes strings");
        std::string digits;
        for (const Token &a : args)
          for (char c : a.text)
            if (!std::isspace((unsigned char)c)) digits += c;
        // Digits are joined across the strings before pairing, so one byte may be split over two
        // of them.
        if (digits.size() % 2) return ifail("hex needs whole bytes");
        for (size_t i = 0; i < digits.size(); i += 2) {
          if (!std::isxdigit((unsigned char)digits[i]) || !std::isxdigit((unsigned char)digits[i + 1]))
            return ifail("bad hex digit");
          out.push_back(uint8_t(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
        }
      } else if (kind == "bits") {
        if (!all_strings()) return ifail("bits takes rows");
        for (const Token &a : args)
          if (!row_bits(a.text, out, -1)) return ifail("bits rows hold only '#' and '.'");
      } else if (kind == "pictbits") {
        if (args.size() < 2 || args[0].kind != Token::Number || args[1].kind != Token::Number) return ifail("pictbits W H rows");
        long long w = args[0].value, h = args[1].value;
        // The limits also keep w * h at 4194304 or less in the comparison below.
        if (w <= 0 || h <= 0 || w > 2048 || h > 2048) return ifail("pictbits needs a size of 1 to 2048");
        // The strings together hold the rows, W characters each, so cells can sit side by side.
        std::string all;
        for (size_t i = 2; i < args.size(); ++i) {
          if (args[i].kind != Token::String) return ifail("pictbits takes rows as strings");
          all += args[i].text;
        }
        if ((long long)all.size() != w * h) return ifail("pictbits needs W x H characters");
        std::vector<std::string> rows;
        for (long long y = 0; y < h; ++y) {
          rows.push_back(all.substr(size_t(y * w), size_t(w)));
          std::vector<uint8_t> scratch;
          // Rows are checked here because make_picture ignores the result of row_bits. The packed
          // bytes in scratch are thrown away.
          if (!row_bits(rows.back(), scratch, -1)) return ifail("pictbits rows hold only '#' and '.'");
        }
        make_picture(int(w), int(h), rows, out);
      } else if (kind == "menu") {
        // menu ID "title" "item" ...: "Text/K" gives the key equivalent K; "-" a separator.
        if (args.size() < 2 || args[0].kind != Token::Number) return ifail("menu takes an id, a title and items");
        if (!fits(args[0].value, 2)) return wide = &args[0], out_of_range("a menu id");
        for (size_t i = 1; i < args.size(); ++i)
          if (args[i].kind != Token::String || args[i].text.size() > 255) return ifail("menu texts are strings");
        // The enable flags are 32 bits, with bit 0 for the menu itself, which leaves 31 for items.
        if (args.size() - 2 > 31) return ifail("a menu holds at most 31 items");
        // The first item, args[2], gets bit 1. For "A" "-" "B" bits 0, 1 and 3 are set, giving 11.
        uint32_t enabled = 1;
        for (size_t i = 2; i < args.size(); ++i)
          if (args[i].text != "-") enabled |= 1u << (i - 1);
        put(out, args[0].value, 2);
        put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2);  // width, height, definition, filler
        put(out, enabled, 4);
        out.push_back(uint8_t(args[1].text.size()));
        out.insert(out.end(), args[1].text.begin(), args[1].text.end());
        for (size_t i = 2; i < args.size(); ++i) {
          std::string text = args[i].text;
          uint8_t key = 0;
          // "Open/O" becomes the text "Open" with key O. At least three characters are needed, so
          // "/K" stays plain text.
          if (text.size() >= 3 && text[text.size() - 2] == '/') {
            key = uint8_t(text.back());
            text.resize(text.size() - 2);
          }
          // An opening parenthesis disables an item in the Menu Manager's notation, so the
          // separator cannot be chosen.
          if (text == "-") text = "(-";
          out.push_back(uint8_t(text.size()));
          out.insert(out.end(), text.begin(), text.end());
          // Icon, key equivalent, mark and style follow each item's text.
          out.push_back(0), out.push_back(key), out.push_back(0), out.push_back(0);
        }
        // An empty item text ends the list.
        out.push_back(0);
      } else if (kind == "ditem") {
        // ditem TYPE T L B R "text": one dialog item (4 button, 8 static text; +128 disabled).
        if (args.size() != 6 || args[5].kind != Token::String || args[5].text.size() > 255)
          return ifail("ditem takes a type, top left bottom right and a text");
        for (int i = 0; i < 5; ++i) {
          if (args[size_t(i)].kind != Token::Number) return ifail("ditem takes a type, top left bottom right and a text");
          if (!fits(args[size_t(i)].value, i == 0 ? 1 : 2))
            return wide = &args[size_t(i)], out_of_range(i == 0 ? "a dialog item's type" : "a dialog item's word");
        }
        // Four bytes are kept for the item's handle, ahead of its rectangle and type.
        put(out, 0, 4);
        for (int i = 1; i <= 4; ++i) put(out, args[size_t(i)].value, 2);
        out.push_back(uint8_t(args[0].value));
        out.push_back(uint8_t(args[5].text.size()));
        out.insert(out.end(), args[5].text.begin(), args[5].text.end());
        // The fixed part is 14 bytes, so only an odd text length needs the filler: "Yes" makes 14
        // + 3 + 1 = 18.
        if (args[5].text.size() % 2) out.push_back(0);  // items start on even offsets
      } else if (kind == "palette" || kind == "clut") {
        if (args.empty() || args.size() % 3) return ifail(kind + " takes red green blue triples");
        for (const Token &a : args) {
          if (a.kind != Token::Number) return ifail(kind + " takes numbers");
          // Narrower than the two-byte rule of fits, because a negative channel is refused.
          if (a.value < 0 || a.value > 65535) return wide = &a, out_of_range("a colour channel (0 to 65535)");
        }
        long long n = (long long)args.size() / 3;
        if (kind == "palette") {
          put(out, n, 2);
          // Fills the palette's head to 16 bytes; each entry below is 16 bytes as well.
          out.insert(out.end(), 14, 0);
        } else {
          // A colour table stores its count less one: two colours write 1, and the table takes 8 +
          // 2 * 8 = 24 bytes.
          put(out, 0, 4), put(out, 0, 2), put(out, n - 1, 2);
        }
        for (long long i = 0; i < n; ++i) {
          // Each colour table entry starts with its own index, counted from 0.
          if (kind == "clut") put(out, i, 2);
          for (int k = 0; k < 3; ++k) put(out, args[size_t(i * 3 + k)].value, 2);
          if (kind == "palette") put(out, 2, 2), put(out, 0, 2), out.insert(out.end(), 6, 0);
        }
      } else {
        return ifail("unknown item '" + kind + "'");
      }
    }
    // A second resource of one type and id would hide the first in every look-up.
    for (const ResourceItem &other : *items)
      if (other.type == item.type && other.id == item.id) {
        *error = "line " + std::to_string(resource_line) + ": a second resource '" +
                 std::string{char(item.type >> 24), char(item.type >> 16), char(item.type >> 8), char(item.type)} +
                 "' " + std::to_string(item.id);
        return false;
      }
    items->push_back(std::move(item));
    if (!lex.next(&t, error)) return false;
  }
  return true;
}

}  // namespace tbx
