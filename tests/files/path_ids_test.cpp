// Path ids and path lists: registering folders, building lists, the default path, the
// preference strings, folder-name look-ups and the lists made at start-up.
#include <cstddef>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

// These checks stop the build if a field moves. The offsets of 8 and 16 presume eight-byte
// pointers.
static_assert(offsetof(t_pathlink, id) == 0 && offsetof(t_pathlink, root) == 2 && offsetof(t_pathlink, marked) == 4,
              "the leading fields keep their widths and order");
static_assert(offsetof(t_pathlink, next) == 8 && offsetof(t_pathlink, parent) == 16, "then the pointer, then the parent");

// start() is left to the tests, since it builds lists from folders that must exist by then. Tests
// that skip it work on path tables and lists they fill themselves.
class PathIds : public AppFolderTest {
 protected:
  // The folders of a list, by name relative to the temporary folder, with their parents.
  std::vector<std::string> names(t_pathlink *list) {
    std::vector<std::string> out;
    for (t_pathlink *n = list; n; n = n->next) {
      std::string name = name_of(n->id);
      // Cuts the temporary folder and the slash after it, so "<tmp>/top/a/" becomes "top/a/". A
      // folder outside keeps its full name.
      out.push_back(name.substr(0, tmp.path().size()) == tmp.path() ? name.substr(tmp.path().size() + 1) : name);
    }
    return out;
  }
  // The spec returned for a folder has an empty name; a test writes a name into it to point at
  // something inside that folder.
  FSSpec folder_spec(const std::string &path) {
    FSSpec spec;
    short isfile;
    EXPECT_EQ(path_nametospec(path.c_str(), &spec, &isfile), 0);
    return spec;
  }
};

TEST_F(PathIds, OneIdPerFolderAndIdsNeverMove) {
  tmp.mkdir("d/e");
  FSSpec self = folder_spec(tmp / "d");  // {d, ""}
  FSSpec named = folder_spec(tmp.path());
  // Two spellings of one folder, by itself and by name in its parent, have to give the same id;
  // otherwise a list could hold the folder twice.
  tb_cstr_to_pstr("d", named.name);  // {parent of d, "d"}
  short a = genpath(&self);
  short b = genpath(&named);
  EXPECT_LT(a, 0);
  EXPECT_EQ(a, b);
  FSSpec file = folder_spec(tmp / "d");
  tb_cstr_to_pstr("missing.txt", file.name);  // a file names its folder
  EXPECT_EQ(genpath(&file), a);

  // 1100 folders: the table grows past its first 1024 slots; ids stay where they were.
  path_reset();
  std::vector<short> ids;
  for (int i = 0; i < 1100; i++) {
    // The directory numbers are made up: an id is handed out without the folder having to exist.
    // After the reset the ids count down from -1, so folder i gets -(i + 1).
    FSSpec s{kTbRootVRefNum, 100000 + i, {0}};
    ids.push_back(genpath(&s));
    EXPECT_EQ(ids.back(), -(i + 1));
  }
  // Steps of 97 look at slots on both sides of the growth at 1024, the last being 1067. Asking
  // again must find the old id and not make a new one.
  for (int i = 0; i < 1100; i += 97) {
    FSSpec s{kTbRootVRefNum, 100000 + i, {0}};
    EXPECT_EQ(genpath(&s), ids[i]);
  }
}

TEST_F(PathIds, TheTableRefusesAFolderBeyondItsLastId) {
  path_reset();
  // Ids are negative shorts handed out in order, so this loop uses up -1 to -32767. The assertion
  // stops at the first wrong id instead of reporting thousands.
  for (int i = 1; i <= 32767; i++) {
    FSSpec s{kTbRootVRefNum, 200000 + i, {0}};
    ASSERT_EQ(genpath(&s), -i);
  }
  FSSpec s{kTbRootVRefNum, 1, {0}};
  EXPECT_EQ(genpath(&s), 0);  // 0, which path_tospec and the lists refuse
  t_pathlink *list = nullptr;
  // Building from id 0 answers 0 and leaves the list empty, so a full table adds no entry.
  EXPECT_EQ(path_build(&list, genpath(&s), 0), 0);
  EXPECT_EQ(list, nullptr);
  // A path naming a folder that gets no id names nothing: never a file of that name in the
  // default folder.
  tmp.mkdir("e");
  // With a valid default in place, a wrong fallback to the default folder would succeed and be
  // noticed. The name is a full path, so it has to fail even when a valid id such as -1 is passed
  // along.
  path_setdefault_single(-1);
  FSSpec spec;
  EXPECT_EQ(path_tospec(0, (tmp / "e/x.pat").c_str(), &spec), -1);
  EXPECT_EQ(path_tospec(-1, (tmp / "e/x.pat").c_str(), &spec), -1);
  // Empties the full table, which would otherwise refuse new folders to whatever runs next.
  path_reset();
}

TEST_F(PathIds, SpecsForNamesInFolders) {
  tmp.mkdir("d");
  short d = folder_id(tmp / "d");
  FSSpec spec;
  ASSERT_EQ(path_tospec(d, "x.pat", &spec), 0);
  EXPECT_EQ(std::string((char *)spec.name + 1, spec.name[0]), "x.pat");
  ASSERT_EQ(path_tospec(d, "sub/x.pat", &spec), 0);  // not path-like: the name as it is
  EXPECT_EQ(std::string((char *)spec.name + 1, spec.name[0]), "sub/x.pat");
  ASSERT_EQ(path_tospec(-5000, (tmp / "d/y.pat").c_str(), &spec), 0);  // a path: the id does not matter
  EXPECT_EQ(genpath(&spec), d);
  // Id 0 stands for the default path and fails until one is set; below, the same call succeeds and
  // lands in d.
  EXPECT_EQ(path_tospec(0, "x", &spec), -1);  // no default path
  EXPECT_EQ(path_tospec(10, "x", &spec), -1);
  EXPECT_EQ(path_tospec(-5000, "x", &spec), -1);
  // The name is kept with a leading length byte, which holds at most 255, so 256 characters are
  // refused and not cut.
  EXPECT_EQ(path_tospec(d, std::string(256, 'n').c_str(), &spec), -1);
  path_setdefault(d, 0);
  ASSERT_EQ(path_tospec(0, "x", &spec), 0);
  EXPECT_EQ(genpath(&spec), d);
}

// The tree has two traps: a link back to top, which would recurse for ever if listed folders were
// entered again, and a link to a folder elsewhere, which is to be listed under its real place.
TEST_F(PathIds, BuildingListsDepthFirstWithoutCycles) {
  tmp.mkdir("top/b/b1");
  tmp.mkdir("top/a/a1/a2");
  tmp.mkdir("elsewhere/e1");
  tmp.write("top/file.txt", "");
  tmp.link(tmp / "top", "top/a/loop");       // back to an ancestor
  tmp.link(tmp / "elsewhere", "top/c-link");  // an alias of a folder outside
  short top = folder_id(tmp / "top");
  t_pathlink *list = nullptr;
  // The answer is 1 when the folder was added and 0 when it was already there.
  EXPECT_EQ(path_build(&list, top, 0), 1);
  EXPECT_EQ(path_build(&list, top, 0), 0);
  path_build(&list, top, 1);  // present already: the subfolders still come in
  // Subfolders follow their parent directly, in name order. top/a/loop adds nothing because top is
  // listed, file.txt is no folder, and c-link comes last as elsewhere/ with its own subfolder.
  EXPECT_EQ(names(list), (std::vector<std::string>{"top/", "top/a/", "top/a/a1/", "top/a/a1/a2/", "top/b/", "top/b/b1/",
                                                    "elsewhere/", "elsewhere/e1/"}));
  // The root is the folder the build began with, even for folders reached through a link. parent
  // is the folder an entry was found in, and 0 for the starting one.
  for (t_pathlink *n = list; n; n = n->next) EXPECT_EQ(n->root, top);
  EXPECT_EQ(list->parent, 0);
  EXPECT_EQ(list->next->parent, top);                    // a/ was found in top
  EXPECT_EQ(list->next->next->parent, list->next->id);  // a1/ in a/
  path_build(&list, top, 1);
  EXPECT_EQ(names(list).size(), 8u);

  // Removal goes by root: the eight entries share top as theirs, so one call empties the list.
  path_removefromlist(&list, top);
  EXPECT_EQ(list, nullptr);

  ConsoleCapture console;
  short root = folder_id("/");
  // The root directory is refused with -1 and an error line, since its subfolders would be the
  // whole disk.
  EXPECT_EQ(path_build(&list, root, 1), -1);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(console.has(error_line("cannot build search path from root directory")));
}

TEST_F(PathIds, DefaultPath) {
  tmp.mkdir("s");
  tmp.mkdir("d/sub");
  short s = folder_id(tmp / "s"), d = folder_id(tmp / "d");
  // s has to be in the search list first, because the next steps check that such a folder is not
  // accepted as the default.
  path_build(path_list(PATH_LIST_SEARCH), s, 0);
  EXPECT_EQ(path_getdefault(), 0);
  path_setdefault(d, 0);
  EXPECT_EQ(path_getdefault(), d);
  // Each of these ids is ignored without a trace, so the default stays at d.
  for (short id : {s, (short)0, (short)10}) {  // in the search list, the default, a collective
    path_setdefault(id, 0);
    EXPECT_EQ(path_getdefault(), d);
  }
  path_setdefault(folder_id(tmp.path()), 0);
  // The temporary folder has subfolders, yet a second argument of 0 lists it alone. With 1, as in
  // the next call, they come along.
  EXPECT_EQ(names(*path_defaultlist()).size(), 1u);
  path_setdefault(d, 1);
  EXPECT_EQ(names(*path_defaultlist()), (std::vector<std::string>{"d/", "d/sub/"}));
  path_setdefault_single(s);  // the preference reader's form: no search-list test
  EXPECT_EQ(names(*path_defaultlist()), (std::vector<std::string>{"s/"}));
}

TEST_F(PathIds, PreferenceStrings) {
  t_symbol *s = nullptr;
  // An answer of 1 means that nothing is stored and the symbol is empty; 0 means that a string was
  // found.
  EXPECT_EQ(path_getprefstring(1, 1, &s), 1);
  EXPECT_EQ(s, gensym(""));
  EXPECT_EQ(path_getprefstring(0, 0, &s), 0);
  EXPECT_EQ(s, gensym("kel-startup:/"));
  // The string of type 0 is fixed: setting it changes nothing.
  path_setprefstring(0, 0, gensym("ignored"), 0);
  path_getprefstring(0, 0, &s);
  EXPECT_EQ(s, gensym("kel-startup:/"));

  path_setprefstring(1, 1, gensym("C:\\one"), 0);
  path_setprefstring(1, 16, gensym("/sixteen"), 0);
  path_setprefstring(1, 0, gensym("/never"), 0);
  path_setprefstring(2, 0, gensym(":act"), 0);
  path_setprefstring(3, 0, gensym("^help"), 0);
  // Strings come back in slash style, so ":act" is read as "./act". For type 1, indexes 0 and -4
  // read slot 1, and 99 reads slot 16, the highest one set. An empty slot and an unknown type both
  // answer 1.
  struct {
    long type, index;
    const char *expected;
    short result;
  } cases[] = {{1, 1, "C:/one", 0},     {1, 0, "C:/one", 0}, {1, -4, "C:/one", 0}, {1, 16, "/sixteen", 0},
               {1, 99, "/sixteen", 0},  {1, 2, "", 1},      {2, 0, "./act", 0},   {3, 0, "/help", 0},
               {7, 0, "", 1}};
  for (const auto &c : cases) {
    EXPECT_EQ(path_getprefstring(c.type, c.index, &s), c.result) << c.type << " " << c.index;
    EXPECT_EQ(std::string(s->s_name), c.expected) << c.type << " " << c.index;
  }
  ConsoleCapture console;
  path_setprefstring(1, 2000000000, gensym("/huge"), 0);  // refused, not allocated
  EXPECT_EQ(console.lines().size(), 1u);
  // Index 99 still reads slot 16, so the refused call left the table as it was.
  path_getprefstring(1, 99, &s);
  EXPECT_EQ(std::string(s->s_name), "/sixteen");
}

TEST_F(PathIds, SearchPathMessages) {
  tmp.mkdir("extra/inner");
  start();
  // start() has already filled the search list from the application folder, so the checks count
  // from here: new folders go at the end.
  size_t before = names(*path_list(PATH_LIST_SEARCH)).size();
  path_setsearchpath(3, gensym(""));
  EXPECT_EQ(names(*path_list(PATH_LIST_SEARCH)).size(), before);
  t_symbol *s;
  EXPECT_EQ(path_getprefstring(1, 3, &s), 1);
  path_setsearchpath(2, gensym((tmp / "extra").c_str()));
  auto after = names(*path_list(PATH_LIST_SEARCH));
  // The folder and its one subfolder are added, hence two more entries.
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_EQ(after[before], "extra/");
  EXPECT_EQ(after[before + 1], "extra/inner/");
  for (t_pathlink *n = *path_list(PATH_LIST_SEARCH); n; n = n->next) EXPECT_EQ(n->marked, 1);
  path_getprefstring(1, 2, &s);
  EXPECT_EQ(std::string(s->s_name), tmp / "extra");
  path_sethelppath(gensym((tmp / "extra/inner").c_str()));
  EXPECT_EQ(names(*path_list(PATH_LIST_HELP)), (std::vector<std::string>{"extra/inner/"}));
  path_setactionpath(gensym("C:/nowhere"));  // a missing volume adds nothing
  EXPECT_EQ(*path_list(PATH_LIST_ACTION), nullptr);

  path_addnamed(PATH_LIST_STARTUP, (tmp / "extra").c_str(), 0, 1);
  ASSERT_NE(*path_list(PATH_LIST_STARTUP), nullptr);
  EXPECT_EQ((*path_list(PATH_LIST_STARTUP))->marked, 1);
  path_addnamed(9, (tmp / "extra").c_str(), 0, 0);  // no such list: nothing

  // The symbols carry the address of the list head itself, not of the first entry, so whoever
  // reads them sees the list as it is after later changes.
  EXPECT_EQ(reinterpret_cast<t_pathlink **>(gensym("__pathlist_search__")->s_thing), path_list(PATH_LIST_SEARCH));
  EXPECT_EQ(reinterpret_cast<t_pathlink **>(gensym("__pathlist_default__")->s_thing), path_defaultlist());
  EXPECT_EQ(*reinterpret_cast<int16_t *>(gensym("__pref_resfile__")->s_thing), -1);
}

// Outside standalone mode the support folder and its subfolders lead the search list, and the
// application folder follows with its patches and support trees. The folders are made first
// because start() looks for them.
TEST_F(PathIds, StartupListsOutsideAndInStandaloneMode) {
  tmp.mkdir("app/Orrelwick/s1");
  tmp.mkdir("app/Orrelwick/x");
  tmp.mkdir("app/patches/x");
  tmp.mkdir("app/support/lib");
  start();
  EXPECT_EQ(path_getdefault(), path_getapppath());
  EXPECT_EQ(name_of(path_getapppath()), app);
  EXPECT_EQ(name_of(path_getsupportpath()), app + "Orrelwick/");
  EXPECT_EQ(names(*path_list(PATH_LIST_SEARCH)),
            (std::vector<std::string>{"app/Orrelwick/", "app/Orrelwick/s1/", "app/Orrelwick/x/", "app/", "app/patches/",
                                      "app/patches/x/", "app/support/", "app/support/lib/"}));
  // Two folders are called x, which shows where each look-up begins: this one under the support
  // folder, the next in the folder it is given.
  short found = 0;
  ASSERT_EQ(path_sysnameinpath("x", &found), 0);
  EXPECT_EQ(name_of(found), app + "Orrelwick/x/");  // under the support folder, a direct subfolder
  ASSERT_EQ(path_nameinpath("x", folder_id(app + "patches"), &found), 0);
  EXPECT_EQ(name_of(found), app + "patches/x/");
  ASSERT_EQ(nameinpath("lib", &found), 0);
  // lib lies in app/support, not directly in app, so a look-up in that one folder misses it
  // although the one through the lists finds it.
  EXPECT_EQ(path_nameinpath("lib", path_getapppath(), &found), -1);
  EXPECT_EQ(nameinpath("", &found), -1);
  EXPECT_EQ(nameinpath("X", &found), -1);  // case matters

  ConsoleCapture console;
  path_postlist(path_defaultlist());
  EXPECT_EQ(console.lines(), std::vector<std::string>{" " + app});

  path_reset();
  // Standalone mode drops the support folder, whose id is then 0, and the patches tree. The reset
  // clears the first start's lists so that they don't mix.
  start(1);
  EXPECT_EQ(names(*path_list(PATH_LIST_SEARCH)), (std::vector<std::string>{"app/", "app/support/", "app/support/lib/"}));
  EXPECT_EQ(path_getsupportpath(), 0);
}

TEST_F(PathIds, SendAppPathAsksTheReceiverByTheFoldersName) {
  start();
  // Static because the method below has to be a plain function pointer, which a lambda gives only
  // when it captures nothing.
  static t_symbol *heard = nullptr;
  t_class *c = class_new("apppath_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // The message has no fixed selector: the folder's name is the selector, so the listener
  // registers its method under that very name.
  class_addmethod(c, (method)+[](t_object *, t_symbol *s, short, t_atom *) -> void * {
    heard = s;
    return nullptr;
  }, app.c_str(), A_GIMME, 0);
  class_register(nullptr, c);
  t_object *listener = object_alloc(c);
  t_symbol *receiver = gensym("apppath_receiver");
  receiver->s_thing = listener;
  path_sendapppath(receiver);
  EXPECT_EQ(heard, gensym(app.c_str()));
  heard = nullptr;
  path_sendapppath(gensym("nobody_bound_here"));
  EXPECT_EQ(heard, nullptr);
  // Symbols outlive the test, so the binding is cleared before the listener is freed; otherwise it
  // would point to released memory.
  receiver->s_thing = nullptr;
  object_free(listener);
}

TEST_F(PathIds, SupportFolderInTheUsersDataFolder) {
  // The application folder has no Orrelwick of its own here, so the one in the data folder becomes
  // the support folder and leads the search list.
  tmp.mkdir("data/Orrelwick/shared");
  tmp.mkdir("app/patches");
  start();
  EXPECT_EQ(name_of(path_getsupportpath()), tmp / "data/Orrelwick/");
  EXPECT_EQ(names(*path_list(PATH_LIST_SEARCH)),
            (std::vector<std::string>{"data/Orrelwick/", "data/Orrelwick/shared/", "app/", "app/patches/"}));
}

// A link to a folder, named by a path, stands for the folder it leads to (this layer's
// shortcut), never for a file in its parent: the search path gets the folder and its own
// subfolders, and a linked support folder is the support folder.
TEST_F(PathIds, LinksToFoldersStandForTheirFolders) {
  tmp.mkdir("real/inner");
  tmp.mkdir("parent/sibling");
  tmp.link(tmp / "real", "parent/linked");
  tmp.mkdir("shared/lib");
  tmp.link(tmp / "shared", "app/Orrelwick");
  start();
  EXPECT_EQ(name_of(path_getsupportpath()), tmp / "shared/");

  FSSpec spec;
  // Starts at 1 so that the 0 checked below must have been written by the call.
  short isfile = 1;
  ASSERT_EQ(path_nametospec((tmp / "parent/linked").c_str(), &spec, &isfile), 0);
  EXPECT_EQ(isfile, 0);
  EXPECT_EQ(name_of(genpath(&spec)), tmp / "real/");
  ASSERT_EQ(path_nametospec((tmp / "parent").c_str(), &spec, &isfile), 0);
  // The same link, now given as a name within its parent's spec, must lead to the same folder as
  // the full path did.
  tb_cstr_to_pstr("linked", spec.name);  // the link by name in its folder
  EXPECT_EQ(name_of(genpath(&spec)), tmp / "real/");

  size_t before = names(*path_list(PATH_LIST_SEARCH)).size();
  path_setsearchpath(1, gensym((tmp / "parent/linked").c_str()));
  auto after = names(*path_list(PATH_LIST_SEARCH));
  ASSERT_EQ(after.size(), before + 2);
  EXPECT_EQ(after[before], "real/");
  EXPECT_EQ(after[before + 1], "real/inner/");
}

}  // namespace
