# Errors and their handler, below the widgets: the test links no Qt Widgets either.
zo_add_test(tst_common)
target_link_libraries(tst_common PRIVATE zocommon)
zo_require_no_widgets(tst_common)
