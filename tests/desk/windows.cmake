# Windows the window manager knows, rights that show, tool-bar pictures.

# Under a real window manager: the test program starts Xvfb and openbox on a display of its
# own and runs the screen on the xcb platform (its environment overrides the offscreen one).
vexal_test(desk_window_tests desk window_test.cpp window_manager.h window_manager.cpp)
target_link_libraries(desk_window_tests PRIVATE vexal_purchase_fixture)
add_dependencies(desk_window_tests vexal_erpdb_sqlite)

vexal_test(desk_rights_tests desk rights_test.cpp)
target_link_libraries(desk_rights_tests PRIVATE vexal_purchase_fixture)
add_dependencies(desk_rights_tests vexal_erpdb_sqlite)

# Pictures for a person to look at (not a CTest test), under Xvfb with openbox, which the
# program starts itself:
#   build/default/bin/desk_screenshots <folder>
add_executable(desk_screenshots screenshots.cpp window_manager.h window_manager.cpp)
target_include_directories(desk_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(desk_screenshots PRIVATE vexal_purchase_fixture GTest::gtest)
vexal_warnings(desk_screenshots)

# The real client with the real module loaded as the client loads it, under openbox.
vexal_test(desk_client_window_tests desk client_window_test.cpp window_manager.h window_manager.cpp)
target_link_libraries(desk_client_window_tests PRIVATE vexal_host_lib vexal_test_plant Qt6::Test)
target_compile_definitions(desk_client_window_tests PRIVATE VEXAL_MODULE_FILE="$<TARGET_FILE:vexal_module>")
add_dependencies(desk_client_window_tests vexal_module vexal_erpdb_sqlite)
