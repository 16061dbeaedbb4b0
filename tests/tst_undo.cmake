# Undo and redo in the main window: each kind of user action one step, undone and redone
# to the very bytes of the project; the commands, their keys and the modified caption.
zo_add_test(tst_undo zoEditorFixture.h)
target_link_libraries(tst_undo PRIVATE zoforms)
