# The Windows package of a cross build: one folder, unzipped anywhere, that converts.
#
#   kolvar.exe, tarvo.dll, kolvar-convert.exe, kolvar-inspect.exe, README.txt
#   examples\jacquard.000, examples\single-system.000 (both check clean), examples\sample.000
#   include/tarvo.h, lib/tarvo.lib (the import library, for programs that link tarvo.dll)
#
# `cpack -G "ZIP;NSIS"` in the build folder writes kolvar-<version>-win64.zip (or -win32.zip) and
# an installer kolvar-<version>-win64.exe with a Start-menu entry and, on request, the .000 file
# type (cmake/windows/association.nsh).
install(TARGETS tarvo RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvo.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/examples/jacquard.000
              ${PROJECT_SOURCE_DIR}/examples/single-system.000
              ${PROJECT_SOURCE_DIR}/examples/sample.000
        DESTINATION examples)
# Windows editors expect CRLF line ends; the text starts with a UTF-8 byte-order mark.
configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE WIN32)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KOLVAR_WINDOWS_ARCH win64)
else()
  set(KOLVAR_WINDOWS_ARCH win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kolvar)
set(CPACK_PACKAGE_VENDOR "Kolvar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME kolvar-${PROJECT_VERSION}-${KOLVAR_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows/cpack_options.cmake)
# `cpack -G NSIS`: an installer with a Start-menu entry for the dialog. The programs are at the
# top of the installed folder, not in bin\.
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kolvar)
set(CPACK_PACKAGE_EXECUTABLES kolvar Kolvar)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME "Kolvar ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Kolvar ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/frontend/win32/kolvar.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/frontend/win32/kolvar.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME kolvar.exe)
# The installer's own texts are Chinese, so it is a Unicode installer.
set(CPACK_NSIS_DEFINES "Unicode true")
# The .000 file type: offered once the files are in place, removed by the uninstaller while it
# still names this program (cmake/windows/association.nsh). The installer keeps its folder under
# Software\Kolvar\<version> and removes only that key; the emptied Software\Kolvar goes after it
# (the hook below is the one that runs after that removal), and with it the dialog's remembered
# folder of the user who uninstalls.
set(kolvar_nsh "${PROJECT_SOURCE_DIR}/cmake/windows/association.nsh")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \\\"${kolvar_nsh}\\\"\n!insertmacro KolvarOfferAssociation")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include \\\"${kolvar_nsh}\\\"\n!insertmacro KolvarRemoveAssociation")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "!insertmacro KolvarRemoveSettings")
if(KOLVAR_WINDOWS_ARCH STREQUAL win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
endif()
include(CPack)
