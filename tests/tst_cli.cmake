# The editor's command line: its arguments, and the real executable exporting without a
# display, compared with the window's export, with its exit codes and messages.
zo_add_test(tst_cli)
target_link_libraries(tst_cli PRIVATE zobatch zoforms)
add_dependencies(tst_cli treliocover)
target_compile_definitions(tst_cli PRIVATE "TRELIO_EDITOR_FILE=\"$<TARGET_FILE:treliocover>\"")
