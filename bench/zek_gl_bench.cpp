// Frames of the GL externals on Mesa's software rasterizer, into a 640 x 480 matrix
// destination: a video plane textured from a 640 x 480 char matrix (a new image each frame),
// and a 256 x 256 grid mesh drawn from a float32 matrix. Each iteration is one whole frame:
// upload, erase, draw, read back into the matrix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"
#include "zeklib.h"

namespace {

// The lambda fills a function-local static, so the setup runs once per process: both benchmarks
// share one runtime and one loading of the externals, and a failed start is remembered and
// answered again without another try.
bool start() {
  static bool ok = [] {
    kel_runtime_init();
    zeklib_init();
    for (const char *ext : {"zek.gl.render", "zek.gl.videoplane"}) {
      char name[512];
      short path = 0;
      const std::string file = std::string(KEL_BENCH_BINARY_DIR) + "/examples/" + ext + ".kle";
      // Either call fails with a nonzero answer. The first fills the folder id and the file name
      // that the second loads from, so their order matters.
      if (path_frompathname(file.c_str(), &path, name) || loader_loadexternal(name, path, gensym(ext))) return false;
    }
    return zek_gl_available() != 0;
  }();
  return ok;
}

// The boxes are given only names, so registering the matrix is what lets them find it. The caller
// keeps the returned pointer and frees it itself.
void *named_matrix(const char *name, t_symbol *type, int32_t planes, int32_t w, int32_t h) {
  t_zek_matrix_info info{};
  info.type = type;
  info.planecount = planes;
  info.dimcount = 2;
  info.dim[0] = w;
  info.dim[1] = h;
  return zek_object_register(zek_matrix_new(&info), gensym(name));
}

// Each attribute is one string with a single integer after a space: "@ortho 2" becomes the symbol
// @ortho and the number 2. The space must be there, and three attributes are the limit: 1 + 3 * 2
// = 7 of the 8 atoms.
t_object *box(const char *cls, const char *dest, std::initializer_list<const char *> attrs = {}) {
  t_atom av[8];
  short ac = 0;
  atom_setsym(av + ac++, gensym(dest));
  for (const char *a : attrs) {
    const char *space = std::strchr(a, ' ');
    atom_setsym(av + ac++, gensym(std::string(a, space).c_str()));
    atom_setlong(av + ac++, std::atoi(space + 1));
  }
  return (t_object *)newinstance(gensym(cls), ac, av);
}

// Draining the queue here keeps work that the message put off inside the iteration that caused it.
void message(t_object *x, const char *sel, std::initializer_list<t_atom> args = {}) {
  typedmess(x, gensym(sel), (short)args.size(), (t_atom *)args.begin());
  while (qelem_run()) {
  }
}

void BM_VideoPlane640x480(benchmark::State &state) {
  if (!start()) {
    state.SkipWithError("no OpenGL or externals");
    return;
  }
  void *frame = named_matrix("bench_frame", _sym_char, 4, 640, 480);
  void *video = named_matrix("bench_video", _sym_char, 4, 640, 480);
  uint8_t *cells = nullptr;
  zek_object_method(video, _sym_getdata, &cells);
  t_object *render = box("zek.gl.render", "bench_frame", {"@ortho 2"});
  t_object *plane = box("zek.gl.videoplane", "bench_frame");
  t_atom name;
  atom_setsym(&name, gensym("bench_video"));
  // Eight bits wide, the shade wraps from 255 to 0, so two frames in a row never carry the same
  // image.
  uint8_t shade = 0;
  for (auto _ : state) {
    // A new image each frame, as a movie gives.
    std::memset(cells, shade++, 640 * 480 * 4);
    typedmess(plane, gensym("zek_matrix"), 1, &name);
    message(render, "erase");
    message(render, "bang");
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  freeobject(plane);
  freeobject(render);
  zek_object_free(video);
  zek_object_free(frame);
}

void BM_GridMesh256(benchmark::State &state) {
  if (!start()) {
    state.SkipWithError("no OpenGL or externals");
    return;
  }
  void *frame = named_matrix("bench_mesh_frame", _sym_char, 4, 640, 480);
  void *mesh = named_matrix("bench_mesh", _sym_float32, 3, 256, 256);
  float *v = nullptr;
  zek_object_method(mesh, _sym_getdata, &v);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      // The cells are taken as packed, three floats each: row 1, column 2 starts at float (256 +
      // 2) * 3 = 774. Columns 0 to 255 map to x from -1 to 1, rows 0 to 255 to y from 1 down to
      // -1.
      float *c = v + (i * 256 + j) * 3;
      c[0] = j / 127.5f - 1, c[1] = 1 - i / 127.5f, c[2] = 0.1f * std::sin(i * 0.1f) * std::cos(j * 0.1f);
    }
  t_object *render = box("zek.gl.render", "bench_mesh_frame", {"@ortho 2"});
  message(render, "tri_grid");
  t_atom name;
  atom_setsym(&name, gensym("bench_mesh"));
  for (auto _ : state) {
    message(render, "erase");
    // Sent between the erase and the bang, so that the mesh belongs to the frame being timed.
    typedmess(render, gensym("zek_matrix"), 1, &name);
    message(render, "bang");
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  freeobject(render);
  zek_object_free(mesh);
  zek_object_free(frame);
}

// Wall time, so the fps rate also counts time spent waiting or on other threads.
BENCHMARK(BM_VideoPlane640x480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridMesh256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
