# The stub's inflate, compiled from Debian's zlib source with the stub's
# flags: Debian's mingw libz.a is built for speed, with unwind tables and
# gzip support the stub has no use for (packages hold zlib streams). Only the
# Windows programs link it, ahead of libz.a, whose deflate the package writer
# of the Windows tests still takes; the native tools keep zlib1g-dev.

set(ZLIB_SOURCE_CACHE ${CMAKE_SOURCE_DIR}/build/deps CACHE PATH
    "Folder that Debian's zlib source is unpacked into once for all build trees")
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/zlib-source.sh ${ZLIB_SOURCE_CACHE}
  OUTPUT_VARIABLE ZLIB_SOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

add_library(zinflate STATIC
  ${ZLIB_SOURCE_DIR}/inflate.c
  ${ZLIB_SOURCE_DIR}/inftrees.c
  ${ZLIB_SOURCE_DIR}/inffast.c
  ${ZLIB_SOURCE_DIR}/adler32.c
  ${ZLIB_SOURCE_DIR}/zutil.c
)
target_include_directories(zinflate SYSTEM PUBLIC ${ZLIB_SOURCE_DIR})
# The fixed Huffman tables built at the first fixed block instead of 2 KB of
# constant tables in every stub. zlib builds them without a lock: no Windows
# program of the tree inflates on two threads.
target_compile_definitions(zinflate PRIVATE BUILDFIXED)
# -Os, not the tree's -Oz, and -O2 for inffast.c, inflate's inner loop: with
# all of it at -Os the stub inflates a fifth slower than with Debian's
# libz.a; so it is as fast for 512 bytes.
target_compile_definitions(zinflate PRIVATE NO_GZIP)
target_compile_options(zinflate PRIVATE -Os)
set_source_files_properties(${ZLIB_SOURCE_DIR}/inffast.c PROPERTIES COMPILE_OPTIONS -O2)
# No unwind tables in 32 bits: no exception passes through zlib. 64-bit
# unwind data is part of the x64 ABI (every stack walk needs it) and stays.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(zinflate PRIVATE -fno-asynchronous-unwind-tables)
endif()
