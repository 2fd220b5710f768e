"""Helper for openpyxl_interop_test: openpyxl's side of the checks.

Commands (each exits non-zero with a message on stderr when it fails):
  dump PATH          prints what openpyxl reads from the workbook at PATH
  make PATH          writes a workbook with openpyxl (values and formulas)
  make-cached PATH   writes a workbook by hand whose formulas carry cached
                     results, which openpyxl itself never writes

dump prints one line per sheet and one per non-empty cell, read once with
data_only=False ("formulas": a formula shows as its text) and once with
data_only=True ("values": a formula shows as its cached result, if any).
Fields are separated by tabs; names and values are hex-encoded UTF-8 so that
no character of theirs (tab, newline, quote, non-ASCII) can blur the format:
  sheet  MODE  INDEX  HEX(name)
  cell   MODE  HEX(sheet name)  COORDINATE  TYPE  DATA_TYPE  HEX(value)
TYPE is the Python type of the value (str, int, float, bool); the value is
str(value) for texts and repr(value) for numbers and booleans, which reads
back to the same number exactly.
"""

import sys
import zipfile

import openpyxl


def hex_of(text):
    return text.encode("utf-8").hex()


def value_text(value):
    return value if isinstance(value, str) else repr(value)


def dump(path):
    for data_only, mode in ((False, "formulas"), (True, "values")):
        # A file object, because openpyxl refuses a path not ending in .xlsx
        # and its relatives, whatever the bytes; ours end in .vts.
        with open(path, "rb") as stream:
            book = openpyxl.load_workbook(stream, data_only=data_only)
        for index, sheet in enumerate(book.worksheets, start=1):
            print("sheet", mode, index, hex_of(sheet.title), sep="\t")
        for sheet in book.worksheets:
            # The stored cells only: iter_rows() would make every cell of the
            # used range, which for a cell at XFD1048576 exhausts the memory.
            for _, cell in sorted(sheet._cells.items()):
                if cell.value is None:
                    continue
                print("cell", mode, hex_of(sheet.title), cell.coordinate,
                      type(cell.value).__name__, cell.data_type,
                      hex_of(value_text(cell.value)), sep="\t")
        book.close()


def make(path):
    # The test keeps the matching table of expected cells; change both together.
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    other = book.create_sheet("Other sheet")

    data["A1"] = 2
    data["A2"] = 3.29
    data["A3"] = -0.5
    data["A4"] = 1e20
    data["A5"] = 123456789012
    data["B1"] = "plain text"
    data["B2"] = "3.280"
    data["B3"] = "  lead and trail  "
    data["B4"] = "<&>\"'"
    data["B5"] = "Caf\u00e9 \u2013 \u00a35"
    data["B6"] = "two\nlines"
    data["B7"] = "12"
    data["B8"] = "   "
    data["C1"] = True
    data["C2"] = False
    error = data["C3"]
    error.value = "#DIV/0!"
    error.data_type = "e"
    data["D1"] = "=A1*2"
    data["D2"] = "=SUM(A1:A3)"
    data["D3"] = "=\"<\"&B1&\">\""
    data["D4"] = "='Other sheet'!A1+1"

    other["A1"] = 40
    other["B2"] = "other text"
    book.save(path)


# The parts of a minimal package. Its sheet holds formulas with cached
# results of each kind: numbers, a text (t="str"), a boolean (t="b") and an
# error (t="e"), beside the constants they refer to. The test keeps the
# matching table of expected cells; change both together.
CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Cached" sheetId="1" r:id="rId1"/></sheets>
</workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""

# openpyxl writes texts inline; this package keeps its text in the shared list.
SHARED_STRINGS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">
<si><t>ab</t></si>
</sst>"""

SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*2</f><v>4</v></c></row>
<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="str"><f>A2&amp;"&lt;c&gt;"</f><v>ab&lt;c&gt;</v></c></row>
<row r="3"><c r="B3" t="b"><f>A1&gt;1</f><v>1</v></c></row>
<row r="4"><c r="B4" t="e"><f>A1/0</f><v>#DIV/0!</v></c></row>
<row r="5"><c r="B5"><f>A1/8</f><v>0.25</v></c></row>
</sheetData>
</worksheet>"""


def make_cached(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", CONTENT_TYPES)
        package.writestr("_rels/.rels", ROOT_RELS)
        package.writestr("xl/workbook.xml", WORKBOOK)
        package.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        package.writestr("xl/worksheets/sheet1.xml", SHEET)
        package.writestr("xl/sharedStrings.xml", SHARED_STRINGS)


COMMANDS = {"dump": dump, "make": make, "make-cached": make_cached}


def main(argv):
    if len(argv) != 3 or argv[1] not in COMMANDS:
        sys.stderr.write("usage: openpyxl_probe.py {dump|make|make-cached} PATH\n")
        return 2
    COMMANDS[argv[1]](argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
