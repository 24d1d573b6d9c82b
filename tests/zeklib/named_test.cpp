// Named matrices: registration, clients attached by name and the notices they hear, the
// "zekra" object's functions, and sketch_image's transfers with a real matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "kel/kel.h"
#include "media/media_internal_gl.h"
#include "zeklib.h"

namespace {

// A client that writes down each notice: "message sender-is-matrix".
struct Client {
  t_object ob;
  std::vector<std::string> *heard;
};
t_class *client_class;

void *client_notify(Client *x, t_symbol *name, t_symbol *msg, void *sender, void *) {
  x->heard->push_back(std::string(name->s_name) + " " + msg->s_name + (sender ? "" : " (none)"));
  return nullptr;
}

struct ZekNamed : ::testing::Test {
  static void SetUpTestSuite() {
    zeklib_init();
    if (!client_class) {
      client_class = class_new("zektest_client", nullptr, nullptr, sizeof(Client), nullptr, 0, 0);
      class_addmethod(client_class, (method)client_notify, "notify", A_CANT, 0);
      class_register(_sym_nobox, client_class);
    }
  }
  Client *client() {
    auto *c = (Client *)object_alloc(client_class);
    c->heard = &heard;
    clients.push_back(c);
    return c;
  }
  void TearDown() override {
    for (Client *c : clients) freeobject(c);
  }
  static void *matrix(int32_t w, int32_t h, t_symbol *type = _sym_char, int32_t planes = 4) {
    t_zek_matrix_info info{};
    info.type = type;
    info.planecount = planes;
    info.dimcount = 2;
    info.dim[0] = w;
    info.dim[1] = h;
    return zek_matrix_new(&info);
  }
  static uint8_t *data_of(void *m) {
    uint8_t *d = nullptr;
    zek_object_method(m, _sym_getdata, &d);
    return d;
  }
  std::vector<std::string> heard;
  std::vector<Client *> clients;
};

TEST_F(ZekNamed, RegisteredAndFound) {
  void *m = matrix(4, 4);
  ASSERT_NE(m, nullptr);
  t_symbol *name = gensym("zn_found");
  EXPECT_EQ(zek_object_findregistered(name), nullptr);
  EXPECT_EQ(zek_object_register(m, name), m);
  EXPECT_EQ(zek_object_findregistered(name), m);
  // A second matrix under the same name gives the first, and is itself disposed of; the
  // first is held once more, and released once more.
  void *again = matrix(8, 8);
  EXPECT_EQ(zek_object_register(again, name), m);
  EXPECT_FALSE(object_isvalid(again));
  // The kernel's own name space holds none of the library's names.
  EXPECT_EQ(object_findregistered(_sym_nobox, name), nullptr);
  zek_object_free(m);
  EXPECT_EQ(zek_object_findregistered(name), m);
  zek_object_free(m);
  EXPECT_EQ(zek_object_findregistered(name), nullptr);
  // Unnamed registration makes up a fresh name.
  void *u = matrix(1, 1);
  EXPECT_EQ(zek_object_register(u, nullptr), u);
  t_symbol *ns = nullptr, *uname = nullptr;
  object_findregisteredbyptr(&ns, &uname, u);
  ASSERT_NE(uname, nullptr);
  EXPECT_EQ(zek_object_findregistered(uname), u);
  zek_object_free(u);
}

// A client attached by name hears each change of the matrix, its freeing, and the next matrix
// made under the name, without attaching again.
TEST_F(ZekNamed, ADestinationFreedAndMadeAgain) {
  t_symbol *name = gensym("zn_dest");
  Client *c = client();
  EXPECT_EQ(zek_object_attach(name, c), nullptr);  // nothing under the name yet
  void *m = matrix(4, 4);
  ASSERT_EQ(zek_object_register(m, name), m);
  void *src = matrix(4, 4);
  zek_matrix_frommatrix(m, src);
  zek_object_free(src);
  t_atom av[2];
  atom_setlong(av, 16);
  atom_setlong(av + 1, 8);
  object_method_typed(m, gensym("dim"), 2, av, nullptr);
  zek_object_free(m);
  EXPECT_EQ(heard, (std::vector<std::string>{"zn_dest rebuild", "zn_dest modified", "zn_dest block",
                                             "zn_dest unblock", "zn_dest rebuild", "zn_dest dest_closing",
                                             "zn_dest free"}));
  heard.clear();
  void *m2 = matrix(2, 2);
  ASSERT_EQ(zek_object_register(m2, name), m2);
  EXPECT_EQ(heard, (std::vector<std::string>{"zn_dest rebuild"}));
  EXPECT_EQ(zek_object_attach(name, c), m2);  // attaching twice is once
  zek_object_notify(m2, gensym("mouseout"), nullptr);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(zek_object_detach(name, c), KEL_ERR_NONE);
  EXPECT_NE(zek_object_detach(name, c), KEL_ERR_NONE);
  heard.clear();
  zek_object_free(m2);
  EXPECT_TRUE(heard.empty());
}

// A client freed while still attached is passed over, not called.
TEST_F(ZekNamed, FreedClientIsNotCalled) {
  t_symbol *name = gensym("zn_gone");
  Client *c = client();
  void *m = matrix(2, 2);
  zek_object_register(m, name);
  zek_object_attach(name, c);
  clients.clear();
  freeobject(c);
  zek_object_method(m, gensym("clear"));
  zek_object_free(m);
  EXPECT_TRUE(heard.empty());
}

TEST_F(ZekNamed, ZekraAnswers) {
  ASSERT_NE(_sym_zekra->s_thing, nullptr);
  t_object *lib = _sym_zekra->s_thing;
  auto find = (void *(*)(t_symbol *))zgetfn(lib, gensym("exp_zek_object_findregistered"));
  auto call = (void *(*)(void *, t_symbol *, ...))zgetfn(lib, gensym("exp_zek_object_method"));
  auto getm = (method(*)(void *, t_symbol *))zgetfn(lib, gensym("exp_zek_object_getmethod"));
  ASSERT_TRUE(find && call && getm);
  void *m = matrix(5, 3);
  zek_object_register(m, gensym("zn_ra"));
  EXPECT_EQ(find(gensym("zn_ra")), m);
  EXPECT_EQ(find(gensym("zn_nothing")), nullptr);
  t_zek_matrix_info info{};
  call(m, _sym_getinfo, &info, KEL_NULLWORDS16);
  EXPECT_EQ(info.dim[0], 5);
  EXPECT_NE(getm(m, _sym_getinfo), nullptr);
  zek_object_free(m);
}

void *image(std::vector<t_atom> args = {}) {
  return object_new_typed(_sym_nobox, gensym("sketch_image"), (t_atom_long)args.size(), args.data());
}
t_atom_long result(void *x, const char *msg, t_symbol *name) {
  t_atom a;
  atom_setsym(&a, name);
  return (t_atom_long)(intptr_t)object_method(x, gensym(msg), gensym(msg), (void *)1, &a);
}

TEST_F(ZekNamed, SketchImageFromAndToNamedMatrix) {
  t_symbol *pic = gensym("zn_pic"), *out = gensym("zn_out"), *floats = gensym("zn_floats");
  void *m = matrix(3, 2);
  zek_object_register(m, pic);
  uint8_t *c = data_of(m);
  c[0] = 200, c[1] = 10, c[2] = 20, c[3] = 30;           // row 0, column 0: alpha, red, green, blue
  c[4 * 4 + 0] = 255, c[4 * 4 + 1] = 1, c[4 * 4 + 3] = 3;  // row 1, column 1
  void *a = image();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(result(a, "fromnamedmatrix", pic), 0);
  auto *d = (t_sketch_dib *)object_method(a, gensym("getnative"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(sketch_dib_width(d), 3);
  ASSERT_EQ(sketch_dib_height(d), 2);
  // The picture's rows run bottom up: row 0 of the matrix is the last row of the picture.
  const uint8_t *top = d->bits + size_t(d->height - 1) * d->rowbytes;
  EXPECT_EQ((std::vector<uint8_t>(top, top + 4)), (std::vector<uint8_t>{30, 20, 10, 200}));
  // The matrix is let go after use: it can be resized again.
  EXPECT_EQ((intptr_t)zek_object_method(m, _sym_lock, (void *)(intptr_t)-1), 0);

  Client *cl = client();
  void *o = matrix(1, 1, _sym_float32, 1);
  zek_object_register(o, out);
  zek_object_attach(out, cl);
  EXPECT_EQ(result(a, "tonamedmatrix", out), 0);
  t_zek_matrix_info info{};
  zek_object_method(o, _sym_getinfo, &info);
  EXPECT_EQ(info.type, _sym_char);
  EXPECT_EQ(info.planecount, 4);
  EXPECT_EQ(info.dim[0], 3);
  EXPECT_EQ(info.dim[1], 2);
  uint8_t *oc = data_of(o);
  EXPECT_EQ(0, std::memcmp(oc, c, 4 * 3 * 2));
  EXPECT_EQ(heard.back(), "zn_out modified");

  void *f = matrix(2, 2, _sym_float32, 4);
  zek_object_register(f, floats);
  EXPECT_EQ(result(a, "fromnamedmatrix", floats), -1);
  EXPECT_EQ(result(a, "fromnamedmatrix", gensym("zn_no_such")), -1);
  freeobject(a);
  zek_object_free(m);
  zek_object_free(o);
  zek_object_free(f);
}

// A matrix locked by another holder keeps its size: the picture is not written past it.
TEST_F(ZekNamed, LockedMatrixIsNotOverrun) {
  t_symbol *name = gensym("zn_locked");
  void *m = matrix(2, 2);
  zek_object_register(m, name);
  zek_object_method(m, _sym_lock, (void *)1);
  t_atom dims[2];
  atom_setlong(dims, 16);
  atom_setlong(dims + 1, 16);
  void *a = image(std::vector<t_atom>(dims, dims + 2));
  ASSERT_NE(a, nullptr);
  ConsoleCapture console;
  EXPECT_EQ(result(a, "tonamedmatrix", name), -1);
  EXPECT_EQ((intptr_t)zek_object_method(m, _sym_lock, (void *)(intptr_t)-1), 1);
  freeobject(a);
  zek_object_method(m, _sym_lock, (void *)0);
  zek_object_free(m);
}

// Two zek.matrix boxes of one name share the matrix: freeing one leaves it to the other, and
// freeing the last frees it and its name.
TEST_F(ZekNamed, MatrixBoxesOfOneNameShareIt) {
  t_atom av[5];
  atom_setsym(av, gensym("zn_shared"));
  atom_setlong(av + 1, 4);
  atom_setsym(av + 2, _sym_char);
  atom_setlong(av + 3, 2);
  atom_setlong(av + 4, 2);
  auto *a = (t_object *)newinstance(gensym("zek.matrix"), 5, av);
  auto *b = (t_object *)newinstance(gensym("zek.matrix"), 5, av);
  ASSERT_TRUE(a && b);
  void *m = zek_object_findregistered(gensym("zn_shared"));
  ASSERT_NE(m, nullptr);
  freeobject(a);
  EXPECT_EQ(zek_object_findregistered(gensym("zn_shared")), m);
  ASSERT_TRUE(object_isvalid(m));
  EXPECT_NE(data_of(m), nullptr);
  freeobject(b);
  EXPECT_EQ(zek_object_findregistered(gensym("zn_shared")), nullptr);
  EXPECT_FALSE(object_isvalid(m));
}

}  // namespace

namespace {

t_atom_long wider_than(void *m, void *w) {
  t_zek_matrix_info info{};
  zek_object_method(m, _sym_getinfo, &info);
  return info.dim[0] > (int32_t)(intptr_t)w;
}

// Lists of the library hold objects: delete and clear free them, methodall reaches each.
TEST(ZekLinklist, HoldsAndFreesItsElements) {
  zeklib_init();
  void *list = zek_object_new(gensym("zek_linklist"));
  ASSERT_NE(list, nullptr);
  void *m[3];
  for (int i = 0; i < 3; i++) {
    t_zek_matrix_info info{};
    info.type = _sym_char, info.planecount = 1, info.dimcount = 1, info.dim[0] = 2 + 3 * i;
    m[i] = zek_matrix_new(&info);
    zek_object_method(list, _sym_append, m[i]);
  }
  void *found = nullptr;
  EXPECT_EQ((intptr_t)zek_object_method(list, gensym("findfirst"), &found, (void *)wider_than, (void *)4), 1);
  EXPECT_EQ(found, m[1]);
  EXPECT_EQ((intptr_t)zek_object_method(list, gensym("objptr2index"), m[2]), 2);
  EXPECT_EQ((intptr_t)zek_object_method(list, gensym("delete"), (void *)1), 1);
  EXPECT_FALSE(object_isvalid(m[1]));
  zek_object_method(list, gensym("methodall"), gensym("lock"), (void *)1);
  EXPECT_EQ((intptr_t)zek_object_method(m[0], _sym_lock, (void *)(intptr_t)-1), 1);
  EXPECT_EQ((intptr_t)zek_object_method(m[2], _sym_lock, (void *)(intptr_t)-1), 1);
  zek_object_method(list, gensym("clear"));
  EXPECT_FALSE(object_isvalid(m[0]));
  EXPECT_FALSE(object_isvalid(m[2]));
  EXPECT_EQ((intptr_t)zek_object_method(list, gensym("getsize")), 0);
  zek_object_free(list);
}

}  // namespace
