# The installed suite, laid out as Debian packages lay out a program:
#   bin/stubpack                          the native builder (host tree)
#   share/man/man1/stubpack.1.gz          its manual page (host tree)
#   share/doc/setupstub/README.md         (host tree)
#   share/setupstub/win32/                stub.exe, Engine.exe, tracev.exe, agentctl.exe, stubpack.exe (win32 tree)
#   share/setupstub/win64/                the same programs, 64-bit (win64 tree)
# cmake --install of the host tree and of both Windows trees into one prefix
# gives the whole suite; stubpack finds the stubs from its own place
# (package/Suite.h), so the prefix may be anywhere.

include(GNUInstallDirs)

if(WIN32)
  install(TARGETS stub Engine tracev agentctl stubpack
          RUNTIME DESTINATION ${CMAKE_INSTALL_DATADIR}/setupstub/${WINE_ARCH} COMPONENT suite)
  # The Windows zip also has stubpack.exe in bin\ beside share\, as the
  # package has bin/stubpack: the 32-bit one, which runs on every Windows.
  if(WINE_ARCH STREQUAL "win32")
    install(TARGETS stubpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT windows_bin EXCLUDE_FROM_ALL)
  endif()
  return()
endif()

install(TARGETS stubpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
# Installed programs carry no debug information (the tree's own keeps it);
# the Windows programs are linked stripped already.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/stubpack\")"
        COMPONENT host)

# The manual page, compressed as Debian ships them.
set(MANPAGE_GZ ${CMAKE_BINARY_DIR}/stubpack.1.gz)
add_custom_command(OUTPUT ${MANPAGE_GZ}
  COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/docs/stubpack.1' > '${MANPAGE_GZ}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/stubpack.1 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${MANPAGE_GZ})
install(FILES ${MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

if(NOT STUB_FUZZ AND NOT STUB_SANITIZE)
  include(${CMAKE_SOURCE_DIR}/cmake/Package.cmake)
endif()
