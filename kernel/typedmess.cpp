// Typed dispatch: finds the entry that answers a selector, checks and converts the atoms against
// its argument types, and calls the method by its real signature through a thunk made at
// compile time for each signature.
#include <array>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kel/kel_atom.h"
#include "kel/kel_class.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"
#include "kernel_internal.h"

t_object *object_maker = nullptr;

namespace {

thread_local t_object *newest_object = nullptr;

// How a converted argument is passed: in an integer register (a long sign-extended to 64 bits,
// a symbol or an object) or in a floating-point register (a double).
enum ArgKind : uint8_t { kNone = 0, kInt = 1, kDouble = 2 };

constexpr int kMaxWords = 6;   // the most a message may pass
constexpr int kWordList = 7;   // no conversion goes past this many words

// A long travels sign-extended to the full register width, so that a method may declare it
// t_atom_long, int or long and read the same value; a pointer travels as its integer value.
union ArgValue {
  int64_t i;
  double d;
};

// Every signature a message can call (at most six words: each integer one word, each double
// two) has its own thunk that calls the method through a typed function pointer, so no call
// interface is built or interpreted at run time. Thunks are found by the argument kinds read as
// base-3 digits, the last argument lowest.
typedef void *(*Thunk)(method fn, void *self, const ArgValue *v);

template <typename T>
T arg_as(const ArgValue &v) {
  if constexpr (std::is_same_v<T, int64_t>) return v.i;
  else return v.d;
}

template <bool WithObject, typename... A, size_t... I>
void *call_typed(method fn, void *self, const ArgValue *v, std::index_sequence<I...>) {
  if constexpr (WithObject)
    return ((void *(*)(void *, A...))fn)(self, arg_as<A>(v[I])...);
  else
    return ((void *(*)(A...))fn)(arg_as<A>(v[I])...);
}

template <bool WithObject, typename... A>
void *thunk(method fn, void *self, const ArgValue *v) {
  return call_typed<WithObject, A...>(fn, self, v, std::index_sequence_for<A...>{});
}

template <int K>
using KindType = std::conditional_t<K == kInt, int64_t, double>;

template <bool WithObject, int Key, int Words, typename... Acc>
constexpr Thunk thunk_for() {
  if constexpr (Words > kMaxWords)
    return nullptr;  // refused as too long before any call
  else if constexpr (Key == 0)
    return &thunk<WithObject, Acc...>;
  else if constexpr (Key % 3 == 0)
    return nullptr;  // no such signature
  else
    return thunk_for<WithObject, Key / 3, Words + Key % 3, KindType<Key % 3>, Acc...>();
}

constexpr int kKeys = 729;  // 3^6: every sequence of at most six kinds

template <bool WithObject, int... Keys>
constexpr std::array<Thunk, kKeys> thunk_table(std::integer_sequence<int, Keys...>) {
  return {thunk_for<WithObject, Keys, 0>()...};
}

constexpr auto thunks_with_object = thunk_table<true>(std::make_integer_sequence<int, kKeys>{});
constexpr auto thunks_without_object = thunk_table<false>(std::make_integer_sequence<int, kKeys>{});

const char *class_name_of(void *x) { return object_classname(x)->s_name; }

void *call_gimme(void *x, method fn, t_symbol *s, long n, t_atom *av, bool maker) {
  if (maker) {
    void *r = ((void *(*)(t_symbol *, long, t_atom *))fn)(s, n, av);
    newest_object = (t_object *)r;
    return r;
  }
  return ((method_gimme)fn)(x, s, n, av);
}

}  // namespace

extern "C" {

t_object *newest_object_get(void) { return newest_object; }
void newest_object_set(t_object *x) { newest_object = x; }

t_messlist *typedmess_lookup(void *x, t_symbol *s) {
  if (!object_isvalid(x)) {
    post_checkfailed("typedmess: %s: corrupt object", s ? s->s_name : "");
    return nullptr;
  }
  t_messlist *entry1 = messlist_current(((t_object *)x)->o_messlist);
  t_class *c = messlist_class(entry1);
  for (t_messlist *m = entry1; m->m_sym; m++) {
    if (m->m_sym != s) continue;
    if (m->m_type[0] == A_CANT) {
      if (t_messlist *wrapper = class_typedwrapper_get(c, s)) return wrapper;
    }
    return m;
  }
  if (c && !(c->c_flags & CLASS_FLAG_NOATTRIBUTES)) {
    void *attr = nullptr;
    t_atom_long get = 0;
    if (object_attr_method(x, s, &attr, &get) && attr) {
      if (get) return object_method(attr, _sym_usercanget) ? &messlist_attr_getdump : nullptr;
      return object_method(attr, _sym_usercanset) ? &messlist_attr_setvalueof : nullptr;
    }
  }
  for (t_messlist *m = entry1; m->m_sym; m++)
    if (m->m_sym == _sym_anything) return m;
  if (s == _sym_fix)
    for (t_messlist *m = entry1; m->m_sym; m++)
      if (m->m_sym == _sym_int) return m;
  error("%s: doesn't understand \"%s\"", c ? c->c_sym->s_name : "", s ? s->s_name : "");
  return nullptr;
}

void *typedmess_call(void *x, t_messlist *mp, t_symbol *s, short ac, t_atom *av) {
  if (!mp) return nullptr;
  if (ac < 0) ac = 0;
  const bool maker = object_maker && x == object_maker;
  const char *sel = s ? s->s_name : "";
  ArgValue values[kWordList];
  uint8_t kinds[kWordList];
  int nargs = 0;
  int words = 0;
  int next = 0;  // the next atom to consume

  for (int k = 0; k < 8; k++) {
    const int code = (unsigned char)mp->m_type[k];
    if (code == A_NOTHING) break;
    ArgValue v{};
    ArgKind kind = kNone;
    if (next < ac) {
      const t_atom *a = av + next;
      switch (code) {
        case A_LONG:
        case A_DEFLONG:
          kind = kInt;
          if (a->a_type == A_LONG)
            v.i = a->a_w.w_long;
          else if (a->a_type == A_FLOAT)
            v.i = atom_float2long(a->a_w.w_float);
          else if (a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] == '#')
            v.i = 0;
          else {
            error("%s: bad arguments for message \"%s\"", class_name_of(x), sel);
            return nullptr;
          }
          break;
        case A_FLOAT:
        case A_DEFFLOAT:
          kind = kDouble;
          if (a->a_type == A_LONG)
            v.d = a->a_w.w_long;
          else if (a->a_type == A_FLOAT)
            v.d = a->a_w.w_float;
          else if (a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] == '#')
            v.d = 0.0;
          else {
            post("%s: bad arguments for message \"%s\"", class_name_of(x), sel);
            return nullptr;
          }
          break;
        case A_SYM:
        case A_DEFSYM:
          kind = kInt;
          if (a->a_type != A_SYM) {
            post("%s: bad arguments for message \"%s\"", class_name_of(x), sel);
            return nullptr;
          }
          v.i = (intptr_t)a->a_w.w_sym;
          break;
        case A_OBJ:
          kind = kInt;
          if (a->a_type == A_SYM && a->a_w.w_sym) {
            t_object *thing = a->a_w.w_sym->s_thing;
            if (!thing) {
              error("%s: no such object", a->a_w.w_sym->s_name);
              return nullptr;
            }
            if (!object_isvalid(thing)) {
              post_checkfailed("%s: garbage object", a->a_w.w_sym->s_name);
              return nullptr;
            }
            v.i = (intptr_t)thing;
          } else if (a->a_type == A_OBJ) {
            v.i = (intptr_t)a->a_w.w_obj;
          } else {
            error("%s: bad arguments for message \"%s\"", class_name_of(x), sel);
            return nullptr;
          }
          break;
        case A_GIMME:
          return call_gimme(x, mp->m_fun, s, ac - next, av + next, maker);
        default:
          post_checkfailed("unknown message argument type");
          return nullptr;
      }
      next++;
    } else {
      switch (code) {
        case A_DEFLONG: kind = kInt, v.i = 0; break;
        case A_DEFFLOAT: kind = kDouble, v.d = 0.0; break;
        case A_DEFSYM: kind = kInt, v.i = (intptr_t)_sym_nothing; break;
        case A_GIMME: return call_gimme(x, mp->m_fun, s, 0, av ? av + ac : nullptr, maker);
        default:
          error("%s: missing arguments for message \"%s\"", class_name_of(x), sel);
          return nullptr;
      }
    }
    words += kind == kDouble ? 2 : 1;
    if (words > kWordList) break;  // the word list is full: refused below
    values[nargs] = v;
    kinds[nargs++] = kind;
  }
  if (next < ac && words <= kMaxWords)
    post_warning("%s: extra arguments for message \"%s\"", class_name_of(x), sel);
  if (words > kMaxWords) {
    error("%s: message too long (\"%s\")", class_name_of(x), sel);
    return nullptr;
  }

  int key = 0;
  for (int i = 0; i < nargs; i++) key = key * 3 + kinds[i];
  if (maker) {
    void *result = thunks_without_object[key](mp->m_fun, nullptr, values);
    newest_object = (t_object *)result;
    return result;
  }
  return thunks_with_object[key](mp->m_fun, x, values);
}

void *typedmess(void *x, t_symbol *s, short ac, t_atom *av) {
  t_messlist *mp = typedmess_lookup(x, s);
  return mp ? typedmess_call(x, mp, s, ac, av) : nullptr;
}

static t_messlist *first_entry(void *x, t_symbol *s) {
  for (t_messlist *m = messlist_current(((t_object *)x)->o_messlist); m->m_sym; m++)
    if (m->m_sym == s) return m;
  return nullptr;
}

method getfn(void *x, t_symbol *s) {
  if (!object_isvalid(x)) {
    post_checkfailed("getfn (%s): corrupt object", s ? s->s_name : "");
    return (method)nullfn;
  }
  if (t_messlist *m = first_entry(x, s)) return m->m_fun;
  error("%s: doesn't understand \"%s\"", class_name_of(x), s ? s->s_name : "");
  return (method)nullfn;
}

method egetfn(void *x, t_symbol *s) {
  if (!object_isvalid(x)) {
    post_checkfailed("egetfn (%s): corrupt object", s ? s->s_name : "");
    return (method)nullfn;
  }
  t_messlist *m = first_entry(x, s);
  return m ? m->m_fun : (method)nullfn;
}

method zgetfn(void *x, t_symbol *s) {
  if (!object_isvalid(x)) {
    post_checkfailed("zgetfn (%s): corrupt object", s ? s->s_name : "");
    return (method)nullfn;
  }
  t_messlist *m = first_entry(x, s);
  return m ? m->m_fun : nullptr;
}

void *message_vcall(void *x, method f, t_symbol *s, const char *fmt, ...) {
  t_atom atoms[32];
  short n = 0;
  va_list ap;
  va_start(ap, fmt);
  for (const char *p = fmt; p && *p; p++) {
    if (!std::strchr("losf", *p)) continue;
    if (n == 32) {
      post_checkfailed("message_vcall: too many arguments");
      break;
    }
    t_atom *a = &atoms[n++];
    switch (*p) {
      case 'l': a->a_type = A_LONG, a->a_w.w_long = va_arg(ap, t_atom_long); break;
      case 'o': a->a_type = A_OBJ, a->a_w.w_obj = va_arg(ap, t_object *); break;
      case 's': a->a_type = A_SYM, a->a_w.w_sym = va_arg(ap, t_symbol *); break;
      case 'f': a->a_type = A_FLOAT, a->a_w.w_float = (float)va_arg(ap, double); break;
    }
  }
  va_end(ap);
  return f ? ((method_gimme)f)(x, s, n, atoms) : nullptr;
}

}  // extern "C"
