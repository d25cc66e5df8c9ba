# Tests of the Windows build only, included by tests/CMakeLists.txt in cross builds.

# tarvo.dll exports exactly its entry, and the programs import only system DLLs. Runs on the
# build machine with the cross objdump.
set(kolvar_pe_files $<TARGET_FILE:tarvo> $<TARGET_FILE:kolvar-convert> $<TARGET_FILE:kolvar-inspect>)
foreach(program kolvar kolvar-dll-host)
  if(TARGET ${program})
    list(APPEND kolvar_pe_files $<TARGET_FILE:${program}>)
  endif()
endforeach()
add_test(NAME windows_exports_and_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:tarvo>
          "-DPROGRAMS=${kolvar_pe_files}"
          -P ${CMAKE_CURRENT_LIST_DIR}/check_pe.cmake)
set_tests_properties(windows_exports_and_imports PROPERTIES LABELS windows)
