# merivo-host --module with what is not a module: each refusal says what is
# wrong with the path given, and a module given by its bare file name from its
# own folder loads.
#   -DHOST=  -DEMULATOR=  -DMODULE= (the add-on)  -DLIBRARY= (a shared library
#   that is no add-on)  -DTEXT_FILE= (an existing file that is no library)
#   -DPROJECT= (copied to WORK)  -DWORK=  -DSCRIPT=
foreach(var HOST MODULE LIBRARY TEXT_FILE PROJECT WORK SCRIPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "module_messages.cmake: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${PROJECT}/" DESTINATION "${WORK}/project")

# Runs the host from FOLDER with --module GIVEN; checks the exit code and
# that the output matches PATTERN.
function(expect_run folder given exit pattern)
  execute_process(COMMAND ${EMULATOR} "${HOST}" --module "${given}" --project "${WORK}/project" --script "${SCRIPT}"
                  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(NOT rc STREQUAL "${exit}")
    message(FATAL_ERROR "--module ${given} from ${folder}: exit ${rc}, expected ${exit}\n${output}")
  endif()
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "--module ${given} from ${folder}: the output does not match '${pattern}'\n${output}")
  endif()
  message(STATUS "--module ${given}: ${output}")
endfunction()

get_filename_component(text_folder "${TEXT_FILE}" DIRECTORY)
get_filename_component(text_name "${TEXT_FILE}" NAME)
get_filename_component(module_folder "${MODULE}" DIRECTORY)
get_filename_component(module_name "${MODULE}" NAME)

# A file that exists but is no library: not "no such file", and the loader's reason.
expect_run("${text_folder}" "${text_name}" 2 "error: ${text_name} is not a module the system loader can load: [^\n]+")
expect_run("${WORK}" "no-such-module.so" 2
           "error: no module file no-such-module.so: nothing is there. give the path of the add-on's module file")
expect_run("${WORK}" "project" 2 "error: project is a folder, not a module file")
expect_run("${WORK}" "${LIBRARY}" 2
           "loads, but it is no add-on module: an add-on module exports GetExportedFuncAddrs and SetImportedFuncAddrs, and it exports neither of them")
# The bare file name from the module's folder is that file, not a name for
# the system's library search path.
expect_run("${module_folder}" "${module_name}" 0 "module loaded: ${module_name}")
