# The Linux desktop program: GTK 4 and WebKitGTK 6.0, with the GStreamer
# source plugin that serves videos to WebKit's media player.
#
# A program is built together with its plugin: the program looks for the
# plugin folder beside itself (build tree) or under lib/orvane-system/ (install
# tree), and the plugin links the same asset table as the program.

pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkitgtk-6.0)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
pkg_check_modules(GSTREAMER_BASE REQUIRED IMPORTED_TARGET gstreamer-base-1.0)

set(ORVANE_LINUX_DIR "${CMAKE_CURRENT_LIST_DIR}")
include(GNUInstallDirs)

# orvane_linux_program(<exe> <dir> [TABLE <library> <name>] [DEFINES ...])
#   <exe> in <dir>, its plugin in <dir>/gstreamer-1.0. TABLE names an asset
#   table made by orvane_add_asset_table to serve instead of the embedded one.
function(orvane_linux_program exe dir)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "TABLE;DEFINES")
  set(defines ${ARG_DEFINES})
  if(ARG_TABLE)
    list(GET ARG_TABLE 0 table_lib)
    list(GET ARG_TABLE 1 table_name)
    list(APPEND defines "ORVANE_ASSET_TABLE_HEADER=\"${table_name}_assets.h\""
                        "ORVANE_ASSET_TABLE_NAME=${table_name}")
    set_target_properties(${table_lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(assets ${table_lib})
  else()
    set(assets orvane_assets)
  endif()

  add_executable(${exe}
    "${ORVANE_LINUX_DIR}/main.cpp"
    "${ORVANE_LINUX_DIR}/shell_linux.cpp"
    "${ORVANE_LINUX_DIR}/media_paths_linux.cpp")
  target_compile_definitions(${exe} PRIVATE ${defines})
  target_link_libraries(${exe} PRIVATE ${assets} orvane_core PkgConfig::GTK4 PkgConfig::WEBKITGTK
                        Threads::Threads orvane_warnings)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")

  add_library(${exe}-gst MODULE "${ORVANE_LINUX_DIR}/gst_asset_src_linux.cpp")
  target_compile_definitions(${exe}-gst PRIVATE ${defines})
  target_link_libraries(${exe}-gst PRIVATE ${assets} orvane_core PkgConfig::GSTREAMER
                        PkgConfig::GSTREAMER_BASE orvane_warnings)
  target_link_options(${exe}-gst PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  set_target_properties(${exe}-gst PROPERTIES
    OUTPUT_NAME gstorvanesrc
    LIBRARY_OUTPUT_DIRECTORY "${dir}/gstreamer-1.0"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The program is only useful with its plugin beside it.
  add_dependencies(${exe} ${exe}-gst)
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# The shipped program.
orvane_linux_program(orvane-system "${CMAKE_BINARY_DIR}/host")

# ---- install layout ----------------------------------------------------------

# The plugin folder is fixed relative to bin/ (see media_paths_linux.cpp), so it
# does not follow a multiarch libdir.
install(TARGETS orvane-system RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS orvane-system-gst LIBRARY DESTINATION lib/orvane-system/gstreamer-1.0)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/com.halvic.orvanesystem.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME com.halvic.orvanesystem.svg)
install(FILES "${PROJECT_SOURCE_DIR}/icons/32x32.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps"
        RENAME com.halvic.orvanesystem.png)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps"
        RENAME com.halvic.orvanesystem.png)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128@2x.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME com.halvic.orvanesystem.png)

# ---- test and benchmark builds -------------------------------------------------

if(ORVANE_TESTS OR ORVANE_BENCH)
  # The same shell over a small fixture site: a page that shows what it sees
  # in colours, and a short video.
  orvane_add_asset_table(orvane_host_fixture_table hostfixture
    DIRS "${PROJECT_SOURCE_DIR}/tests/host/fixtures/site")
  orvane_linux_program(orvane-system-fixture "${CMAKE_BINARY_DIR}/host/fixture"
    TABLE orvane_host_fixture_table hostfixture)
endif()

if(ORVANE_TESTS)
  set(_host_tests "${PROJECT_SOURCE_DIR}/tests/host")
  # Makes thread creation fail, for the start-up failure test.
  add_library(orvane-fail-thread MODULE "${_host_tests}/fail_thread_shim.c")
  set_target_properties(orvane-fail-thread PROPERTIES
    PREFIX "" OUTPUT_NAME fail-thread LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/fixture")
  add_dependencies(orvane-system-fixture orvane-fail-thread)

  pkg_check_modules(HOST_GTEST REQUIRED IMPORTED_TARGET gtest_main)
  add_executable(host_media_paths_tests "${_host_tests}/media_paths_test.cpp"
                 "${ORVANE_LINUX_DIR}/media_paths_linux.cpp")
  target_include_directories(host_media_paths_tests PRIVATE "${ORVANE_LINUX_DIR}")
  target_link_libraries(host_media_paths_tests PRIVATE PkgConfig::HOST_GTEST orvane_warnings)
  add_test(NAME host_media_paths COMMAND host_media_paths_tests)
  set_tests_properties(host_media_paths PROPERTIES TIMEOUT 30 LABELS host)
  set(_host_install "${CMAKE_BINARY_DIR}/host-install-test")
  # The install tree the smoke test runs too.
  add_test(NAME host_install
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${_host_install}")
  set_tests_properties(host_install PROPERTIES FIXTURES_SETUP host_installed TIMEOUT 60 LABELS host)
  add_test(NAME host_window
    COMMAND node --test --test-concurrency=1 "${_host_tests}/window.test.mjs")
  add_test(NAME host_smoke
    COMMAND node --test --test-concurrency=1 "${_host_tests}/smoke.test.mjs")
  set_tests_properties(host_smoke PROPERTIES FIXTURES_REQUIRED host_installed)
  add_test(NAME host_demo_video
    COMMAND node --test --test-concurrency=1 "${_host_tests}/demo-video.test.mjs")
  set_tests_properties(host_window host_smoke host_demo_video PROPERTIES
    ENVIRONMENT "ORVANE_BUILD_DIR=${CMAKE_BINARY_DIR};ORVANE_INSTALL_PREFIX=${_host_install}"
    TIMEOUT 300 LABELS host RUN_SERIAL ON)
endif()

if(ORVANE_BENCH)
  # The program with a first-frame report on standard error, and the engine's
  # floor: a bare WebKitGTK window serving the same bytes.
  orvane_linux_program(orvane-system-probe "${CMAKE_BINARY_DIR}/host/probe"
    DEFINES ORVANE_FIRST_FRAME_PROBE)
  add_executable(startup-floor "${PROJECT_SOURCE_DIR}/bench/startup-floor.cpp")
  target_link_libraries(startup-floor PRIVATE orvane_assets orvane_core PkgConfig::GTK4
                        PkgConfig::WEBKITGTK orvane_warnings)
  set_target_properties(startup-floor PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/probe")
endif()
