# Filling a design from a table: reading CSV, substituting placeholders, reading each row's
# pictures, and the errors that name the row and column.
zo_add_test(tst_merge zoTestFields.h)
target_link_libraries(tst_merge PRIVATE zomodel)
zo_require_no_widgets(tst_merge)
