# What `make install` puts under PREFIX and what the packages hold, beside what
# cmake/kit.cmake installs: the tool, the library's soname on Linux, the tool's manual page
# made from its own help, and the documentation.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS quenby quenby_tool qbhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set_target_properties(quenby PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS quenby_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # cmake/kit.cmake installs the library with the header and the package files.

  # The page is the tool's help, so it cannot say anything the tool does not.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quenby.1
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make-manpage $<TARGET_FILE:quenby_tool>
            ${CMAKE_BINARY_DIR}/quenby.1
    DEPENDS quenby_tool ${PROJECT_SOURCE_DIR}/scripts/make-manpage
    COMMENT "Making the manual page quenby(1)")
  add_custom_target(quenby_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/quenby.1)
  install(FILES ${CMAKE_BINARY_DIR}/quenby.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md LICENSE docs/reference.md docs/format.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quenby)
install(FILES tools/quenby/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quenby RENAME quenby-tool.md)
