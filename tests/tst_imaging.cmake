# Picture loading, the BMP codec and the page export writers.
zo_add_test(tst_imaging)
target_link_libraries(tst_imaging PRIVATE zoimaging ZLIB::ZLIB)
zo_require_no_widgets(tst_imaging)
