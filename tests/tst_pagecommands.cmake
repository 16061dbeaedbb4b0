# The page's everyday commands through the main window: selecting several fields, the
# clipboard and duplicate, align and distribute, exact numbers, picture fit, recent projects.
zo_add_test(tst_pagecommands zoEditorFixture.h)
target_link_libraries(tst_pagecommands PRIVATE zoforms)
