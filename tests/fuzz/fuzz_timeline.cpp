// libFuzzer target: reads arbitrary bytes as a timeline document, in the binary form when they
// start like one, else as text; writes what it read and reads and writes that twice: a document
// as the writer writes it reads back to the same text. Nothing may crash or hang, and no line
// may reach a receiver other than #TL and #TR. The events of each track, copied to the events
// clipboard and pasted back, read back to the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "toolbox/memory.h"
#include "kernel/binform.h"
#include "kernel/kernel_internal.h"
#include "shell/shell_internal.h"
#include "timeline/timeline_internal.h"

namespace {

struct Trap {
  t_object ob;
};
bool trapped = false;
void *trap_anything(Trap *, t_symbol *, long, t_atom *) { return trapped = true, nullptr; }

std::string text_of(t_binbuf *b) {
  Handle h = NewHandle(0);
  t_atom_long size = 0;
  binbuf_totext(b, h, &size);
  std::string out(*h, (size_t)size);
  DisposeHandle(h);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static t_object *trap = nullptr;
  if (!trap) {
    kel_runtime_init();
    t_class *c = class_new("tltrap", nullptr, nullptr, sizeof(Trap), nullptr, 0);
    class_addmethod(c, (method)trap_anything, "anything", A_GIMME, 0);
    trap = object_alloc(c);
    // Names a document might send to: none of them may be reached.
    for (const char *name : {"kel", "message", "trap", "#X", "#B"}) gensym(name)->s_thing = trap;
  }
  t_binbuf *b = binbuf_new();
  const bool binary = size >= 4 && (data[0] == 2 || data[0] == 3) && !data[1] && !data[2] && !data[3];
  bool parsed;
  if (binary) {
    parsed = bf_readbytes(data, size, "fuzz", b, nullptr) == 0;
  } else {
    char *copy = (char *)sysmem_newptr((t_atom_long)size + 1);
    if (size) std::memcpy(copy, data, size);
    char *h = copy;
    parsed = binbuf_text(b, &h, (t_atom_long)size) == 0;
    sysmem_freeptr(copy);
  }
  if (parsed) {
    auto *tl = (t_timeline *)timeline_new(gensym("timeline"), 0, nullptr);
    if (tl && timeline_readbuffer(tl, b, "fuzz")) {
      // A document's lines may come in any order (settings after the tracks, a length shorter
      // than its events); what the writer writes is in its own order and must read back to
      // the same lines.
      t_binbuf *first = binbuf_new();
      timeline_writelines(tl, first, true, true, gensym("append"));
      std::string prev = text_of(first);
      for (int pass = 0; pass < 2; pass++) {
        auto *again = (t_timeline *)timeline_new(gensym("timeline"), 0, nullptr);
        if (!timeline_readbuffer(again, first, "fuzz")) std::abort();
        t_binbuf *next = binbuf_new();
        timeline_writelines(again, next, true, true, gensym("append"));
        freeobject(again);
        freeobject(first);
        first = next;
        const std::string text = text_of(next);
        if (pass == 1 && text != prev) {
          std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", prev.c_str(), text.c_str());
          std::abort();
        }
        prev = text;
      }
      // The events clipboard: each track's events copied, cut and pasted back at their first
      // start read back to the same lines.
      auto *cl = (t_timeline *)timeline_new(gensym("timeline"), 0, nullptr);
      if (!timeline_readbuffer(cl, first, "fuzz")) std::abort();
      for (t_track *t = cl->tl_first; t; t = t->t_next) {
        if (!t->t_first) continue;
        const int32_t base = t->t_first->e_start;
        track_selectallevents(t);
        track_copyevents(t, track_clipboardslot());
        const std::string copied = text_of(track_clipboard());
        track_deleteselected(t);
        track_pasteevents(track_clipboard(), t, base, 0);
        track_selectallevents(t);
        t_binbuf *again = nullptr;
        track_copyevents(t, &again);
        const std::string pasted = text_of(again);
        freeobject(again);
        if (pasted != copied) {
          std::fprintf(stderr, "copied:\n%s\npasted and copied again:\n%s\n", copied.c_str(), pasted.c_str());
          std::abort();
        }
        track_deselectall(t);
      }
      freeobject(cl);
      track_clipboard_reset();
      freeobject(first);
    }
    if (tl) freeobject(tl);
  }
  freeobject(b);
  if (trapped) std::abort();
  sym_TR()->s_thing = nullptr;
  console_clear();
  return 0;
}
