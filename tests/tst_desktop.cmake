# The editor on a Linux desktop: menu entry, icon and project file type as the desktop's
# tools read them, and the Debian package CPack builds (`make package`).
zo_add_test(tst_desktop)
target_link_libraries(tst_desktop PRIVATE zodesktop zomodel)
add_dependencies(tst_desktop treliocover treliocover_package_files)
target_compile_definitions(tst_desktop PRIVATE
    "TRELIO_DESKTOP_SOURCE=\"${CMAKE_SOURCE_DIR}/desktop\""
    "TRELIO_CPACK_COMMAND=\"${CMAKE_CPACK_COMMAND}\""
    "TRELIO_CPACK_CONFIG=\"${CMAKE_BINARY_DIR}/CPackConfig.cmake\""
    "TRELIO_DEBIAN_VERSION=\"${TrelioCover_VERSION}-${TRELIO_DEBIAN_REVISION}\""
    "TRELIO_APPSTREAM_ID=\"${TRELIO_APPSTREAM_ID}\""
    "TRELIO_SCREENSHOT=\"${CMAKE_BINARY_DIR}/desktop/treliocover-screenshot.png\""
    "TRELIO_README=\"${CMAKE_SOURCE_DIR}/README.md\"")
if(TRELIO_DPKG_BUILDFLAGS)
    target_compile_definitions(tst_desktop PRIVATE TRELIO_DPKG_BUILDFLAGS)
endif()
