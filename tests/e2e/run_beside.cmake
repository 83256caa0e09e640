# Runs one merivo-host for run_session.cmake while that runs another on the
# same project folder: the host's transcript goes to OUT, its exit code to
# OUT.rc, and nothing to standard output, which feeds the other host's input.
#   -DHOST= -DMODULE= -DPROJECT_DIR= -DSCRIPT= -DOUT= -DHOST_ARGS= (separated by "@@") -DEMULATOR=
string(REPLACE "@@" ";" host_args "${HOST_ARGS}")
execute_process(
  COMMAND ${EMULATOR} "${HOST}" --module "${MODULE}" --project "${PROJECT_DIR}" --script "${SCRIPT}" ${host_args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(WRITE "${OUT}" "${out}${err}")
file(WRITE "${OUT}.rc" "${rc}")
