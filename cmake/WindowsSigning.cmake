# Authenticode signing of the shipped Windows program with Debian's osslsigncode. Off unless the
# build setting BRIMVAULT_SIGNING_CERT names a PKCS#12 file (certificate, chain and private key).
# Its password, if any, is read from the file BRIMVAULT_SIGNING_PASSWORD_FILE, so it never stands
# in the build cache, a command line or the build log. Signing runs as the last post-build step of
# the target, after the symbols have been stripped (a change to the file afterwards would break the
# signature).
#
# Included: defines brimvault_sign(target). Run with -P (also by scripts/test-windows.sh on a copy):
# signs FILE in place with CERT, PASSWORD_FILE (optional) and TIMESTAMP_URL (optional).

if(CMAKE_SCRIPT_MODE_FILE)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(args sign -pkcs12 "${CERT}" -h sha256 -n "Brimvault WorkStation")
  if(PASSWORD_FILE)
    list(APPEND args -readpass "${PASSWORD_FILE}")
  endif()
  if(TIMESTAMP_URL)
    list(APPEND args -ts "${TIMESTAMP_URL}")
  endif()
  # Written beside the program and renamed over it: a failed signing leaves the unsigned file whole.
  file(REMOVE "${FILE}.signed")
  execute_process(COMMAND "${OSSLSIGNCODE}" ${args} -in "${FILE}" -out "${FILE}.signed"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE "${FILE}.signed")
    message(FATAL_ERROR "signing ${FILE} failed: ${out}")
  endif()
  file(RENAME "${FILE}.signed" "${FILE}")
  return()
endif()

set(BRIMVAULT_SIGNING_CERT "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and key for Brimvault.exe; empty: not signed")
set(BRIMVAULT_SIGNING_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password, if it has one")
set(BRIMVAULT_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server, so the signature outlives the certificate; empty: no time stamp")

function(brimvault_sign target)
  if(NOT BRIMVAULT_SIGNING_CERT)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DFILE=$<TARGET_FILE:${target}>" "-DCERT=${BRIMVAULT_SIGNING_CERT}"
            "-DPASSWORD_FILE=${BRIMVAULT_SIGNING_PASSWORD_FILE}" "-DTIMESTAMP_URL=${BRIMVAULT_SIGNING_TIMESTAMP_URL}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Signing $<TARGET_FILE_NAME:${target}> with ${BRIMVAULT_SIGNING_CERT}"
    VERBATIM)
endfunction()
