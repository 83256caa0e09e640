# Runs merivo-host on a fresh copy of a project folder and checks the outcome.
#   -DHOST=  -DMODULE=  -DPROJECT= (copied to WORK)  -DWORK=  -DSCRIPT=
#   -DSCRIPT2=      a second run on the same project folder, after
#   -DREMOVE=       a path inside the project removed between the runs
#   -DHOST_ARGS=    further host options, separated by "@@"
#   -DEXPECT_EXIT=  exit code of every run (default 0)
#   -DEXPECT=       regular expressions the output must match, separated by "@@"
#   -DREJECT=       regular expressions the output must not match
foreach(var HOST MODULE PROJECT WORK SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_session.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED EXPECT_EXIT)
  set(EXPECT_EXIT 0)
endif()
string(REPLACE "@@" ";" host_args "${HOST_ARGS}")
string(REPLACE "@@" ";" expect "${EXPECT}")
string(REPLACE "@@" ";" reject "${REJECT}")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${PROJECT}/" DESTINATION "${WORK}/project")

set(output "")
set(scripts "${SCRIPT}")
if(DEFINED SCRIPT2)
  list(APPEND scripts "${SCRIPT2}")
endif()
set(run 0)
foreach(script IN LISTS scripts)
  if(run EQUAL 1 AND DEFINED REMOVE)
    file(REMOVE_RECURSE "${WORK}/project/${REMOVE}")
  endif()
  execute_process(
    COMMAND "${HOST}" --module "${MODULE}" --project "${WORK}/project" --script "${script}" ${host_args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND output "---- run ${run}: ${script}\n${out}${err}")
  if(NOT rc STREQUAL "${EXPECT_EXIT}")
    message(FATAL_ERROR "${output}\nrun ${run} exited ${rc}, expected ${EXPECT_EXIT}")
  endif()
  math(EXPR run "${run} + 1")
endforeach()

foreach(re IN LISTS expect)
  if(NOT output MATCHES "${re}")
    message(FATAL_ERROR "${output}\nthe output does not match: ${re}")
  endif()
endforeach()
foreach(re IN LISTS reject)
  if(output MATCHES "${re}")
    message(FATAL_ERROR "${output}\nthe output matches what it must not: ${re}")
  endif()
endforeach()
message(STATUS "${output}")
