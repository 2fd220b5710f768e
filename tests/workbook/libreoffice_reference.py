#!/usr/bin/python3
"""Reference results for formula_reference_test: LibreOffice Calc's values
for the formulas of a cases file (formula_cases/*.tsv).

Commands (each exits non-zero with a message on stderr when it fails):
  make CASES OUT.xlsx    writes with openpyxl a workbook of the input sheets
                         and one formula per case, without cached results
  recalc IN.xlsx OUTDIR  has LibreOffice load IN.xlsx, recalculate every
                         formula and save it into OUTDIR, then prints its
                         result for each formula of the sheet "Cases"
  show CASES             make and recalc in a temporary folder, then prints
                         each case with LibreOffice's value, for people

The workbook made has three sheets:
  Data         the inputs (see DATA below)
  Other sheet  a few values for references to a sheet whose name has a space
  Cases        case i of CASES (its i-th data line) in row i, column A, with
               "family / name" as text in column C for people

A cases file may add to it with directive lines, which start with "#!" (so
that readers of cases take them for comments), fields separated by tabs:
  #!sheet  NAME  CELL=VALUE ...   a sheet NAME (made before Cases, in the
                                  order first named) with these cells; a
                                  VALUE starting with "=" is a formula, one
                                  reading as a number a number, else a text
  #!name   NAME  TEXT [SHEET [hidden]]
                                  a defined name standing for TEXT (a
                                  formula without "="), of the whole
                                  workbook or, with SHEET, of that sheet
  #!table  SHEET  NAME  REF [totals]
                                  a table over REF of SHEET, its header row
                                  the column names, with a totals row (the
                                  block's last row) when "totals" is given

recalc prints one line per formula cell of Cases, fields separated by tabs:
  ROW  TYPE  VALUE
TYPE is number, text, bool, error or empty. VALUE is repr() of the number
(which reads back exactly), the hex of a text's UTF-8 bytes (so that no tab,
newline or space of a text can blur the line), TRUE or FALSE, an error's
spelling, or nothing.

LibreOffice recalculates an .xlsx on load only when its configuration says
so; each run gets a private, freshly made user profile saying so, which also
pins the locale to en-US (decimal point, English month names).
"""

import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.utils.datetime import to_excel

# A hung LibreOffice must fail the run, not hang it. A cold start of a fresh
# profile takes a few seconds; this leaves ample room.
SOFFICE_TIMEOUT_SECONDS = 120

# The inputs the cases refer to. Blocks, each for a group of cases:
#   A1:A13   one of each kind of value, for coercion and the counting family:
#            numbers, a number-like text, a blank (A6, also A11), a boolean,
#            a plain text, zero, a formula giving "" (A10), #DIV/0! and #N/A
#            (A12, A13; constants, not formulas)
#   B1:C5    two plain numeric columns (1..5 and 10..50)
#   E1:G6    a lookup table with a header row, codes in ascending order
#   E10:H13  a horizontal lookup table: texts over numbers, numbers over texts
#   I1:J8    texts of mixed case and with wildcard characters, each with a
#            power of two beside it, so that a sum tells which rows matched
#   K1:M8    region, product and amount, for criteria with several ranges
#   N1:N4    dates as plain serial numbers (1900 system), no date format
DATA = {
    "A1": 10, "A2": 20, "A3": -5, "A4": 2.5, "A5": "7",
    "A7": True, "A8": "apple", "A9": 0, "A10": '=""',
    "A12": "#DIV/0!", "A13": "#N/A",

    "B1": 1, "B2": 2, "B3": 3, "B4": 4, "B5": 5,
    "C1": 10, "C2": 20, "C3": 30, "C4": 40, "C5": 50,

    "E1": "Code", "F1": "Name", "G1": "Price",
    "E2": 101, "F2": "Apple", "G2": 1.5,
    "E3": 102, "F3": "banana", "G3": 0.25,
    "E4": 105, "F4": "Cherry", "G4": 3,
    "E5": 110, "F5": "date", "G5": 12,
    "E6": 120, "F6": "Elder*", "G6": 7,

    "E10": "Q1", "F10": "Q2", "G10": "Q3", "H10": "Q4",
    "E11": 100, "F11": 200, "G11": 300, "H11": 400,
    "E12": 1, "F12": 5, "G12": 10, "H12": 20,
    "E13": "a", "F13": "b", "G13": "c", "H13": "d",

    "I1": "Apple pie", "I2": "APPLE", "I3": "apple", "I4": "a?c",
    "I5": "abc", "I6": "a*c", "I7": "  spaced   out  ", "I8": "Mississippi",
    "J1": 1, "J2": 2, "J3": 4, "J4": 8, "J5": 16, "J6": 32, "J7": 64, "J8": 128,

    "K1": "North", "K2": "South", "K3": "North", "K4": "East",
    "K5": "north", "K6": "South", "K7": "West", "K8": "North",
    "L1": "Widget", "L2": "Gadget", "L3": "Gadget", "L4": "Widget",
    "L5": "Widget", "L6": "Widget", "L7": "Gizmo", "L8": "Widget",
    "M1": 100, "M2": 250, "M3": 75, "M4": 300,
    "M5": 50, "M6": 125, "M7": 500, "M8": 80,

    # 2024-03-05, 2024-01-31, 2024-02-29 (a leap day), 2000-01-01. Nothing
    # before 1 March 1900, where spreadsheets disagree on the serials.
    "N1": 45356, "N2": 45322, "N3": 45351, "N4": 36526,
}

OTHER_SHEET = {
    "A1": 1, "B1": 2, "A2": 3, "B2": 4,
    "A3": "text on other", "B3": 0.5,
    # Descending, for MATCH with match type -1.
    "C1": 50, "C2": 20, "C3": 10, "C4": 5,
}

ERROR_SPELLINGS = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}

# The private profile: recalculate .xlsx files on load (0 = always), and an
# en-US locale whatever the machine's, so that no result depends on it.
PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>en-US</value></prop></item>
</oor:items>
"""


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def read_directives(cases_path):
    """The directive lines ("#!...") as lists of fields, in file order."""
    directives = []
    with open(cases_path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, start=1):
            line = line.rstrip("\r\n")
            if not line.startswith("#!"):
                continue
            fields = line[2:].split("\t")
            kind = fields[0]
            needed = {"sheet": 2, "name": 3, "table": 4}.get(kind)
            if needed is None or len(fields) < needed:
                fail(f"{cases_path}:{number}: expected #!sheet, #!name or #!table with their fields")
            directives.append((number, fields))
    return directives


def cell_value(text):
    if text.startswith("="):
        return text
    try:
        number = float(text)
    except ValueError:
        return text
    return int(number) if number.is_integer() and "." not in text else number


def apply_directives(book, cases_path, kinds):
    """Adds what the directives of CASES of KINDS ask for to BOOK: sheets
    and tables before Cases is made, names after (a name may be Cases's)."""
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.table import Table

    for number, fields in read_directives(cases_path):
        kind = fields[0]
        if kind not in kinds:
            continue
        if kind == "sheet":
            name = fields[1]
            sheet = book[name] if name in book.sheetnames else book.create_sheet(name)
            for item in fields[2:]:
                coordinate, _, value = item.partition("=")
                if not coordinate or not _:
                    fail(f"{cases_path}:{number}: expected CELL=VALUE, not {item!r}")
                put_cell(sheet, coordinate, cell_value(value))
        elif kind == "name":
            options = {}
            if len(fields) > 3 and fields[3]:
                if fields[3] not in book.sheetnames:
                    fail(f"{cases_path}:{number}: no sheet {fields[3]!r} for the name {fields[1]!r}")
                options["localSheetId"] = book.sheetnames.index(fields[3])
            if len(fields) > 4 and fields[4] == "hidden":
                options["hidden"] = True
            book.defined_names.append(DefinedName(fields[1], attr_text=fields[2], **options))
        elif kind == "table":
            if fields[1] not in book.sheetnames:
                fail(f"{cases_path}:{number}: no sheet {fields[1]!r} for the table {fields[2]!r}")
            table = Table(displayName=fields[2], ref=fields[3])
            if len(fields) > 4 and fields[4] == "totals":
                table.totalsRowCount = 1
            book[fields[1]].add_table(table)


def read_cases(cases_path):
    """The cases as (family, name, formula) in row order.

    The same rules as formula_reference_test.cpp: blank lines and lines
    starting with '#' are skipped, the first other line is the header, and
    every line after it is one case.
    """
    cases = []
    header_seen = False
    with open(cases_path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, start=1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            if not header_seen:
                header_seen = True
                continue
            fields = line.split("\t")
            if len(fields) < 3 or not fields[2].startswith("="):
                fail(f"{cases_path}:{number}: expected family, name and a formula starting with '='")
            cases.append((fields[0], fields[1], fields[2]))
    return cases


def put_cell(sheet, coordinate, value):
    cell = sheet[coordinate]
    cell.value = value
    # openpyxl takes an error's spelling for a text unless told otherwise.
    if isinstance(value, str) and value in ERROR_SPELLINGS:
        cell.data_type = "e"


def make(cases_path, out_path):
    cases = read_cases(cases_path)
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    for coordinate, value in DATA.items():
        put_cell(data, coordinate, value)
    other = book.create_sheet("Other sheet")
    for coordinate, value in OTHER_SHEET.items():
        put_cell(other, coordinate, value)
    apply_directives(book, cases_path, ("sheet", "table"))
    sheet = book.create_sheet("Cases")
    for row, (family, name, formula) in enumerate(cases, start=1):
        sheet.cell(row=row, column=1).value = formula
        sheet.cell(row=row, column=3).value = f"{family} / {name}"
    apply_directives(book, cases_path, ("name",))
    book.save(out_path)


def run_soffice(in_path, out_dir):
    soffice = shutil.which("soffice") or "/usr/bin/soffice"
    profile = tempfile.mkdtemp(prefix="libreoffice-reference-profile-")
    try:
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as stream:
            stream.write(PROFILE_SETTINGS)
        command = [soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{profile}",
                   "--convert-to", "xlsx", "--outdir", out_dir, in_path]
        # Its own session, so that a timeout can end soffice and every
        # process it started, and nothing else.
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            output, _ = process.communicate(timeout=SOFFICE_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            fail(f"soffice did not finish within {SOFFICE_TIMEOUT_SECONDS} s: {' '.join(command)}")
        if process.returncode != 0:
            fail(f"soffice exited with {process.returncode}:\n{output.decode(errors='replace')}")
        converted = os.path.join(out_dir, os.path.splitext(os.path.basename(in_path))[0] + ".xlsx")
        # soffice reports a failed conversion on its output, exiting 0.
        if not os.path.isfile(converted):
            fail(f"soffice wrote no {converted}:\n{output.decode(errors='replace')}")
        return converted
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def describe(cell):
    """(TYPE, VALUE) of a recalculated cell, as recalc prints them."""
    value = cell.value
    if value is None:
        # A formula giving "" is written as an empty text result.
        return ("text", "") if cell.data_type in ("s", "str") else ("empty", "")
    if cell.data_type == "e":
        return "error", value
    if isinstance(value, bool):
        return "bool", "TRUE" if value else "FALSE"
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        # A date result comes with a date format, which openpyxl turns into a
        # datetime; the serial number is what the cases compare.
        return "number", repr(float(to_excel(value)))
    if isinstance(value, (int, float)):
        return "number", repr(float(value))
    return "text", value.encode("utf-8").hex()


def recalc(in_path, out_dir):
    in_path = os.path.abspath(in_path)
    out_dir = os.path.abspath(out_dir)
    if os.path.dirname(in_path) == out_dir:
        fail("recalc: OUTDIR must not be the input's folder, or the input would be overwritten")
    os.makedirs(out_dir, exist_ok=True)
    converted = run_soffice(in_path, out_dir)
    book = openpyxl.load_workbook(converted, data_only=True)
    if "Cases" not in book.sheetnames:
        fail(f"no sheet Cases in {converted}")
    lines = []
    for row in book["Cases"].iter_rows(min_col=1, max_col=1):
        cell = row[0]
        kind, value = describe(cell)
        lines.append(f"{cell.row}\t{kind}\t{value}")
    book.close()
    return lines


def show(cases_path):
    cases = read_cases(cases_path)
    with tempfile.TemporaryDirectory(prefix="libreoffice-reference-") as folder:
        made = os.path.join(folder, "cases.xlsx")
        make(cases_path, made)
        results = {}
        for line in recalc(made, os.path.join(folder, "recalculated")):
            row, kind, value = line.split("\t")
            if kind == "text":
                value = repr(bytes.fromhex(value).decode("utf-8"))
            results[int(row)] = f"{kind} {value}"
    for row, (family, name, formula) in enumerate(cases, start=1):
        print(f"{row}\t{family}\t{name}\t{formula}\t{results.get(row, 'missing')}")


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "recalc":
        print("\n".join(recalc(argv[2], argv[3])))
    elif len(argv) == 3 and argv[1] == "show":
        show(argv[2])
    else:
        sys.stderr.write("usage: libreoffice_reference.py make CASES OUT.xlsx\n"
                         "       libreoffice_reference.py recalc IN.xlsx OUTDIR\n"
                         "       libreoffice_reference.py show CASES\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
