# Cost of one mouse-move step of a drag, repaint included, on a crowded page.
qt_add_executable(bench_drag bench_drag.cpp)
target_link_libraries(bench_drag PRIVATE zodesigner)
