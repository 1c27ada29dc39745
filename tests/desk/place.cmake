# The list keeps the user's place after a save, a cancel and a delete; the delete question
# names the day.
vexal_test(desk_place_tests desk ${CMAKE_CURRENT_LIST_DIR}/place_test.cpp)
target_link_libraries(desk_place_tests PRIVATE vexal_purchase_fixture)
add_dependencies(desk_place_tests vexal_erpdb_sqlite)
