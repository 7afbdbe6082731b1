# Runs the training scripts on the instrumented script runner and hands the
# counts to the real library's objects:
#   cmake -DTRAINER=exe -DSCRIPTS=a.tks|b.tks -DWORK=dir -DCOUNTS=dir
#         -DSTAMP=file -P train.cmake
# The runner leaves the counts in COUNTS, where the real compile reads them;
# it adds to the counts a file already holds, so the old ones go first.

string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
file(GLOB old ${COUNTS}/*.gcda)
if(old)
  file(REMOVE ${old})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(script ${SCRIPTS})
  get_filename_component(name ${script} NAME)
  file(COPY ${script} DESTINATION ${WORK})
  execute_process(COMMAND ${TRAINER} ${name} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "training script ${name} failed (${result}): ${output}${error}")
  endif()
endforeach()

file(GLOB counts ${COUNTS}/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "the training run left no counts in ${COUNTS}")
endif()
file(TOUCH ${STAMP})
