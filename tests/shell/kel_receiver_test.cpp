// The kel receiver's file messages: "setencrypt" (the type's first four characters,
// blank-padded, name the file type whose collective entries the class's decryptor reads; no
// class removes the type), "openfile" and "closefile".
#include <gtest/gtest.h>

#include <string>

#include "console_capture.h"
#include "files/xpcoll.h"
#include "kel/kel.h"
#include "patcher/patcher_internal.h"
#include "shell/shell_internal.h"

namespace {

int decryptor_calls = 0;

void *enc_new() { return object_alloc(class_findbyname(gensym("nobox"), gensym("kelreceivertest.enc"))); }
void *enc_decryptor(void *, void **slot) {
  decryptor_calls++;
  *slot = nullptr;
  return nullptr;
}

void setencrypt(const char *type, const char *classname) {
  t_atom a[2];
  atom_setsym(a, gensym(type));
  atom_setsym(a + 1, gensym(classname));
  typedmess(gensym("kel")->s_thing, gensym("setencrypt"), classname ? 2 : 1, a);
}

TEST(KelReceiver, SetencryptRegistersTheClassForTheFourCharacterType) {
  kel_new();
  static t_class *c = [] {
    t_class *k = class_new("kelreceivertest.enc", (method)enc_new, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)enc_decryptor, "decryptor", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  (void)c;
  xpcoll_reset();
  decryptor_calls = 0;
  setencrypt("TEXTFILE", "kelreceivertest.enc");
  EXPECT_EQ(decryptor_calls, 1);
  setencrypt("TEXT", "kelreceivertest.enc");  // the same type and class: nothing new
  EXPECT_EQ(decryptor_calls, 1);
  setencrypt("TEXT", nullptr);  // removed
  setencrypt("TEXT", "kelreceivertest.enc");
  EXPECT_EQ(decryptor_calls, 2);
  ConsoleCapture cap;
  setencrypt("kelb", "no.such.encryptor");
  EXPECT_TRUE(cap.has(error_line("setencrypt: unable to create no.such.encryptor object"))) << cap.text();
  xpcoll_reset();
  xpcoll_setdocumentopener(loader_opencollectivedocument);
}

}  // namespace

namespace {

TEST(KelReceiver, TheVersionWordMarksAStandalone) {
  kel_new();
  EXPECT_EQ(kelversion(), 0x454);
  kel_setstandalone(1);
  EXPECT_EQ(kelversion(), 0x4454);
  kel_setstandalone(0);
  EXPECT_EQ(kelversion(), 0x454);
}

// "openfile" binds a document found on the search path to a name; "closefile" frees it.
TEST(KelReceiver, OpenfileAndClosefileByName) {
  kel_new();
  t_object *kel = gensym("kel")->s_thing;
  t_symbol *name = gensym("kelreceivertest.doc");
  t_atom a[2];
  atom_setsym(a, name);
  atom_setsym(a + 1, gensym("hello.pat"));
  // The fixtures' folder joins the search path for the document.
  path_addnamed(PATH_LIST_SEARCH, (std::string(KEL_FIXTURES) + "/shell").c_str(), 0, 0);
  ConsoleCapture cap;
  typedmess(kel, gensym("openfile"), 2, a);
  ASSERT_NE(name->s_thing, nullptr) << cap.text();
  EXPECT_TRUE(ispatcher(name->s_thing));
  typedmess(kel, gensym("openfile"), 2, a);
  EXPECT_TRUE(cap.has(error_line("openfile: kelreceivertest.doc: symbol in use"))) << cap.text();
  typedmess(kel, gensym("closefile"), 1, a);
  EXPECT_EQ(name->s_thing, nullptr);
  typedmess(kel, gensym("closefile"), 1, a);
  EXPECT_TRUE(cap.has(error_line("closefile: no patcher associated with kelreceivertest.doc"))) << cap.text();
  atom_setsym(a + 1, gensym("kelreceivertest-missing.pat"));
  typedmess(kel, gensym("openfile"), 2, a);
  EXPECT_TRUE(cap.has(error_line("openfile: kelreceivertest-missing.pat: file not found"))) << cap.text();
}

}  // namespace
