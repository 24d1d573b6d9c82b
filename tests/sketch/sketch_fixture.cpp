// The recording GL table and the fixture's helpers.
#include "sketch_fixture.h"

namespace sketchtest {

// Builds a GL table whose entries log each call as text in one shared Recorder and then pass it to
// the real table, or answer with a zero value when forwarding is off. One function list generates
// both the recording functions and the assignments that fill the table, so the two stay in step.
// The small helpers at the end turn returned atoms into doubles and wrap values as message
// arguments.
Recorder &recorder() {
  static Recorder r;
  return r;
}

namespace {

// Each recorded entry: the call's text into the log, then Mesa's entry (when forwarding).
#define SKETCH_GL_RECORD(ret, name, params, args, n)                          \
  ret rec_##name params {                                                     \
    recorder().calls.push_back(format(#name, n SKETCH_GL_COMMA_ARGS args));   \
    if constexpr (std::is_same_v<ret, GLenum> && std::string_view(#name) == "GetError") { \
      if (!recorder().injected_errors.empty()) {                              \
        GLenum e = recorder().injected_errors.front();                        \
        recorder().injected_errors.erase(recorder().injected_errors.begin()); \
        return (ret)e;                                                        \
      }                                                                       \
    }                                                                         \
    if (!recorder().forward) return ret();                                    \
    return sketch_gl_real()->name args;                                       \
  }
// Adds the comma only when there are arguments, so a call such as End() still expands to a valid
// format call.
#define SKETCH_GL_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
// GetError hands out injected errors in order before asking Mesa, even with forwarding off.
SKETCH_GL_FUNCS(SKETCH_GL_RECORD)
#undef SKETCH_GL_RECORD

void *rec_context_new(const char **why) {
  if (!recorder().forward) {
    *why = "no context here";
    return nullptr;
  }
  return sketch_gl_real()->context_new(why);
}
bool rec_context_bind(void *ctx) { return recorder().forward ? sketch_gl_real()->context_bind(ctx) : false; }
void rec_context_free(void *ctx) {
  // A context is released only while forwarding is on, so a test that switches it off must switch
  // it back before its sketches are freed.
  if (recorder().forward) sketch_gl_real()->context_free(ctx);
}

}  // namespace

t_sketch_gl *recording_table() {
  static t_sketch_gl t = [] {
    t_sketch_gl r{};
#define SKETCH_GL_SET(ret, name, params, args, n) r.name = rec_##name;
    SKETCH_GL_FUNCS(SKETCH_GL_SET)
#undef SKETCH_GL_SET
    r.context_new = rec_context_new;
    r.context_bind = rec_context_bind;
    r.context_free = rec_context_free;
    // Copied once, at the first call. A test that needs other values changes its own copy of the
    // table.
    r.ok = sketch_gl_real()->ok;
    r.why = sketch_gl_real()->why;
    return r;
  }();
  return &t;
}

std::vector<double> SketchTest::floats_of(const t_atom &rv) {
  std::vector<double> out;
  if (rv.a_type == A_FLOAT || rv.a_type == A_LONG) return {atom_getfloat(&rv)};
  if (rv.a_type != A_OBJ || !rv.a_w.w_obj) return out;
  auto *arr = (t_atomarray *)rv.a_w.w_obj;
  t_atom_long ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms(arr, &ac, &av);
  for (t_atom_long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
  // The values are already copied out, and the array is released here, so the same atom must not
  // be passed in twice.
  freeobject(arr);
  return out;
}

t_atom L(t_atom_long v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom F(double v) {
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}
t_atom S(const char *s) {
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom O(void *o) {
  t_atom a;
  atom_setobj(&a, o);
  return a;
}

}  // namespace sketchtest
