# Header-only dependencies of the Windows build. Boost and nlohmann/json come from the Debian host
# packages, but only their own include trees are exposed: a folder under the build tree holds one link
# per tree, so no other host header (glibc, OpenSSL, curl) can ever be picked up by the cross compiler.
enable_language(RC)

set(BRIMVAULT_WINDOWS_SYSINC "${CMAKE_BINARY_DIR}/windows-sysinc")
file(MAKE_DIRECTORY "${BRIMVAULT_WINDOWS_SYSINC}")
foreach(tree boost nlohmann)
  if(NOT EXISTS "/usr/include/${tree}")
    message(FATAL_ERROR "/usr/include/${tree} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${tree}" "${BRIMVAULT_WINDOWS_SYSINC}/${tree}" SYMBOLIC)
endforeach()

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE "${BRIMVAULT_WINDOWS_SYSINC}")
# Asio's Windows back end: Winsock 2 and its extensions.
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${BRIMVAULT_WINDOWS_SYSINC}")
