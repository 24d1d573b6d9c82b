// Timeline documents: the header, settings and track-block lines, the reader and the writers
// (file, embedded in a patcher, the track clipboard, templates). Lines are evaluated by a
// reader of their own that lets only #TL and #TR lines through.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/kel_filedialog.h"
#include "kel/kel_fileformat.h"
#include "kernel/eval_internal.h"
#include "timeline/timeline_internal.h"

namespace {

// Takes the lines of a block whose track could not be made: answers everything with nothing,
// and its TREnd ends the block.
t_object *sink = nullptr;
void *sink_anything(t_object *, t_symbol *, long, t_atom *) { return nullptr; }
void *sink_trend(t_object *) {
  sym_TR()->s_thing = nullptr;
  return nullptr;
}
t_object *track_sink() {
  if (sink) return sink;
  t_class *c = class_new("timelineSink", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, (method)sink_trend, "TREnd", 0);
  class_addmethod(c, (method)sink_anything, "anything", A_GIMME, 0);
  return sink = object_alloc(c);
}

// The selectors a document's lines carry: a line may set up the timeline and its tracks, never
// steer it (play, read, write, close...).
bool document_selector(t_symbol *to, t_symbol *sel) {
  static const char *const kTL[] = {"divider", "zoomLevel", "timeFormat", "display", "displaysize", "newTrack",
                                    "TLEnd"};
  static const char *const kTR[] = {"name", "height", "mute", "preview", "event", "eventID", "TREnd"};
  if (to == sym_TL()) {
    for (const char *n : kTL)
      if (sel == gensym(n)) return true;
  } else {
    for (const char *n : kTR)
      if (sel == gensym(n)) return true;
  }
  return false;
}

void send_line(t_object *receiver, std::vector<t_atom> &m) {
  if (m.empty()) return;
  if (m[0].a_type == A_SYM) typedmess(receiver, m[0].a_w.w_sym, (short)(m.size() - 1), m.data() + 1);
  else if (m.size() == 1 && m[0].a_type == A_LONG) typedmess(receiver, gensym("int"), 1, m.data());
  else if (m.size() == 1 && m[0].a_type == A_FLOAT) typedmess(receiver, gensym("float"), 1, m.data());
  else typedmess(receiver, gensym("list"), (short)m.size(), m.data());
}

}  // namespace

namespace {

// Evaluates from a cursor of the buffer on.
void evallines_from(t_binbuf *b, t_atom_long to, t_atom_long vo, short argc, t_atom *argv) {
  t_atom a;
  std::vector<t_atom> line;
  bool more = binbuf_getatom(b, &to, &vo, &a) == 0;
  while (more) {
    line.clear();
    while (more && a.a_type != A_SEMI) {
      if (a.a_type == A_DOLLAR) {
        const t_atom_long k = a.a_w.w_long;
        if (k >= 0 && k < argc) {
          a = argv[k];
        } else {
          // Left as written, so the line writes back as it was read.
          char text[16];
          std::snprintf(text, sizeof text, "#%d", (int)k);
          atom_setsym(&a, gensym(text));
        }
      }
      if (a.a_type == A_DOLLSYM) {
        // Spelt as a document spells it, so the line writes back as it was read.
        std::string text = std::string("#") + a.a_w.w_sym->s_name;
        atom_setsym(&a, gensym(text.c_str()));
      }
      if (a.a_type != A_COMMA) line.push_back(a);
      more = binbuf_getatom(b, &to, &vo, &a) == 0;
    }
    if (more) more = binbuf_getatom(b, &to, &vo, &a) == 0;  // past the semicolon
    if (line.empty()) continue;
    if (line[0].a_type != A_SYM) {
      error("timeline: line refused: no receiver");
      continue;
    }
    t_symbol *to_sym = line[0].a_w.w_sym;
    if (to_sym != sym_TL() && to_sym != sym_TR()) {
      error("timeline: line to %s refused: only #TL and #TR lines are read", to_sym->s_name);
      continue;
    }
    // The block of a track that could not be made goes to the sink, unreported.
    const bool swallowed = to_sym == sym_TR() && sink && to_sym->s_thing == sink;
    if (!swallowed && (line.size() < 2 || line[1].a_type != A_SYM || !document_selector(to_sym, line[1].a_w.w_sym))) {
      error("timeline: line to %s refused: %s is not a timeline document line", to_sym->s_name,
            line.size() > 1 && line[1].a_type == A_SYM ? line[1].a_w.w_sym->s_name : "this");
      continue;
    }
    t_object *r = to_sym->s_thing;
    if (!r) {
      error("%s: no such object", to_sym->s_name);
      continue;
    }
    std::vector<t_atom> msg(line.begin() + 1, line.end());
    send_line(r, msg);
  }
}

}  // namespace

void timeline_evallines(t_binbuf *b, short argc, t_atom *argv) { evallines_from(b, 0, 0, argc, argv); }

t_track *timeline_newtrack(t_timeline *tl, t_symbol *where, t_symbol *action, t_symbol *name) {
  t_track *t = track_new(tl, action, name);
  if (!t) {
    // The rest of the block goes nowhere, unreported, up to its TREnd.
    sym_TR()->s_thing = track_sink();
    if (tl->tl_wind) tl->tl_wind->w_dirty = 1;
    return nullptr;
  }
  if (where == gensym("append")) timeline_appendtrack(tl, t);
  else timeline_inserttrack(tl, tl->tl_current, t);
  for (t_track *o = tl->tl_first; o; o = o->t_next) o->t_redraw = 0xFFFF;
  timeline_setredraw(tl, 0x40);
  tl->tl_current = t;
  if (tl->tl_wind) tl->tl_wind->w_dirty = 1;
  return t;
}

bool timeline_readbuffer(t_timeline *tl, t_binbuf *b, const char *name) {
  t_atom_long to = 0, vo = 0;
  t_atom a;
  bool good = binbuf_getatom(b, &to, &vo, &a) == 0 && a.a_type == A_SYM && a.a_w.w_sym == gensym("#N");
  good = good && binbuf_getatom(b, &to, &vo, &a) == 0 && a.a_type == A_SYM && a.a_w.w_sym == gensym("timeline");
  while (good && a.a_type != A_SEMI) good = binbuf_getatom(b, &to, &vo, &a) == 0;
  if (!good) {
    error("timeline: %s: not a (good) timeline file", name);
    return false;
  }
  // The play step sees the old tracks or the new ones, never the document half read.
  OverdriveLock lock;
  timeline_removetracks(tl);
  if (!timeline_isbound(tl)) {
    tl->tl_prevTL = sym_TL()->s_thing;
    sym_TL()->s_thing = (t_object *)tl;
  }
  t_object *savedTR = sym_TR()->s_thing;
  evallines_from(b, to, vo, 0, nullptr);
  // A last block without its TREnd leaves nothing bound to a track of this timeline.
  if (sym_TR()->s_thing != savedTR) sym_TR()->s_thing = nullptr;
  if (tl->tl_wind) tl->tl_wind->w_dirty = 0;
  return true;
}

void timeline_read(t_timeline *tl, t_symbol *name, bool nodialog) {
  static const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  char fname[KEL_MAX_FILENAME];
  std::strncpy(fname, name->s_name, sizeof fname - 1);
  fname[sizeof fname - 1] = 0;
  short path = 0;
  t_fourcc type = 0;
  if (!*fname || locatefile_extended(fname, &path, &type, types, 2)) {
    if (nodialog) {
      post("timeline: no file %s", name->s_name);
      return;
    }
    if (open_dialog(fname, &path, &type, types, 2)) return;
  }
  timeline_readfile(tl, fname, path, type == FILETYPE_KELB);
}

bool timeline_readfile(t_timeline *tl, const char *name, short path, bool binary) {
  t_binbuf *b = binbuf_new();
  if (binbuf_read(b, name, path, binary ? 1 : 0)) {
    freeobject(b);
    return false;
  }
  const bool ok = timeline_readbuffer(tl, b, name);
  if (ok && tl->tl_wind) {
    tl->tl_wind->w_path = path;
    tl->tl_wind->w_hasfile = 1;
  }
  freeobject(b);
  return ok;
}

void timeline_writelines(t_timeline *tl, t_binbuf *b, bool header, bool settings, t_symbol *where) {
  if (header) {
    const int16_t *r = tl->tl_rect;
    binbuf_vinsert(b, "sssllllll", gensym("#N"), gensym("timeline"), tl->tl_name, (t_atom_long)tl->tl_outletcount,
                   (t_atom_long)r[0], (t_atom_long)r[1], (t_atom_long)r[2], (t_atom_long)r[3],
                   (t_atom_long)tl->tl_embed);
  }
  if (settings) {
    binbuf_vinsert(b, "ssl", sym_TL(), gensym("divider"), (t_atom_long)tl->tl_divider);
    binbuf_vinsert(b, "ssl", sym_TL(), gensym("zoomLevel"), (t_atom_long)tl->tl_zoomlevel);
    binbuf_vinsert(b, "ssll", sym_TL(), gensym("timeFormat"), (t_atom_long)tl->tl_format, (t_atom_long)tl->tl_rate);
    binbuf_vinsert(b, "ssl", sym_TL(), gensym("display"), (t_atom_long)tl->tl_displaystart);
    binbuf_vinsert(b, "ssl", sym_TL(), gensym("displaysize"), (t_atom_long)(tl->tl_displaysize / 1000));
  }
  for (t_track *t = tl->tl_first; t; t = t->t_next) track_psave(t, b, where);
  if (tl->tl_wind) tl->tl_wind->w_dirty = 0;
}

void timeline_save(t_timeline *tl, t_binbuf *b) {
  if (!tl->tl_embed) {
    timeline_writelines(tl, b, true, false, nullptr);
    return;
  }
  timeline_writelines(tl, b, true, true, gensym("append"));
  binbuf_vinsert(b, "ss", sym_TL(), gensym("TLEnd"));
}

void timeline_saveto(t_timeline *tl, const char *name, short path, bool binary) {
  t_binbuf *b = binbuf_new();
  if (tl->tl_wmode == TL_MODE_TRACKSEL) {
    for (t_track *t = tl->tl_first; t; t = t->t_next)
      if (t->t_mode == 1) track_saveto(t, b);
  } else {
    t_symbol *saved = tl->tl_name;
    tl->tl_name = gensym(name);
    timeline_writelines(tl, b, true, true, gensym("append"));
    tl->tl_name = saved;
  }
  binbuf_write(b, name, path, binary ? 1 : 0);
  freeobject(b);
}

void timeline_write(t_timeline *tl, t_symbol *name) {
  if (*name->s_name) {
    timeline_saveto(tl, name->s_name, 0, tl->tl_binformat);
    return;
  }
  // Without a name the Save As dialog asks, proposing the timeline's name and the format the
  // window saves in; the chosen file type picks the format of this write only.
  static const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  char fname[KEL_MAX_FILENAME];
  std::strncpy(fname, tl->tl_name && *tl->tl_name->s_name ? tl->tl_name->s_name : "Untitled", sizeof fname - 1);
  fname[sizeof fname - 1] = 0;
  short path = 0;
  t_fourcc type = tl->tl_binformat ? FILETYPE_KELB : FILETYPE_TEXT;
  if (saveasdialog_extended(fname, &path, &type, types, 2)) return;
  timeline_saveto(tl, fname, path, type == FILETYPE_KELB);
}

void timeline_readtemplate(t_timeline *tl, t_symbol *name) {
  short path = 0;
  t_binbuf *b = nullptr;
  if (!locatefiletype(name->s_name, &path, FILETYPE_TEXT, 0)) {
    char **h = nullptr;
    t_atom_long size = 0;
    if (readtohandle(name->s_name, path, &h, &size)) {
      error("timeline: can't open template %s", name->s_name);
      return;
    }
    b = binbuf_new();
    const short bad = binbuf_text(b, h, size);
    sysmem_freehandle(h);
    if (bad) {
      error("timeline: can't convert template %s", name->s_name);
      freeobject(b);
      return;
    }
  } else if (!locatefiletype(name->s_name, &path, FILETYPE_KELB, 0)) {
    b = binbuf_new();
    if (binbuf_read(b, name->s_name, path, 1)) {
      error("timeline: can't convert template %s", name->s_name);
      freeobject(b);
      return;
    }
  } else {
    error("timeline: can't open template %s", name->s_name);
    return;
  }
  t_atom args[10];
  atom_setlong(args, instance_counter_next());
  for (int i = 1; i < 10; i++) atom_setlong(args + i, 0);
  t_object *saved = sym_TL()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  timeline_evallines(b, 10, args);
  sym_TL()->s_thing = saved;
  freeobject(b);
}

void timeline_copytracks(t_timeline *tl, t_binbuf *b) {
  for (t_track *t = tl->tl_first; t; t = t->t_next)
    if (t->t_mode == 1) track_psave(t, b, gensym("insert"));
}

void timeline_pastetracks(t_timeline *tl) {
  t_object *saved = sym_TL()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  const short lock = lockout_set(1);
  timeline_evallines(tl->tl_trackclip, 0, nullptr);
  lockout_set(lock);
  sym_TL()->s_thing = saved;
}
