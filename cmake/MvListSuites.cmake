# Run by CTest (see MvTestSuites.cmake): writes MV_SUITES_OUT with one
# add_test per suite that MV_SUITES_EXE lists.
set(_out "")
if(NOT EXISTS "${MV_SUITES_EXE}")
  # Not built: one failing test says so.
  string(APPEND _out "add_test(\"${MV_SUITES_FOLDER}.NOT_BUILT\" \"${MV_SUITES_EXE}\")\n")
else()
  execute_process(COMMAND "${MV_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${MV_SUITES_WORKDIR}"
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${MV_SUITES_EXE} --gtest_list_tests failed (${_rc}):\n${_listing}${_errors}")
  endif()
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end in '.', before any
    # "# TypeParam = ..." comment; test lines are indented.
    if(_line MATCHES "^([^ #]+)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      set(_name "${MV_SUITES_FOLDER}.${_suite}")
      string(APPEND _out
        "add_test(\"${_name}\" \"${MV_SUITES_EXE}\" \"--gtest_filter=${_suite}.*\")\n"
        "set_tests_properties(\"${_name}\" PROPERTIES WORKING_DIRECTORY \"${MV_SUITES_WORKDIR}\""
        " ENVIRONMENT \"${MV_SUITES_ENV}\")\n")
    endif()
  endforeach()
endif()
file(WRITE "${MV_SUITES_OUT}" "${_out}")
