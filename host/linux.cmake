# The Linux desktop program: GTK 4 and WebKitGTK 6.0, with the GStreamer
# source plugin that serves videos to WebKit's media player.
#
# A program is built together with its plugin: the program looks for the
# plugin folder beside itself (build tree) or at ORVANE_PLUGIN_DIR below the
# prefix (install tree). The plugin holds the program's videos and the
# program the rest.

# Global: tests/ and bench/ build programs and tests against them too.
pkg_check_modules(GTK4 REQUIRED IMPORTED_TARGET GLOBAL gtk4)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET GLOBAL webkitgtk-6.0)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET GLOBAL epoxy)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET GLOBAL gstreamer-1.0)
pkg_check_modules(GSTREAMER_BASE REQUIRED IMPORTED_TARGET GLOBAL gstreamer-base-1.0)

include(GNUInstallDirs)

# orvane_shell(<exe> <table> [INSTALL]): the GTK shell's sources for the
# program <exe> and, in gstreamer-1.0/ beside it, the GStreamer plugin that
# serves <table>'s media (<table>_media).
function(orvane_shell exe table)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "INSTALL" "" "")
  cmake_path(GET ORVANE_PLUGIN_DIR FILENAME plugin_folder)
  if(NOT plugin_folder)
    message(FATAL_ERROR "ORVANE_PLUGIN_DIR is not set where ${exe} is defined")
  endif()
  target_sources(${exe} PRIVATE "${ORVANE_HOST_DIR}/shell_linux.cpp"
                 "${ORVANE_HOST_DIR}/webkit_workarounds_linux.cpp"
                 "${ORVANE_HOST_DIR}/gtk_workarounds_linux.cpp"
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
    LIBRARY_OUTPUT_DIRECTORY "${dir}/${plugin_folder}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The program is only useful with its plugin beside it.
  add_dependencies(${exe} ${exe}-gst)

  if(ARG_INSTALL)
    install(TARGETS ${exe} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(TARGETS ${exe}-gst LIBRARY DESTINATION "${ORVANE_PLUGIN_DIR}")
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
