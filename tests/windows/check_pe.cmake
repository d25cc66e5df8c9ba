cmake_minimum_required(VERSION 3.25)
# Checks the Windows programs as the linker made them, with the cross objdump:
#   DLL       tarvo.dll, which must export exactly VcExecConvert under its plain name;
#   PROGRAMS  every program and DLL of the package, which may import system DLLs only, so that
#             the folder runs on a Windows without any runtime installed.
set(system_dlls KERNEL32 USER32 GDI32 COMDLG32 COMCTL32 SHELL32 ADVAPI32 OLE32 SHLWAPI MSVCRT
                WS2_32 BCRYPT)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(FIND "${out}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${DLL} exports nothing")
endif()
string(SUBSTRING "${out}" ${at} -1 table)
string(FIND "${table}" "\n\n" end)  # the table ends at the first empty line
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${table}")
if(NOT exports MATCHES "^\\[ *0\\] VcExecConvert$")
  message(FATAL_ERROR "${DLL} must export exactly VcExecConvert, exports: ${exports}")
endif()
message(STATUS "${DLL} exports: VcExecConvert only")

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: (.*)\\.(dll|DLL)$" "\\1" name "${line}")
    string(TOUPPER "${name}" name)
    if(NOT name IN_LIST system_dlls)
      message(FATAL_ERROR "${program} imports ${line}, which is not a system DLL")
    endif()
  endforeach()
  message(STATUS "${program}: ${imports}")
endforeach()
