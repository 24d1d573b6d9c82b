// The expression compiler: the tokenizer, the bracket matcher, the parser into prefix nodes and
// the diagnostic printer.
#include <cctype>
#include <cstring>
#include <string>

#include "objects/expr_internal.h"
#include "objects/objects_internal.h"

namespace {

// Compiles expression text into an array of prefix nodes in three passes, and prints nodes for
// diagnostics. ex_compile first has get_token cut the text into toks, which also sets the types of
// the variable slots. match then pairs the brackets and settles unary minus, tables and functions
// in place. parse last splits the tokens at their weakest operator and appends to out, operator
// before operands. The order is fixed, since parse relies on the closing indices that match stores
// in the open brackets. An error is posted where it is found and passed up by return value, so
// prog->nodes is filled only on success.
struct Compiler {
  const char *text;
  const char *p;
  ex_prog *prog;
  std::vector<ex_ex> toks;
  std::vector<ex_ex> out;
};

ex_ex op(int32_t code) {
  ex_ex e{};
  e.type = ET_OP;
  e.v.i = code;
  return e;
}

// The operators' texts: the tokenizer reads the first kTokenOps, two-character ones before
// their first character alone; the last two are only printed (';' is refused as a token, and
// the unary minus is a '-' that the bracket matcher recognises by its place).
const struct {
  const char *text;
  int32_t code;
} kOps[] = {
    {"!=", OP_NE}, {"&&", OP_LAND}, {"||", OP_LOR}, {"<=", OP_LE},  {"<<", OP_SL},   {">=", OP_GE},
    {">>", OP_SR}, {"==", OP_EQ},   {",", OP_COMMA}, {"|", OP_OR},  {"^", OP_XOR},   {"&", OP_AND},
    {">", OP_GT},  {"<", OP_LT},    {"-", OP_SUB},   {"+", OP_ADD}, {"%", OP_MOD},   {"/", OP_DIV},
    {"*", OP_MUL}, {"~", OP_NOT},   {"!", OP_LNOT},  {"]", OP_RB},  {"[", OP_LB},    {")", OP_RP},
    {"(", OP_LP},  {";", OP_SEMI},  {"-", OP_UMINUS}};
// A new operator has to go before the last two entries of the table, or this count would leave it
// out of the tokenizer.
constexpr int kTokenOps = (int)(sizeof kOps / sizeof kOps[0]) - 2;

// Digits count too, so a caller that wants a name must rule out a leading digit itself. The cast
// matters because isalnum is undefined for negative char values.
bool is_namechar(char c) { return c == '#' || c == '_' || std::isalnum((unsigned char)c); }

// A number at c->p: base 10 or 16, an int unless a '.' makes it a float. Errors are posted.
bool get_number(Compiler *c, ex_ex *e) {
  const char *start = c->p;
  int32_t base = 10;
  // 0x1F reads 1 and then 15, giving 1 * 16 + 15 = 31. A bare 0x yields 0.
  if (c->p[0] == '0' && (c->p[1] == 'x' || c->p[1] == 'X')) base = 16, c->p += 2;
  int32_t d = 0;
  bool is_float = false;
  double fv = 0.0;
  float divisor = 10.0f;
  for (;; c->p++) {
    char ch = *c->p;
    int digit;
    // The point moves the int read so far into fv, and later digits add ever smaller parts: 1.25
    // goes 1, then 1 + 2/10, then 1.2 + 5/100. Both 5. and .5 are floats; a second point, or one
    // in a hex number, is refused.
    if (ch == '.') {
      if (base == 16 || is_float) return error("expr: syntax error %s", start), false;
      is_float = true;
      fv = (double)d;
      continue;
    }
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else break;
    // The letters a to f are taken as digits in base 10 too, so 12a and 1e5 fail here instead of
    // splitting into a number and a name.
    if (digit >= base) return error("expr: syntax error %s", start), false;
    if (is_float) {
      fv += digit / (double)divisor;
      divisor *= 10.0f;
    } else {
      d = i32_add(i32_mul(d, base), digit);
    }
  }
  if (is_float) e->type = ET_FLT, e->v.f = (float)fv;
  else e->type = ET_INT, e->v.i = d;
  return true;
}

// A variable after its '$': the type letter and a number 1 to 9.
bool get_var(Compiler *c, const char *start, ex_ex *e) {
  int32_t type;
  switch (*c->p) {
    case 'i': case 'I': type = ET_II; break;
    case 'f': case 'F': type = ET_FI; break;
    case 's': case 'S': type = ET_SI; break;
    case '~': type = ET_VSIG; break;
    default: return error("expr: syntax error %s", start), false;
  }
  c->p++;
  ex_ex n{};
  n.type = ET_INT;
  // With no number n stays 0 and fails the range test below. All digits are read, so $i12 is
  // refused rather than taken as $i1 and a 2.
  if ((*c->p >= '0' && *c->p <= '9') || *c->p == '.') {
    if (!get_number(c, &n)) return false;
    if (n.type != ET_INT) return error("expr: syntax error %s", start), false;
  }
  if (n.v.i < 1 || n.v.i > 9) return error("expr: inlet out of range: %s", start), false;
  // The first use sets the slot's type and later uses must agree: $i1 + $i1 shares slot 0, while
  // $i1 + $f1 fails.
  ex_ex &slot = c->prog->vars[n.v.i - 1];
  if (slot.type == 0) slot.type = type;
  else if (slot.type != type) return error("expr: inlets can only have one type: %s", start), false;
  e->type = type;
  // The node holds the slot's index, one less than the number in the text.
  e->v.i = n.v.i - 1;
  return true;
}

// One token from c->p; false after the error is posted.
bool get_token(Compiler *c, ex_ex *e) {
  while (*c->p == ' ' || *c->p == '\t') c->p++;
  const char *start = c->p;
  char ch = *c->p;
  *e = ex_ex{};
  // At the end of the text the cleared node is the answer, since its type 0 is ET_END.
  if (!ch) return true;
  // Operators are tried before numbers, so the - of -5 becomes a token of its own and match
  // decides later whether it is unary.
  for (int k = 0; k < kTokenOps; k++) {
    const size_t n = std::strlen(kOps[k].text);
    if (!std::strncmp(c->p, kOps[k].text, n)) return c->p += n, *e = op(kOps[k].code), true;
  }
  // The table has already taken ==, so an = that gets here stands alone.
  if (ch == '=') return error("expr: ="), false;
  if (ch == ';') return error("expr: ';' not implemented"), false;
  if ((ch >= '0' && ch <= '9') || ch == '.') return get_number(c, e);
  if (ch == '$') return c->p++, get_var(c, start, e);
  if (ch == '"') {
    c->p++;
    if (*c->p == '"') return error("expr: empty symbol: %s", start), false;
    if (*c->p == '$') {
      c->p++;
      if (!get_var(c, start, e)) return false;
      if (e->type != ET_SI) return error("expr: bad symbol name: %s", start), false;
      // Only the node changes type; the slot stays ET_SI. parse accepts this node as a function
      // argument but not as a table name.
      e->type = ET_QSV;
    } else if (is_namechar(*c->p) && !(*c->p >= '0' && *c->p <= '9')) {
      const char *n = c->p;
      while (is_namechar(*c->p)) c->p++;
      e->type = ET_SYM;
      e->v.s = gensym(std::string(n, c->p).c_str());
    } else {
      return error("expr: bad symbol name: %s", start), false;
    }
    if (*c->p != '"') return error("expr: missing '\"'"), false;
    c->p++;
    return true;
  }
  if (is_namechar(ch)) {
    while (is_namechar(*c->p)) c->p++;
    e->type = ET_NAME;
    e->v.s = gensym(std::string(start, c->p).c_str());
    return true;
  }
  return error("expr: syntax error %s", start), false;
}

bool is_op(const ex_ex &e, int32_t code) { return e.type == ET_OP && e.v.i == code; }

// Matches the brackets from index i up to the closing code (0 for the end of the text); the
// open bracket's node holds its closing node's index. Returns the index of the close, or -1.
int32_t match(Compiler *c, int32_t i, int32_t close) {
  // toks no longer grows at this stage, so references into it stay valid while the recursion
  // rewrites nodes in place.
  auto &t = c->toks;
  for (;; i++) {
    ex_ex &e = t[(size_t)i];
    if (e.type == ET_END) {
      if (close == 0) return i;
      error("expr: an open %s not matched", close == OP_RP ? "parenthesis" : "bracket");
      return -1;
    }
    // A minus is binary only after an operand, and a closing bracket ends one. In 3 - -2 the first
    // minus follows 3 and stays OP_SUB; the second follows an operator and becomes OP_UMINUS.
    if (is_op(e, OP_SUB)) {
      const ex_ex *prev = i > 0 ? &t[(size_t)i - 1] : nullptr;
      if (!prev || prev->type == ET_LP || prev->type == ET_LB ||
          (prev->type == ET_OP && prev->v.i != OP_RP && prev->v.i != OP_RB))
        e.v.i = OP_UMINUS;
    }
    if (is_op(e, OP_LP) || is_op(e, OP_LB)) {
      bool paren = e.v.i == OP_LP;
      int32_t end = match(c, i + 1, paren ? OP_RP : OP_RB);
      if (end < 0) return -1;
      // Changed only after the inner call: until then the open bracket is still an operator node,
      // which makes a minus right behind it unary. In (1+2)*3 the node at 0 ends up holding 4, and
      // the scan resumes at 5.
      e.type = paren ? ET_LP : ET_LB;
      e.v.i = end;
      i = end;
      continue;
    }
    if (is_op(e, OP_RP) || is_op(e, OP_RB)) {
      // Fails for a close of the wrong kind, as in (1], and for one with nothing open, where close
      // is 0.
      if (e.v.i == close) return i;
      error("expr: prenthesis or brackets not matched");
      return -1;
    }
    if (e.type == ET_NAME) {
      // The end node follows the last token, so i + 1 exists. The bracket there has not been
      // visited yet and is still an operator node, as is_op expects.
      const ex_ex &next = t[(size_t)i + 1];
      if (is_op(next, OP_LB)) {
        e.type = ET_TBL;
      } else if (is_op(next, OP_LP)) {
        const ex_func *f = nullptr;
        for (int k = 0; k < ex_nfuncs; k++)
          if (!std::strcmp(ex_funcs[k].name, e.v.s->s_name)) f = &ex_funcs[k];
        if (!f) return error("expr: function %s not found", e.v.s->s_name), -1;
        e.type = ET_FUNC;
        e.v.fn = f;
      } else {
        return error("expr: bad string '%s'", e.v.s->s_name), -1;
      }
    }
  }
}

// The end of the item that starts at token i (exclusive).
int32_t item_end(const Compiler *c, int32_t i) {
  // A group counts as one item, and a table, function or $sN takes the group behind it along.
  // parse can thus step over nested operators and see only those of its own level.
  const ex_ex &e = c->toks[(size_t)i];
  if (e.type == ET_LP || e.type == ET_LB) return e.v.i + 1;
  if (e.type == ET_TBL || e.type == ET_FUNC || e.type == ET_SI) {
    const ex_ex &n = c->toks[(size_t)i + 1];
    if (n.type == ET_LP || n.type == ET_LB) return n.v.i + 1;
  }
  return i + 1;
}

// Appends the nodes for tokens lo up to, but not including, hi. args is true for a function's
// argument list, where commas and quoted symbols may stand; nargs, when given, grows by one per
// comma. Declared ahead because parse and parse_group call each other.
bool parse(Compiler *c, int32_t lo, int32_t hi, bool args, int32_t *nargs);

// The stretch's tokens, printed after a parse error.
bool fail(Compiler *c, int32_t lo, int32_t hi) {
  if (hi > lo) ex_print(&c->toks[(size_t)lo], (size_t)(hi - lo));
  return false;
}

// A group's inside (lo and hi are the brackets).
bool parse_group(Compiler *c, int32_t open, bool args, int32_t *nargs) {
  int32_t close = c->toks[(size_t)open].v.i;
  // Caught here so that the message can name the empty group; parse would only report a missing
  // operand.
  if (close == open + 1) {
    if (args) return error("expr: missing argument"), false;
    return error("expr: empty '%s'", c->toks[(size_t)open].type == ET_LP ? "()" : "[]"), false;
  }
  return parse(c, open + 1, close, args, nargs);
}

bool parse(Compiler *c, int32_t lo, int32_t hi, bool args, int32_t *nargs) {
  auto &t = c->toks;
  if (lo >= hi) return error("expr: missing operand"), false;
  int32_t nitems = 0, best = -1, best_prev = -1, last = lo;
  for (int32_t i = lo; i < hi; i = item_end(c, i)) {
    const ex_ex &e = t[(size_t)i];
    if (e.type == ET_OP) {
      // Even in an argument list a comma may not stand first or last.
      if (e.v.i == OP_COMMA && (!args || i == lo || i + 1 == hi))
        return error("expr: illegal comma"), fail(c, lo, hi);
      // With <= the later of equal operators wins, so chains group to the left: 8 - 3 - 2 splits
      // at the second minus and becomes - - 8 3 2, which is 3.
      if (best < 0 || (e.v.i >> 16) <= (t[(size_t)best].v.i >> 16)) best = i, best_prev = last;
    } else if ((e.type == ET_TBL || e.type == ET_SI) && t[(size_t)i + 1].type != ET_LB) {
      return error("expr: tables need left bracket"), fail(c, lo, hi);
    } else if (e.type == ET_FUNC && t[(size_t)i + 1].type != ET_LP) {
      return error("ex_parse: no parenthesis"), fail(c, lo, hi);
    }
    last = i;
    nitems++;
  }
  if (t[(size_t)last].type == ET_OP) return error("expr: missing operand"), fail(c, lo, hi);
  if (nitems == 1) {
    const ex_ex &e = t[(size_t)lo];
    switch (e.type) {
      case ET_INT: case ET_FLT: case ET_II: case ET_FI:
        c->out.push_back(e);
        return true;
      case ET_SYM: case ET_QSV:
        if (!args) return error("expr: symbols allowed for functions only"), fail(c, lo, hi);
        c->out.push_back(e);
        return true;
      case ET_VSIG:
        // A signal variable has no evaluator; it stands as a node that evaluation refuses.
        c->out.push_back(e);
        return true;
      case ET_LP: case ET_LB:
        return parse_group(c, lo, false, nullptr);
      case ET_TBL: case ET_SI:
        c->out.push_back(e);
        return parse_group(c, lo + 1, false, nullptr);
      case ET_FUNC: {
        c->out.push_back(e);
        // Starts at 1 because parse adds one per comma: three arguments have two commas, so n ends
        // at 3. A function with empty parentheses fails in parse_group before the count is
        // compared.
        int32_t n = 1;
        if (!parse_group(c, lo + 1, true, &n)) return false;
        if (n != e.v.fn->nargs)
          return error("expr: function '%s' needs %d arguments", e.v.fn->name, (int)e.v.fn->nargs), false;
        return true;
      }
      default:
        error("ex_parse: type = 0x%x", (unsigned)e.type);
        return fail(c, lo, hi);
    }
  }
  if (best < 0) return error("expr: missing operation"), fail(c, lo, hi);
  int32_t code = t[(size_t)best].v.i;
  if (nitems == 2) {
    if (best != lo) return error("ex_paprse: unary operator should be first"), fail(c, lo, hi);
    // 13 is the precedence shared by unary minus, ~ and !, so a binary operator in front of a lone
    // operand, as in * 2, fails here.
    if ((code >> 16) != 13) return error("expr: not a uniary operator"), fail(c, lo, hi);
    c->out.push_back(t[(size_t)best]);
    return parse(c, lo + 1, hi, false, nullptr);
  }
  if (best == lo) return error("expr: missing operand"), fail(c, lo, hi);
  // A unary operator right after an operand ("1 !2"): two operands with no operation joining
  // them, which would otherwise evaluate the first and drop the rest.
  if ((code >> 16) == 13 && t[(size_t)best_prev].type != ET_OP) return error("expr: missing operation"), fail(c, lo, hi);
  // The comma leaves no node; the arguments simply follow the function node in order. The split
  // falls at the last comma, so the right side holds none and needs no counter.
  if (code == OP_COMMA) {
    if (nargs) ++*nargs;
    return parse(c, lo, best, true, nargs) && parse(c, best + 1, hi, true, nullptr);
  }
  // 1 + 2 * 3 becomes + 1 * 2 3. Both sides are parsed with args false, so a quoted symbol cannot
  // be an operand, even inside an argument list.
  c->out.push_back(t[(size_t)best]);
  return parse(c, lo, best, false, nullptr) && parse(c, best + 1, hi, false, nullptr);
}

}  // namespace

int ex_compile(const char *text, ex_prog *prog) {
  Compiler c{text, text, prog, {}, {}};
  prog->nodes.clear();
  // The types must be clear before get_token runs, because get_var takes a nonzero type as an
  // earlier use in the same text.
  for (auto &v : prog->vars) v = ex_ex{};
  prog->result = ex_ex{};
  c.toks.reserve(200);
  for (;;) {
    ex_ex e;
    if (!get_token(&c, &e)) return 1;
    c.toks.push_back(e);
    if (e.type == ET_END) break;
  }
  int32_t end = match(&c, 0, 0);
  if (end < 0) return 1;
  if (!parse(&c, 0, end, false, nullptr)) return 1;
  // parse stops short of the end token, so the node that terminates the array is added here.
  c.out.push_back(ex_ex{});
  prog->nodes = std::move(c.out);
  return 0;
}

// Takes the tokens that fail hands over as well as compiled nodes, hence the cases for names and
// brackets, which parse does not emit. An end node stops the output before count is reached.
void ex_print(const ex_ex *nodes, size_t count) {
  std::string line;
  char buf[64];
  for (size_t k = 0; k < count; k++) {
    const ex_ex &e = nodes[k];
    switch (e.type) {
      case ET_END: k = count; continue;
      case ET_INT: std::snprintf(buf, sizeof buf, "%d ", (int)e.v.i); line += buf; break;
      case ET_FLT: std::snprintf(buf, sizeof buf, "%f ", (double)e.v.f); line += buf; break;
      case ET_OP: {
        const char *s = nullptr;
        for (const auto &o : kOps)
          if (o.code == e.v.i) s = o.text;
        if (!s) {
          error("ex_print: bad op 0x%x", (unsigned)e.v.i);
          break;
        }
        line += s;
        line += ' ';
        break;
      }
      case ET_NAME: case ET_TBL: line += e.v.s->s_name; line += ' '; break;
      case ET_FUNC: line += e.v.fn->name; line += ' '; break;
      case ET_SYM: line += '"'; line += e.v.s->s_name; line += "\" "; break;
      case ET_QSV: std::snprintf(buf, sizeof buf, "\"$s%d\" ", (int)e.v.i); line += buf; break;
      case ET_LP: line += "( "; break;
      case ET_LB: line += "[ "; break;
      case ET_II: std::snprintf(buf, sizeof buf, "$i%d ", (int)e.v.i); line += buf; break;
      case ET_FI: std::snprintf(buf, sizeof buf, "$f%d ", (int)e.v.i); line += buf; break;
      case ET_SI: std::snprintf(buf, sizeof buf, "$s%d ", (int)e.v.i); line += buf; break;
      case ET_VSIG: std::snprintf(buf, sizeof buf, "$~%d ", (int)e.v.i); line += buf; break;
      default: error("ex_print: bad type 0x%x", (unsigned)e.type); break;
    }
  }
  // The text goes out through %s so that a % operator in it is not read as a format.
  if (line.size() > 255) line.resize(255);
  post("%s", line.c_str());
}
