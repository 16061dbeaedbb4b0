# The GUI thread's longest stall while the window exports, opens and loads a picture on a
# worker, and the export's time beside the same export on the GUI thread.
qt_add_executable(bench_busy bench_busy.cpp)
target_link_libraries(bench_busy PRIVATE zoforms)
