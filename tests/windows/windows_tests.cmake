# Tests of the Windows build only, included by tests/CMakeLists.txt in cross builds.
