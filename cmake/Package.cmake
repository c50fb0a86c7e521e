# The packages, made by CPack from the host tree together with the two
# Windows trees (scripts/package.sh builds all three first): a Debian
# package of the whole suite, and a zip for authors who build on Windows.
# What each takes from which tree is in CPackProjects.cmake.

set(SETUPSTUB_WIN32_TREE ${CMAKE_SOURCE_DIR}/build/win32 CACHE PATH "the win32 build tree the packages take from")
set(SETUPSTUB_WIN64_TREE ${CMAKE_SOURCE_DIR}/build/win64 CACHE PATH "the win64 build tree the packages take from")
set(CPACK_SETUPSTUB_TREES "${CMAKE_BINARY_DIR}" "${SETUPSTUB_WIN32_TREE}" "${SETUPSTUB_WIN64_TREE}")

set(CPACK_PACKAGE_NAME setupstub)
set(CPACK_PACKAGE_VENDOR setupstub)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Windows setup stub and its builder: an application tree as one signed setup.exe")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "stubpack builds a Windows setup from an application's folder tree: the 32-bit or 64-bit stub.exe with\n"
    "a zlib-compressed package appended, which extracts the files, runs the setup engine and cleans up.\n"
    "It also inspects, verifies and extracts setups, and writes auto-update agents and inform files.\n"
    "The stubs, the reference engine Engine.exe, the trace viewer tracev.exe, the agent client\n"
    "agentctl.exe and the Windows stubpack.exe lie in /usr/share/setupstub/win32 and win64.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/package)
set(CPACK_GENERATOR DEB ZIP)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackProjects.cmake)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "setupstub team <setupstub@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries stubpack links (dpkg-shlibdeps); the Windows
# programs are data to Debian.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode, wine")

include(CPack)
