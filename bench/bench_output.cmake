# The outputs for print and for the web: the cost of reducing pictures in the PNG export,
# PDF beside a bare QPdfWriter, WebP beside cwebp (package webp).
qt_add_executable(bench_output bench_output.cpp)
target_link_libraries(bench_output PRIVATE zomodel zoimaging)
