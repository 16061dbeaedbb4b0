# Export of a large page as BMP, JPEG and PNG, against floors measured in the same run.
qt_add_executable(bench_export bench_export.cpp)
target_link_libraries(bench_export PRIVATE zodesigner zoimaging JPEG::JPEG ZLIB::ZLIB
                      PkgConfig::LIBDEFLATE)
