# Installs the build into a scratch prefix with a scratch configuration directory and checks
# that the programs and the user guide are there, that the installed guide links only to its own
# files, and that the store names the installed guide.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/config")
set(prefix "${WORK_DIR}/prefix")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR "XDG_CONFIG_HOME=${WORK_DIR}/config"
          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${output}")
endif()
foreach(installed bin/quenor bin/quenor-cli share/quenor/help/index.html
                  share/man/man1/quenor-cli.1 share/bash-completion/completions/quenor-cli)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
execute_process(
  COMMAND bash "${SOURCE_DIR}/tests/scripts/help_guide_test.sh" "${prefix}/share/quenor/help" "${SOURCE_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed guide:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "XDG_CONFIG_HOME=${WORK_DIR}/config" "${QUENOR_CLI}" help-location
  RESULT_VARIABLE status OUTPUT_VARIABLE recorded OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT recorded STREQUAL "${prefix}/share/quenor/help/index.html")
  message(FATAL_ERROR "recorded help location \"${recorded}\" (status ${status})")
endif()
file(READ "${WORK_DIR}/config/nerith/user.reg" store)
if(NOT store MATCHES "\\[HKEY_CURRENT_USER\\\\software\\\\nerith\\]")
  message(FATAL_ERROR "store lacks the software\\nerith key:\n${store}")
endif()
