// The font and image libraries opened by their sonames, their entries resolved by name.
#include "dynlibs.h"

#include <dlfcn.h>


#include "ui_internal.h"

namespace tbx {
namespace {

// Opens a library and resolves every slot of its table; on failure says why once, on the
// console, with what goes without it.
template <typename Calls>
const Calls *open_library(const char *soname, const char *without, void (*resolve)(void *, Calls &, const char **)) {
  void *lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char *why = dlerror();
    dialog_console(true, "can't load %s (%s): %s", soname, why ? why : "unknown reason", without);
    return nullptr;
  }
  static Calls calls;
  const char *missing = nullptr;
  resolve(lib, calls, &missing);
  if (missing) {
    dialog_console(true, "%s lacks %s: %s", soname, missing, without);
    dlclose(lib);
    return nullptr;
  }
  return &calls;
}

#define TBX_RESOLVE(name)                                                   \
  c.name = reinterpret_cast<decltype(c.name)>(dlsym(lib, #name));           \
  if (!c.name && !*missing) *missing = #name;

void resolve_freetype(void *lib, FreeTypeCalls &c, const char **missing) { TBX_FREETYPE_CALLS(TBX_RESOLVE) }
void resolve_fontconfig(void *lib, FontconfigCalls &c, const char **missing) { TBX_FONTCONFIG_CALLS(TBX_RESOLVE) }
void resolve_png(void *lib, PngCalls &c, const char **missing) { TBX_PNG_CALLS(TBX_RESOLVE) }

#undef TBX_RESOLVE

}  // namespace

const FreeTypeCalls *freetype_calls() {
  static const FreeTypeCalls *calls =
      open_library<FreeTypeCalls>("libfreetype.so.6", "text is drawn without glyphs", resolve_freetype);
  return calls;
}

const FontconfigCalls *fontconfig_calls() {
  static const FontconfigCalls *calls =
      open_library<FontconfigCalls>("libfontconfig.so.1", "text is drawn without glyphs", resolve_fontconfig);
  return calls;
}

const PngCalls *png_calls() {
  static const PngCalls *calls = open_library<PngCalls>("libpng16.so.16", "no PNG file is written", resolve_png);
  return calls;
}

}  // namespace tbx
