# The window's shortcuts as a keyboard sends them, through an X server of its own.
qt_add_executable(tst_keys tst_keys.cpp zoEditorFixture.h)
target_link_libraries(tst_keys PRIVATE Qt6::Test zoforms)
find_program(ZO_XVFB_RUN xvfb-run)
if(ZO_XVFB_RUN)
    add_test(NAME tst_keys
             COMMAND ${ZO_XVFB_RUN} -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:tst_keys>)
    set(zo_keys_platform xcb)
else()
    # Without an X server the suite skips.
    add_test(NAME tst_keys COMMAND tst_keys)
    set(zo_keys_platform offscreen)
endif()
# The leak checker of the sanitizer build passes over what D-Bus keeps for the X11 platform.
set_tests_properties(tst_keys PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${zo_keys_platform};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp"
    TIMEOUT 600)
