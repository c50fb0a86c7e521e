# End-to-end scenarios: the real stub.exe under Wine, with packages that the
# native stubpack builds (the host tree is built before this one).
set(STUBPACK ${CMAKE_SOURCE_DIR}/build/host/bin/stubpack CACHE FILEPATH
    "native stubpack that builds the packages of the end-to-end scenarios")

function(add_e2e_test name script)
  add_wine_test(${name} bash ${CMAKE_SOURCE_DIR}/tests/e2e/${script})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "E2E_BIN=${CMAKE_BINARY_DIR}/bin;E2E_SRC=${CMAKE_SOURCE_DIR};STUBPACK=${STUBPACK}")
endfunction()

add_e2e_test(e2e_startup_trace startup_trace.sh)
add_e2e_test(e2e_engine_reference engine_reference.sh)
add_e2e_test(e2e_ui_boxes ui_boxes.sh)
add_e2e_test(e2e_setup_flow setup_flow.sh)
add_e2e_test(e2e_setup_stages setup_stages.sh)
add_e2e_test(e2e_faults faults.sh)
add_e2e_test(e2e_signed signed.sh)
add_e2e_test(e2e_planting planting.sh)
add_e2e_test(e2e_builder_variants builder_variants.sh)
add_e2e_test(e2e_web_setup web_setup.sh)
add_e2e_test(e2e_agent_handover agent_handover.sh)
add_e2e_test(e2e_agent_checks agent_checks.sh)
add_e2e_test(e2e_agent_web agent_web.sh)
add_e2e_test(e2e_inform_dialog inform_dialog.sh)
add_e2e_test(e2e_agent_update agent_update.sh)
add_e2e_test(e2e_agent_publish agent_publish.sh)
add_e2e_test(e2e_agent_keyed agent_keyed.sh)
add_e2e_test(e2e_hostile_places hostile_places.sh)

# The Debian package, made from the host tree and both Windows trees and
# installed with dpkg into a fresh root, tried with the installed tools
# alone (label package); that root then ships a real application under Wine.
set(HOST_TREE ${CMAKE_SOURCE_DIR}/build/host CACHE PATH "the host build tree whose CPack makes the packages")
set(PKG_ROOT ${CMAKE_BINARY_DIR}/testtmp/pkgroot)
add_test(NAME package_root COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_root.sh ${HOST_TREE} ${PKG_ROOT})
set_tests_properties(package_root PROPERTIES FIXTURES_SETUP package LABELS package TIMEOUT 600)
add_e2e_test(e2e_real_application real_application.sh)
set_property(TEST e2e_real_application APPEND PROPERTY FIXTURES_REQUIRED package)
set_property(TEST e2e_real_application APPEND PROPERTY ENVIRONMENT "PKG_ROOT=${PKG_ROOT}")
