// The console's line store: post, error and their siblings append text from any thread; the
// error count; and the copy of each line on standard output for headless runs.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_pool.h"
#include "kernel_internal.h"
#include "platsys/macroman.h"

namespace {

constexpr long kMaxLineLength = 2048;
constexpr long kDropLines = 1000;

struct Console {
  char **lines;
  long lastline;      // index of the line text is appended to; -1 when empty
  long topline;
  long linesperpage;
  long widest;
  long widestline;
  bool pendingbreak;  // a break was seen: the next text starts a new line
  bool fullredraw;
};

Console *console = nullptr;
std::recursive_mutex console_mutex;
volatile t_atom_long error_count = 0;
console_errorhook error_hook = nullptr;
bool echo_on = false;
long echo_line = -1;  // the line standard output is on; -1 before any output

long line_length(long i) { return console->lines[i] ? (long)std::strlen(console->lines[i]) : 0; }

void free_line(long i) {
  if (console->lines[i]) kel_freebytes(console->lines[i], std::strlen(console->lines[i]) + 1);
  console->lines[i] = nullptr;
}

void echo(long line, const char *piece, long n) {
  if (!echo_on) return;
  if (line != echo_line) {
    // End the line standard output is on, and write out the empty lines in between.
    if (echo_line >= 0)
      for (long k = echo_line; k < line; k++) std::fputc('\n', stdout);
    echo_line = line;
  }
  std::string out = macroman_to_utf8(piece, n);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void drop_oldest() {
  for (long i = 0; i < kDropLines; i++) free_line(i);
  std::memmove(console->lines, console->lines + kDropLines, (CONSOLE_MAXLINES - kDropLines) * sizeof(char *));
  std::memset(console->lines + CONSOLE_MAXLINES - kDropLines, 0, kDropLines * sizeof(char *));
  console->lastline -= kDropLines;
  echo_line -= kDropLines;
  if (console->widestline >= kDropLines)
    console->widestline -= kDropLines;
  else
    console->widest = console->widestline = 0;
  if (console->topline >= console->lastline)
    console->topline = console->lastline - console->linesperpage;
  else if (console->topline <= kDropLines)
    console->fullredraw = true;
}

void append_piece(const char *piece, long n) {
  if (console->pendingbreak) {
    console->lastline++;
    console->pendingbreak = false;
  }
  if (console->lastline < 0) console->lastline = 0;
  if (console->lastline > CONSOLE_MAXLINES - 2) drop_oldest();
  long old = line_length(console->lastline);
  if (old && old + n + 1 > kMaxLineLength) {
    console->lastline++;
    if (console->lastline > CONSOLE_MAXLINES - 2) drop_oldest();
    old = line_length(console->lastline);
  }
  char *text = (char *)kel_getbytes(old + n + 1);
  if (!text) return;
  if (old) std::memcpy(text, console->lines[console->lastline], old);
  std::memcpy(text + old, piece, n);
  text[old + n] = 0;
  free_line(console->lastline);
  console->lines[console->lastline] = text;
  if (old + n > console->widest) {
    console->widest = old + n;
    console->widestline = console->lastline;
  }
  echo(console->lastline, piece, n);
}

// Splits the text at its line breaks and appends the pieces.
void append_text(const char *text) {
  if (!console) return;
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  const char *p = text;
  for (;;) {
    const char *nl = std::strchr(p, '\n');
    long n = nl ? (long)(nl - p) : (long)std::strlen(p);
    if (n) append_piece(p, n);
    if (!nl) break;
    if (console->pendingbreak)
      console->lastline++;
    else
      console->pendingbreak = true;
    p = nl + 1;
  }
  if (echo_on) std::fflush(stdout);
}

// Formats a line with its prefix into a buffer of the given size and appends it on a new line.
void post_line(const char *prefix, size_t bufsize, const char *fmt, va_list ap) {
  char buf[1 + 1024];  // the line break, then at most bufsize - 1 characters of prefix and text
  size_t plen = std::strlen(prefix);
  buf[0] = '\n';
  std::memcpy(buf + 1, prefix, plen);
  vsnprintf(buf + 1 + plen, bufsize - plen, fmt, ap);
  append_text(buf);
}

}  // namespace

extern "C" {

void console_init(void) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (console) return;
  console = new Console{};
  console->lines = new char *[CONSOLE_MAXLINES]();
  console->lastline = -1;
  console->linesperpage = -1;
}

void post(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  post_line("", 1024, fmt, ap);
  va_end(ap);
}

void error(const char *fmt, ...) {
  if (!console) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char line[1100];
  std::snprintf(line, sizeof line, "\n\xA5 error: %s", text);
  append_text(line);
  if (error_hook) error_hook(text);
  error_count = error_count + 1;
}

void post_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  post_line("\xA5 warning: ", 256, fmt, ap);
  va_end(ap);
}

void post_checkfailed(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  post_line("\xA5 check failed: ", 256, fmt, ap);
  va_end(ap);
}

void cpost(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string out = macroman_to_utf8(buf);
  std::fprintf(stderr, "%s", out.c_str());
}

void poststring(const char *s) {
  if (s) append_text(s);
}

void postatom(t_atom *a) {
  if (!a) return;
  char buf[1100];
  switch (a->a_type) {
    case A_LONG: std::snprintf(buf, sizeof buf, "%ld ", (long)a->a_w.w_long); break;
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%f ", (double)a->a_w.w_float); break;
    case A_SYM: std::snprintf(buf, sizeof buf, "%s ", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    case A_OBJ: std::snprintf(buf, sizeof buf, "%s ", object_classname(a->a_w.w_obj)->s_name); break;
    case A_DOLLAR: std::snprintf(buf, sizeof buf, "$%ld ", (long)a->a_w.w_long); break;
    case A_DOLLSYM: std::snprintf(buf, sizeof buf, "$%s ", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    case A_SEMI: std::snprintf(buf, sizeof buf, "; "); break;
    case A_COMMA: std::snprintf(buf, sizeof buf, ", "); break;
    default: return;
  }
  append_text(buf);
}

void post_atoms(short argc, t_atom *argv) {
  for (short i = 0; i < argc; i++) postatom(argv + i);
}

void xsetpost(void) { append_text("\n"); }

void post_getpos(short *line, short *length) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  long last = console ? console->lastline : -1;
  if (line) *line = last < 0 ? 0 : (short)last;
  if (length) *length = last < 0 ? 0 : (short)line_length(last);
}

t_atom_long errorcount_set(t_atom_long n) {
  error_count = n;
  return n;
}
t_atom_long errorcount_get(void) { return error_count; }

long console_linecount(void) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  return console ? console->lastline + 1 : 0;
}

const char *console_line(long index) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (!console || index < 0 || index > console->lastline) return nullptr;
  return console->lines[index] ? console->lines[index] : "";
}

void console_clear(void) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (!console) return;
  for (long i = 0; i <= console->lastline && i < CONSOLE_MAXLINES; i++) free_line(i);
  console->lastline = -1;
  console->topline = 0;
  console->widest = console->widestline = 0;
  console->pendingbreak = false;
  if (echo_on && echo_line >= 0) std::fputc('\n', stdout);
  echo_line = -1;
}

void console_echo(int on) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (!on && echo_on && echo_line >= 0) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  echo_on = on != 0;
}

void console_seterrorhook(console_errorhook hook) { error_hook = hook; }

}  // extern "C"
