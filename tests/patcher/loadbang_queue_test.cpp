// The loadbang queue: documents and abstractions loaded while the loadbangs of a load are being
// sent get their own loadbang too, after the patchers queued before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_folder.h"

namespace {

// "tonload tag words...": on loadbang it logs "loadbang tag", suspends loadbangs when the words
// begin with "suspend", then either opens the document named by "open name" from the default
// folder, or sends the words to its patcher as "script".
struct OnLoad {
  t_object ob;
  t_symbol *tag;
  t_object *patcher;
  std::vector<t_atom> *words;
};

t_class *onload_class = nullptr;
std::vector<t_object *> opened;  // documents the loadbangs opened

void *onload_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (OnLoad *)object_alloc(onload_class);
  if (!x) return nullptr;
  x->tag = argc > 0 ? atom_getsym(argv) : gensym("?");
  x->patcher = _sym_P->s_thing;
  x->words = new std::vector<t_atom>(argv + (argc > 0 ? 1 : 0), argv + argc);
  return x;
}

void *onload_free(OnLoad *x) {
  delete x->words;
  return nullptr;
}

void *onload_loadbang(OnLoad *x) {
  probe_log().push_back(std::string("loadbang ") + x->tag->s_name);
  std::vector<t_atom> w = *x->words;
  if (!w.empty() && atom_getsym(&w[0]) == gensym("suspend")) {
    loadbang_suspend();
    w.erase(w.begin());
  }
  if (w.size() == 2 && atom_getsym(&w[0]) == gensym("open")) {
    if (t_object *p = fileload(atom_getsym(&w[1])->s_name, path_getdefault())) opened.push_back(p);
  } else if (!w.empty()) {
    typedmess(x->patcher, gensym("script"), (short)w.size(), w.data());
  }
  return nullptr;
}

class LoadbangQueue : public DocumentFolder {
 protected:
  void SetUp() override {
    DocumentFolder::SetUp();
    if (!onload_class) {
      onload_class = class_new("tonload", nullptr, (method)onload_free, sizeof(OnLoad), nullptr, 0);
      class_addmethod(onload_class, (method)onload_loadbang, "loadbang", 0);
      class_register(gensym("box"), onload_class);
      object_maker_addcreator(gensym("tonload"), (method)onload_new, A_GIMME, 0);
    }
    opened.clear();
  }
  void TearDown() override {
    for (t_object *p : opened)
      if (object_isvalid(p)) freeobject(p);
    opened.clear();
    DocumentFolder::TearDown();
  }
};

// A document with a subpatcher whose loadbang does the work, and a probe in the top patcher.
std::string opener(const std::string &words) {
  return "kel v2;\n#N vpatcher 10 10 300 200;\n#N vpatcher 20 20 200 200;\n"
         "#P newex 10 10 60 196617 tonload sub " + words + ";\n#P pop;\n"
         "#P newobj 10 40 50 196617 p sub;\n#P newex 10 80 60 196617 tprobe top 1 1;\n#P pop;\n";
}

const char kOpened[] =
    "kel v2;\n#N vpatcher 10 10 300 200;\n#N vpatcher 20 20 200 200;\n"
    "#P newex 10 10 60 196617 tprobe opened-inner 1 1;\n#P pop;\n"
    "#P newobj 10 40 50 196617 p inner;\n#P newex 10 80 60 196617 tprobe opened 1 1;\n#P pop;\n";

TEST_F(LoadbangQueue, DocumentOpenedByALoadbangGetsItsOwn) {
  dir.write("opened.pat", kOpened);
  ASSERT_NE(load_text(opener("open opened.pat")), nullptr);
  ASSERT_EQ(opened.size(), 1u);
  // The patchers queued first finish their pass; the opened document's follow, inner first.
  EXPECT_EQ(probe_log(),
            (std::vector<std::string>{"loadbang sub", "loadbang top", "loadbang opened-inner", "loadbang opened"}));
}

TEST_F(LoadbangQueue, AbstractionMadeByScriptInALoadbangGetsItsOwn) {
  dir.write("child.pat", "kel v2;\n#N vpatcher 0 0 100 100;\n#P newex 10 10 60 196617 tprobe child 1 1;\n#P pop;\n");
  ASSERT_NE(load_text(opener("new made newex 10 120 60 196617 child")), nullptr);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang sub", "loadbang top", "loadbang child"}));
}

// Loadbangs held back by suspension are not sent by the pass running meanwhile.
TEST_F(LoadbangQueue, SuspensionHoldsWhatALoadbangLoads) {
  dir.write("opened.pat", kOpened);
  ASSERT_NE(load_text(opener("suspend open opened.pat")), nullptr);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang sub", "loadbang top"}));
  kel_doeventtimerproc();
  loadbang_resume();
  EXPECT_EQ(probe_log(),
            (std::vector<std::string>{"loadbang sub", "loadbang top", "loadbang opened-inner", "loadbang opened"}));
}

}  // namespace
