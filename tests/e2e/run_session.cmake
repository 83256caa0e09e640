# Runs merivo-host on a fresh copy of a project folder and checks the outcome.
#   -DHOST=  -DMODULE=  -DPROJECT= (copied to WORK)  -DWORK=  -DSCRIPT=
#   -DPROJECT_NAME= the name of the copy in WORK (default "project")
#   -DSCRIPT2=      a second run on the same project folder, after
#   -DREMOVE=       a path inside the project removed between the runs
#   -DCOPY=         the second run works on a copy of the project folder, made
#                   after the first run under this name in WORK (a project
#                   copied for a variant); the first folder must come out of
#                   the second run byte for byte as it was
#   -DBESIDE=       a script a second host runs on the same project folder at
#                   the same time as SCRIPT (two workstations); the two meet
#                   through files (write-file, wait-for-file)
#   -DHOST_ARGS=    further host options, separated by "@@"
#   -DHOST_ARGS2=   further host options of the second run only (a second
#                   run in another language)
#   -DENV=          NAME=VALUE pairs set for the host, separated by "@@"
#   -DEMULATOR=     what runs the host in a cross build (Wine), empty otherwise
#   -DEXPECT_EXIT=  exit code of every run (default 0)
#   -DEXPECT=       regular expressions the output must match, separated by "@@"
#   -DREJECT=       regular expressions the output must not match
#
# A crash is never an expected outcome: a run that ends by a signal, exits
# with the sanitizers' exit code, or prints a sanitizer report fails, whatever
# EXPECT_EXIT says. So does a transcript that holds a raw control character
# (the host shows such bytes escaped).
foreach(var HOST MODULE PROJECT WORK SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_session.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED EXPECT_EXIT)
  set(EXPECT_EXIT 0)
endif()
string(REPLACE "@@" ";" host_args "${HOST_ARGS}")
string(REPLACE "@@" ";" host_args2 "${HOST_ARGS2}")
string(REPLACE "@@" ";" expect "${EXPECT}")
string(REPLACE "@@" ";" reject "${REJECT}")
string(REPLACE "@@" ";" env "${ENV}")
foreach(pair IN LISTS env)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR at "${eq} + 1")
  string(SUBSTRING "${pair}" ${at} -1 value)
  set(ENV{${name}} "${value}")
endforeach()

# A sanitizer that stops the host exits with this code, which no outcome of
# the host has (it exits 0 to 3).
set(sanitizer_exit 86)
foreach(tool ASAN UBSAN LSAN)
  if(DEFINED ENV{${tool}_OPTIONS} AND NOT "$ENV{${tool}_OPTIONS}" STREQUAL "")
    set(ENV{${tool}_OPTIONS} "$ENV{${tool}_OPTIONS}:exitcode=${sanitizer_exit}")
  else()
    set(ENV{${tool}_OPTIONS} "exitcode=${sanitizer_exit}")
  endif()
endforeach()
set(sanitizer_report "(ERROR|WARNING): [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|: runtime error: ")
# C0 control characters other than tab, line feed and carriage return, and DEL.
set(control_chars "")
foreach(code RANGE 1 31)
  if(NOT code EQUAL 9 AND NOT code EQUAL 10 AND NOT code EQUAL 13)
    string(ASCII ${code} c)
    string(APPEND control_chars "${c}")
  endif()
endforeach()
string(ASCII 127 c)
string(APPEND control_chars "${c}")

if(NOT DEFINED PROJECT_NAME OR PROJECT_NAME STREQUAL "")
  set(PROJECT_NAME project)
endif()
set(project_copy "${WORK}/${PROJECT_NAME}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${PROJECT}/" DESTINATION "${project_copy}")

set(output "")
set(scripts "${SCRIPT}")
if(DEFINED SCRIPT2)
  list(APPEND scripts "${SCRIPT2}")
endif()
# The files below a folder and their digests, one "path digest" each.
function(folder_digests folder out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
  list(SORT files)
  set(digests "")
  foreach(f IN LISTS files)
    file(SHA256 "${folder}/${f}" digest)
    string(APPEND digests "${f} ${digest}\n")
  endforeach()
  set(${out} "${digests}" PARENT_SCOPE)
endfunction()
# Fails the test for a run that crashed or did not exit as expected; `text`
# is the run's transcript.
macro(check_run label rc text)
  if(NOT ${rc} MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${output}\n${label} crashed: ${${rc}}")
  endif()
  # Under an emulator a crash is an exit code: the host's own for abort() and
  # an unhandled exception, or Wine's. The host never exits above 3.
  if(EMULATOR AND ${rc} GREATER 3 AND NOT ${rc} EQUAL sanitizer_exit)
    message(FATAL_ERROR "${output}\n${label} crashed: exit ${${rc}}")
  endif()
  if(${rc} EQUAL sanitizer_exit)
    message(FATAL_ERROR "${output}\n${label} was stopped by a sanitizer (exit ${${rc}})")
  endif()
  if("${${text}}" MATCHES "${sanitizer_report}")
    message(FATAL_ERROR "${output}\n${label} printed a sanitizer report: ${CMAKE_MATCH_0}")
  endif()
  if(NOT ${rc} STREQUAL "${EXPECT_EXIT}")
    message(FATAL_ERROR "${output}\n${label} exited ${${rc}}, expected ${EXPECT_EXIT}")
  endif()
endmacro()

set(run 0)
set(run_folder "${project_copy}")
foreach(script IN LISTS scripts)
  if(run EQUAL 1 AND DEFINED REMOVE)
    file(REMOVE_RECURSE "${project_copy}/${REMOVE}")
  endif()
  if(run EQUAL 1 AND DEFINED COPY)
    set(run_folder "${WORK}/${COPY}")
    file(COPY "${project_copy}/" DESTINATION "${run_folder}")
    folder_digests("${project_copy}" original_before)
  endif()
  set(host_command ${EMULATOR} "${HOST}" --module "${MODULE}" --project "${run_folder}" --script "${script}"
                   ${host_args})
  if(run EQUAL 1)
    list(APPEND host_command ${host_args2})
  endif()
  if(run EQUAL 0 AND DEFINED BESIDE)
    # A pipeline runs its commands at the same time; the first one writes
    # nothing to the second one's input.
    set(beside_out "${WORK}/beside-transcript.txt")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" "-DHOST=${HOST}" "-DMODULE=${MODULE}" "-DPROJECT_DIR=${run_folder}"
              "-DSCRIPT=${BESIDE}" "-DOUT=${beside_out}" "-DHOST_ARGS=${HOST_ARGS}" "-DEMULATOR=${EMULATOR}"
              -P "${CMAKE_CURRENT_LIST_DIR}/run_beside.cmake"
      COMMAND ${host_command}
      RESULTS_VARIABLE rcs OUTPUT_VARIABLE out ERROR_VARIABLE err)
    list(GET rcs 1 rc)
    file(READ "${beside_out}" beside)
    file(READ "${beside_out}.rc" beside_rc)
    string(APPEND output "---- run ${run}: ${script}\n${out}${err}---- beside run ${run}: ${BESIDE}\n${beside}")
    check_run("the beside run" beside_rc beside)
  else()
    execute_process(COMMAND ${host_command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(APPEND output "---- run ${run}: ${script}\n${out}${err}")
  endif()
  set(transcript "${out}${err}")
  check_run("run ${run}" rc transcript)
  math(EXPR run "${run} + 1")
endforeach()

if(DEFINED COPY)
  folder_digests("${project_copy}" original_after)
  if(NOT original_after STREQUAL original_before)
    message(FATAL_ERROR "${output}\nthe run on the copy changed the original project folder:\n"
                        "before\n${original_before}after\n${original_after}")
  endif()
endif()
if(output MATCHES "[${control_chars}]")
  message(FATAL_ERROR "${output}\nthe transcript holds a raw control character")
endif()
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
