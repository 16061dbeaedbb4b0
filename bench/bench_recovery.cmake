# The GUI thread's longest stall while a recovery copy of 100 MB of pictures is written.
qt_add_executable(bench_recovery bench_recovery.cpp)
target_link_libraries(bench_recovery PRIVATE zoforms)
