# How the runtime library, the libraries that call it and the externals are linked.

# Libraries and externals name every library they call, so an unresolved name fails the
# build, not the load. clang links its sanitizers' runtimes into programs only, leaving a
# sanitized library's calls into them unresolved until it is loaded: no check there.
set(KEL_NO_UNDEFINED LINKER:--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KEL_SANITIZE OR KEL_TSAN OR KEL_FUZZ))
  set(KEL_NO_UNDEFINED "")
endif()

# A loadable module that calls the runtime's API: named <name>.kle in folder, exporting only
# its entry "main" (the version script hides every other name, whatever the sources' visibility),
# every name resolved at link time. It finds the libraries it links in its
# own folder first (where a collective extracts them beside it), then where the build put them
# relative to it; the runtime library is the one the program has already loaded.
function(kel_external target folder)
  set_property(GLOBAL APPEND PROPERTY KEL_EXTERNALS ${target})
  target_link_libraries(${target} PRIVATE kel_api)
  target_link_options(${target} PRIVATE ${KEL_NO_UNDEFINED}
    LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/external.map)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".kle"
    BUILD_RPATH "$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${folder}
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/external.map)
endfunction()
