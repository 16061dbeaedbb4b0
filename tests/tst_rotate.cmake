# Turned fields on the page: finding them and their handles under the mouse, dragging,
# stretching in their own axes, the turning handle, the turn commands, the status line,
# the rulers and snapping by their upright box, and undo of the new field properties.
zo_add_test(tst_rotate zoEditorFixture.h)
target_link_libraries(tst_rotate PRIVATE zoforms)
