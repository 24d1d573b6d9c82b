// The two searches start-up makes over the program's folder: walking a tree of folders into a
// search list (folders and links are looked for; the files beside them only passed over), and
// looking in every folder of the list for a name that none of them holds, as a file looked for
// under each of its suffixes is. The tree: 50 folders of 30 files each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/files_internal.h"
#include "kel/kel.h"
#include "kel/kel_path.h"
#include "shell/shell_internal.h"

namespace {

struct Tree {
  std::string root;
  short id = 0;
  std::vector<short> folders;
};

// Made once for the program, removed at exit.
const Tree &tree() {
  static Tree t = [] {
    Tree made;
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kel-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) return made;
    made.root = std::filesystem::canonical(tmpl).string();
    for (int f = 0; f < 50; f++) {
      const std::string folder = made.root + "/folder" + std::to_string(f / 10) + "/sub" + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 30; i++) std::ofstream(folder + "/file" + std::to_string(i) + ".o") << "x";
    }
    // Folders changed within the last second or two are read anew at every look-up: the
    // tree is left that long before it is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(tree().root, ec);
    });
    kel_runtime_init();
    FSSpec spec;
    short isfile = 0;
    if (path_nametospec((made.root + "/").c_str(), &spec, &isfile) || isfile) return made;
    made.id = genpath(&spec);
    t_pathlink *list = nullptr;
    path_build(&list, made.id, 1);
    for (t_pathlink *n = list; n; n = n->next) made.folders.push_back(n->id);
    path_freelist(&list);
    return made;
  }();
  return t;
}

void BM_WalkFolderTree(benchmark::State &state) {
  const Tree &t = tree();
  if (!t.id) {
    state.SkipWithError("no folder tree");
    return;
  }
  for (auto _ : state) {
    t_pathlink *list = nullptr;
    path_build(&list, t.id, 1);
    benchmark::DoNotOptimize(list);
    path_freelist(&list);
  }
  state.counters["folders"] = (double)t.folders.size();
}
BENCHMARK(BM_WalkFolderTree)->Unit(benchmark::kMicrosecond);

void BM_MissingNameInEveryFolder(benchmark::State &state) {
  const Tree &t = tree();
  if (t.folders.empty()) {
    state.SkipWithError("no folder tree");
    return;
  }
  for (auto _ : state)
    for (short id : t.folders) {
      t_fileinfo info;
      benchmark::DoNotOptimize(path_fileinfo("Nowhere.kle", id, &info));
    }
  state.counters["folders"] = (double)t.folders.size();
}
BENCHMARK(BM_MissingNameInEveryFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
