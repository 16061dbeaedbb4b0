# Crash recovery: copies written in the background while a cover is modified, removed
# when the work is safe, left by an editor killed with SIGKILL (this program, started
# again as the editor) and restored at the next start.
zo_add_test(tst_recovery zoEditorFixture.h)
target_link_libraries(tst_recovery PRIVATE zoforms)
