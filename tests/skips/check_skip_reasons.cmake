# skip_reasons.cmake on a small build folder of its own: a skipped GoogleTest
# test, a script that exits 77 with a ';' in its command line, a test that
# ran, and a disabled one; each test that did not run is listed with its reason.
#   -DWORK=  -DSHELL= (a POSIX shell)
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/sub" "${WORK}/Testing/Temporary")
file(WRITE "${WORK}/CTestTestfile.cmake" "subdirs(\"sub\")\n")
file(WRITE "${WORK}/sub/CTestTestfile.cmake" "
add_test([=[Suite.Gtest]=] \"${SHELL}\" \"-c\" \"echo '[ RUN      ] Suite.Gtest'; echo 'x.cpp:9: Skipped'; echo 'runs only as a user without root rights'; echo; echo '[  SKIPPED ] Suite.Gtest (0 ms)'\")
set_tests_properties([=[Suite.Gtest]=] PROPERTIES WORKING_DIRECTORY \"${WORK}\" SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])
add_test([=[script]=] \"${SHELL}\" \"-c\" \"echo starting; echo \\\"skipped: \$WHY\\\"; exit 77\")
set_tests_properties([=[script]=] PROPERTIES ENVIRONMENT \"WHY=no tmux\" SKIP_RETURN_CODE 77)
add_test([=[ran]=] \"${SHELL}\" \"-c\" \"echo this test is not asked for\")
add_test([=[off]=] \"${SHELL}\" \"-c\" \"echo this one must not run\")
set_tests_properties([=[off]=] PROPERTIES DISABLED TRUE)
")
file(WRITE "${WORK}/Testing/Temporary/LastTestsDisabled.log" "1:Suite.Gtest\n2:script\n4:off\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DBUILD=${WORK}" -P "${CMAKE_CURRENT_LIST_DIR}/skip_reasons.cmake"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(expected "Why the tests that did not run were skipped:
  Suite.Gtest: runs only as a user without root rights
  script: skipped: no tmux
  off: it is disabled (test property DISABLED)
")
string(STRIP "${out}" out)
string(STRIP "${expected}" expected)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "exit ${rc}\n---- printed:\n${out}\n---- expected:\n${expected}\n---- errors:\n${err}")
endif()
