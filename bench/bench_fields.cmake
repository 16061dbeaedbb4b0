# Opening projects of 1,000 and 10,000 fields: the time must grow linearly.
qt_add_executable(bench_fields bench_fields.cpp)
target_link_libraries(bench_fields PRIVATE zodesigner)
