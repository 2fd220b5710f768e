# Empty dependencies file for brondale_workbook.
# This may be replaced when dependencies are built.
