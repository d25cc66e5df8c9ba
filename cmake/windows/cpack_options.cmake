# Per-generator settings of the Windows packages: the ZIP holds one folder, the installer
# installs the files themselves.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
