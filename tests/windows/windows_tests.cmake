# Tests of the Windows build only, included by tests/CMakeLists.txt in cross builds.

# The DLL as a program of its own uses it: loaded by name, its entry bound with GetProcAddress,
# conversions in a folder with a Chinese name through an 8-bit path in the process's code page,
# compared with the Linux build's fingerprints. The host's manifest makes UTF-8 that code page.
add_test(NAME windows_reference_programs
  COMMAND kolvar-reference-outputs programs ${CMAKE_CURRENT_BINARY_DIR}/reference-programs)
set_tests_properties(windows_reference_programs PROPERTIES
  FIXTURES_SETUP reference_programs LABELS windows)

add_executable(kolvar-dll-host ${CMAKE_CURRENT_LIST_DIR}/dll_host.c)
kolvar_utf8_manifest(kolvar-dll-host)
add_dependencies(kolvar-dll-host tarvo)
add_test(NAME windows_dll_converts_under_a_chinese_path
  COMMAND kolvar-dll-host ${CMAKE_CURRENT_LIST_DIR}/reference_outputs.txt
          ${CMAKE_CURRENT_BINARY_DIR}/reference-programs)
set_tests_properties(windows_dll_converts_under_a_chinese_path PROPERTIES
  FIXTURES_REQUIRED reference_programs LABELS windows
  PASS_REGULAR_EXPRESSION "process code page 65001.*, 0 differ from the reference")

# The dialog under Wine on a virtual X server, driven by window messages from another program.
# It has a Wine prefix of its own (with the Chinese font mapped), made by the first test.
if(TARGET kolvar)
  add_executable(kolvar-dialog-driver ${CMAKE_CURRENT_LIST_DIR}/dialog_driver.cpp)
  target_link_libraries(kolvar-dialog-driver PRIVATE kolvar_dialog_core kolvar_dialog_preview shell32)
  # The preview window's control identifiers and the messages it answers.
  target_include_directories(kolvar-dialog-driver PRIVATE ${PROJECT_SOURCE_DIR}/frontend/win32)
  target_compile_options(kolvar-dialog-driver PRIVATE -finput-charset=utf-8 -municode)
  target_link_options(kolvar-dialog-driver PRIVATE -municode)
  kolvar_utf8_manifest(kolvar-dialog-driver)
  add_dependencies(kolvar-dialog-driver kolvar)

  set(kolvar_dialog_prefix ${CMAKE_BINARY_DIR}/wineprefix-dialog)
  add_test(NAME windows_dialog_prefix
    COMMAND bash -c ". \"$0\" && kolvar_wine_prefix \"$1\""
            ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${kolvar_dialog_prefix})
  set_tests_properties(windows_dialog_prefix PROPERTIES FIXTURES_SETUP dialog_prefix
    LABELS windows)
  find_program(KOLVAR_XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME windows_dialog_driven_under_wine
    COMMAND ${KOLVAR_XVFB_RUN} -a -s "-screen 0 1024x768x24"
            env WINEPREFIX=${kolvar_dialog_prefix} WINEDEBUG=-all ${KOLVAR_WINE}
            $<TARGET_FILE:kolvar-dialog-driver> $<TARGET_FILE:kolvar>
            ${CMAKE_CURRENT_LIST_DIR}/reference_outputs.txt
            ${CMAKE_CURRENT_BINARY_DIR}/reference-programs)
  set_tests_properties(windows_dialog_driven_under_wine PROPERTIES
    FIXTURES_REQUIRED "dialog_prefix;reference_programs" LABELS windows TIMEOUT 300)
endif()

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

# The tools expand '*' and '?' themselves, as Windows shells leave them.
add_test(NAME windows_convert_expands_wildcards
  COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -DCONVERT=$<TARGET_FILE:kolvar-convert> -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/wildcards
          -P ${CMAKE_CURRENT_LIST_DIR}/check_wildcards.cmake)
set_tests_properties(windows_convert_expands_wildcards PROPERTIES LABELS windows)

# In a console of code page 936 a tool's Chinese text shows as itself, not as mojibake. Wine
# gives a program a console screen only with a display: it runs on a virtual X server in the
# dialog's Wine prefix (whose programs must all share one display), one at a time with the
# dialog.
if(TARGET kolvar)
  add_executable(kolvar-console-check ${CMAKE_CURRENT_LIST_DIR}/console_check.cpp)
  target_compile_options(kolvar-console-check PRIVATE -municode)
  target_link_options(kolvar-console-check PRIVATE -municode)
  add_test(NAME windows_tools_write_chinese_to_a_console
    COMMAND ${KOLVAR_XVFB_RUN} -a env WINEPREFIX=${kolvar_dialog_prefix} WINEDEBUG=-all
            ${KOLVAR_WINE} $<TARGET_FILE:kolvar-console-check> $<TARGET_FILE:kolvar-inspect>
            "花样.con" "花样.con")
  set_tests_properties(windows_tools_write_chinese_to_a_console PROPERTIES
    FIXTURES_REQUIRED dialog_prefix RESOURCE_LOCK dialog_prefix LABELS windows)
  set_tests_properties(windows_dialog_driven_under_wine PROPERTIES RESOURCE_LOCK dialog_prefix)
endif()
