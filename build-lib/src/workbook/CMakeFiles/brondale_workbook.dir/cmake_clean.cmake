file(REMOVE_RECURSE
  "CMakeFiles/brondale_workbook.dir/atomic_file.cpp.o"
  "CMakeFiles/brondale_workbook.dir/atomic_file.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/book_model.cpp.o"
  "CMakeFiles/brondale_workbook.dir/book_model.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/cell_name.cpp.o"
  "CMakeFiles/brondale_workbook.dir/cell_name.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/cell_value.cpp.o"
  "CMakeFiles/brondale_workbook.dir/cell_value.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/file_path.cpp.o"
  "CMakeFiles/brondale_workbook.dir/file_path.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/number_text.cpp.o"
  "CMakeFiles/brondale_workbook.dir/number_text.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/ooxml_escape.cpp.o"
  "CMakeFiles/brondale_workbook.dir/ooxml_escape.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/package_parts.cpp.o"
  "CMakeFiles/brondale_workbook.dir/package_parts.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/string_pool.cpp.o"
  "CMakeFiles/brondale_workbook.dir/string_pool.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/workbook.cpp.o"
  "CMakeFiles/brondale_workbook.dir/workbook.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/workbook_error.cpp.o"
  "CMakeFiles/brondale_workbook.dir/workbook_error.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/xlsx_reader.cpp.o"
  "CMakeFiles/brondale_workbook.dir/xlsx_reader.cpp.o.d"
  "CMakeFiles/brondale_workbook.dir/xlsx_writer.cpp.o"
  "CMakeFiles/brondale_workbook.dir/xlsx_writer.cpp.o.d"
  "libbrondale_workbook.a"
  "libbrondale_workbook.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/brondale_workbook.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
