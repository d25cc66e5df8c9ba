# What `cmake --install` puts in place besides the programs: libtarvo with its header, a
# pkg-config file and a CMake package (find_package(tarvo) -> tarvo::tarvo).
include(CMakePackageConfigHelpers)

install(TARGETS tarvo EXPORT tarvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TARVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvo)
install(EXPORT tarvoTargets NAMESPACE tarvo:: FILE tarvoTargets.cmake
  DESTINATION ${TARVO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarvoConfig.cmake INSTALL_DESTINATION ${TARVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarvoConfig.cmake ${PROJECT_BINARY_DIR}/tarvoConfigVersion.cmake
  DESTINATION ${TARVO_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so an installed tree can be moved
# (or staged with `cmake --install --prefix`) and still be right.
set(TARVO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${TARVO_PC_DIR}")
  set(TARVO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH TARVO_PC_UP "/root/${TARVO_PC_DIR}" "/root")
  string(REGEX REPLACE "/$" "" TARVO_PC_UP "${TARVO_PC_UP}")
  set(TARVO_PC_PREFIX "\${pcfiledir}/${TARVO_PC_UP}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(TARVO_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(TARVO_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvo.pc.in ${PROJECT_BINARY_DIR}/tarvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvo.pc DESTINATION ${TARVO_PC_DIR})
