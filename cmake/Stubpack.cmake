# stubpack: the builder and inspector, natively and for Windows (stubpack.exe,
# which compresses on one thread: that toolchain has no std::thread).

# The publisher's side that tests and the fuzz targets also take: the forms
# of private keys and information files (no cryptography), and the key's
# fingerprint (the platform's SHA-256, linked by whoever uses it).
add_library(stubpack_parts STATIC
  tools/stubpack/KeyFormat.cpp
  tools/stubpack/InfoFile.cpp
  tools/stubpack/Fingerprint.cpp
)
target_link_libraries(stubpack_parts PUBLIC core)
target_compile_options(stubpack_parts PRIVATE -Wall -Wextra)

add_executable(stubpack
  tools/stubpack/main.cpp
  tools/stubpack/Cli.cpp
  tools/stubpack/Build.cpp
  tools/stubpack/Listing.cpp
  tools/stubpack/Extract.cpp
  tools/stubpack/Agent.cpp
  tools/stubpack/Inform.cpp
  tools/stubpack/Publish.cpp
)
target_link_libraries(stubpack PRIVATE stubpack_parts core)
target_compile_options(stubpack PRIVATE -Wall -Wextra)
# Hashes and signatures are the platform's: CNG through the Windows library
# (winlib, cmake/Windows.cmake), OpenSSL's libcrypto natively. Making keys
# and signing is stubpack's alone (Signing_*.cpp): the stub carries none of it.
if(WIN32)
  target_sources(stubpack PRIVATE tools/stubpack/Signing_cng.cpp)
  target_link_libraries(stubpack PRIVATE winlib)
else()
  find_package(OpenSSL REQUIRED)
  add_library(crypto_openssl STATIC util/Crypto.cpp util/Crypto_openssl.cpp)
  target_link_libraries(crypto_openssl PUBLIC core OpenSSL::Crypto)
  target_sources(stubpack PRIVATE tools/stubpack/Signing_openssl.cpp)
  target_link_libraries(stubpack PRIVATE crypto_openssl)
endif()
if(WIN32)
  # Static like every Windows program here (this file comes before Windows.cmake).
  target_link_options(stubpack PRIVATE -static -static-libgcc -static-libstdc++ -s)
else()
  add_executable(bench_build bench/bench_build.cpp)
  target_link_libraries(bench_build PRIVATE core)
  add_executable(bench_extract bench/bench_extract.cpp)
  target_link_libraries(bench_extract PRIVATE core)
  add_test(NAME stubpack_cli COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/stubpack_cli.sh $<TARGET_FILE:stubpack>)
  set_tests_properties(stubpack_cli PROPERTIES ENVIRONMENT "STUB_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endif()
