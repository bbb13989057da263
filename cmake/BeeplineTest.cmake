# beepline_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS x])
# One GoogleTest executable, registered with CTest test by test.
include(GoogleTest)
function(beepline_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BEEPLINE_SCREENSHOT_DIR=${BEEPLINE_SCREENSHOT_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
               LABELS "${T_LABELS}")
endfunction()
