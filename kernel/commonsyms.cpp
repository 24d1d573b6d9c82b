// The symbols the kernel compares by pointer, made once at start-up.
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"

// Holds one shared pointer for each name the kernel tests often, so that code can compare symbols
// by address instead of by text. The pointers are null until commonsyms_init fills them through
// gensym, which gives the same symbol for the same name. It must therefore run before code that
// uses them, such as addbang or class_end in the class builder.
t_symbol *_sym_new, *_sym_free, *_sym_classname, *_sym_getname, *_sym_getmethod, *_sym_get, *_sym_set,
    *_sym_char, *_sym_long, *_sym_float32, *_sym_float64, *_sym_symbol, *_sym_pointer, *_sym_object,
    *_sym_atom, *_sym_type, *_sym_modified, *_sym_lock, *_sym_setinfo, *_sym_getinfo, *_sym_getdata,
    *_sym_getsize, *_sym_append, *_sym_filter, *_sym_newcopy, *_sym_decorator, *_sym_gettype,
    *_sym_usercanset, *_sym_usercanget, *_sym_notify, *_sym_getvalueof, *_sym_setvalueof, *_sym_dumpout,
    *_sym_attributes, *_sym_adornments, *_sym_attr_getnames, *_sym_attr_get, *_sym_attr_gettarget,
    *_sym_float, *_sym_int, *_sym_parent, *_sym_global, *_sym_attr_modified, *_sym_bang, *_sym_list,
    *_sym_anything, *_sym_fix, *_sym_box, *_sym_nobox, *_sym_typedwrapper, *_sym_filevolume,
    *_sym_hashtab_entry_new, *_sym_hashtab_entry_free, *_sym_hashtab_free, *_sym_P, *_sym_B, *_sym_N,
    *_sym_newobj, *_sym_kel, *_sym_zekra;

extern "C" void commonsyms_init(void) {
  // The first pointer stands for the whole set: once it is filled, a further call returns without
  // touching the others.
  if (_sym_new) return;
  // Pairs each variable's address with its text. A pointer declared above needs a row here too, or
  // it stays null; the text may differ from the variable's name, as _sym_P stands for "#P".
  struct {
    t_symbol **place;
    const char *name;
  } table[] = {
      {&_sym_new, "new"}, {&_sym_free, "free"}, {&_sym_classname, "classname"}, {&_sym_getname, "getname"},
      {&_sym_getmethod, "getmethod"}, {&_sym_get, "get"}, {&_sym_set, "set"}, {&_sym_char, "char"},
      {&_sym_long, "long"}, {&_sym_float32, "float32"}, {&_sym_float64, "float64"}, {&_sym_symbol, "symbol"},
      {&_sym_pointer, "pointer"}, {&_sym_object, "object"}, {&_sym_atom, "atom"}, {&_sym_type, "type"},
      {&_sym_modified, "modified"}, {&_sym_lock, "lock"}, {&_sym_setinfo, "setinfo"},
      {&_sym_getinfo, "getinfo"}, {&_sym_getdata, "getdata"}, {&_sym_getsize, "getsize"},
      {&_sym_append, "append"}, {&_sym_filter, "filter"}, {&_sym_newcopy, "newcopy"},
      {&_sym_decorator, "decorator"}, {&_sym_gettype, "gettype"}, {&_sym_usercanset, "usercanset"},
      {&_sym_usercanget, "usercanget"}, {&_sym_notify, "notify"}, {&_sym_getvalueof, "getvalueof"},
      {&_sym_setvalueof, "setvalueof"}, {&_sym_dumpout, "dumpout"}, {&_sym_attributes, "attributes"},
      {&_sym_adornments, "adornments"}, {&_sym_attr_getnames, "attr_getnames"}, {&_sym_attr_get, "attr_get"},
      {&_sym_attr_gettarget, "attr_gettarget"}, {&_sym_float, "float"}, {&_sym_int, "int"},
      {&_sym_parent, "parent"}, {&_sym_global, "global"}, {&_sym_attr_modified, "attr_modified"},
      {&_sym_bang, "bang"}, {&_sym_list, "list"}, {&_sym_anything, "anything"}, {&_sym_fix, "fix"},
      {&_sym_box, "box"}, {&_sym_nobox, "nobox"}, {&_sym_typedwrapper, "typedwrapper"},
      {&_sym_filevolume, "filevolume"}, {&_sym_hashtab_entry_new, "hashtab_entry_new"},
      {&_sym_hashtab_entry_free, "hashtab_entry_free"}, {&_sym_hashtab_free, "hashtab_free"},
      {&_sym_P, "#P"}, {&_sym_B, "#B"}, {&_sym_N, "#N"}, {&_sym_newobj, "newobj"}, {&_sym_kel, "kel"},
      {&_sym_zekra, "zekra"},
  };
  // Writes through the stored address, so the global itself is set and the table can vanish when
  // the function returns.
  for (auto &entry : table) *entry.place = gensym(entry.name);
}
