# The command line's export as a whole job, against ImageMagick's convert in the same run.
qt_add_executable(bench_cli bench_cli.cpp)
target_link_libraries(bench_cli PRIVATE zomodel)
add_dependencies(bench_cli treliocover)
target_compile_definitions(bench_cli PRIVATE "TRELIO_EDITOR_FILE=\"$<TARGET_FILE:treliocover>\"")
