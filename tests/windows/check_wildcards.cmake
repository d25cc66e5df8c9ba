# kolvar-convert.exe *.000, typed in a Windows console (whose shell does not expand patterns),
# converts every program that matches, and only those: not "x.0001", which the short name
# "X~1.000" would match, and not a folder.
#   cmake -DEMULATOR=... -DCONVERT=kolvar-convert.exe -DEXAMPLES=examples -DWORK=dir -P check_wildcards.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/sub.000)
foreach(name jacquard single-system)
  file(COPY_FILE ${EXAMPLES}/${name}.000 ${WORK}/${name}.000)
endforeach()
file(COPY_FILE ${EXAMPLES}/jacquard.000 ${WORK}/x.0001)
execute_process(COMMAND ${EMULATOR} ${CONVERT} "*.000" WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kolvar-convert *.000 ended with ${result}")
endif()
foreach(made jacquard.con jacquard.dat single-system.con single-system.dat)
  if(NOT EXISTS ${WORK}/${made})
    message(FATAL_ERROR "kolvar-convert *.000 did not make ${made}")
  endif()
endforeach()
foreach(not_made x.con x.dat x.0001.con)
  if(EXISTS ${WORK}/${not_made})
    message(FATAL_ERROR "kolvar-convert *.000 converted x.0001")
  endif()
endforeach()
