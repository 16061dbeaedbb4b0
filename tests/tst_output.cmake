# What leaves the editor for print and for the web: the resolution each format states,
# WebP, PDF (checked with poppler's tools) and pictures reduced by the area mean (checked
# against ImageMagick when it is installed).
zo_add_test(tst_output zoTestFields.h)
target_link_libraries(tst_output PRIVATE zomodel)
zo_require_no_widgets(tst_output)
