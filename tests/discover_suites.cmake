# Read by ctest before the tests run: adds one test for each test suite of a
# gtest binary (all the suite's tests in one process), rather than one process
# for each test. The short unit and GPU tests spend most of their time starting
# a process (loading the libraries, making a context, building the shader
# catalogue), which a suite then pays once.
#
# Set before including: suite_exe (the binary), suite_label (the ctest label),
# suite_skip (a regular expression: suites not to add here), suite_list (the
# variable that receives the names of the added tests) and suite_cost_divisor
# (the suite's COST in the schedule is its number of tests divided by this).
execute_process(COMMAND "${suite_exe}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  # A binary that cannot list its tests still gets a test, which then fails.
  add_test("${suite_label}_tests_NOT_LISTED" "${suite_exe}")
  set(${suite_list} "${suite_label}_tests_NOT_LISTED")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(current "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(current "${CMAKE_MATCH_1}")
    if(current MATCHES "${suite_skip}")
      set(current "")
    else()
      list(APPEND suites "${current}")
      set(count_${current} 0)
    endif()
  elseif(line MATCHES "^  [A-Za-z0-9_/]" AND NOT current STREQUAL "")
    math(EXPR count_${current} "${count_${current}} + 1")
  endif()
endforeach()
set(${suite_list} "")
foreach(suite IN LISTS suites)
  add_test("${suite}" "${suite_exe}" "--gtest_filter=${suite}.*")
  math(EXPR cost "(${count_${suite}} + ${suite_cost_divisor} - 1) / ${suite_cost_divisor}")
  set_tests_properties("${suite}" PROPERTIES LABELS "${suite_label}" COST "${cost}")
  list(APPEND ${suite_list} "${suite}")
endforeach()
