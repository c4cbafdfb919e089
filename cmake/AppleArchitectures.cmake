# The architectures of a macOS build. The program is built for
# CMAKE_OSX_ARCHITECTURES (x86-64 by default), whatever the Mac building it
# is; the tools the build runs (asset-pack) are built for that Mac itself, so
# that no step needs Rosetta, and what they link holds both.

# The Mac's own architecture, as uname -m gives it: "arm64" or "x86_64".
set(ORVANE_HOST_ARCH "${CMAKE_HOST_SYSTEM_PROCESSOR}")
set(ORVANE_TOOL_ARCHS ${CMAKE_OSX_ARCHITECTURES})
if(NOT ORVANE_HOST_ARCH IN_LIST ORVANE_TOOL_ARCHS)
  list(APPEND ORVANE_TOOL_ARCHS "${ORVANE_HOST_ARCH}")
endif()

# orvane_missing_archs(<result> <library>...): in <result>, "" when every
# library holds every architecture of the build (lipo -archs), otherwise a
# description of the first that does not. Homebrew's libraries, for one, are
# built for the Mac they were installed on only.
function(orvane_missing_archs result)
  foreach(library IN LISTS ARGN)
    execute_process(COMMAND lipo -archs "${library}" OUTPUT_VARIABLE archs
                    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(archs)
    foreach(arch IN LISTS CMAKE_OSX_ARCHITECTURES)
      if(failed OR NOT arch IN_LIST archs)
        list(JOIN archs " and " held)
        if(failed OR held STREQUAL "")
          set(held "no architecture lipo can read")
        endif()
        set(${result} "${library} holds ${held}, not ${arch}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

# orvane_tools_for_this_mac(<target>...): built for the Mac itself, and for
# the program's architectures too when they are libraries the program links.
function(orvane_tools_for_this_mac)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES OSX_ARCHITECTURES "${ORVANE_HOST_ARCH}")
    else()
      set_target_properties(${target} PROPERTIES OSX_ARCHITECTURES "${ORVANE_TOOL_ARCHS}")
    endif()
  endforeach()
endfunction()
