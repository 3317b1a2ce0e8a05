# Prints the size of a built stub; with LIMIT, fails when it is larger.
#   cmake -DSTUB=<file> [-DLIMIT=<bytes>] -P stub_size.cmake
file(SIZE "${STUB}" size)
get_filename_component(name "${STUB}" NAME)
if(DEFINED LIMIT)
  if(size GREATER LIMIT)
    message(FATAL_ERROR "${name} is ${size} bytes, more than the ${LIMIT} it may be")
  endif()
  message(STATUS "${name} is ${size} bytes (at most ${LIMIT})")
else()
  message(STATUS "${name} is ${size} bytes")
endif()
