# Project files: pinned bytes, reading, round trips and damaged input.
zo_add_test(tst_project)
target_link_libraries(tst_project PRIVATE zodesigner)
