# orvane_add_asset_table(<target> <name> [DOCUMENTS KEY=FILE...] [DIRS FOLDER...]
#                        [ALSO_SERVED FOLDER...])
#
# Packs the served files (each document with its `// @include` lines resolved,
# and every file below each folder) into a static library <target> that
# defines `const orvane::AssetTable& orvane::tables::<name>()`, declared in
# the generated header "<name>_assets.h". Packing runs again only when an
# input or the packer changes. Packing fails when a served page refers to a
# file that is not served; ALSO_SERVED names folders whose files another
# table serves at the same root, so that pages may refer to them.
function(orvane_add_asset_table target name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "DOCUMENTS;DIRS;ALSO_SERVED")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.gen")
  set(args --name "${name}" --out "${out}")
  set(inputs)
  foreach(document IN LISTS ARG_DOCUMENTS)
    string(FIND "${document}" "=" eq)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${document}" ${after} -1 file)
    get_filename_component(file "${file}" ABSOLUTE)
    string(SUBSTRING "${document}" 0 ${eq} key)
    list(APPEND args --document "${key}=${file}")
    # The document's folder holds what it includes.
    get_filename_component(folder "${file}" DIRECTORY)
    file(GLOB_RECURSE included CONFIGURE_DEPENDS "${folder}/*")
    list(APPEND inputs "${file}" ${included})
  endforeach()
  foreach(dir IN LISTS ARG_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND args --dir "${dir}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
    list(APPEND inputs ${files})
  endforeach()

  foreach(dir IN LISTS ARG_ALSO_SERVED)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND args --also-served "${dir}")
    # Only their names matter, but a file added or removed there is a change.
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
    list(APPEND inputs ${files})
  endforeach()

  set(generated "${out}/${name}_assets.cpp" "${out}/${name}_assets.S" "${out}/${name}_assets.h"
                "${out}/${name}.blob")
  add_custom_command(
    OUTPUT "${out}/${name}.stamp"
    BYPRODUCTS ${generated}
    COMMAND asset-pack ${args}
    COMMAND ${CMAKE_COMMAND} -E touch "${out}/${name}.stamp"
    DEPENDS asset-pack ${inputs}
    COMMENT "Packing the ${name} asset table"
    VERBATIM)
  add_custom_target(${target}_pack DEPENDS "${out}/${name}.stamp")

  add_library(${target} STATIC "${out}/${name}_assets.cpp" "${out}/${name}_assets.S")
  add_dependencies(${target} ${target}_pack)
  set_source_files_properties("${out}/${name}_assets.S" PROPERTIES OBJECT_DEPENDS "${out}/${name}.blob")
  target_include_directories(${target} PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC orvane_core)
endfunction()
