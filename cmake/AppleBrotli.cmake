# Brotli on macOS. Homebrew's libraries (through pkg-config) serve when they
# hold every architecture the build is for. Homebrew builds for the Mac it
# runs on only, so an x86-64 build on Apple silicon, or a universal one,
# builds brotli from its release sources for exactly CMAKE_OSX_ARCHITECTURES,
# and PkgConfig::BROTLIDEC and PkgConfig::BROTLIENC then stand for those.
pkg_check_modules(BROTLIDEC IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC IMPORTED_TARGET libbrotlienc)

set(_orvane_brotli_fits ${BROTLIDEC_FOUND})
if(NOT BROTLIENC_FOUND)
  set(_orvane_brotli_fits FALSE)
endif()
if(_orvane_brotli_fits)
  foreach(library IN LISTS BROTLIDEC_LINK_LIBRARIES BROTLIENC_LINK_LIBRARIES)
    execute_process(COMMAND lipo -archs "${library}" OUTPUT_VARIABLE archs
                    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(archs)
    foreach(arch IN LISTS CMAKE_OSX_ARCHITECTURES)
      if(failed OR NOT arch IN_LIST archs)
        set(_orvane_brotli_fits FALSE)
      endif()
    endforeach()
  endforeach()
endif()

if(NOT _orvane_brotli_fits)
  message(STATUS "Building brotli for ${CMAKE_OSX_ARCHITECTURES} from its sources")
  include(FetchContent)
  FetchContent_Declare(brotli GIT_REPOSITORY https://github.com/google/brotli.git
                       GIT_TAG v1.1.0 GIT_SHALLOW TRUE)
  set(BUILD_SHARED_LIBS OFF)
  set(BROTLI_DISABLE_TESTS ON CACHE BOOL "" FORCE)
  FetchContent_MakeAvailable(brotli)
  foreach(part dec enc)
    string(TOUPPER "${part}" upper)
    if(NOT TARGET PkgConfig::BROTLI${upper})
      add_library(PkgConfig::BROTLI${upper} INTERFACE IMPORTED)
    endif()
    set_target_properties(PkgConfig::BROTLI${upper} PROPERTIES
      INTERFACE_LINK_LIBRARIES brotli${part}
      INTERFACE_INCLUDE_DIRECTORIES "${brotli_SOURCE_DIR}/c/include"
      INTERFACE_LINK_DIRECTORIES ""
      INTERFACE_LINK_OPTIONS ""
      INTERFACE_COMPILE_OPTIONS "")
  endforeach()
endif()
