# The window's row selector: the cover on the page and in the export filled with a row of
# its table, while editing goes on editing the design.
zo_add_test(tst_rows zoEditorFixture.h)
target_link_libraries(tst_rows PRIVATE zoforms)
