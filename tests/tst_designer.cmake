# The cover designer: page, fields, handles, mouse and keyboard editing, rulers, the
# designer view and the fields' export drawing.
zo_add_test(tst_designer
    tst_designer.h
    tst_designer_page.cpp
    tst_designer_mouse.cpp
    tst_designer_view.cpp
    tst_designer_text.cpp
    tst_designer_image.cpp
    tst_designer_model.cpp
    tst_designer_placing.cpp
    tst_designer_limits.cpp
    tst_designer_zoom.cpp
)
target_link_libraries(tst_designer PRIVATE zodesigner)
