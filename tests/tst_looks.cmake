# How a field's turn, opacity and text outline and shadow are drawn, banded or in one
# pass, stored in the project file and undone.
zo_add_test(tst_looks zoTestFields.h)
target_link_libraries(tst_looks PRIVATE zomodel Threads::Threads)
zo_require_no_widgets(tst_looks)
