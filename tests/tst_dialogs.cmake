# The dialog seam as the error handler of the programs that link it.
zo_add_test(tst_dialogs)
target_link_libraries(tst_dialogs PRIVATE zodialogs)
