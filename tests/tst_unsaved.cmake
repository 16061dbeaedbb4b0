# The prompt before a modified cover is discarded: closing, "Новый" and "Открыть", each
# answered through the dialog seam.
zo_add_test(tst_unsaved zoEditorFixture.h)
target_link_libraries(tst_unsaved PRIVATE zoforms)
