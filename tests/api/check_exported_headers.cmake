# Checks of the exported headers, run as tests:
#   MODE=names: fails when a name that an internal header declares (a function, a global, a
#     type, a macro) appears in an exported header: externals see only what they may call.
#   MODE=long: fails when C `long` appears outside a comment: its width differs between
#     platforms, so the API uses t_atom_long (or intptr_t where a pointer travels).
# cmake -DMODE=names|long -DPUBLIC_DIRS=<dir;dir> [-DINTERNAL_HEADERS=<a;b>] -P check_exported_headers.cmake

cmake_minimum_required(VERSION 3.25)

# The names the internal headers declare.
set(internal_names "")
foreach(internal IN LISTS INTERNAL_HEADERS)
  file(STRINGS ${internal} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND internal_names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^typedef [^(]*\\(\\*([A-Za-z_][A-Za-z0-9_]*)\\)")
      list(APPEND internal_names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^extern [^(\"]*[ *]([A-Za-z_][A-Za-z0-9_]*)(\\[[^]]*\\])?;")
      list(APPEND internal_names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_ ]*[ *]+([A-Za-z_][A-Za-z0-9_]*)\\(")
      list(APPEND internal_names ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
# Names the implementation reserves (__attribute__ and the like) belong to no module.
list(FILTER internal_names EXCLUDE REGEX "^__")
if(MODE STREQUAL "names" AND NOT internal_names)
  message(FATAL_ERROR "no names found in ${INTERNAL_HEADERS}")
endif()

set(public_headers "")
foreach(dir IN LISTS PUBLIC_DIRS)
  file(GLOB headers ${dir}/*.h)
  list(APPEND public_headers ${headers})
endforeach()
if(NOT public_headers)
  message(FATAL_ERROR "no headers found in ${PUBLIC_DIRS}")
endif()
set(found "")
foreach(header IN LISTS public_headers)
  get_filename_component(short ${header} NAME)
  file(READ ${header} text)
  if(MODE STREQUAL "long")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" code "${text}")
    string(REGEX REPLACE "//[^\n]*" "" code "${code}")
    if(code MATCHES "(^|[^A-Za-z0-9_])long([^A-Za-z0-9_]|$)")
      list(APPEND found "${short}: long")
    endif()
  else()
    foreach(name IN LISTS internal_names)
      # A name followed by a dot is a header's file name (kel_registry.h), not the name.
      if(text MATCHES "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_.]|$)")
        list(APPEND found "${short}: ${name}")
      endif()
    endforeach()
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "the exported headers hold what they must not:\n  ${shown}")
endif()
