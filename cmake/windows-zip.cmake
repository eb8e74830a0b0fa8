# The Windows program as a zip (`cmake --build <dir> --target package`):
# quorvel3.exe with SDL2.dll beside it, which is all it needs to run, and
# the README and the licence, all at the top of the archive.
install(TARGETS quorvel3 RUNTIME DESTINATION .)
# The DLL the imported SDL target stands for, whichever SDL the build found.
install(FILES $<TARGET_FILE:SDL2::SDL2> DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvel3)
set(CPACK_PACKAGE_VENDOR "The Quorvel 3 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-state turmite drawn in an SDL window")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME windows-x64)
# The files at the top of the zip, not in a folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
