# The window's commands for the cover's look: stacking order, text alignment and
# background, page colour; each reaches the saved project and the export, one undo step.
zo_add_test(tst_styles zoEditorFixture.h)
target_link_libraries(tst_styles PRIVATE zoforms)
