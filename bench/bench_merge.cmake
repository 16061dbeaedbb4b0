# A thousand covers from one design and one table: one call of the merge against one
# ImageMagick call per row and against one call of our own export per row.
qt_add_executable(bench_merge bench_merge.cpp zoBenchPhoto.h)
target_link_libraries(bench_merge PRIVATE zomodel)
add_dependencies(bench_merge treliocover)
target_compile_definitions(bench_merge PRIVATE "TRELIO_EDITOR_FILE=\"$<TARGET_FILE:treliocover>\"")
