# bcrypt for the Windows build, from libxcrypt's own sources (Debian's libxcrypt-source package puts
# them in /usr/src/libxcrypt): the Linux build links the same code as libcrypt. Only crypt-bcrypt.c
# is compiled; the configuration headers its autoconf build would generate are written here for
# mingw-w64 (x86-64, little-endian, C11). Defines the static library `libxcrypt_bcrypt`.
set(BRIMVAULT_LIBXCRYPT_SOURCE "/usr/src/libxcrypt" CACHE PATH
    "libxcrypt's sources (Debian package libxcrypt-source) for the Windows build's bcrypt")
set(xcrypt_lib "${BRIMVAULT_LIBXCRYPT_SOURCE}/lib")
if(NOT EXISTS "${xcrypt_lib}/crypt-bcrypt.c" OR NOT EXISTS "${xcrypt_lib}/crypt.h.in")
  message(FATAL_ERROR "${BRIMVAULT_LIBXCRYPT_SOURCE} is missing libxcrypt's sources: run scripts/install-deps.sh")
endif()

set(xcrypt_gen "${CMAKE_BINARY_DIR}/libxcrypt-bcrypt")
file(CONFIGURE OUTPUT "${xcrypt_gen}/config.h" CONTENT [[
/* libxcrypt's configuration for the mingw-w64 x86-64 cross build (bcrypt only). */
#define ENDIANNESS_IS_LITTLE 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define HAVE_STATIC_ASSERT_IN_ASSERT_H 1
#define HAVE_MAX_ALIGN_T 1
]])
# Which hashing methods this build has: the four bcrypt prefixes and nothing else.
file(CONFIGURE OUTPUT "${xcrypt_gen}/crypt-hashes.h" CONTENT [[
#define INCLUDE_bcrypt 1
#define INCLUDE_bcrypt_a 1
#define INCLUDE_bcrypt_x 1
#define INCLUDE_bcrypt_y 1
]])
set(BEGIN_DECLS "#ifdef __cplusplus\nextern \"C\" {\n#endif")
set(END_DECLS "#ifdef __cplusplus\n}\n#endif")
set(DEFAULT_PREFIX_ENABLED 0)
set(XCRYPT_VERSION_MAJOR 4)
set(XCRYPT_VERSION_MINOR 4)
set(XCRYPT_VERSION_STR "4.4")
configure_file("${xcrypt_lib}/crypt.h.in" "${xcrypt_gen}/crypt.h" @ONLY)

add_library(libxcrypt_bcrypt STATIC "${xcrypt_lib}/crypt-bcrypt.c")
target_include_directories(libxcrypt_bcrypt PRIVATE "${xcrypt_gen}" "${xcrypt_lib}")
target_compile_definitions(libxcrypt_bcrypt PRIVATE HAVE_CONFIG_H)
set_target_properties(libxcrypt_bcrypt PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
# Someone else's code: its warnings are for its own maintainers.
target_compile_options(libxcrypt_bcrypt PRIVATE -w)
