# Unit tests of the portable core and of stubpack's portable parts; built
# natively and for Windows (run under Wine). The crypto tests run on the
# platform's backend of each: libcrypto natively, CNG under Wine.
set(UNIT_TEST_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/unit/TextTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/NumbersDatesTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/ScrambleTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/VSUBTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/PackXTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/TokenTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/PackWriterTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/ProjectSettingsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/PackProjectTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/SuiteTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/UnPackTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/SwitchesTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/SetupRulesTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/AgentRulesTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/MacrosTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/TraceFormatTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/JsonWriterTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/ProgressLineTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/SLangIdTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/MsgBoxTextTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/CommUtilsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/DownloadRulesTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/CryptoTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/KeyFormatTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/InfoFileTest.cpp
)
