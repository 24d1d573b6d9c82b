// Message evaluation: walks atoms that hold several messages (';' names a new receiver, ','
// keeps it), builds each message on the thread's message stack with its dollar atoms replaced,
// and sends it by typed dispatch. One form walks an atom array, the other a message buffer.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "atom_internal.h"
#include "binbuf_internal.h"
#include "eval_internal.h"
#include "kel/kel_alert.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_console.h"
#include "kel/kel_dispatch.h"
#include "kel/kel_obex.h"
#include "kel/kel_symbol.h"

namespace {

// As many atoms as the classic 4000-byte stack held. One stack per thread: the main thread and
// the timer thread in overdrive evaluate at the same time.
constexpr int kStackAtoms = 666;

struct MessageStack {
  t_atom atoms[kStackAtoms];
  t_atom written[kStackAtoms];  // each atom as it was written, before its dollars were replaced
  int top;
};
thread_local MessageStack stack;
thread_local t_evalwritten sending{};

t_symbol *sym_dollar_text(const char *prefix, t_atom_long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, n);
  return gensym(buf);
}

void *dispatch(void *receiver, int start, int n, void *result) {
  t_atom *m = stack.atoms + start;
  if (n <= 0) return result;
  if (m[0].a_type == A_SYM) return typedmess(receiver, m[0].a_w.w_sym, (short)(n - 1), m + 1);
  if (m[0].a_type == A_LONG) return n == 1 ? typedmess(receiver, _sym_int, 1, m) : typedmess(receiver, _sym_list, (short)n, m);
  if (m[0].a_type == A_FLOAT) return n == 1 ? typedmess(receiver, _sym_float, 1, m) : typedmess(receiver, _sym_list, (short)n, m);
  error("badly formed message");
  return result;
}

// Sends the message built at start; while it runs, a buffer's message that held dollar atoms
// can be read back as it was written (a document's box keeps its argument words that way).
void *send(void *receiver, int start, int n, bool dollars, void *result) {
  const t_evalwritten outer = sending;
  sending = dollars ? t_evalwritten{stack.written + start, stack.atoms + start, n, receiver} : t_evalwritten{};
  result = dispatch(receiver, start, n, result);
  sending = outer;
  return result;
}

// The object an atom names as the receiver, or null after the error line.
void *receiver_of(const t_atom &a, short argc, const t_atom *argv) {
  t_symbol *s = nullptr;
  switch (a.a_type) {
    case A_SYM: s = a.a_w.w_sym; break;
    case A_DOLLAR: {
      t_atom_long n = a.a_w.w_long;
      if (n < 1 || n >= argc) error("%s: argument out of range", atom_errortext(&a));
      else if (argv[n].a_type != A_SYM) error("%s: not a symbol", atom_errortext(argv + n));
      else s = argv[n].a_w.w_sym;
      break;
    }
    case A_DOLLSYM:
      s = dollarsym_expand(a.a_w.w_sym->s_name, argc, argv);
      if (!s) error("%s: argument out of range", atom_errortext(&a));
      break;
    default: error("%s: not a symbol", atom_errortext(&a)); break;
  }
  if (!s) return nullptr;
  if (!s->s_thing) {
    error("%s: no such object", s->s_name);
    return nullptr;
  }
  return s->s_thing;
}

// The walk shared by both forms; Reader gives the atom at a position and steps past it.
template <typename Reader, bool Compiled>
void *evaluate(Reader &next, short argc, const t_atom *argv, void *receiver) {
  void *result = nullptr;
  t_atom a;
  bool have = next(a);
  while (have && a.a_type != A_NOTHING) {
    if (a.a_type == A_SEMI) {
      receiver = nullptr;
      have = next(a);
      continue;
    }
    if (a.a_type == A_COMMA) {
      have = next(a);
      continue;
    }
    if (!receiver) {
      receiver = receiver_of(a, argc, argv);
      have = next(a);
      if (!receiver)  // skip the message that would have gone to it
        while (have && a.a_type != A_SEMI && a.a_type != A_COMMA && a.a_type != A_NOTHING) have = next(a);
      continue;
    }
    const int start = stack.top;
    int n = 0;
    bool skip = false, dollars = false;
    for (; have && a.a_type != A_SEMI && a.a_type != A_COMMA && a.a_type != A_NOTHING; have = next(a)) {
      if (skip) continue;
      if (stack.top == kStackAtoms) {
        ouchstring("Message stack overflow");
        skip = true;
        continue;
      }
      t_atom &m = stack.atoms[stack.top];
      stack.written[stack.top] = a;
      dollars = dollars || a.a_type == A_DOLLAR || a.a_type == A_DOLLSYM;
      switch (a.a_type) {
        case A_LONG:
        case A_FLOAT: m = a; break;
        case A_SYM:
          m = a;
          if (!Compiled && a.a_w.w_sym->s_name[0] == '#') eval_placeholder_zero(a.a_w.w_sym->s_name + 1, &m);
          break;
        case A_DOLLAR: {
          t_atom_long k = a.a_w.w_long;
          if (k >= 1 && k < argc) {
            m = argv[k];
          } else {
            if (Compiled) error("\"$\" variable out of range");
            else error("\"$\" variable out of range (%d)", k);
            atom_setsym(&m, sym_dollar_text("$", k));
          }
          break;
        }
        case A_DOLLSYM:
          if (t_symbol *s = dollarsym_expand(a.a_w.w_sym->s_name, argc, argv)) {
            atom_setsym(&m, s);
          } else {
            error(Compiled ? "\"$\" variable out of range" : "\"$\" symbol variable out of range");
            std::string written(1, '$');
            written.append(a.a_w.w_sym->s_name);
            atom_setsym(&m, gensym(written.c_str()));
          }
          break;
        default:
          if (Compiled) error("%s: bad argument", atom_errortext(&a));
          else error("bad argument (%d)", (int)a.a_type);
          skip = true;
          continue;
      }
      stack.top++;
      n++;
    }
    if (!skip) result = send(receiver, start, n, Compiled && dollars, result);
    stack.top = start;
  }
  return result;
}

}  // namespace

t_symbol *dollarsym_expand(const char *text, short argc, const t_atom *argv) {
  if (argc <= 0 || !argv || text[0] < '0' || text[0] > '9') return nullptr;
  int d = text[0] - '0';
  if (d >= argc) return nullptr;
  // Built without a fixed buffer: an argument's text and the rest of the name keep all their
  // characters (up to the symbol table's own limit).
  char arg[2048];
  atom_argtext(argv + d, arg, sizeof arg);
  std::string name(arg);
  name.append(text + 1);
  return gensym(name.c_str());
}

short eval_placeholder_zero(const char *text, t_atom *a) {
  if ((text[0] != 'f' && text[0] != 'i') || text[1] < '1' || text[1] > '9' || text[2]) return 0;
  if (text[0] == 'f') atom_setfloat(a, 0);
  else atom_setlong(a, 0);
  return 1;
}

void *message_eval_atoms(t_atom_long count, const t_atom *atoms, short argc, const t_atom *argv, void *receiver) {
  t_atom_long i = 0;
  auto next = [&](t_atom &a) {
    if (i >= count) return false;
    a = atoms[i++];
    return true;
  };
  return evaluate<decltype(next), false>(next, argc, argv, receiver);
}

// Positions are offsets, read again through the handle for every atom: a method may grow or
// move the buffer while it runs.
void *message_eval_binbuf(t_binbuf *x, short argc, const t_atom *argv, void *receiver) {
  t_atom_long t = 0, v = 0;
  auto next = [&](t_atom &a) { return binbuf_getatom(x, &t, &v, &a) == 0; };
  return evaluate<decltype(next), true>(next, argc, argv, receiver);
}

int message_stack_top() { return stack.top; }

t_evalwritten eval_written() { return sending; }

static std::atomic<t_atom_long> instance_counter{1000};

t_atom_long instance_counter_next() { return instance_counter.fetch_add(1); }

extern "C" void *binbuf_eval(t_binbuf *x, short argc, t_atom *argv, void *receiver) {
  t_atom args[10];
  atom_setlong(args, instance_counter_next());
  for (int i = 1; i < 10; i++) {
    if (argv && i - 1 < argc) args[i] = argv[i - 1];
    else atom_setlong(args + i, 0);
  }
  return message_eval_binbuf(x, 10, args, receiver);
}

void *atombuf_eval(const t_atombuf *x, t_atom_long n, const t_atom *av, void *receiver) {
  if (!x) return nullptr;
  t_atom args[20];
  short argc = 0;
  if (n > 0 && av) {
    atom_setlong(args, 0);
    argc = 1;
    for (t_atom_long i = 0; i < n && argc < 20; i++) args[argc++] = av[i];
  }
  return message_eval_atoms(x->a_argc, x->a_argv, argc, args, receiver);
}

namespace {
binbuf_tablehook table_hook = nullptr;
}

void binbuf_settablehook(binbuf_tablehook hook) { table_hook = hook; }

void *binbuf_evaldocument(t_binbuf *x, short argc, t_atom *argv, void *receiver) {
  char **h = nullptr;
  t_atom_long count = 0;
  if (table_hook && !binbuf_gettable(x, &h, &count, gensym("table"))) return table_hook(h, count);
  // The loader's arguments already begin with argument 0: "$1" is the document's first one.
  return message_eval_binbuf(x, argc, argv, receiver);
}
