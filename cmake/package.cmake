# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (`cmake --build <dir> --target package`).
include(GNUInstallDirs)
install(TARGETS quorvel3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel3)
set(CPACK_PACKAGE_VENDOR "The Quorvel 3 developers")
set(CPACK_PACKAGE_CONTACT "The Quorvel 3 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-state turmite drawn in an SDL window")
set(CPACK_PACKAGE_DESCRIPTION
  "A three-state turmite (rule RLR) walks a 640 x 480 field from its centre, one step per frame, and every cell it changes is drawn at once, one cell per pixel.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Depends comes from the libraries the binary links (dpkg-shlibdeps): SDL 2's
# runtime package, libsdl2-2.0-0, rather than anything a build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
