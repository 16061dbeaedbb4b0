# The editor as a Debian package, built by CPack from the install rules of editor/ and
# desktop/: the editor in /usr/bin; the menu entry, the icons, the project file type, the
# manual page, the AppStream metadata, copyright and changelog under /usr/share. Debian's triggers of shared-mime-info,
# desktop-file-utils and the icon theme refresh their caches on install and on removal, so
# the package needs no scripts of its own.
if(NOT UNIX)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME treliocover)
set(CPACK_PACKAGE_VERSION ${TrelioCover_VERSION})
# The revision from desktop/debian/changelog: the package is not a native one.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TRELIO_DEBIAN_REVISION})
set(CPACK_PACKAGE_VENDOR "Trelio")
set(CPACK_PACKAGE_CONTACT "Trelio <${TRELIO_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cover picture editor")
# The long description, one line of the control file each.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Trelio Cover makes cover pictures: one page of a chosen size and resolution"
    "(pixels, inches or millimetres at its dots per inch) with text fields and"
    "pictures (BMP, JPEG, GIF, PNG, TIFF or WebP) placed on it, saved as a .qdl"
    "project and exported as BMP, JPEG, PNG, WebP or PDF, one cover or one for each"
    "row of a table. With --export it writes the page of a project without any"
    "window or display, for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders as Debian makes them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

# treliocover_<version>-<revision>_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRELIO_WEB_ADDRESS}")
# The libraries the editor links come from dpkg-shlibdeps; the icon theme owns the folders
# the icons go into; Qt's image format plugins, which the editor loads rather than links,
# read TIFF and WebP pictures.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, qt6-image-formats-plugins")
# The file type and the menu (their caches), the fonts the default "Tahoma" falls back to,
# and Qt's Russian texts for the standard dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "shared-mime-info, desktop-file-utils, fonts-dejavu-core, qt6-translations-l10n")

include(CPack)
