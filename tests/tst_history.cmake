# The cover's undo history below the widgets: steps, their joining, and undo and redo
# giving the cover back byte for byte.
zo_add_test(tst_history)
target_link_libraries(tst_history PRIVATE zomodel)
zo_require_no_widgets(tst_history)
