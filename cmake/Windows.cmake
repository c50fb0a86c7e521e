# Windows build, 32-bit (win32 preset) or 64-bit (win64): stub.exe, the trace
# viewer and the Windows test programs. Everything is static (libgcc,
# libstdc++, zlib) so that the programs import only system DLLs; the flags
# are set in WindowsCode.cmake.

set(WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# The tree's width picks the Wine that runs its programs (scripts/wine-run.sh).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WINE_ARCH win64)
else()
  set(WINE_ARCH win32)
endif()

# The Win32 half of the program: everything that calls Windows.
add_library(winlib STATIC
  util/Utils.cpp
  util/Files.cpp
  util/Process.cpp
  util/VDebug.cpp
  util/Trust.cpp
  util/Crypto.cpp
  util/Crypto_cng.cpp
  stub/Stub.cpp
  stub/StubGlob.cpp
  stub/StubWin.cpp
  stub/StubSetup.cpp
  stub/StubExtract.cpp
  stub/StubAU.cpp
  stub/AgentBoxes.cpp
  stub/AgentFetch.cpp
  stub/AgentPublication.cpp
  stub/AgentUpdate.cpp
  stub/AgentInform.cpp
  stub/StubInformDlg.cpp
  ui/VMsgBox.cpp
  ui/VProgBar.cpp
  net/InetHTTP.cpp
  text/Common.cpp
  text/ShellDir.cpp
  text/RunTimeDir.cpp
)
# (keep one source a line: several people add to this list)
# Only the system's known libraries are imported; everything else is bound at
# run time from the system folder (LoadProc), never looked for beside the
# program.
target_link_libraries(winlib PUBLIC core user32 gdi32 advapi32 kernel32 shell32)
target_compile_options(winlib PRIVATE -Wall -Wextra)

# stub.exe: the image that packages are appended to. After linking its PE
# header is moved to 256 so that offsets 248..255 can hold the package end.
add_executable(stub WIN32 stub/main.cpp stub/Runtime.cpp stub/stub.rc)
# The resource compiler reports no dependencies: a changed icon rebuilds too.
set_source_files_properties(stub/stub.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/stub/stub.ico)
target_link_libraries(stub PRIVATE winlib)
# The per-build block is referenced by nothing; keep it from --gc-sections.
# 32-bit C symbols carry a leading underscore, 64-bit ones do not.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(BUILD_BLOCK_SYMBOL _StubBuildBlock)
else()
  set(BUILD_BLOCK_SYMBOL StubBuildBlock)
endif()
target_link_options(stub PRIVATE -s -Wl,-Map,${CMAKE_BINARY_DIR}/stub.map
                    -Wl,--undefined=${BUILD_BLOCK_SYMBOL})
# The stub is optimized as one program: its libraries carry link-time code
# besides the ordinary code that the other programs link (-fno-lto in
# WindowsCode.cmake). In one partition: split, GCC 12's link-time compiler
# stops with an internal error (binds_to_current_def_p).
foreach(library zinflate core winlib stub)
  target_compile_options(${library} PRIVATE -flto -ffat-lto-objects)
endforeach()
target_link_options(stub PRIVATE -flto -flto-partition=one)

# The stub links with the linker's own script, changed as said below; a
# script that no longer reads as expected stops the configuration.
execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE ld_verbose COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\n=+\n(.*)\n=+\n" ld_script "${ld_verbose}")
set(stub_script "${CMAKE_MATCH_1}")

# .CRT, the start-up's few dozen bytes of initialiser and TLS callback
# tables, at the end of .data: a section of its own costs 512 bytes of file.
# The TLS support's dynamic initialisers (.CRT$XD*), which the script leaves
# to fall into .CRT by their name, go along.
string(REGEX MATCH "  \\.CRT BLOCK\\(__section_alignment__\\) :\n  {\n([^}]*)  }\n" crt_section "${stub_script}")
set(crt_tables "${CMAKE_MATCH_1}")
string(REPLACE "${crt_section}" "" without_crt "${stub_script}")
string(APPEND crt_tables "    KEEP (*(SORT(.CRT$XD*)))\n")
string(REPLACE "    *(.data_cygwin_nocopy)\n  }\n" "    *(.data_cygwin_nocopy)\n    . = ALIGN(8);\n${crt_tables}  }\n"
       merged_script "${without_crt}")
if(NOT crt_section OR merged_script STREQUAL without_crt)
  message(FATAL_ERROR "The linker's script has no .CRT and .data sections as expected")
endif()
set(stub_script "${merged_script}")

# mingw's linker script keeps every .eh_frame, and each object's .eh_frame
# points at all its functions, so --gc-sections keeps them all. Dropping the
# tables is only safe once nothing in the stub throws (the code is built
# without exceptions); then a map check fails the build if a throw remains.
# 32-bit only: 64-bit unwind data (.pdata, .xdata) is part of the x64 ABI.
option(STUB_DROP_UNWIND_TABLES "Link the 32-bit stub without unwind tables (needs code without exceptions)" ON)
if(STUB_DROP_UNWIND_TABLES AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  string(REPLACE "KEEP(*(.eh_frame*))" "*(.eh_frame*)" gc_script "${stub_script}")
  if(gc_script STREQUAL stub_script)
    message(FATAL_ERROR "The linker's script keeps no .eh_frame as expected; STUB_DROP_UNWIND_TABLES cannot apply")
  endif()
  set(stub_script "${gc_script}")
  add_custom_command(TARGET stub POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-no-throw.sh ${CMAKE_BINARY_DIR}/stub.map $<TARGET_FILE:stub>
    VERBATIM)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/stub.x "${stub_script}")
target_link_options(stub PRIVATE -Wl,-T,${CMAKE_BINARY_DIR}/stub.x)
set_target_properties(stub PROPERTIES LINK_DEPENDS ${CMAKE_BINARY_DIR}/stub.x)

# What stub.exe may weigh (every web setup's user downloads it): the width's
# target is the budget, so stub_image fails as soon as the stub grows past
# it; every build prints the margin left.
set(STUB_SIZE_TARGET_win32 194048)
set(STUB_SIZE_TARGET_win64 200000)
set(STUB_SIZE_TARGET ${STUB_SIZE_TARGET_${WINE_ARCH}})
set(STUB_SIZE_BUDGET ${STUB_SIZE_TARGET})
set(STUB_SIZE ${CMAKE_SOURCE_DIR}/scripts/stub-size.sh $<TARGET_FILE:stub> ${CMAKE_BINARY_DIR}/stub.map
    ${STUB_SIZE_TARGET})
add_custom_command(TARGET stub POST_BUILD
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/pe_fixup.py $<TARGET_FILE:stub>
  COMMAND ${STUB_SIZE} --margin
  VERBATIM)
# The whole report: cmake --build --preset PRESET --target stub-size
add_custom_target(stub-size COMMAND ${STUB_SIZE} DEPENDS stub VERBATIM)

# The reference setup engine that demo and test packages carry.
add_executable(Engine WIN32 tools/engine/Engine.cpp)
target_link_libraries(Engine PRIVATE winlib)
target_link_options(Engine PRIVATE -s)

add_executable(tracev tools/tracev/tracev.cpp)
target_link_libraries(tracev PRIVATE core user32 kernel32)
target_link_options(tracev PRIVATE -s)

# The client tool of the auto-update agent, for integrators and the tests.
add_executable(agentctl tools/agentctl/agentctl.cpp)
target_link_libraries(agentctl PRIVATE core user32 kernel32)
target_link_options(agentctl PRIVATE -s)

# Test tools: uibot answers a window as a person would; boxdemo shows the
# boxes and the stub window from its command line.
add_executable(uibot tests/tools/uibot.cpp)
target_link_libraries(uibot PRIVATE user32 kernel32)
target_link_options(uibot PRIVATE -s)
# The planting scenario: a library that records every load, and a probe that
# loads libraries by bare name.
add_library(planted MODULE tests/tools/planted.cpp)
set_target_properties(planted PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(planted PRIVATE -s)
# The product that the update scenarios shut down and restart.
add_executable(dummyapp WIN32 tests/tools/dummyapp.cpp)
target_link_options(dummyapp PRIVATE -s)
# The test prefix's handler of web addresses: records what was opened.
add_executable(urlrecord WIN32 tests/tools/urlrecord.cpp)
target_link_options(urlrecord PRIVATE -s)
add_executable(loadprobe tests/tools/loadprobe.cpp)
target_link_options(loadprobe PRIVATE -s)
# The download benchmark's plain WinINet loop, next to which the stub's
# download is measured (scripts/bench-web-wine.sh).
add_executable(inetloop tests/tools/inetloop.cpp)
target_include_directories(inetloop PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(inetloop PRIVATE wininet)
target_link_options(inetloop PRIVATE -s)
# certtrust trusts a test's throw-away authority for HTTPS in the test prefix.
add_executable(certtrust tests/tools/certtrust.cpp)
target_link_libraries(certtrust PRIVATE crypt32 kernel32)
target_link_options(certtrust PRIVATE -s)
add_executable(boxdemo tests/tools/boxdemo.cpp tests/tools/boxdemo.rc)
target_link_libraries(boxdemo PRIVATE winlib)
target_link_options(boxdemo PRIVATE -s)

# Tests: GoogleTest built from Debian's sources by this toolchain.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_include_directories(gtest BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/tests/gtest-win32)

add_test(NAME wine_prefix_up COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh ${WINE_PREFIX} up)
add_test(NAME wine_prefix_down COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh ${WINE_PREFIX} down)
set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS wine
                     ENVIRONMENT "WINEARCH=${WINE_ARCH}")
set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP wine LABELS wine
                     ENVIRONMENT "WINEARCH=${WINE_ARCH}")

# A Windows program run under Wine by ctest, with the prefix made first.
function(add_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${WINE_PREFIX};WINEARCH=${WINE_ARCH};STUB_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
    RESOURCE_LOCK wine
    LABELS wine)
endfunction()

include(${CMAKE_SOURCE_DIR}/tests/unit/UnitTests.cmake)
add_executable(core_tests_win ${UNIT_TEST_SOURCES})
target_link_libraries(core_tests_win PRIVATE stubpack_parts core winlib gtest gtest_main)
add_wine_test(core_tests_win core_tests_win)

# stubpack.exe's publisher side through CNG, against openssl both ways.
add_wine_test(stubpack_publication_wine bash ${CMAKE_SOURCE_DIR}/tests/cli/publication_wine.sh
              $<TARGET_FILE:stubpack> $<TARGET_FILE:stub>)

include(${CMAKE_SOURCE_DIR}/tests/win/WinTests.cmake)
add_executable(win_tests ${WIN_TEST_SOURCES})
# The tests' publisher signs through CNG (tests/win/TestSigner.cpp).
target_link_libraries(win_tests PRIVATE winlib bcrypt gtest gtest_main)
add_wine_test(win_tests win_tests)
# Program files signed by throw-away certificates for the signature tests.
set(SIGNED_FIXTURES ${CMAKE_BINARY_DIR}/testtmp/signed)
add_test(NAME signed_fixtures
  COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/signed_fixtures.sh ${SIGNED_FIXTURES} $<TARGET_FILE:Engine>)
set_tests_properties(signed_fixtures PROPERTIES FIXTURES_SETUP signed_files LABELS wine)
set_property(TEST win_tests APPEND PROPERTY FIXTURES_REQUIRED signed_files)
set_property(TEST win_tests APPEND PROPERTY ENVIRONMENT "STUB_SIGNED_FIXTURES=${SIGNED_FIXTURES}")

# The HTTP client against nginx and the scripted server, which the wrapper
# starts on 127.0.0.1 and stops again.
add_executable(net_tests ${CMAKE_SOURCE_DIR}/tests/win/InetHTTPTest.cpp ${CMAKE_SOURCE_DIR}/tests/win/TestHelper.cpp)
target_link_libraries(net_tests PRIVATE winlib gtest gtest_main)
add_wine_test(net_client bash ${CMAKE_SOURCE_DIR}/tests/e2e/net_client.sh $<TARGET_FILE:net_tests>)

# Static checks of stub.exe that need no Wine (label "static"): they run on
# every host, also where this tree's programs cannot be executed.
add_test(NAME stub_imports
  COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/check_imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:stub>
          $<TARGET_FILE:stubpack> $<TARGET_FILE:tracev> $<TARGET_FILE:Engine> $<TARGET_FILE:agentctl>)
add_test(NAME stub_layout
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/pe_fixup.py --check $<TARGET_FILE:stub>)
add_test(NAME stub_image
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/check_image.py $<TARGET_FILE:stub> ${WINE_ARCH}
          ${STUB_SIZE_BUDGET})
# The stub's modules include one way: start-up, window, flows, state.
set_tests_properties(stub_imports stub_layout stub_image PROPERTIES LABELS static)

include(${CMAKE_SOURCE_DIR}/tests/e2e/E2ETests.cmake)

# Every program of the tree at the project's warning level, in both widths.
foreach(program stub Engine tracev agentctl uibot boxdemo certtrust planted loadprobe dummyapp urlrecord inetloop core_tests_win win_tests net_tests)
  target_compile_options(${program} PRIVATE -Wall -Wextra)
endforeach()
