# Helpers of the Windows build.

# Gives a program the manifest that makes UTF-8 its active code page.
function(kolvar_utf8_manifest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8-manifest.rc)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8-manifest.rc APPEND PROPERTY
      OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.manifest)
  endif()
endfunction()
