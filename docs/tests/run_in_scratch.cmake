# cmake -DFOLDER=... -DTESSEL=... -DSCRIPT=... -DARGS=... -P run_in_scratch.cmake
# Runs "tessel --run SCRIPT ARGS" in FOLDER, made empty first; fails when Tessel fails.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
separate_arguments(_args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${TESSEL} --run ${SCRIPT} ${_args}
                WORKING_DIRECTORY ${FOLDER}
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "tessel --run ${SCRIPT} ended with ${_result}")
endif()
