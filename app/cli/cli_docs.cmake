# Writes the manual page (MAN, through help2man from quenor-cli's own --help and --version, with
# a section holding the help of every command and action) and the bash completion script
# (COMPLETION, `quenor-cli completion bash`) of the quenor-cli at CLI.
function(run_cli out_var)
  execute_process(COMMAND "${CLI}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "quenor-cli ${ARGN} failed (${status})")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

run_cli(completion completion bash)
file(WRITE "${COMPLETION}" "${completion}")

# Each command's and action's help as it prints it, in roff: backslashes and hyphens escaped, a
# line that begins with a control character guarded.
run_cli(topics completion topics)
string(REGEX REPLACE "\n$" "" topics "${topics}")
string(REPLACE "\n" ";" topics "${topics}")
set(include "[COMMANDS]\nEvery command and action with its own help (quenor-cli help COMMAND [ACTION]).\n")
foreach(topic IN LISTS topics)
  string(REPLACE " " ";" words "${topic}")
  run_cli(help help ${words})
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include ".SS \"quenor-cli ${topic}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[SEE ALSO]\nThe user guide (quenor-cli help-location names the installed one).\n")
file(WRITE "${MAN}.include" "${include}")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --include=${MAN}.include
          "--name=turbulence profiles from microstructure profiler recordings" --output=${MAN}
          "${CLI}"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}): ${errors}")
endif()
