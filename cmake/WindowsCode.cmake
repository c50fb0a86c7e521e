# How the Windows trees compile and link. Included before the first target so
# that every library of stub.exe, the core as well, is built alike: each
# function and datum in its own section for --gc-sections, -Oz, msvcrt's
# printf, static runtime libraries, ASLR and DEP.

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-ffunction-sections -fdata-sections)
# No C++ exceptions or RTTI in the Windows programs: every failure is a
# result, and memory whose size comes from outside is a checked allocation
# (util/ByteBuffer.h). Function statics are made on the one thread that
# runs the program's code. The 32-bit programs need no unwind tables then;
# the x64 ABI keeps its own.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
                    $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-fno-asynchronous-unwind-tables)
  # The 32-bit Windows ABI keeps the stack 4-byte aligned, as every callback
  # from the system arrives; a function that needs more aligns its own.
  # Keeping 16 bytes at every call costs the stub code for nothing.
  add_compile_options(-mpreferred-stack-boundary=2)
endif()
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")
set(CMAKE_C_FLAGS_MINSIZEREL "-Oz -DNDEBUG")

# msvcrt's printf, not mingw's own (26 KB of the stub for a few "%.Nf").
# libstdc++'s os_defines.h sets __USE_MINGW_ANSI_STDIO back to 1, so stdio.h
# is read first, while the switch is off; its include guard keeps the msvcrt
# declarations for the rest of the file.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=0)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:--include=stdio.h>)

add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
# ASLR and DEP, named although binutils turns them on by default: the image
# keeps its base relocations (stub_image checks the flags).
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
endif()
# The stub's libraries carry link-time code besides the ordinary one
# (Windows.cmake); every program but the stub links the ordinary code.
add_link_options(-fno-lto)

include(${CMAKE_CURRENT_LIST_DIR}/Zlib.cmake)
