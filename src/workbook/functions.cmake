# The formula engine's function library and value coercions: the table and
# its helpers, one file per family of functions, and what the families share.
target_sources(brondale_workbook PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/formula_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_conditional.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_criterion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_date_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_date_serial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_finance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_format_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_information.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_known_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_logic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_number_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_numeric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_reference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_statistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_text_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_wildcard.cpp
)
