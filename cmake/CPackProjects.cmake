# Read by cpack for each generator: which parts of the three trees (host,
# win32, win64; CPACK_SETUPSTUB_TREES) each package holds.
#   DEB: bin/stubpack, its manual page, the README, both Windows suites.
#   ZIP: the README, both Windows suites and bin\stubpack.exe (32-bit).
list(GET CPACK_SETUPSTUB_TREES 0 host)
list(GET CPACK_SETUPSTUB_TREES 1 win32)
list(GET CPACK_SETUPSTUB_TREES 2 win64)
foreach(tree IN ITEMS "${win32}" "${win64}")
  if(NOT EXISTS "${tree}/cmake_install.cmake")
    message(FATAL_ERROR "no Windows build tree at ${tree}: build the win32 and win64 presets first (scripts/package.sh does)")
  endif()
endforeach()

set(windows_suites "${win32};setupstub;suite;/" "${win64};setupstub;suite;/")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${host};setupstub;host;/" "${host};setupstub;doc;/" ${windows_suites})
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${host};setupstub;doc;/" ${windows_suites} "${win32};setupstub;windows_bin;/")
  set(CPACK_PACKAGE_FILE_NAME "setupstub-${CPACK_PACKAGE_VERSION}-windows")
endif()
