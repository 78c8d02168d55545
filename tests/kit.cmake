# The host developer's kit, tested the way a developer uses it: the header in C89, C++ and
# mingw, the C host examples, the import libraries with both linkers, the install, Python.
set(QB_KIT ${CMAKE_CURRENT_SOURCE_DIR}/kit)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QB_BITS 64)
  else()
    set(QB_BITS 32)
  endif()
  # The Wine command of this build, as one word list for the scripts.
  string(JOIN " " QB_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
  # The hosts pack examples/scanapp, which holds a Chinese name: they run as on Chinese
  # Windows, in a Wine session whose ANSI code page is 936.
  if(QB_BITS EQUAL 64)
    set(QB_ZH_RUNNER "env WINEARCH=win64 sh ${PROJECT_SOURCE_DIR}/scripts/wine-run-zh")
  else()
    set(QB_ZH_RUNNER "env WINEARCH=win32 sh ${PROJECT_SOURCE_DIR}/scripts/wine-run-zh")
  endif()
  add_test(NAME host_c_example COMMAND sh ${QB_KIT}/host_c_check.sh ${CMAKE_BINARY_DIR}/bin "${QB_ZH_RUNNER}")
  add_test(NAME msvc_link_check COMMAND sh ${QB_KIT}/msvc_link_check.sh ${CMAKE_BINARY_DIR}/bin ${QB_BITS} "${QB_RUNNER}")
  return()
endif()

add_test(NAME header_check COMMAND sh ${QB_KIT}/header_check.sh)
add_test(NAME host_c_example COMMAND sh ${QB_KIT}/host_c_check.sh ${CMAKE_BINARY_DIR}/bin)

# The sanitized library needs its runtimes first in a program built without them.
set(QB_KIT_CFLAGS "")
set(QB_PRELOAD "")
if(QB_SANITIZE)
  set(QB_KIT_CFLAGS "-fsanitize=address,undefined")
  foreach(runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND QB_PRELOAD "${path} ")
  endforeach()
endif()
add_test(NAME install_check COMMAND sh ${QB_KIT}/install_check.sh ${CMAKE_BINARY_DIR} "${QB_KIT_CFLAGS}")
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME python_binding COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/examples/python/test_quenby.py)
# Python frees nothing at exit: leak reports would be its own.
set_tests_properties(python_binding PROPERTIES ENVIRONMENT
  "QUENBY_LIBRARY=$<TARGET_FILE:quenby>;QUENBY_SOURCE=${PROJECT_SOURCE_DIR};LD_PRELOAD=${QB_PRELOAD};ASAN_OPTIONS=detect_leaks=0")
# docs/format.md: its example made by the commands it shows, against its dump and the tool's list.
add_test(NAME format_doc COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/format_doc_test.py)
set_tests_properties(format_doc PROPERTIES ENVIRONMENT
  "QUENBY_TOOL=$<TARGET_FILE:quenby_tool>;QUENBY_SOURCE=${PROJECT_SOURCE_DIR}")
