// The sketch tests' fixture: Mesa's software rasterizer without a display, a GL table that
// records every call on its way to Mesa (or stands in for it), and message helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "media/media_internal_gl.h"

namespace sketchtest {

// The recorded calls, one text each: "Begin(7)", "Vertex3f(1,0,0)", "Color4fv(1,0,0,1)".
struct Recorder {
  std::vector<std::string> calls;
  std::vector<GLenum> injected_errors;  // answered by GetError before Mesa's own
  bool forward = true;                  // false: no GL at all behind the table
};
Recorder &recorder();

template <typename T>
void put(std::ostringstream &os, T v, int n) {
  if constexpr (std::is_pointer_v<T>) {
    using E = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<E, GLfloat> || std::is_same_v<E, GLdouble>) {
      for (int i = 0; i < n; ++i) os << (i ? "," : "") << v[i];
      return;
    }
    os << "ptr";
  } else if constexpr (std::is_same_v<T, GLboolean>) {
    os << (int)v;
  } else {
    os << v;
  }
}

template <typename... A>
std::string format(const char *name, [[maybe_unused]] int n, A... a) {
  std::ostringstream os;
  os << name << '(';
  int i = 0;
  ((os << (i++ ? "," : ""), put(os, a, n)), ...);
  os << ')';
  return os.str();
}

// The recording table: each entry logs its call, then calls Mesa's.
t_sketch_gl *recording_table();

// Installs the recording table for the fixture's lifetime.
class SketchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Mesa's software rasterizer, single-threaded for reproducible pixels, and no display.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("EGL_PLATFORM", "surfaceless", 1);
    setenv("LP_NUM_THREADS", "0", 1);
  }
  void SetUp() override {
    recorder() = Recorder{};
    previous_ = sketch_gl_set(recording_table());
    ASSERT_TRUE(sketch_gl_real()->ok) << "no OpenGL: " << sketch_gl_real()->why;
  }
  void TearDown() override {
    for (void *x : made_) freeobject(x);
    sketch_gl_set(previous_ == recording_table() ? nullptr : previous_);
  }
  // A new sketch; freed at the end of the test.
  t_sketch *make(std::vector<t_atom> args = {}) {
    auto *x = (t_sketch *)object_new_typed(_sym_nobox, gensym("sketch"), (t_atom_long)args.size(), args.data());
    if (x) made_.push_back(x);
    return x;
  }
  void forget(void *x) { std::erase(made_, x); }
  // Sends a message; returns the returned atom for the messages that answer one.
  t_atom send(void *x, const char *msg, std::vector<t_atom> args = {}) {
    t_atom rv{};
    object_method_typed(x, gensym(msg), (t_atom_long)args.size(), args.data(), &rv);
    return rv;
  }
  std::vector<double> floats_of(const t_atom &rv);
  std::vector<std::string> &calls() { return recorder().calls; }
  void clear_calls() { recorder().calls.clear(); }

 private:
  t_sketch_gl *previous_ = nullptr;
  std::vector<void *> made_;
};

t_atom L(t_atom_long v);
t_atom F(double v);
t_atom S(const char *s);
t_atom O(void *o);

}  // namespace sketchtest
