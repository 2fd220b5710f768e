file(REMOVE_RECURSE
  "libbrondale_workbook.a"
)
