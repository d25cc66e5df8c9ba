# Fails unless KEPT is the icon file WRITER makes now. After a change of the drawing:
#   build/frontend/kolvar-write-ico frontend/win32/kolvar.ico
execute_process(COMMAND ${WRITER} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${WRITER} failed")
endif()
file(SHA256 ${OUT} now)
file(SHA256 ${KEPT} kept)
if(NOT now STREQUAL kept)
  message(FATAL_ERROR "${KEPT} is not the current icon; write it again with kolvar-write-ico")
endif()
