# Brotli on macOS, always built from its release sources and linked
# statically, for the program's architectures and the Mac's own (for
# asset-pack): a program linking Homebrew's brotli by its absolute path
# would not start on a Mac without Homebrew, and would inherit Homebrew's
# minimum macOS instead of CMAKE_OSX_DEPLOYMENT_TARGET.
# PkgConfig::BROTLIDEC and PkgConfig::BROTLIENC stand for the static
# libraries, as pkg-config's targets do on Linux.
include(FetchContent)
FetchContent_Declare(brotli GIT_REPOSITORY https://github.com/google/brotli.git
                     GIT_TAG v1.1.0 GIT_SHALLOW TRUE)
# brotli's option(BUILD_SHARED_LIBS ... ON) keeps this value only under CMP0077.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(BROTLI_DISABLE_TESTS ON CACHE BOOL "" FORCE)
FetchContent_MakeAvailable(brotli)
unset(BUILD_SHARED_LIBS)
unset(CMAKE_POLICY_DEFAULT_CMP0077)
foreach(part common dec enc)
  get_target_property(type brotli${part} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "brotli${part} was configured as ${type}; the program links it statically")
  endif()
endforeach()
orvane_tools_for_this_mac(brotlicommon brotlidec brotlienc)
foreach(part dec enc)
  string(TOUPPER "${part}" upper)
  add_library(PkgConfig::BROTLI${upper} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::BROTLI${upper} PROPERTIES
    INTERFACE_LINK_LIBRARIES brotli${part}
    INTERFACE_INCLUDE_DIRECTORIES "${brotli_SOURCE_DIR}/c/include")
endforeach()
