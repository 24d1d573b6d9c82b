// The expression language's function table: arithmetic, floating-point, random, table and
// sysex-checksum functions.
#include <cmath>

#include "objects/expr_internal.h"
#include "kel/kel_utils.h"
#include "objects/objects_internal.h"

namespace {

// Supplies the functions callable from an expression. Each one receives its evaluated arguments
// and writes a typed result through r; the table ex_funcs at the end ties name, function and
// argument count together. Functions on tables resolve their first argument through table_of,
// which reports a bad name, and they give 0 in that case.
bool either_flt(const ex_ex *a) { return a[0].type == ET_FLT || a[1].type == ET_FLT; }
bool less(const ex_ex *a) { return either_flt(a) ? ex_fval(a[0]) < ex_fval(a[1]) : ex_ival(a[0]) < ex_ival(a[1]); }

// Returns the chosen argument with its own type, so min(2, 2.5) is the int 2. On a tie the second
// argument wins, here and in f_max.
void f_min(int32_t, const ex_ex *a, ex_ex *r) { *r = less(a) ? a[0] : a[1]; }
void f_max(int32_t, const ex_ex *a, ex_ex *r) {
  bool greater = either_flt(a) ? ex_fval(a[0]) > ex_fval(a[1]) : ex_ival(a[0]) > ex_ival(a[1]);
  *r = greater ? a[0] : a[1];
}
void f_int(int32_t, const ex_ex *a, ex_ex *r) { *r = ex_int(ex_ival(a[0])); }
void f_float(int32_t, const ex_ex *a, ex_ex *r) { *r = ex_flt(ex_fval(a[0])); }
// Computed in double and converted back when both arguments are ints: pow(2, 10) gives the int
// 1024, pow(2., 10) a float.
void f_pow(int32_t, const ex_ex *a, ex_ex *r) {
  double p = std::pow(ex_fval(a[0]), ex_fval(a[1]));
  *r = either_flt(a) ? ex_flt(p) : ex_int(f2i(p));
}

template <double (*F)(double)>
void f_math(int32_t, const ex_ex *a, ex_ex *r) {
  *r = ex_flt(F(ex_fval(a[0])));
}
// These wrappers give each function a single double signature; the std names are overloaded and do
// not fit f_math's template parameter as plainly.
double d_sqrt(double x) { return std::sqrt(x); }
double d_exp(double x) { return std::exp(x); }
double d_log10(double x) { return std::log10(x); }
double d_log(double x) { return std::log(x); }
double d_sin(double x) { return std::sin(x); }
double d_cos(double x) { return std::cos(x); }
double d_tan(double x) { return std::tan(x); }
double d_asin(double x) { return std::asin(x); }
double d_acos(double x) { return std::acos(x); }
double d_atan(double x) { return std::atan(x); }
double d_sinh(double x) { return std::sinh(x); }
double d_cosh(double x) { return std::cosh(x); }
double d_tanh(double x) { return std::tanh(x); }
void f_atan2(int32_t, const ex_ex *a, ex_ex *r) { *r = ex_flt(std::atan2(ex_fval(a[0]), ex_fval(a[1]))); }

// 0 and negative numbers give 0; the product wraps in 32 bits and, once 0, stays 0.
void f_fact(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t n = ex_ival(a[0]);
  int32_t p = n >= 1 ? 1 : 0;
  // The product wraps from 13 on, where it is 1932053504, and reaches 0 at 34, so stopping at 0
  // keeps a huge n from looping on.
  for (int32_t k = 2; k <= n && p != 0; k++) p = i32_mul(p, k);
  *r = ex_int(p);
}

// 15 random bits from the runtime's shared generator.
int32_t next_random15() { return (int32_t)((rerand() >> 16) & 0x7fff); }
void f_random(int32_t, const ex_ex *a, ex_ex *r) {
  // Cutting the bounds to 16 bits keeps the product in range: the widest span, 65535, times 32767
  // is 2147385345, just under the int32_t limit. The upper bound is excluded: for 0 and 10 the
  // largest draw gives 327670 >> 15, which is 9.
  int32_t lo = (int16_t)ex_ival(a[0]), hi = (int16_t)ex_ival(a[1]);
  *r = ex_int(lo + (((hi - lo) * next_random15()) >> 15));
}

void f_abs(int32_t, const ex_ex *a, ex_ex *r) {
  if (a[0].type == ET_FLT) *r = ex_flt(std::fabs((double)a[0].v.f));
  else if (a[0].type == ET_INT) *r = ex_int(i32_abs(a[0].v.i));
  else *r = a[0];
}

// The table named by a function's first argument: null after the console message.
bool table_of(const char *fn, const ex_ex &arg, int32_t **vals, int32_t *size) {
  if (arg.type != ET_SYM || !arg.v.s) return error("expr: %s: need a table name", fn), false;
  if (!ex_tableget(arg.v.s, vals, size)) return error("no such table '%s'", arg.v.s->s_name), false;
  // A table without data counts as empty, so the loops over it never touch a null pointer.
  if (*size < 0 || !*vals) *size = 0;
  return true;
}
int32_t sum_range(const int32_t *vals, int32_t lo, int32_t hi) {
  int32_t s = 0;
  for (int32_t k = lo; k < hi; k++) s = i32_add(s, vals[k]);
  return s;
}

void f_size(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t *v, n;
  *r = ex_int(table_of("size", a[0], &v, &n) ? n : 0);
}
void f_sum(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t *v, n;
  *r = ex_int(table_of("sum", a[0], &v, &n) ? sum_range(v, 0, n) : 0);
}
// The test for n guards the division; the average is an int, so elements 1, 2 and 4 give 2.
void f_avg(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t *v, n;
  *r = ex_int(table_of("avg", a[0], &v, &n) && n > 0 ? i32_div(sum_range(v, 0, n), n) : 0);
}
// The sum of lo..hi-1 with lo below 0 as 0 and hi of -1 or beyond the size as the size; the
// average divides by hi - lo as given after that adjustment.
bool range_sum(const char *fn, const ex_ex *a, int32_t *sum, int32_t *span) {
  int32_t *v, n;
  *sum = 0, *span = 0;
  if (!table_of(fn, a[0], &v, &n)) return false;
  if (a[1].type != ET_INT || a[2].type != ET_INT)
    return error("expr: %s: boundries have to be int values", fn), false;
  int32_t lo = a[1].v.i < 0 ? 0 : a[1].v.i, hi = a[2].v.i;
  // With a table of 8, bounds of 2 and -1 become 2 and 8, a span of 6. Other negative upper bounds
  // stay as they are and give a sum of 0.
  if (hi == -1 || hi > n) hi = n;
  *sum = lo < hi ? sum_range(v, lo, hi) : 0;
  *span = i32_sub(hi, lo);
  return true;
}
void f_Sum(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t s, span;
  // The result can be ignored, as range_sum sets the sum to 0 before anything fails.
  range_sum("Sum", a, &s, &span);
  *r = ex_int(s);
}
void f_Avg(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t s, span;
  bool ok = range_sum("Avg", a, &s, &span);
  *r = ex_int(ok && span > 0 ? i32_div(s, span) : 0);
}
void f_store(int32_t, const ex_ex *a, ex_ex *r) {
  int32_t *v, n;
  *r = ex_int(0);
  if (!table_of("store", a[0], &v, &n)) return;
  if (a[1].type != ET_INT || a[2].type != ET_INT) return void(error("expr: store: arguments have to be integer"));
  // A negative index writes element 0 and a large one wraps: 10 in a table of 8 writes element 2.
  // The test for n guards the remainder. The result is the value even when an empty table takes
  // nothing.
  if (n > 0) ex_tablestore_put(a[0].v.s, a[1].v.i < 0 ? 0 : a[1].v.i % n, a[2].v.i);
  *r = ex_int(a[2].v.i);
}

// Asks the sysex formatter bound to __sxformat__ for the checksum byte of its message.
void f_checksum(int32_t, const ex_ex *a, ex_ex *r) {
  *r = ex_int(0);
  t_object *fmt = gensym("__sxformat__")->s_thing;
  method m = fmt ? zgetfn(fmt, gensym("checksum")) : nullptr;
  if (!m) return void(error("checksum: no current object"));
  // Starts at 0, which is the result if the method writes nothing.
  unsigned char byte = 0;
  using checksum_fn = void (*)(void *, t_atom_long, t_atom_long, t_atom_long, unsigned char *);
  ((checksum_fn)m)(fmt, ex_ival(a[0]), ex_ival(a[1]), ex_ival(a[2]), &byte);
  *r = ex_int(byte);
}
// Only the lowest bit counts: 3 gives 127 and 2 gives 0.
void f_bitfill(int32_t, const ex_ex *a, ex_ex *r) { *r = ex_int(ex_ival(a[0]) & 1 ? 127 : 0); }

}  // namespace

// ex_eval evaluates as many arguments as the count says, so it must cover each index the function
// reads and stay within 10. Names differ by case: sum and avg take a whole table, Sum and Avg a
// range. Both ln and log are the natural logarithm.
const ex_func ex_funcs[] = {
    {"min", f_min, 2},        {"max", f_max, 2},           {"int", f_int, 1},
    {"float", f_float, 1},    {"pow", f_pow, 2},           {"sqrt", f_math<d_sqrt>, 1},
    {"exp", f_math<d_exp>, 1}, {"log10", f_math<d_log10>, 1}, {"ln", f_math<d_log>, 1},
    {"log", f_math<d_log>, 1}, {"sin", f_math<d_sin>, 1},   {"cos", f_math<d_cos>, 1},
    {"tan", f_math<d_tan>, 1}, {"asin", f_math<d_asin>, 1}, {"acos", f_math<d_acos>, 1},
    {"atan", f_math<d_atan>, 1}, {"atan2", f_atan2, 2},    {"sinh", f_math<d_sinh>, 1},
    {"cosh", f_math<d_cosh>, 1}, {"tanh", f_math<d_tanh>, 1}, {"fact", f_fact, 1},
    {"random", f_random, 2},  {"abs", f_abs, 1},           {"size", f_size, 1},
    {"sum", f_sum, 1},        {"Sum", f_Sum, 3},           {"avg", f_avg, 1},
    {"Avg", f_Avg, 3},        {"store", f_store, 3},       {"checksum", f_checksum, 3},
    {"bitfill", f_bitfill, 1}};
const int ex_nfuncs = (int)(sizeof ex_funcs / sizeof ex_funcs[0]);
