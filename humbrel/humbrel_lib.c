/* The utility library of the hmb externals: numeric helpers and the shared symbols. */
#include "humbrel/humbrel_lib.h"

#include <math.h>

const double humbrel_glob_pi = 3.141592653589793;
const double humbrel_glob_twopi = 6.283185307179586;

/* These pointers are null until humbrel_init has run. hmb.unpack sends the "done" symbol as a
   selector, so its main makes that call before any box can exist. */
t_symbol *humbrel_glob_sym_buffer;
t_symbol *humbrel_glob_sym_nothing;
t_symbol *humbrel_glob_sym_int;
t_symbol *humbrel_glob_sym_float;
t_symbol *humbrel_glob_sym_done;
t_symbol *humbrel_glob_sym_prefs_path;
t_symbol *humbrel_glob_sym_home_path;
t_symbol *humbrel_glob_sym_boot_path;
t_symbol *humbrel_glob_sym_myip;
t_symbol *humbrel_glob_sym_applescript_result;

static unsigned char humbrel_initialized;

/* Each external calls this from its own main, so calls after the first return at once. The flag is
   set last, when every symbol is in place. */
void humbrel_init(void) {
  if (humbrel_initialized) return;
  humbrel_glob_sym_buffer = gensym("buffer~");
  humbrel_glob_sym_nothing = gensym("");
  humbrel_glob_sym_int = gensym("int");
  humbrel_glob_sym_float = gensym("float");
  humbrel_glob_sym_done = gensym("done");
  /* The texts stored patches compare against. */
  humbrel_glob_sym_prefs_path = gensym("Not currently available for Windows version");
  humbrel_glob_sym_home_path = gensym("Not currently available for Windows version");
  humbrel_glob_sym_boot_path = gensym("C:\\");
  humbrel_initialized = 1;
}

/* Flushes values too small to matter: 1e-310 vanishes when added to 1e-18, so the subtraction
   gives 0, while 1.0 absorbs the offset and comes back unchanged. */
double humbrel_anti_denormal(double x) {
  /* volatile: each step is rounded to double, never folded away. */
  volatile double y = x + 1e-18;
  return y - 1e-18;
}

int32_t humbrel_clip(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : x > hi ? hi : x; }
/* A NaN fails both comparisons and passes through unclipped, here and in the double form. */
float humbrel_fclip(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
double humbrel_dclip(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

/* Both bounds belong to the range, so its period is hi - lo + 1. With 0 to 7, 10 becomes 2 and -1
   becomes 7. Just one period is applied: 20 becomes 12, still outside. */
int32_t humbrel_onewrap(int32_t x, int32_t lo, int32_t hi) {
  /* In 64 bits: the steps overflow 32 bits near the ends of the range. */
  int64_t r = x;
  if (x < lo) r = (int64_t)hi + 1 - ((int64_t)lo - x);
  else if (x > hi) r = (int64_t)lo + ((int64_t)x - hi) - 1;
  /* Going through uint32_t reduces an out-of-range result modulo 2^32. */
  return (int32_t)(uint32_t)r;
}
float humbrel_onefwrap(float x, float lo, float hi) {
  if (x < lo) return hi + 1.0f - (lo - x);
  if (x > hi) return lo + (x - hi) - 1.0f;
  return x;
}
double humbrel_onedwrap(double x, double lo, double hi) {
  if (x < lo) return hi + 1.0 - (lo - x);
  if (x > hi) return lo + (x - hi) - 1.0;
  return x;
}

/* Half the rate maps to pi: at 44100, 11025 Hz gives pi / 2. humbrel_radians2hz is the inverse. */
double humbrel_hz2radians(double hz, int32_t rate) { return humbrel_glob_pi / (rate * 0.5) * hz; }
double humbrel_radians2hz(double radians, int32_t rate) { return rate * radians / humbrel_glob_twopi; }
double humbrel_degrees2radians(double degrees) { return degrees * humbrel_glob_pi / 180.0; }
double humbrel_radians2degrees(double radians) { return radians * 180.0 / humbrel_glob_pi; }

/* The gain per pass that loses 60 dB over the decay, with delay in milliseconds and decay in
   seconds. A delay of 500 and a decay of 1 give 10^-1.5, about 0.032; two passes make 0.001. */
float humbrel_decay2fb(float decay, float delay) {
  float ratio = delay * 0.001f / decay;
  float exponent = ratio * -60.0f / 20.0f;
  return powf(10.0f, exponent);
}

float humbrel_a2db(float amplitude) {
  if (amplitude < 0.0f) return 0.0f;
  /* Zero gives minus infinity, which humbrel_db2a turns back into 0. */
  return (float)(20.0 * log10((double)amplitude));
}
float humbrel_db2a(float db) { return powf(10.0f, db / 20.0f); }

/* A fader scale from 0 to 100 in straight segments that meet at their joints; b is the distance
   down from the top. 0 dB gives b = 24, so position 76. */
float humbrel_db2mm(float db) {
  float b;
  if (db >= 10.0f) b = 0.0f;
  else if (db > -10.0f) b = (db - 10.0f) * -2.4f;
  else if (db > -40.0f) b = 48.0f - (db + 10.0f) * 1.2f;
  else if (db > -60.0f) b = 84.0f - (db + 40.0f) * 0.6f;
  else if (db > -200.0f) b = 96.0f - (db + 60.0f) * 0.02857142857142857f;
  else b = 100.0f;
  return 100.0f - b;
}

/* Inverts humbrel_db2mm segment by segment, with reciprocal slopes: position 76 gives b = 24 and
   10 - 10 = 0 dB. Positions outside 0 to 100 are held at -200 and 10 dB. */
float humbrel_mm2db(float position) {
  float b = 100.0f - position;
  if (position <= 0.0f) return -200.0f;
  if (position < 4.0f) return -60.0f - (b - 96.0f) * 35.0f;
  if (position < 16.0f) return -40.0f - (b - 84.0f) * 1.6666666666666667f;
  if (position < 52.0f) return -10.0f - (b - 48.0f) * 0.8333333333333334f;
  if (position < 100.0f) return 10.0f - b * 0.4166666666666667f;
  return 10.0f;
}

int32_t humbrel_round(int32_t x) { return (int32_t)(x > 0 ? x + 0.5 : x - 0.5); }
float humbrel_fround(float x) { return x > 0.0f ? x + 0.5f : x - 0.5f; }
double humbrel_dround(double x) { return x > 0.0 ? x + 0.5 : x - 0.5; }

double humbrel_dscale(double x, double in_lo, double in_hi, double out_lo, double out_hi) {
  /* Equal input bounds would divide by zero. */
  if (in_hi == in_lo) return out_lo;
  /* Not clipped: an x outside the input bounds extrapolates past the output bounds. */
  return out_lo + ((x - in_lo) * (1.0 / (in_hi - in_lo))) * (out_hi - out_lo);
}

float humbrel_fscale(float x, float in_lo, float in_hi, float out_lo, float out_hi) {
  if (in_hi == in_lo) return out_lo;
  float reciprocal = 1.0f / (in_hi - in_lo);
  float part = (x - in_lo) * reciprocal;
  return out_lo + part * (out_hi - out_lo);
}

int32_t humbrel_scale(int32_t x, int32_t in_lo, int32_t in_hi, int32_t out_lo, int32_t out_hi) {
  double r = humbrel_dscale(x, in_lo, in_hi, out_lo, out_hi);
  /* Clamped before the conversion: a result outside 32 bits has no defined conversion. */
  if (!(r > -2147483648.0)) return r != r ? out_lo : INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  /* The fraction is cut toward zero: 1 from 0..3 to 0..10 is 3.33 and gives 3. */
  return (int32_t)r;
}
