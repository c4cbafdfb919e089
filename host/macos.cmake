# The macOS desktop program: Cocoa and WKWebView, built as the application
# bundle orvane-system.app with the whole asset table inside its executable
# (WKWebView loads the videos through the app's scheme too).

# The bundle's Info.plist, from the names and the version fixed in host/CMakeLists.txt.
configure_file("${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in"
               "${CMAKE_CURRENT_BINARY_DIR}/Info.plist" @ONLY)

# orvane_shell(<exe> <table> [INSTALL]): the Cocoa shell's sources for the
# program <exe>, made an application bundle.
function(orvane_shell exe table)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "INSTALL" "" "")
  set(icon "${PROJECT_SOURCE_DIR}/icons/icon.icns")
  target_sources(${exe} PRIVATE "${ORVANE_HOST_DIR}/shell_macos.mm" "${icon}")
  set_source_files_properties("${icon}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  target_compile_options(${exe} PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)
  # CoreGraphics for the window server session check, CoreFoundation for
  # releasing what it returns.
  target_link_libraries(${exe} PRIVATE "-framework Cocoa" "-framework WebKit"
                        "-framework CoreGraphics" "-framework CoreFoundation")
  set_target_properties(${exe} PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME "${ORVANE_PRODUCT_NAME}"
    MACOSX_BUNDLE_INFO_PLIST "${CMAKE_CURRENT_BINARY_DIR}/Info.plist")
  if(ARG_INSTALL)
    install(TARGETS ${exe} BUNDLE DESTINATION .)
  endif()
endfunction()
