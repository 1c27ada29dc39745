# Amounts typed in the planned cash box, per interface language, on both backends.
vexal_test(desk_money_tests desk ${CMAKE_CURRENT_LIST_DIR}/money_test.cpp)
target_link_libraries(desk_money_tests PRIVATE vexal_purchase_fixture)
add_dependencies(desk_money_tests vexal_erpdb_sqlite)
