# The installer's wizard, its installation and its RTF reader. The test compares what the
# wizard writes with the editor that the installer carries.
zo_add_test(tst_installer)
target_link_libraries(tst_installer PRIVATE zosetup)
target_compile_definitions(tst_installer PRIVATE
    "TRELIO_EDITOR_FILE=\"$<TARGET_FILE:treliocover>\"")
