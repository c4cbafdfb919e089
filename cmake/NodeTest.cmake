# orvane_node_test(NAME <name> FILES <file>... [SERIAL] [TIMEOUT <seconds>]
#                  [INSTALL_PREFIX <dir>] [LABELS <label>...]
#                  [FIXTURES_REQUIRED <fixture>...] [ENVIRONMENT <NAME=VALUE>...])
#   `node --test` over FILES under ctest. The test's helpers are always told
#   this build's folder (ORVANE_BUILD_DIR): without it they look in the
#   checkout's build/, which is another build or none when this one is
#   elsewhere. INSTALL_PREFIX names an install tree (ORVANE_INSTALL_PREFIX).
#   SERIAL runs the files one at a time and the test beside no other, for
#   tests whose programs in a window must not be slowed down by others.
function(orvane_node_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "SERIAL" "NAME;TIMEOUT;INSTALL_PREFIX"
                        "FILES;LABELS;FIXTURES_REQUIRED;ENVIRONMENT")
  set(files)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
  endforeach()
  set(environment "ORVANE_BUILD_DIR=${CMAKE_BINARY_DIR}" ${ARG_ENVIRONMENT})
  if(ARG_INSTALL_PREFIX)
    list(APPEND environment "ORVANE_INSTALL_PREFIX=${ARG_INSTALL_PREFIX}")
  endif()
  set(concurrency)
  if(ARG_SERIAL)
    set(concurrency --test-concurrency=1)
  endif()
  add_test(NAME ${ARG_NAME} COMMAND node --test ${concurrency} ${files})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_SERIAL)
    set_tests_properties(${ARG_NAME} PROPERTIES RUN_SERIAL ON)
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES_REQUIRED)
    set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
  endif()
endfunction()
