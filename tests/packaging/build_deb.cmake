# Builds the Debian package into OUT and unpacks it into OUT/unpacked, as a user
# who downloads the .deb gets it.
#   cmake -DCPACK=<cpack> -DBUILD_DIR=<build tree> -DOUT=<folder> -P build_deb.cmake
foreach(var CPACK BUILD_DIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
execute_process(
  COMMAND "${CPACK}" -G DEB -B "${OUT}" --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cpack failed: ${failed}")
endif()

file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -x "${debs}" "${OUT}/unpacked" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dpkg-deb -x failed: ${failed}")
endif()
message(STATUS "unpacked ${debs} into ${OUT}/unpacked")
