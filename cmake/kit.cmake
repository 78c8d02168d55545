# What a host developer links against: import libraries beside Quenby.dll, and for
# libquenby.so the header, a pkg-config file and a CMake package, installed together.

if(WIN32)
  # The .def line "QbFun1=QbFun1@12 @1" names the export and the 32-bit stdcall symbol.
  # A 32-bit caller's compiler references _QbFun1@12, so its import libraries bind that
  # symbol to the undecorated export (kill-at); 64-bit Windows has no decoration.
  file(STRINGS ${PROJECT_SOURCE_DIR}/entry/quenby.def QB_DEF_EXPORT REGEX "=")
  if(NOT QB_DEF_EXPORT MATCHES "([A-Za-z0-9_]+)=([A-Za-z0-9_@]+) +@([0-9]+)")
    message(FATAL_ERROR "entry/quenby.def: no line NAME=SYMBOL @ORDINAL")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QB_IMPLIB_NAME ${CMAKE_MATCH_2})
    set(QB_IMPLIB_MACHINE i386)
    set(QB_IMPLIB_KILL_AT -k)
  else()
    set(QB_IMPLIB_NAME ${CMAKE_MATCH_1})
    set(QB_IMPLIB_MACHINE i386:x86-64)
    set(QB_IMPLIB_KILL_AT "")
  endif()
  set(QB_IMPLIB_DEF ${CMAKE_BINARY_DIR}/quenby-implib.def)
  file(WRITE ${QB_IMPLIB_DEF} "LIBRARY Quenby.dll\nEXPORTS\n  ${QB_IMPLIB_NAME} @${CMAKE_MATCH_3}\n")

  # The mingw form from binutils, the Microsoft short-import form from LLVM.
  string(REGEX REPLACE "-gcc(-posix)?$" "-dlltool" QB_DLLTOOL_NAME ${CMAKE_C_COMPILER})
  find_program(QB_DLLTOOL NAMES ${QB_DLLTOOL_NAME} REQUIRED)
  find_program(QB_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(QB_BIN ${CMAKE_BINARY_DIR}/bin)
  # dlltool names its symbols after the output path: run it in the output folder, so they
  # hold "libquenby_dll_a" and no build folder.
  add_custom_command(
    OUTPUT ${QB_BIN}/libquenby.dll.a ${QB_BIN}/Quenby.lib
    COMMAND ${QB_DLLTOOL} ${QB_IMPLIB_KILL_AT} -d ${QB_IMPLIB_DEF} -D Quenby.dll -l libquenby.dll.a
    COMMAND ${QB_LLVM_DLLTOOL} -m ${QB_IMPLIB_MACHINE} ${QB_IMPLIB_KILL_AT} -d ${QB_IMPLIB_DEF}
            -D Quenby.dll -l Quenby.lib
    WORKING_DIRECTORY ${QB_BIN}
    DEPENDS ${QB_IMPLIB_DEF} ${PROJECT_SOURCE_DIR}/entry/quenby.def
    COMMENT "Import libraries of Quenby.dll")
  add_custom_target(quenby_implibs ALL DEPENDS ${QB_BIN}/libquenby.dll.a ${QB_BIN}/Quenby.lib)
  install(FILES ${PROJECT_SOURCE_DIR}/include/quenby.h DESTINATION include)
  install(FILES ${QB_BIN}/libquenby.dll.a ${QB_BIN}/Quenby.lib DESTINATION lib)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(quenby INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(quenby PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/quenby.h)
install(TARGETS quenby EXPORT QuenbyTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenby)
install(EXPORT QuenbyTargets NAMESPACE Quenby:: DESTINATION ${QB_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuenbyConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuenbyConfig.cmake INSTALL_DESTINATION ${QB_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuenbyConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuenbyConfig.cmake ${CMAKE_BINARY_DIR}/QuenbyConfigVersion.cmake
        DESTINATION ${QB_CMAKE_DIR})

# Relative to the .pc file, so the install prefix can be chosen at install time.
file(RELATIVE_PATH QB_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QB_PC_TO_PREFIX "${QB_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quenby.pc.in ${CMAKE_BINARY_DIR}/quenby.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quenby.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
