# The Linux desktop program: GTK 4 and WebKitGTK 6.0, with the GStreamer
# source plugin that serves videos to WebKit's media player.
#
# A program is built together with its plugin: the program looks for the
# plugin folder beside itself (build tree) or under lib/orvane-system/ (install
# tree). The plugin holds the program's videos and the program the rest.

pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET gtk4)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkitgtk-6.0)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
pkg_check_modules(GSTREAMER_BASE REQUIRED IMPORTED_TARGET gstreamer-base-1.0)

include(GNUInstallDirs)

# orvane_shell(<exe> <table> [INSTALL]): the GTK shell's sources for the
# program <exe> and, in gstreamer-1.0/ beside it, the GStreamer plugin that
# serves <table>'s media (<table>_media).
function(orvane_shell exe table)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "INSTALL" "" "")
  target_sources(${exe} PRIVATE "${ORVANE_HOST_DIR}/shell_linux.cpp"
                 "${ORVANE_HOST_DIR}/gl_renderer_linux.cpp" "${ORVANE_HOST_DIR}/media_paths_linux.cpp")
  target_link_libraries(${exe} PRIVATE PkgConfig::GTK4 PkgConfig::WEBKITGTK PkgConfig::EPOXY)
  get_target_property(dir ${exe} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  add_library(${exe}-gst MODULE "${ORVANE_HOST_DIR}/gst_asset_src_linux.cpp")
  target_link_libraries(${exe}-gst PRIVATE ${table}_media orvane_core PkgConfig::GSTREAMER
                        PkgConfig::GSTREAMER_BASE orvane_warnings)
  target_link_options(${exe}-gst PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  set_target_properties(${exe}-gst PROPERTIES
    OUTPUT_NAME gstorvanesrc
    LIBRARY_OUTPUT_DIRECTORY "${dir}/gstreamer-1.0"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The program is only useful with its plugin beside it.
  add_dependencies(${exe} ${exe}-gst)

  if(ARG_INSTALL)
    # The plugin folder is fixed relative to bin/ (see media_paths_linux.cpp),
    # so it does not follow a multiarch libdir.
    install(TARGETS ${exe} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(TARGETS ${exe}-gst LIBRARY DESTINATION lib/orvane-system/gstreamer-1.0)
  endif()
endfunction()

# ---- install layout ----------------------------------------------------------

install(FILES "${PROJECT_SOURCE_DIR}/packaging/com.halvic.orvanesystem.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME ${ORVANE_IDENTIFIER}.svg)
install(FILES "${PROJECT_SOURCE_DIR}/icons/32x32.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps"
        RENAME ${ORVANE_IDENTIFIER}.png)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps"
        RENAME ${ORVANE_IDENTIFIER}.png)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128@2x.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME ${ORVANE_IDENTIFIER}.png)

# ---- test and benchmark builds -------------------------------------------------

if(ORVANE_TESTS OR ORVANE_BENCH)
  # The same shell over a small fixture site: a page that shows what it sees
  # in colours, and a short video.
  orvane_add_asset_table(orvane_host_fixture_table hostfixture PROGRAM MEDIA_APART
    DIRS "${PROJECT_SOURCE_DIR}/tests/host/fixtures/site")
  orvane_program(TARGET orvane-system-fixture TABLE orvane_host_fixture_table
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/fixture")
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
                 "${ORVANE_HOST_DIR}/media_paths_linux.cpp")
  target_include_directories(host_media_paths_tests PRIVATE "${ORVANE_HOST_DIR}")
  target_link_libraries(host_media_paths_tests PRIVATE PkgConfig::HOST_GTEST orvane_warnings)
  add_test(NAME host_media_paths COMMAND host_media_paths_tests)
  add_executable(host_gl_renderer_tests "${_host_tests}/gl_renderer_test.cpp"
                 "${ORVANE_HOST_DIR}/gl_renderer_linux.cpp")
  target_include_directories(host_gl_renderer_tests PRIVATE "${ORVANE_HOST_DIR}")
  target_link_libraries(host_gl_renderer_tests PRIVATE PkgConfig::HOST_GTEST PkgConfig::GTK4
                        PkgConfig::EPOXY orvane_warnings)
  add_test(NAME host_gl_renderer COMMAND host_gl_renderer_tests)
  set_tests_properties(host_gl_renderer PROPERTIES TIMEOUT 30 LABELS host)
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
  # Two minutes of the game with presses, where WebKit's GPU canvas used to
  # kill the web process.
  add_test(NAME host_gameplay
    COMMAND node --test --test-concurrency=1 "${_host_tests}/gameplay.test.mjs")
  add_test(NAME host_demo_video
    COMMAND node --test --test-concurrency=1 "${_host_tests}/demo-video.test.mjs")
  set_tests_properties(host_window host_smoke host_gameplay host_demo_video PROPERTIES
    ENVIRONMENT "ORVANE_BUILD_DIR=${CMAKE_BINARY_DIR};ORVANE_INSTALL_PREFIX=${_host_install}"
    TIMEOUT 300 LABELS host RUN_SERIAL ON)
endif()

if(ORVANE_BENCH)
  # The program with a first-frame report on standard error, and the engine's
  # floor: a bare WebKitGTK window serving the same bytes.
  orvane_program(TARGET orvane-system-probe TABLE orvane_embedded_table
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/probe" DEFINES ORVANE_FIRST_FRAME_PROBE)
  # The program with every animation frame's time stamp on standard error.
  orvane_program(TARGET orvane-system-frames TABLE orvane_embedded_table
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/frames" DEFINES ORVANE_FRAME_PROBE)
  add_executable(startup-floor "${PROJECT_SOURCE_DIR}/bench/startup-floor.cpp")
  target_link_libraries(startup-floor PRIVATE orvane_embedded_table orvane_core PkgConfig::GTK4
                        PkgConfig::WEBKITGTK orvane_warnings)
  set_target_properties(startup-floor PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/probe")
  # The floor of the overlay-video benchmark: a bare window playing a video
  # file in a <video>.
  add_executable(overlay-floor "${PROJECT_SOURCE_DIR}/bench/overlay-floor.cpp"
                 "${ORVANE_HOST_DIR}/gl_renderer_linux.cpp")
  target_include_directories(overlay-floor PRIVATE "${ORVANE_HOST_DIR}")
  target_link_libraries(overlay-floor PRIVATE PkgConfig::GTK4 PkgConfig::WEBKITGTK
                        PkgConfig::EPOXY orvane_warnings)
  set_target_properties(overlay-floor PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/host/probe")
endif()
