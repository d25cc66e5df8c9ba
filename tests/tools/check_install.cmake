# Installs the build into a fresh prefix and checks that the library, its header, the
# pkg-config file, the CMake package and the tools are there and usable.
# Arguments: BUILD (the build folder), PREFIX (a scratch folder), CONSUMER (its sources),
# GENERATOR, PKG_CONFIG, C_COMPILER, SANITIZE (the sanitizers of the build, if any).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

foreach(pattern bin/kolvar-convert bin/kolvar-inspect include/tarvo.h lib*/libtarvo.so
        lib*/libtarvo.so.1 lib*/pkgconfig/tarvo.pc lib*/cmake/tarvo/tarvoConfig.cmake
        lib*/cmake/tarvo/tarvoConfigVersion.cmake lib*/cmake/tarvo/tarvoTargets.cmake)
  file(GLOB found ${PREFIX}/${pattern})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${pattern}")
  endif()
endforeach()

file(GLOB pc_dir ${PREFIX}/lib*/pkgconfig)
if(PKG_CONFIG)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
    ${PKG_CONFIG} --cflags --libs tarvo OUTPUT_VARIABLE flags RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT flags MATCHES "-ltarvo" OR NOT flags MATCHES "-I[^ ]*include")
    message(FATAL_ERROR "pkg-config tarvo gives: ${flags}")
  endif()
endif()

# A sanitizer build of the library needs its runtime in every program that loads it.
set(flags "")
if(SANITIZE)
  set(flags -DCMAKE_C_FLAGS=-fsanitize=${SANITIZE} -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${PREFIX}/consumer-build
  -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER} ${flags}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package(tarvo) failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${PREFIX}/consumer-build
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building against tarvo::tarvo failed:\n${out}")
endif()
execute_process(COMMAND ${PREFIX}/consumer-build/consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "open file no-such-program.000 failed")
  message(FATAL_ERROR "the installed library did not run: ${out}")
endif()
message(STATUS "installed and usable")
