# Save and load of a project with large pictures, against a plain file copy.
qt_add_executable(bench_project bench_project.cpp)
target_link_libraries(bench_project PRIVATE zodesigner)
