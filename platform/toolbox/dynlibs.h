// The font and image libraries, opened by their sonames on first use: the program links none
// of them, so a run that draws no text and writes no image maps none of them.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <png.h>

namespace tbx {

#define TBX_FREETYPE_CALLS(X) \
  X(FT_Init_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) X(FT_Load_Glyph)
#define TBX_FONTCONFIG_CALLS(X)                                                                                  \
  X(FcInit) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger)                \
  X(FcPatternAddBool) X(FcPatternGetString) X(FcPatternGetInteger) X(FcObjectSetBuild) X(FcObjectSetDestroy)   \
  X(FcFontList) X(FcFontSetDestroy) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch)
#define TBX_PNG_CALLS(X)                                                                                         \
  X(png_create_write_struct) X(png_create_info_struct) X(png_set_longjmp_fn) X(png_init_io) X(png_set_IHDR)     \
  X(png_write_info) X(png_write_row) X(png_write_end) X(png_destroy_write_struct) X(png_create_read_struct)    \
  X(png_destroy_read_struct) X(png_get_io_ptr) X(png_error) X(png_longjmp) X(png_sig_cmp) X(png_set_read_fn)    \
  X(png_set_user_limits) X(png_read_info) X(png_get_image_width) X(png_get_image_height) X(png_set_expand)     \
  X(png_set_strip_16) X(png_set_gray_to_rgb) X(png_set_add_alpha) X(png_set_swap_alpha)                        \
  X(png_set_interlace_handling) X(png_read_update_info) X(png_get_rowbytes) X(png_read_row)

#define TBX_CALL_SLOT(name) decltype(&::name) name = nullptr;
struct FreeTypeCalls {
  TBX_FREETYPE_CALLS(TBX_CALL_SLOT)
};
struct FontconfigCalls {
  TBX_FONTCONFIG_CALLS(TBX_CALL_SLOT)
};
struct PngCalls {
  TBX_PNG_CALLS(TBX_CALL_SLOT)
};
#undef TBX_CALL_SLOT

// Each library's entries, opened at the first call (from any thread); null when the library
// or one of its entries is missing, which the first call says on the console.
const FreeTypeCalls *freetype_calls();
const FontconfigCalls *fontconfig_calls();
const PngCalls *png_calls();

}  // namespace tbx
