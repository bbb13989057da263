# beepline_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS x])
# One GoogleTest executable, registered with CTest test by test.
include(GoogleTest)

# Every test runs offscreen, writes screenshots for people to look at into
# build/screenshots, and keeps its configuration away from the user's.
# The configuration's [Ports] lead nowhere, so that no test that reads it can
# reach a real serial port (on some machines /dev/ttyS0 is the console).
file(WRITE ${CMAKE_BINARY_DIR}/test-config/beepline/BEEPLINE.INI
  "[Ports]\nCOM1=/nonexistent/com1\nCOM2=/nonexistent/com2\n"
  "COM3=/nonexistent/com3\nCOM4=/nonexistent/com4\n")
set(BEEPLINE_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "BEEPLINE_SCREENSHOT_DIR=${BEEPLINE_SCREENSHOT_DIR}"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")

function(beepline_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  # gtest_discover_tests flattens a list-valued ENVIRONMENT into separate
  # arguments, so only its first variable would arrive. Set the environment
  # once the tests are discovered instead (${name}_TESTS is their list).
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${script}
    "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${BEEPLINE_TEST_ENVIRONMENT}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
