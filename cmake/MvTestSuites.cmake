# One CTest test per GoogleTest suite: `<folder>.<Suite>` runs the suite's
# tests in one process (`--gtest_filter=<Suite>.*`). Sanitized executables
# take most of a second to start, so a process per test would spend more
# time starting than testing. The suites are listed when CTest runs, from the
# built executable, as GoogleTest's own discovery does.
set(_mv_suites_script ${CMAKE_CURRENT_LIST_DIR}/MvListSuites.cmake)

function(mv_add_test_suites target folder)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(tests_file ${base}_suites.cmake)
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"set(MV_SUITES_EXE \"$<TARGET_FILE:${target}>\")
set(MV_SUITES_FOLDER \"${folder}\")
set(MV_SUITES_WORKDIR \"${arg_WORKING_DIRECTORY}\")
set(MV_SUITES_ENV \"${arg_ENVIRONMENT}\")
set(MV_SUITES_OUT \"${tests_file}\")
include(\"${_mv_suites_script}\")
include(\"${tests_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
