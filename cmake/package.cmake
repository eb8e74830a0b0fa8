# What `cmake --install` puts under the prefix, besides the desktop files of
# desktop/CMakeLists.txt. The Debian package (debian/, made with
# dpkg-buildpackage) installs through these same rules.
include(GNUInstallDirs)
install(TARGETS quorvel3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
