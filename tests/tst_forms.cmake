# The editor's windows: commands and their states, dialogs, file commands, export.
zo_add_test(tst_forms)
target_link_libraries(tst_forms PRIVATE zoforms)
target_compile_definitions(tst_forms PRIVATE
    TRELIO_WEB_ADDRESS="${TRELIO_WEB_ADDRESS}"
    TRELIO_SUPPORT_EMAIL="${TRELIO_SUPPORT_EMAIL}"
)
