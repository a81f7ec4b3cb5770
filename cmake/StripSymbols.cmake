# The shipped Windows program carries no symbols: Brimvault.exe is what a release hands out and
# what the self-update downloads, so its size counts. With BRIMVAULT_SEPARATE_SYMBOLS (on by
# default) the symbols are first copied to Brimvault.exe.debug beside it, linked by name, for
# crash analysis. The build fails when the program comes out at 4 MB or more.
#
# Included: defines brimvault_ship_stripped(target). Run with -P: checks FILE against LIMIT bytes.

if(CMAKE_SCRIPT_MODE_FILE)
  file(SIZE "${FILE}" size)
  if(NOT size LESS LIMIT)
    message(FATAL_ERROR "${FILE} is ${size} bytes; a shipped program must stay under ${LIMIT} bytes")
  endif()
  return()
endif()

option(BRIMVAULT_SEPARATE_SYMBOLS "Keep the symbols of the shipped program in a .debug file beside it" ON)
set(BRIMVAULT_SHIPPED_SIZE_LIMIT 4194304 CACHE STRING "Largest size of the shipped program, in bytes")

function(brimvault_ship_stripped target)
  if(NOT CMAKE_STRIP OR NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "strip and objcopy are needed to ship ${target} without its symbols")
  endif()
  set(exe "$<TARGET_FILE:${target}>")
  set(debug "$<TARGET_FILE_NAME:${target}>.debug")
  if(BRIMVAULT_SEPARATE_SYMBOLS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${exe}" "${debug}"
      COMMAND "${CMAKE_STRIP}" --strip-all "${exe}"
      COMMAND "${CMAKE_OBJCOPY}" "--add-gnu-debuglink=${debug}" "${exe}"
      WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
      COMMENT "Shipping $<TARGET_FILE_NAME:${target}> without symbols (kept in ${debug})"
      VERBATIM)
  else()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_STRIP}" --strip-all "${exe}"
      COMMENT "Shipping $<TARGET_FILE_NAME:${target}> without symbols"
      VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DFILE=${exe}" "-DLIMIT=${BRIMVAULT_SHIPPED_SIZE_LIMIT}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    VERBATIM)
endfunction()
