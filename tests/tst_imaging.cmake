# Picture loading, the BMP codec and the page export writers. libjpeg makes the JPEG
# files that Qt's writer cannot (CMYK, arithmetic coding, custom scans) and the reference
# JPEG of the export; libdeflate makes the streams the PNG writer joins.
zo_add_test(tst_imaging)
target_link_libraries(tst_imaging PRIVATE zoimaging ZLIB::ZLIB JPEG::JPEG PkgConfig::LIBDEFLATE)
zo_require_no_widgets(tst_imaging)
