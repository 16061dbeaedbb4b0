# The cover model without any widget: edits and their notifications, snapshots, text
# layout and rendering, also on a worker thread.
zo_add_test(tst_model zoTestFields.h)
target_link_libraries(tst_model PRIVATE zomodel Threads::Threads)
zo_require_no_widgets(tst_model)
