# Run by CPack on the staged files, before it packs them: the programs lose
# the compilers' and the linker's notes (.comment, .note), as Debian's own
# packages do, after CPack has stripped their symbols.
find_program(ORBX_OBJCOPY NAMES objcopy REQUIRED)
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # not an ELF file
    continue()
  endif()
  execute_process(
    COMMAND "${ORBX_OBJCOPY}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot remove the notes from ${program}")
  endif()
endforeach()
