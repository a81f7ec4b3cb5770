# Delay-import libraries for system DLLs that must come from the system folder only. A DLL imported
# the usual way is looked for next to the executable first, so a winhttp.dll or bcrypt.dll planted
# beside Brimvault.exe in a Downloads folder would run inside it before main(). Delay-imported, such
# a DLL is loaded at its first call, by the loader hook in src/platform/system_dlls_win32.cpp, from
# the system folder alone.
#
# brimvault_delay_import_library(<variable> <dll name without .dll>): sets <variable> to the path of
# the delay-import library made from cmake/delayload/<name>.def (made at configure time).
find_program(BRIMVAULT_DLLTOOL NAMES ${BRIMVAULT_MINGW_PREFIX}-dlltool REQUIRED)

function(brimvault_delay_import_library out name)
  set(def "${PROJECT_SOURCE_DIR}/cmake/delayload/${name}.def")
  set(lib "${CMAKE_BINARY_DIR}/delayload/lib${name}_delay.a")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/delayload")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def}")
  execute_process(COMMAND "${BRIMVAULT_DLLTOOL}" --input-def "${def}" --dllname "${name}.dll" --output-delaylib "${lib}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dlltool could not make the delay-import library of ${name}.dll: ${err}")
  endif()
  set(${out} "${lib}" PARENT_SCOPE)
endfunction()
