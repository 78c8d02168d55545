# `make package`: a Debian package of what `make install` installs, under /usr.
set(CPACK_PACKAGE_NAME quenby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenby developers <quenby@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quenby data archives: the library and the quenby tool")
set(CPACK_PACKAGE_DESCRIPTION "libquenby.so packs files into Quenby's zlib-compressed data \
archives, unpacks them, reads texts out of them and keeps CRC-32 lists of installed files; \
the quenby tool makes each of these a command.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's soname is registered with ldconfig on install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
