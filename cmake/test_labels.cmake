# kestrum_discover_tests(TARGET FILTER <gtest filter> LABELS <label>...)
# Registers with ctest the tests of the gtest program TARGET that the filter selects, each with
# the labels given. The scripts pick their tests by label (ctest -L, -LE); each set is taken by
# gtest's own filter, so a label selects exactly the tests that the filter does. The sets of one
# program must not overlap: a test registered twice fails the test run.
function(kestrum_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER" "LABELS")
  get_property(sets TARGET ${target} PROPERTY kestrum_test_sets)
  list(LENGTH sets set_number)
  set(list_name ${target}_tests_${set_number})
  set_property(TARGET ${target} APPEND PROPERTY kestrum_test_sets ${list_name})
  gtest_discover_tests(${target} TEST_FILTER "${arg_FILTER}" TEST_LIST ${list_name}
                       DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests takes one value a property, so the labels are set after the discovery,
  # by a script that ctest reads after the discovered tests.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_name}_labels.cmake)
  file(WRITE ${script} "if(${list_name})\n"
                       "  set_tests_properties(\${${list_name}} PROPERTIES LABELS \"${arg_LABELS}\")\n"
                       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
