// The console: its line store, to which post, error and their siblings append text from any
// thread; the error count; the copy of each line on standard output for headless runs; and
// the console object of class "post" with its redraw element, copying and saving.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_pool.h"
#include "kel/kel_qelem.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"
#include "platsys/macroman.h"
#include "platsys/output.h"
#include "toolbox/files.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap.h"

namespace {

constexpr long kMaxLineLength = 2048;
constexpr long kDropLines = 1000;

struct Console {
  // The lines' texts, grown as lines are added (up to CONSOLE_MAXLINES): a run that posts a
  // few lines touches a few pages of it, not the whole limit's worth.
  std::vector<char *> lines;
  long lastline;      // index of the line text is appended to; -1 when empty
  long topline;
  long linesperpage;
  long widest;
  long widestline;
  bool pendingbreak;  // a break was seen: the next text starts a new line
  bool fullredraw;
  long dropped;       // lines dropped at the limit: the window keeps its place by this count
  long clears;        // times the store was cleared: the window forgets its selection
};

Console *console = nullptr;
std::recursive_mutex console_mutex;
volatile t_atom_long error_count = 0;
console_errorhook error_hook = nullptr;
std::atomic<void (*)(void)> redraw_hook{nullptr};
std::atomic<console_createfile> createfile_hook{nullptr};
bool echo_on = false;
long echo_line = -1;      // the line standard output is on; -1 before any output
bool echo_ended = false;  // that line's end is written out already

long line_length(long i) { return console->lines[i] ? (long)std::strlen(console->lines[i]) : 0; }

void free_line(long i) {
  if (console->lines[i]) kel_freebytes(console->lines[i], std::strlen(console->lines[i]) + 1);
  console->lines[i] = nullptr;
}

// Standard output gets each piece as it is appended. A line's end is written when the next
// line begins, or earlier by console_echoflush; a piece that continues a line whose end is out
// already goes on the next output line.
void echo(long line, const char *piece, long n) {
  if (!echo_on) return;
  std::string out;
  if (line != echo_line) {
    // End the line standard output is on, and write out the empty lines in between.
    if (echo_line >= 0) {
      const long breaks = line - echo_line - (echo_ended ? 1 : 0);
      if (breaks > 0) out.assign((size_t)breaks, '\n');
    }
    echo_line = line;
  }
  out += macroman_to_utf8(piece, n);
  platsys_writeout(out.data(), out.size());
  echo_ended = false;
  // The line's end is written by the event timer's next visit.
  eventtimer_wake();
}

// Writes the end of the line standard output is on, once.
void echo_endline() {
  if (echo_on && echo_line >= 0 && !echo_ended) {
    platsys_writeout("\n", 1);
    echo_ended = true;
  }
}

void clear_store() {
  for (long i = 0; i <= console->lastline && i < CONSOLE_MAXLINES; i++) free_line(i);
  console->lastline = -1;
  console->clears++;
  console->topline = 0;
  console->widest = console->widestline = 0;
  console->pendingbreak = false;
  echo_endline();
  echo_line = -1;
  echo_ended = false;
}

// Makes room in the line array for line i.
void use_line(long i) {
  if ((size_t)i >= console->lines.size()) console->lines.resize((size_t)i + 1, nullptr);
}

void drop_oldest() {
  for (long i = 0; i < kDropLines; i++) free_line(i);
  console->lines.erase(console->lines.begin(), console->lines.begin() + kDropLines);
  console->lastline -= kDropLines;
  console->dropped += kDropLines;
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

// Every way of moving to a new line comes here, so the index never leaves the line array.
void next_line() {
  console->lastline++;
  if (console->lastline > CONSOLE_MAXLINES - 2) drop_oldest();
  use_line(console->lastline);
}

void append_piece(const char *piece, long n) {
  if (console->pendingbreak) {
    next_line();
    console->pendingbreak = false;
  }
  if (console->lastline < 0) console->lastline = 0;
  use_line(console->lastline);
  long old = line_length(console->lastline);
  if (old && old + n + 1 > kMaxLineLength) {
    next_line();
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
      next_line();
    else
      console->pendingbreak = true;
    p = nl + 1;
  }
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

// Drawing follows on the main thread: the redraw element calls the window layer's redraw.
void *console_redraw(void *) {
  if (auto hook = redraw_hook.load()) hook();
  return nullptr;
}

t_qelem *redraw_element() {
  static t_qelem *q = qelem_new(nullptr, (method)console_redraw);
  return q;
}

void redraw_later() {
  if (console) qelem_set(redraw_element());
}

constexpr uint32_t kTypeText = 0x54455854;  // 'TEXT'

// The text of every line 0..last, each followed by the break given.
std::string all_text(const char *brk) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  std::string text;
  if (!console) return text;
  for (long i = 0; i <= console->lastline; i++) {
    if (console->lines[i]) text += console->lines[i];
    text += brk;
  }
  return text;
}

// Methods of the class "post", called by the window layer.
void *post_chkmenu(t_object *, int16_t *record) {
  if (!record) return nullptr;
  record[0] = console_linecount() > 0 ? 1 : 0;
  record[3] = 1;
  return nullptr;
}

void *post_copy(t_object *) {
  std::string text = all_text("\n");
  Handle h = NewHandle((Size)text.size() + 1);
  if (!h) return nullptr;
  std::memcpy(*h, text.c_str(), text.size() + 1);
  ZeroScrap();
  PutScrap(GetHandleSize(h), kTypeText, *h);
  DisposeHandle(h);
  return nullptr;
}

void *post_clr(t_object *) {
  console_clear();
  return nullptr;
}

void *post_cut(t_object *x) {
  post_copy(x);
  return post_clr(x);
}

// Writes every line with CR LF into the file, created or opened without truncation and then
// cut at the end of what was written. 0 on success, 1 when the file could not be made or a
// write failed.
void *post_saveto(t_object *, const char *name, short path) {
  short ref = 0;
  auto create = createfile_hook.load();
  short err = create ? create(name, path, kTypeText, &ref) : (short)-1;
  if (err) {
    error("%s: error %d creating file", name ? name : "", (int)err);
    return (void *)1;
  }
  std::string text = all_text("\r\n");
  int32_t count = (int32_t)text.size();
  OSErr werr = FSWrite(ref, &count, text.data());
  if (!werr && count != (int32_t)text.size()) werr = ioErr;
  if (!werr) werr = SetEOF(ref, count);
  OSErr cerr = FSClose(ref);
  return (void *)(intptr_t)(werr || cerr ? 1 : 0);
}

t_class *post_class() {
  static t_class *c = [] {
    t_class *k = class_new("post", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)post_chkmenu, "chkmenu", A_CANT, 0);
    class_addmethod(k, (method)post_copy, "copy", A_CANT, 0);
    class_addmethod(k, (method)post_cut, "cut", A_CANT, 0);
    class_addmethod(k, (method)post_clr, "clr", A_CANT, 0);
    class_addmethod(k, (method)post_saveto, "saveto", A_CANT, 0);
    return k;
  }();
  return c;
}

}  // namespace

t_object *console_object(void) {
  static t_object *x = object_alloc(post_class());
  return x;
}

void console_setredrawhook(void (*redraw)(void)) { redraw_hook.store(redraw); }

void console_setcreatefile(console_createfile create) { createfile_hook.store(create); }

extern "C" {

void console_init(void) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (console) return;
  console = new Console{};
  console->lastline = -1;
  console->linesperpage = -1;
}

void post(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  post_line("", 1024, fmt, ap);
  va_end(ap);
  redraw_later();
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
  redraw_later();
  if (error_hook) error_hook(text);
  error_count = error_count + 1;
}

void post_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  post_line("\xA5 warning: ", 256, fmt, ap);
  va_end(ap);
  redraw_later();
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
  platsys_writeerr(out.data(), out.size());
}

void poststring(const char *s) {
  if (!s) return;
  append_text(s);
  redraw_later();
}

void postatom(t_atom *a) {
  if (!a) return;
  char buf[1100];
  switch (a->a_type) {
    case A_LONG: std::snprintf(buf, sizeof buf, "%ld ", (long)a->a_w.w_long); break;
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%f ", (double)a->a_w.w_float); break;
    case A_SYM:
      // An empty name has no text, and prints nothing (not even the blank).
      if (!a->a_w.w_sym || !a->a_w.w_sym->s_name[0]) return;
      std::snprintf(buf, sizeof buf, "%s ", a->a_w.w_sym->s_name);
      break;
    case A_OBJ: {
      const char *name = object_classname(a->a_w.w_obj)->s_name;
      if (!name[0]) return;
      std::snprintf(buf, sizeof buf, "%s ", name);
      break;
    }
    case A_DOLLAR: std::snprintf(buf, sizeof buf, "$%ld ", (long)a->a_w.w_long); break;
    case A_DOLLSYM: std::snprintf(buf, sizeof buf, "$%s ", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    default: return;  // separators and unknown types have no display text
  }
  append_text(buf);
  redraw_later();
}

void post_atoms(short argc, t_atom *argv) {
  for (short i = 0; i < argc; i++) postatom(argv + i);
}

void xsetpost(void) {
  append_text("\n");
  redraw_later();
}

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
  {
    std::lock_guard<std::recursive_mutex> lock(console_mutex);
    if (!console) return;
    clear_store();
  }
  redraw_later();
}

}  // extern "C"

void console_view(t_consoleview *v) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (!v) return;
  *v = t_consoleview{console ? console->lastline + 1 : 0, console ? console->dropped : 0, console ? console->clears : 0,
                     console && console->widest ? console->widestline : -1};
}

std::vector<std::string> console_lines(long first, long count) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  std::vector<std::string> out;
  if (!console || first < 0) return out;
  for (long i = first; i < first + count && i <= console->lastline; i++)
    out.emplace_back(console->lines[i] ? console->lines[i] : "");
  return out;
}

extern "C" {

void console_echo(int on) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  if (!on) echo_endline();
  echo_on = on != 0;
}

void console_echoflush(void) {
  // A tick on the timer thread holds the kernel lock while it runs: a line it is building is
  // left open until its tick ends.
  if (critical_tryenter(kel_kernel_lock) != 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(console_mutex);
    echo_endline();
  }
  critical_exit(kel_kernel_lock);
}

bool console_echopending(void) {
  std::lock_guard<std::recursive_mutex> lock(console_mutex);
  return echo_on && echo_line >= 0 && !echo_ended;
}

void console_seterrorhook(console_errorhook hook) { error_hook = hook; }

// Draws the newest lines into the rectangle of the current port, a page further back for each
// step of the page offset kept as the value of __postoffset__ (clipped to the oldest page).
void post_displayrecent(const struct Rect *r) {
  if (!r) return;
  FontInfo fi;
  GetFontInfo(&fi);
  long height = fi.ascent + fi.descent + fi.leading;
  if (height <= 0) return;
  long fit = (r->bottom - r->top) / height;
  if (fit <= 0) return;
  std::vector<std::string> page;
  {
    std::lock_guard<std::recursive_mutex> lock(console_mutex);
    if (!console) return;
    long count = console->lastline + 1;
    long oldest = count / fit - (count % fit == 0 ? 1 : 0);
    t_symbol *cell = gensym("__postoffset__");
    long offset = (long)(intptr_t)cell->s_thing;
    if (offset > oldest) offset = oldest;
    if (offset < 0) offset = 0;
    cell->s_thing = (t_object *)(intptr_t)offset;
    long first = console->lastline - fit * (offset + 1) + 1;
    if (first < 0) first = 0;
    for (long i = first; i < first + fit && i <= console->lastline; i++)
      page.emplace_back(console->lines[i] ? console->lines[i] : "");
  }
  for (size_t i = 0; i < page.size(); i++) {
    MoveTo((int16_t)(r->left + 4), (int16_t)(r->top + (long)i * height + fi.ascent + fi.leading));
    DrawText(page[i].data(), 0, (int16_t)page[i].size());
  }
}

}  // extern "C"
