# Long work on a worker thread: progress, cancel, the progress dialog, and the window's
# export, open, save and picture loading giving what the direct calls give.
zo_add_test(tst_busy zoEditorFixture.h)
target_link_libraries(tst_busy PRIVATE zoforms)
