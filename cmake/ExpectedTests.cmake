# What must be tested. Test fragments guard their programs with if(TARGET …)
# so that a tree without an area still configures; once an area is built,
# a guard that no longer holds would drop its tests without a word. So
# configuring fails instead when an area below is built without its tests
# folder, or when a test program below is not defined.
set(ZELVO_TESTED_AREAS
  protocol
  definitions
  platform/text
  platform/dataset
  platform/format
  platform/calc
  platform/forms
  platform/grid
  platform/exchange
  platform/report
  client/connection
  client/engine
  client/shell
  client/modules
  client/bills
  client/mrp
  client/rules
  print
  server/tsql
  server/net
  server/calls
  server/demo
)
set(ZELVO_EXPECTED_TESTS
  test_text
  test_dataset test_dataset_models test_dataset_variant
  test_format test_calc test_grid test_exchange test_report
  test_report_designer
  test_forms
  test_classdefs
  test_protocol
  test_wire_files test_wire_progress test_progress_gate test_password_rule test_startup_config
  test_tcp_lines test_tcp_client test_tcp_faults
  test_proxy test_login
  test_routines test_publishing test_grid_exchange
  test_shell_units test_shell_server test_shell_notices test_classdesigner test_classexchange
  test_module_windows test_data_interface test_query_analysis test_filter_schemes test_filter_values test_list_colours
  test_record_edit
  test_dashboard test_dashboard_odd_data test_spoiled_module_windows
  test_basic_lists test_bill_import
  test_bill_window test_bill_grids test_bill_road test_bill_versions test_bill_lines test_bill_scripts
  test_bill_stock_params test_rules test_bill_save test_bill_formulas test_bill_frame
  # a line's cells left each way before the save and the audit
  test_bill_leave_cell
  # a new order worked when one definition row was spoiled
  test_bill_spoiled_definitions
  # two clerks at two desktops on one document
  test_two_desktop_bills
  # status actions of the bill window
  test_bill_status
  # approval of bills
  test_bill_approval
  # status actions from the bill lists
  test_list_status
  # status actions and deletes through cuts and a restart
  test_status_cuts
  # "自动填充": panel cutting, spreading, column scripts again, parameter fill
  test_bill_auto_fill
  # related documents of the bill window
  test_source_list
  # order figures kept by the order rules, and the bill log
  test_order_figures
  # a business day of two desktops against a ledger
  test_business_day
  # field scripts that fill lines, cascades and change queries
  test_bill_fill_commands
  # the bill window's keys
  test_bill_keys
  # material requirements: the run, the MRP window through the bill
  test_mrp_calc test_mrp_road test_mrp_planner
  test_source_picks
  # first-in-first-out layers of receipts and deliveries
  test_bill_fifo
  # merge to bill, kit expansion and write-off
  test_bill_merge
  # the line tools with odd values, saved and read back
  test_bill_line_ops
  test_sarnet test_lumeno test_dravik
  test_tsql
  test_server_net test_appserver_program
  test_server_calls test_server_exact_numbers test_server_compact_packet
  test_demo
)

function(zelvo_check_expected_tests)
  foreach(area IN LISTS ZELVO_TESTED_AREAS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${area}/CMakeLists.txt AND NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${area}/CMakeLists.txt)
      message(FATAL_ERROR "${area} is built but has no tests/${area}/CMakeLists.txt")
    endif()
  endforeach()
  foreach(test IN LISTS ZELVO_EXPECTED_TESTS)
    if(NOT TARGET ${test})
      message(FATAL_ERROR "test program ${test} is not defined: the guard of its fragment failed "
                          "(a library it needs is missing or renamed)")
    endif()
  endforeach()
endfunction()
