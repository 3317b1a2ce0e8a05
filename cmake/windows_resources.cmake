# orbx_windows_resources(target script): compiles a program's resource
# script (icons, version, manifest) on its own, since the C++ flags every
# target gets are not the resource compiler's, and links the result in.
# Scripts find the shared version resource and manifest in cmake/, the
# icons in data/ and the build's generated icons, and program_version.h.
function(orbx_windows_resources target script)
  get_filename_component(name ${script} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -I${PROJECT_SOURCE_DIR}/cmake -I${PROJECT_SOURCE_DIR}/data -I${ORBX_GENERATED_DIR}
            -i ${script} -O coff -o ${object}
    DEPENDS ${script} ${PROJECT_SOURCE_DIR}/cmake/version_info.rc ${PROJECT_SOURCE_DIR}/cmake/program.manifest
            ${ORBX_GENERATED_DIR}/program_version.h ${ARGN}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
