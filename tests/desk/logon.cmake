# The log-on dialog, the start-up messages and the first start's progress, in the process and
# through the real client under Xvfb with openbox.
vexal_test(desk_logon_tests desk logon_test.cpp logon_process_test.cpp logon_support.h
           logon_support.cpp)
target_link_libraries(desk_logon_tests PRIVATE vexal_host_lib vexal_test_plant vexal_test_backends
                      vexal_erpdb_common vexal_erpdb_postgres Qt6::Test)
target_compile_definitions(desk_logon_tests PRIVATE VEXAL_MODULE_FILE="$<TARGET_FILE:vexal_module>"
                           VEXAL_CLIENT_FILE="$<TARGET_FILE:vexal-client>")
add_dependencies(desk_logon_tests vexal-client vexal_module vexal_erpdb_sqlite vexal-demo)

# Pictures for a person to look at (not a CTest test):
#   xvfb-run -a sh -c 'openbox & sleep 1; build/default/bin/desk_logon_screenshots <folder>'
add_executable(desk_logon_screenshots logon_screenshots.cpp)
target_link_libraries(desk_logon_screenshots PRIVATE vexal_host_lib Qt6::Test)
add_dependencies(desk_logon_screenshots vexal-demo)
vexal_warnings(desk_logon_screenshots)
