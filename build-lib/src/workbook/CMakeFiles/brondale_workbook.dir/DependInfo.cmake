
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/workbook/atomic_file.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/atomic_file.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/atomic_file.cpp.o.d"
  "/work/main/src/workbook/book_model.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/book_model.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/book_model.cpp.o.d"
  "/work/main/src/workbook/cell_name.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/cell_name.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/cell_name.cpp.o.d"
  "/work/main/src/workbook/cell_value.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/cell_value.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/cell_value.cpp.o.d"
  "/work/main/src/workbook/file_path.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/file_path.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/file_path.cpp.o.d"
  "/work/main/src/workbook/number_text.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/number_text.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/number_text.cpp.o.d"
  "/work/main/src/workbook/ooxml_escape.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/ooxml_escape.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/ooxml_escape.cpp.o.d"
  "/work/main/src/workbook/package_parts.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/package_parts.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/package_parts.cpp.o.d"
  "/work/main/src/workbook/string_pool.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/string_pool.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/string_pool.cpp.o.d"
  "/work/main/src/workbook/workbook.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/workbook.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/workbook.cpp.o.d"
  "/work/main/src/workbook/workbook_error.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/workbook_error.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/workbook_error.cpp.o.d"
  "/work/main/src/workbook/xlsx_reader.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/xlsx_reader.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/xlsx_reader.cpp.o.d"
  "/work/main/src/workbook/xlsx_writer.cpp" "src/workbook/CMakeFiles/brondale_workbook.dir/xlsx_writer.cpp.o" "gcc" "src/workbook/CMakeFiles/brondale_workbook.dir/xlsx_writer.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
