# Fails unless the fingerprints PROGRAM prints are those kept in REFERENCE. After a deliberate
# change of the outputs, write the new ones with
#   build/tests/kolvar-reference-outputs fingerprints DIR > tests/windows/reference_outputs.txt
execute_process(COMMAND ${PROGRAM} fingerprints ${DIR} OUTPUT_VARIABLE now RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed")
endif()
file(READ ${REFERENCE} kept)
if(NOT now STREQUAL kept)
  message(FATAL_ERROR "the outputs differ from ${REFERENCE}; now:\n${now}")
endif()
message(STATUS "outputs as in ${REFERENCE}")
