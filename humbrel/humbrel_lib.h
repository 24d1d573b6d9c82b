/* The utility library's exported helpers: clipping and wrapping, rounding, scaling, unit
   conversions and the fader law, with the shared symbols and constants of the hmb externals.
   Whole numbers are signed 32-bit, as the externals' messages carry them. */
#ifndef HUMBREL_LIB_H
#define HUMBREL_LIB_H

#include <stdint.h>

#include "kel/kel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUMBREL_EXPORT __attribute__((visibility("default")))
#define HUMBREL_EQUALPOWER_SIZE 512

HUMBREL_EXPORT extern const double humbrel_glob_pi;
HUMBREL_EXPORT extern const double humbrel_glob_twopi;
/* An equal-power fade: position 0 full gain, 511 silence. */
HUMBREL_EXPORT extern const float humbrel_glob_equalpower[HUMBREL_EQUALPOWER_SIZE];

/* Set by humbrel_init; myip and applescript_result stay null. */
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_buffer;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_nothing;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_int;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_float;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_done;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_prefs_path;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_home_path;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_boot_path;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_myip;
HUMBREL_EXPORT extern t_symbol *humbrel_glob_sym_applescript_result;

/* Makes the shared symbols on its first call; later calls do nothing. Main thread only (the
   externals' main). */
HUMBREL_EXPORT void humbrel_init(void);

HUMBREL_EXPORT double humbrel_anti_denormal(double x);
HUMBREL_EXPORT int32_t humbrel_clip(int32_t x, int32_t lo, int32_t hi);
HUMBREL_EXPORT float humbrel_fclip(float x, float lo, float hi);
HUMBREL_EXPORT double humbrel_dclip(double x, double lo, double hi);
/* One step of wrapping into [lo, hi]: a value further out than one range stays outside. */
HUMBREL_EXPORT int32_t humbrel_onewrap(int32_t x, int32_t lo, int32_t hi);
HUMBREL_EXPORT float humbrel_onefwrap(float x, float lo, float hi);
HUMBREL_EXPORT double humbrel_onedwrap(double x, double lo, double hi);
HUMBREL_EXPORT double humbrel_hz2radians(double hz, int32_t rate);
HUMBREL_EXPORT double humbrel_radians2hz(double radians, int32_t rate);
HUMBREL_EXPORT double humbrel_degrees2radians(double degrees);
HUMBREL_EXPORT double humbrel_radians2degrees(double radians);
/* The feedback gain that makes a delay line of delay ms fall 60 dB in decay seconds. */
HUMBREL_EXPORT float humbrel_decay2fb(float decay, float delay);
HUMBREL_EXPORT float humbrel_a2db(float amplitude);
HUMBREL_EXPORT float humbrel_db2a(float db);
/* The fader law: dB to a position 0..100 and back. */
HUMBREL_EXPORT float humbrel_db2mm(float db);
HUMBREL_EXPORT float humbrel_mm2db(float position);
HUMBREL_EXPORT int32_t humbrel_round(int32_t x);
/* x + 0.5 above zero, else x - 0.5, not truncated: the stored patches rely on these values. */
HUMBREL_EXPORT float humbrel_fround(float x);
HUMBREL_EXPORT double humbrel_dround(double x);
/* Linear mapping of [in_lo, in_hi] onto [out_lo, out_hi]; an empty input range gives out_lo. */
HUMBREL_EXPORT int32_t humbrel_scale(int32_t x, int32_t in_lo, int32_t in_hi, int32_t out_lo, int32_t out_hi);
HUMBREL_EXPORT float humbrel_fscale(float x, float in_lo, float in_hi, float out_lo, float out_hi);
HUMBREL_EXPORT double humbrel_dscale(double x, double in_lo, double in_hi, double out_lo, double out_hi);

#ifdef __cplusplus
}
#endif
#endif
