# Authenticode signing of the shipped Windows program with Debian's osslsigncode. Off unless the
# build setting BRIMVAULT_SIGNING_CERT is set. The key is either
#   - in that file: a PKCS#12 file (certificate, chain and private key), or
#   - in a hardware token or HSM: BRIMVAULT_SIGNING_KEY is then its PKCS#11 URI ("pkcs11:..."),
#     BRIMVAULT_SIGNING_PKCS11_MODULE the token's PKCS#11 library, BRIMVAULT_SIGNING_PKCS11_ENGINE
#     optionally OpenSSL's PKCS#11 engine (osslsigncode's own is used without it), and
#     BRIMVAULT_SIGNING_CERT the certificate file (PEM or DER, with the chain).
# The password of the PKCS#12 file, or the token's PIN, is read from the file
# BRIMVAULT_SIGNING_PASSWORD_FILE, so it never stands in the build cache, a command line or the build
# log. A signed build must carry an RFC 3161 time stamp (BRIMVAULT_SIGNING_TIMESTAMP_URL), or its
# signature dies with the certificate and every installed copy refuses the next update; only the
# test stage, which has no network, may leave it out with BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP.
# Signing runs as the last post-build step of the target, after the symbols have been stripped (a
# change to the file afterwards would break the signature).
#
# Included: defines brimvault_sign(target). Run with -P (also by scripts/test-windows.sh on a copy):
# signs FILE in place with CERT, KEY, PKCS11_MODULE, PKCS11_ENGINE, PASSWORD_FILE (each optional but
# CERT) and TIMESTAMP_URL (optional here: the configure step has already insisted on it).

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT OSSLSIGNCODE)
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  endif()
  set(args sign)
  if(KEY)
    if(PKCS11_ENGINE)
      list(APPEND args -pkcs11engine "${PKCS11_ENGINE}")
    endif()
    # A PKCS#11 URI separates its attributes with ';', CMake's list separator: kept as one argument.
    string(REPLACE ";" "\\;" key "${KEY}")
    list(APPEND args -pkcs11module "${PKCS11_MODULE}" -certs "${CERT}" -key "${key}")
  else()
    list(APPEND args -pkcs12 "${CERT}")
  endif()
  list(APPEND args -h sha256 -n "Brimvault WorkStation")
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

include_guard(GLOBAL)

set(BRIMVAULT_SIGNING_CERT "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and key for Brimvault.exe, or the certificate file when BRIMVAULT_SIGNING_KEY is set; empty: not signed")
set(BRIMVAULT_SIGNING_KEY "" CACHE STRING
    "PKCS#11 URI of the signing key in a hardware token or HSM (pkcs11:...); empty: the key is in the PKCS#12 file")
set(BRIMVAULT_SIGNING_PKCS11_MODULE "" CACHE FILEPATH "The token's PKCS#11 library (with BRIMVAULT_SIGNING_KEY)")
set(BRIMVAULT_SIGNING_PKCS11_ENGINE "" CACHE FILEPATH
    "OpenSSL's PKCS#11 engine (pkcs11.so), if osslsigncode should go through it; empty: osslsigncode's own")
set(BRIMVAULT_SIGNING_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password or the token's PIN")
set(BRIMVAULT_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server, so the signature outlives the certificate; required whenever a certificate is set")
option(BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP
       "TEST BUILDS ONLY: sign without a time stamp (no network in the test stage); never for a shipped build" OFF)

if(BRIMVAULT_SIGNING_CERT)
  if(NOT BRIMVAULT_SIGNING_TIMESTAMP_URL AND NOT BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP)
    message(FATAL_ERROR "BRIMVAULT_SIGNING_CERT is set but BRIMVAULT_SIGNING_TIMESTAMP_URL is not: a signature without "
                        "an RFC 3161 time stamp becomes invalid when the certificate expires. Set the time-stamp URL "
                        "(see docs/DEPLOYMENT.md).")
  endif()
  if(BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP)
    message(WARNING "Signing WITHOUT a time stamp (BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP): a test build only")
  endif()
  if(BRIMVAULT_SIGNING_KEY AND NOT BRIMVAULT_SIGNING_PKCS11_MODULE)
    message(FATAL_ERROR "BRIMVAULT_SIGNING_KEY names a PKCS#11 key; BRIMVAULT_SIGNING_PKCS11_MODULE must name the token's library")
  endif()
endif()

function(brimvault_sign target)
  if(NOT BRIMVAULT_SIGNING_CERT)
    return()
  endif()
  set(timestamp "${BRIMVAULT_SIGNING_TIMESTAMP_URL}")
  if(BRIMVAULT_SIGNING_TEST_NO_TIMESTAMP)
    set(timestamp "")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DFILE=$<TARGET_FILE:${target}>" "-DCERT=${BRIMVAULT_SIGNING_CERT}"
            "-DKEY=${BRIMVAULT_SIGNING_KEY}" "-DPKCS11_MODULE=${BRIMVAULT_SIGNING_PKCS11_MODULE}"
            "-DPKCS11_ENGINE=${BRIMVAULT_SIGNING_PKCS11_ENGINE}"
            "-DPASSWORD_FILE=${BRIMVAULT_SIGNING_PASSWORD_FILE}" "-DTIMESTAMP_URL=${timestamp}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Signing $<TARGET_FILE_NAME:${target}> with ${BRIMVAULT_SIGNING_CERT}"
    VERBATIM)
endfunction()
