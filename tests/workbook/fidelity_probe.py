#!/usr/bin/python3
"""Helper for fidelity_test: makes formatted workbooks with two writers
nobody here wrote, and tells what a save changed in them.

Commands (each exits non-zero with a message on stderr when it fails):
  make OUT                  writes with openpyxl a workbook holding every kind
                            of content the test edits around (see make())
  convert IN OUT            has LibreOffice load IN and write it to OUT as a
                            package of its own making
  check-fixture PATH WRITER fails naming each kind of content of make() that
                            PATH lacks, beyond what WRITER (openpyxl or
                            libreoffice) is known to drop
  alter IN OUT              writes with openpyxl a copy of IN with a changed
                            font, one merge fewer and a changed column width,
                            for the probe to prove it sees such changes
  compare ORIGINAL SAVED [CHANGE...]
                            prints every difference between ORIGINAL and
                            SAVED other than the CHANGEs; nothing when the
                            save kept everything else
  libreoffice-values PATH WORKDIR
                            has LibreOffice load PATH without recalculating
                            and prints the value it shows in each cell

A CHANGE is one argument of four tab-separated fields:
  SHEET  CELL  KIND  VALUE
KIND is number, text or empty (VALUE then empty): the value the cell must
hold after the save. Every sheet named by a change counts as edited.

compare prints one line per difference, five tab-separated fields:
  CATEGORY  PLACE  WHAT  WANTED  FOUND
CATEGORY is part, workbook, sheet, column, row, merged, validation,
conditional or cell. WANTED and FOUND are ascii() of Python values, so no
tab or newline of theirs can break the line. The rules:
  - every part of the package keeps its stored (compressed) bytes, except
    the worksheets of edited sheets, the shared-string table, the
    workbook's relationships and [Content_Types].xml, and the calculation
    chain when the set of formulas changed;
  - the workbook's sheets, their states, defined names, views and
    calculation settings stay as they were;
  - per sheet: properties (tab colour), views (frozen panes, selection),
    print settings, column and row properties, merges, validations,
    conditional formats stay as they were;
  - a changed cell holds its new value with the format it had; a cell that
    did not exist takes its row's format where the row has one, else its
    column's, else the default; every other cell keeps value, format,
    comment and hyperlink.

libreoffice-values prints, tab-separated:
  sheet  INDEX  HEX(name)
  cell   HEX(sheet name)  COORDINATE  KIND  VALUE
KIND is number (VALUE: repr of the float), text (VALUE: hex of its UTF-8),
bool (TRUE or FALSE) or error (its spelling).
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile
from copy import copy

import openpyxl
from openpyxl.cell.cell import Cell
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.styles.cell_style import StyleArray
from openpyxl.utils import get_column_letter
from openpyxl.utils.datetime import to_excel
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.xml.functions import tostring

MAIN_NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PACKAGE_REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
RELATIONSHIP_TYPES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def load(path):
    # A file object, because openpyxl refuses a path not ending in .xlsx and
    # its relatives, whatever the bytes; ours end in .vts.
    with open(path, "rb") as stream:
        return openpyxl.load_workbook(stream)


# ---------------------------------------------------------------------------
# The workbook the test edits. fidelity_test.cpp keeps the edits and the
# values they expect; change both together.
#
#   Data     title merged over A1:D1, headings in row 2, items in A3:D6 with
#            fonts, fills, borders and number formats, a sum in B7, styled
#            empty cells in E3:E6, column F styled and wide, row 9 styled and
#            tall, row 10 tall; a list validation on G3:G8, conditional
#            formats on B3:B6 and C3:C6, a comment on A3, frozen rows, tab
#            colour, print settings, a name of its own
#   Rates    codes and rates with their own formats, source of the copies
#   Summary  formatted cells the copies land on
#   Archive  hidden

THIN = Side(style="thin", color="FF000000")
HEADING_FILL = PatternFill("solid", fgColor="FFD9E1F2")
EMPTY_FILL = PatternFill("solid", fgColor="FFFFF2CC")
COLUMN_FILL = PatternFill("solid", fgColor="FFE2EFDA")
ROW_FILL = PatternFill("solid", fgColor="FFEDEDED")
DEST_FILL = PatternFill("solid", fgColor="FFDDEBF7")


def make(path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    rates = book.create_sheet("Rates")
    summary = book.create_sheet("Summary")
    archive = book.create_sheet("Archive")

    data["A1"] = "Quarterly figures"
    data["A1"].font = Font(bold=True, size=14)
    data["A1"].alignment = Alignment(horizontal="center")
    data.merge_cells("A1:D1")
    for column, heading in zip("ABCD", ("Item", "Amount", "Share", "Note")):
        cell = data[f"{column}2"]
        cell.value = heading
        cell.font = Font(bold=True)
        cell.fill = HEADING_FILL
        cell.border = Border(bottom=THIN)
    items = (("Rent", 1200, 0.4, "fixed"), ("Wages", 900.75, 0.3, None),
             ("Power", 310.2, 0.1, None), ("Other", 589.05, 0.2, None))
    for row, (item, amount, share, note) in enumerate(items, start=3):
        data.cell(row=row, column=1, value=item).font = Font(italic=True)
        amount_cell = data.cell(row=row, column=2, value=amount)
        amount_cell.number_format = "#,##0.00"
        amount_cell.font = Font(name="Liberation Serif", color="FF1F4E79")
        amount_cell.border = Border(left=THIN, right=THIN)
        share_cell = data.cell(row=row, column=3, value=share)
        share_cell.number_format = "0.0%"
        share_cell.alignment = Alignment(horizontal="right")
        if note is not None:
            data.cell(row=row, column=4, value=note).font = Font(color="FFC00000", underline="single")
        # Formatted, holding nothing.
        empty = data.cell(row=row, column=5)
        empty.fill = EMPTY_FILL
        empty.border = Border(top=THIN, bottom=THIN)
    data["A7"] = "Total"
    data["A7"].font = Font(bold=True)
    data["B7"] = "=SUM(B3:B6)"
    data["B7"].number_format = "#,##0.00"
    data["B7"].font = Font(bold=True)

    column_f = data.column_dimensions["F"]
    column_f.width = 18
    column_f.fill = COLUMN_FILL
    column_f.number_format = "0.000"
    data.column_dimensions["A"].width = 24
    data.column_dimensions["D"].width = 30

    data["A9"] = "Reserve"
    row_9 = data.row_dimensions[9]
    row_9.height = 30
    row_9.font = Font(bold=True, color="FF375623")
    row_9.fill = ROW_FILL
    data.row_dimensions[10].height = 24

    validation = DataValidation(type="list", formula1='"Yes,No"', allow_blank=True)
    validation.add("G3:G8")
    data.add_data_validation(validation)
    data.conditional_formatting.add(
        "B3:B6", CellIsRule(operator="greaterThan", formula=["1000"],
                            fill=PatternFill("solid", bgColor="FFFFC7CE"), font=Font(color="FF9C0006")))
    data.conditional_formatting.add(
        "C3:C6", ColorScaleRule(start_type="min", start_color="FFF8696B", end_type="max", end_color="FF63BE7B"))
    data["A3"].comment = Comment("Checked by audit", "Reviewer")
    data.freeze_panes = "A3"
    data.sheet_properties.tabColor = "FF00B050"
    data.page_setup.orientation = "landscape"
    data.page_setup.paperSize = data.PAPERSIZE_A4
    data.page_margins.left = 0.5
    data.page_margins.right = 0.5
    data.page_margins.top = 0.9
    data.print_options.gridLines = True
    data.print_area = "A1:H12"
    data.print_title_rows = "1:2"
    data.oddHeader.center.text = "Quarterly figures"
    data.oddFooter.right.text = "Page &P of &N"

    rates["A1"] = "Code"
    rates["B1"] = "Rate"
    for row, (code, rate) in enumerate((("North", 0.05), ("South", 0.0725), ("East", None), ("West", 0.06)),
                                       start=2):
        rates.cell(row=row, column=1, value=code).font = Font(bold=True)
        rate_cell = rates.cell(row=row, column=2, value=rate)
        rate_cell.number_format = "0.000%"
        rate_cell.font = Font(italic=True)
    rates.sheet_properties.tabColor = "FFFFC000"

    summary["A1"] = "Region"
    summary["A1"].font = Font(bold=True)
    old = (("old B3", 0.5), ("old B4", 0.25), ("old B5", 0.125), ("old B6", 1))
    for row, (text, rate) in enumerate(old, start=3):
        name_cell = summary.cell(row=row, column=2, value=text)
        name_cell.font = Font(underline="single")
        rate_cell = summary.cell(row=row, column=3, value=rate)
        rate_cell.number_format = "0.0%"
        rate_cell.fill = DEST_FILL
    for row, text in ((3, "old E3"), (4, "old E4")):
        cell = summary.cell(row=row, column=5, value=text)
        cell.border = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
        cell.font = Font(color="FF7030A0")

    archive["A1"] = "kept out of sight"
    archive.sheet_state = "hidden"

    book.defined_names.append(DefinedName("TaxRate", attr_text="Rates!$B$2"))
    book.defined_names.append(DefinedName("LocalTotal", localSheetId=0, attr_text="Data!$B$7"))
    book.save(path)


# LibreOffice run headless has no view of a sheet, and writes each sheet's
# view afresh: the frozen panes are gone from what it converts.
DROPPED_BY_WRITER = {"openpyxl": set(), "libreoffice": {"frozen panes on Data"}}


def check_fixture(path, writer):
    """Fails naming each kind of content of make() that PATH lacks, so that
    a writer dropping one cannot make a case of the test hollow. WRITER,
    openpyxl or libreoffice, says what that writer is known to drop."""
    if writer not in DROPPED_BY_WRITER:
        fail(f"unknown writer {writer}")
    book = load(path)
    rows = row_properties(path)
    columns = column_properties(path)
    missing = []

    def need(what, present):
        if not present and what not in DROPPED_BY_WRITER[writer]:
            missing.append(what)

    need("sheets Data, Rates, Summary, Archive", book.sheetnames == ["Data", "Rates", "Summary", "Archive"])
    if missing:
        fail(f"{path} lacks: {'; '.join(missing)}")
    data = book["Data"]
    default = default_facets(book)
    need("a font on Data!B4", style_facets(book, data["B4"]._style)["font"] != default["font"])
    need("a number format on Data!B4", data["B4"].number_format == "#,##0.00")
    need("a font on Data!D3", style_facets(book, data["D3"]._style)["font"] != default["font"])
    need("a formatted empty cell Data!E4",
         (4, 5) in data._cells and data["E4"].value is None and data["E4"].has_style)
    need("a percentage format on Data!C5", data["C5"].number_format == "0.0%")
    need("a row format on Data row 9", rows.get("Data", {}).get(9, {}).get("style") is not None)
    need("a column format on Data column F", any(
        first <= 6 <= last and properties.get("style") is not None
        for (first, last), properties in columns.get("Data", {}).items()))
    need("no row format on Data rows 4 and 12",
         all(rows.get("Data", {}).get(row, {}).get("style") is None for row in (4, 12)))
    need("no column format on Data column H", all(
        properties.get("style") is None
        for (first, last), properties in columns.get("Data", {}).items() if first <= 8 <= last))
    need("a merge Data!A1:D1", "A1:D1" in {str(r) for r in data.merged_cells.ranges})
    need("a validation on Data", len(data.data_validations.dataValidation) > 0)
    need("conditional formats on Data", len(list(data.conditional_formatting)) > 0)
    need("a comment on Data!A3", data["A3"].comment is not None)
    need("frozen panes on Data", data.freeze_panes == "A3")
    need("a tab colour on Data", data.sheet_properties.tabColor is not None)
    need("landscape printing of Data", data.page_setup.orientation == "landscape")
    need("a print area on Data", bool(data.print_area))
    need("print titles on Data", bool(data.print_title_rows))
    need("a header on Data", bool(data.oddHeader.center.text))
    need("the hidden sheet Archive", book["Archive"].sheet_state == "hidden")
    names = {(n.name, n.localSheetId) for n in book.defined_names.definedName}
    need("the workbook name TaxRate", ("TaxRate", None) in names)
    need("the sheet name LocalTotal", ("LocalTotal", 0) in names)
    need("a formula in Data!B7", data["B7"].data_type == "f")
    need("a number format on Rates!B2", book["Rates"]["B2"].number_format == "0.000%")
    need("a fill on Summary!C3", book["Summary"]["C3"].fill.fgColor.rgb == DEST_FILL.fgColor.rgb)
    if missing:
        fail(f"{path} lacks: {'; '.join(missing)}")


def alter(in_path, out_path):
    book = load(in_path)
    data = book["Data"]
    data["B3"].font = Font(name="Liberation Sans", size=20)
    data.unmerge_cells("A1:D1")
    data.column_dimensions["A"].width = 40
    book.save(out_path)


# ---------------------------------------------------------------------------
# LibreOffice, run headless with a profile of its own.

# Recalculate on load (0) or never (1), and an en-US locale whatever the
# machine's.
PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>{recalc_mode}</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>en-US</value></prop></item>
</oor:items>
"""


def run_libreoffice(in_path, out_path, recalculate):
    """Has LibreOffice load IN_PATH and write it to OUT_PATH as a package."""
    soffice = shutil.which("soffice") or "/usr/bin/soffice"
    with tempfile.TemporaryDirectory(prefix="fidelity-libreoffice-") as work:
        profile = os.path.join(work, "profile")
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as stream:
            stream.write(PROFILE_SETTINGS.format(recalc_mode=0 if recalculate else 1))
        # LibreOffice picks the import filter by the name's extension too.
        source = os.path.join(work, "source.xlsx")
        shutil.copyfile(in_path, source)
        out_dir = os.path.join(work, "out")
        os.makedirs(out_dir)
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER")}
        environment.update(HOME=work, LC_ALL="C.UTF-8", SAL_USE_VCLPLUGIN="svp")
        command = [soffice, "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                   f"-env:UserInstallation=file://{profile}",
                   "--convert-to", "xlsx", "--outdir", out_dir, source]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment,
                                stdin=subprocess.DEVNULL, check=False)
        output = result.stdout.decode(errors="replace")
        if result.returncode != 0:
            fail(f"soffice exited with {result.returncode}:\n{output}")
        converted = os.path.join(out_dir, "source.xlsx")
        # soffice reports a failed conversion on its output, exiting 0.
        if not os.path.isfile(converted):
            fail(f"soffice wrote nothing for {in_path}:\n{output}")
        shutil.copyfile(converted, out_path)


def convert(in_path, out_path):
    # Recalculating gives the formulas the cached results openpyxl left out.
    run_libreoffice(in_path, out_path, recalculate=True)


def hex_of(text):
    return text.encode("utf-8").hex()


def libreoffice_values(path, work_dir):
    # Without recalculating, LibreOffice shows the results the file carries.
    converted = os.path.join(work_dir, "libreoffice-values.xlsx")
    run_libreoffice(path, converted, recalculate=False)
    with open(converted, "rb") as stream:
        book = openpyxl.load_workbook(stream, data_only=True)
    for index, sheet in enumerate(book.worksheets, start=1):
        print("sheet", index, hex_of(sheet.title), sep="\t")
    for sheet in book.worksheets:
        for (_, _), cell in sorted(sheet._cells.items()):
            value = cell.value
            if value is None:
                continue
            if cell.data_type == "e":
                kind, shown = "error", value
            elif isinstance(value, bool):
                kind, shown = "bool", "TRUE" if value else "FALSE"
            elif isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                # A date format makes openpyxl give a date; the serial is the value.
                kind, shown = "number", repr(float(to_excel(value)))
            elif isinstance(value, (int, float)):
                kind, shown = "number", repr(float(value))
            else:
                kind, shown = "text", hex_of(value)
            print("cell", hex_of(sheet.title), cell.coordinate, kind, shown, sep="\t")


# ---------------------------------------------------------------------------
# Reading a package: raw parts, relationships, rows and columns.

def package_entries(path):
    """{name: (compression method, CRC, stored bytes)} of every zip entry,
    the bytes read as stored, compressed, from the file itself."""
    entries = {}
    with open(path, "rb") as raw, zipfile.ZipFile(path) as package:
        for info in package.infolist():
            raw.seek(info.header_offset)
            header = raw.read(30)
            if header[:4] != b"PK\x03\x04":
                fail(f"{path}: no local header for {info.filename} at {info.header_offset}")
            name_length = int.from_bytes(header[26:28], "little")
            extra_length = int.from_bytes(header[28:30], "little")
            raw.seek(info.header_offset + 30 + name_length + extra_length)
            entries[info.filename] = (info.compress_type, info.CRC, raw.read(info.compress_size))
    return entries


def resolve_target(source_part, target):
    if target.startswith("/"):
        return target[1:]
    base = os.path.dirname(source_part)
    return os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")


def rels_path(part):
    return os.path.join(os.path.dirname(part), "_rels", os.path.basename(part) + ".rels").lstrip("/")


def relationships(package, part):
    """[(id, type's last word, target part)] of PART ("" for the package)."""
    name = "_rels/.rels" if part == "" else rels_path(part)
    if name not in package.namelist():
        return []
    found = []
    for rel in ElementTree.fromstring(package.read(name)).iter(PACKAGE_REL_NS + "Relationship"):
        if rel.get("TargetMode") == "External":
            continue
        found.append((rel.get("Id"), rel.get("Type", "").rsplit("/", 1)[-1], resolve_target(part, rel.get("Target"))))
    return found


class PackageMap:
    """Where a package keeps its workbook, sheets and shared parts."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as package:
            self.workbook = next((target for _, kind, target in relationships(package, "")
                                  if kind == "officeDocument"), "xl/workbook.xml")
            workbook_rels = relationships(package, self.workbook)
            self.by_kind = {}
            by_id = {}
            for rel_id, kind, target in workbook_rels:
                self.by_kind.setdefault(kind, []).append(target)
                by_id[rel_id] = target
            self.sheet_parts = {}
            root = ElementTree.fromstring(package.read(self.workbook))
            for sheet in root.iter(MAIN_NS + "sheet"):
                self.sheet_parts[sheet.get("name")] = by_id.get(sheet.get(REL_NS + "id"))
            self.sheet_xml = {name: package.read(part) for name, part in self.sheet_parts.items()
                              if part in package.namelist()}


def is_true(text):
    return text in ("1", "true")


def row_properties(path):
    """{sheet: {row: properties}} as the rows' own attributes say them.

    openpyxl folds a row's customHeight and customFormat into whether it
    has a height or style, so the attributes are read here. A height counts
    only where it is custom, a format only where customFormat says so: those
    are what a spreadsheet application shows."""
    found = {}
    for sheet, xml in PackageMap(path).sheet_xml.items():
        rows = {}
        for row in ElementTree.fromstring(xml).iter(MAIN_NS + "row"):
            attrs = dict(row.attrib)
            number = int(attrs.pop("r"))
            attrs.pop("spans", None)
            properties = {
                "height": float(attrs.pop("ht")) if is_true(attrs.get("customHeight")) and "ht" in attrs else None,
                "hidden": is_true(attrs.pop("hidden", "0")),
                "outline level": int(attrs.pop("outlineLevel", "0")),
                "collapsed": is_true(attrs.pop("collapsed", "0")),
                "thick top": is_true(attrs.pop("thickTop", "0")),
                "thick bottom": is_true(attrs.pop("thickBot", "0")),
                "style": int(attrs.get("s", "0")) if is_true(attrs.get("customFormat")) else None,
            }
            for consumed in ("ht", "customHeight", "s", "customFormat"):
                attrs.pop(consumed, None)
            # Anything else the row says, as it says it.
            properties.update(sorted(attrs.items()))
            rows[number] = properties
        found[sheet] = rows
    return found


def column_properties(path):
    """{sheet: {(min, max): properties}} from the sheets' <col> elements."""
    found = {}
    for sheet, xml in PackageMap(path).sheet_xml.items():
        columns = {}
        for column in ElementTree.fromstring(xml).iter(MAIN_NS + "col"):
            attrs = dict(column.attrib)
            key = (int(attrs.pop("min")), int(attrs.pop("max")))
            style = int(attrs.pop("style", "0"))
            properties = {
                "width": float(attrs.pop("width")) if "width" in attrs else None,
                "custom width": is_true(attrs.pop("customWidth", "0")),
                "hidden": is_true(attrs.pop("hidden", "0")),
                "best fit": is_true(attrs.pop("bestFit", "0")),
                "outline level": int(attrs.pop("outlineLevel", "0")),
                "collapsed": is_true(attrs.pop("collapsed", "0")),
                "style": style if style != 0 else None,
            }
            properties.update(sorted(attrs.items()))
            columns[key] = properties
        found[sheet] = columns
    return found


# ---------------------------------------------------------------------------
# Comparing.

def xml_text(obj):
    return None if obj is None else tostring(obj.to_tree()).decode("utf-8")


def style_facets(book, style_array):
    """A format as what it shows: each of its facets resolved in BOOK."""
    cell = Cell(book.worksheets[0], row=1, column=1, style_array=copy(style_array or StyleArray()))
    named = book._named_styles
    xf_id = cell._style.xfId
    return {
        "number format": cell.number_format,
        "font": xml_text(cell.font),
        "fill": xml_text(cell.fill),
        "border": xml_text(cell.border),
        "alignment": xml_text(cell.alignment),
        "protection": xml_text(cell.protection),
        "quote prefix": bool(cell.quotePrefix),
        "named style": named[xf_id].name if xf_id < len(named) else xf_id,
    }


def default_facets(book):
    """The format of a cell that names none: the workbook's first."""
    return style_facets(book, book._cell_styles[0] if len(book._cell_styles) else StyleArray())


def xf_facets(book, index):
    if index is None:
        return None
    if index >= len(book._cell_styles):
        return f"format {index}, which the workbook does not have"
    return style_facets(book, book._cell_styles[index])


def cell_value(cell):
    if cell is None or cell.value is None:
        return None
    # The type as openpyxl reads it keeps TRUE apart from 1.
    return (cell.data_type, cell.value)


def wanted_value(kind, text):
    if kind == "number":
        return ("n", float(text))
    if kind == "text":
        return ("s", text)
    if kind == "empty":
        return None
    fail(f"unknown kind of change: {kind}")


class Differences:
    def __init__(self):
        self.lines = []

    def add(self, category, place, what, wanted, found):
        self.lines.append("\t".join((category, place, what, ascii(wanted), ascii(found))))

    def compare(self, category, place, what, wanted, found):
        if wanted != found:
            self.add(category, place, what, wanted, found)

    def compare_facets(self, category, place, prefix, wanted, found):
        """Facet by facet, where both are dicts; else as a whole."""
        if isinstance(wanted, dict) and isinstance(found, dict):
            for facet in sorted(wanted.keys() | found.keys()):
                self.compare(category, place, prefix + facet, wanted.get(facet), found.get(facet))
        else:
            self.compare(category, place, prefix.rstrip(" "), wanted, found)


def compare_parts(original_path, saved_path, edited_sheets, formulas_changed, differences):
    original_map = PackageMap(original_path)
    saved_map = PackageMap(saved_path)
    may_change = {"[Content_Types].xml", rels_path(original_map.workbook), rels_path(saved_map.workbook)}
    for package_map in (original_map, saved_map):
        may_change.update(package_map.by_kind.get("sharedStrings", []))
        if formulas_changed:
            may_change.update(package_map.by_kind.get("calcChain", []))
        may_change.update(package_map.sheet_parts.get(sheet) for sheet in edited_sheets)
    original = package_entries(original_path)
    saved = package_entries(saved_path)

    def show(entry):
        if entry is None:
            return "absent"
        method, crc, stored = entry
        return f"method {method}, {len(stored)} stored bytes, CRC {crc:08x}"

    for name in sorted(original.keys() | saved.keys()):
        if name in may_change:
            continue
        was, now = original.get(name), saved.get(name)
        if was != now:
            differences.add("part", name, "stored bytes", show(was), show(now))


SHEET_FACETS = (
    ("state", lambda s: s.sheet_state),
    ("properties", lambda s: xml_text(s.sheet_properties)),
    ("views", lambda s: xml_text(s.views)),
    ("format properties", lambda s: xml_text(s.sheet_format)),
    ("protection", lambda s: xml_text(s.protection)),
    ("auto filter", lambda s: xml_text(s.auto_filter)),
    ("print options", lambda s: xml_text(s.print_options)),
    ("page margins", lambda s: xml_text(s.page_margins)),
    ("page setup", lambda s: xml_text(s.page_setup)),
    ("header and footer", lambda s: xml_text(s.HeaderFooter)),
    ("print area", lambda s: s.print_area),
    ("print title rows", lambda s: s.print_title_rows),
    ("print title columns", lambda s: s.print_title_cols),
    ("row breaks", lambda s: xml_text(s.row_breaks)),
    ("column breaks", lambda s: xml_text(s.col_breaks)),
)


def compare_sheet(original_book, saved_book, title, changes, rows, columns, differences):
    """ROWS and COLUMNS are the original sheet's, for the format a new cell
    takes."""
    original, saved = original_book[title], saved_book[title]
    for what, facet in SHEET_FACETS:
        differences.compare("sheet", title, what, facet(original), facet(saved))

    differences.compare("merged", title, "ranges", sorted(str(r) for r in original.merged_cells.ranges),
                        sorted(str(r) for r in saved.merged_cells.ranges))
    differences.compare("validation", title, "rules",
                        sorted(xml_text(v) for v in original.data_validations.dataValidation),
                        sorted(xml_text(v) for v in saved.data_validations.dataValidation))

    def conditional(sheet):
        return {str(formatting.sqref): sorted((xml_text(rule), xml_text(rule.dxf)) for rule in formatting.rules)
                for formatting in sheet.conditional_formatting}

    original_rules, saved_rules = conditional(original), conditional(saved)
    for ranges in sorted(original_rules.keys() | saved_rules.keys()):
        differences.compare("conditional", f"{title}!{ranges}", "rules", original_rules.get(ranges),
                            saved_rules.get(ranges))

    original_default = default_facets(original_book)
    saved_default = default_facets(saved_book)
    for key in sorted(original._cells.keys() | saved._cells.keys() | changes.keys()):
        row, column = key
        place = f"{title}!{get_column_letter(column)}{row}"
        was, now = original._cells.get(key), saved._cells.get(key)
        if key in changes:
            value = changes[key]
            if was is not None:
                style = style_facets(original_book, was._style)
            else:
                style = new_cell_style(original_book, rows, columns, row, column) or original_default
        else:
            value = cell_value(was)
            style = style_facets(original_book, was._style) if was is not None else original_default
        differences.compare("cell", place, "value", value, cell_value(now))
        found_style = style_facets(saved_book, now._style) if now is not None else saved_default
        differences.compare_facets("cell", place, "format: ", style, found_style)
        differences.compare("cell", place, "comment", comment_of(was), comment_of(now))
        differences.compare("cell", place, "hyperlink", xml_text(getattr(was, "hyperlink", None)),
                            xml_text(getattr(now, "hyperlink", None)))


def comment_of(cell):
    note = getattr(cell, "comment", None)
    return None if note is None else (note.text, note.author)


def new_cell_style(book, rows, columns, row, column):
    """The format a cell that did not exist takes: its row's, else its
    column's, else None for the default."""
    row_style = rows.get(row, {}).get("style")
    if row_style is not None:
        return xf_facets(book, row_style)
    for (first, last), properties in columns.items():
        if first <= column <= last and properties.get("style") is not None:
            return xf_facets(book, properties["style"])
    return None


def compare_properties(category, place, original_book, saved_book, was, now, differences):
    """Row or column properties; their format facet by facet."""
    for what in sorted(was.keys() | now.keys()):
        if what == "style":
            differences.compare_facets(category, place, "format: ", xf_facets(original_book, was.get(what)),
                                       xf_facets(saved_book, now.get(what)))
        else:
            differences.compare(category, place, what, was.get(what), now.get(what))


# A row without an element of its own has these properties.
ROW_DEFAULTS = {"height": None, "hidden": False, "outline level": 0, "collapsed": False, "thick top": False,
                "thick bottom": False, "style": None}


def compare_rows(original_book, saved_book, title, original_rows, saved_rows, differences):
    for row in sorted(original_rows.keys() | saved_rows.keys()):
        compare_properties("row", f"{title}!{row}", original_book, saved_book, original_rows.get(row, ROW_DEFAULTS),
                           saved_rows.get(row, ROW_DEFAULTS), differences)


def compare_columns(original_book, saved_book, title, original_columns, saved_columns, differences):
    for key in sorted(original_columns.keys() | saved_columns.keys()):
        first, last = key
        place = f"{title}!{get_column_letter(first)}" + ("" if first == last else f":{get_column_letter(last)}")
        was, now = original_columns.get(key), saved_columns.get(key)
        if was is None or now is None:
            differences.compare("column", place, "presence", "present" if was else "absent",
                                "present" if now else "absent")
            continue
        compare_properties("column", place, original_book, saved_book, was, now, differences)


def formulas(book):
    return {(sheet.title, key): cell.value for sheet in book.worksheets
            for key, cell in sheet._cells.items() if cell.data_type == "f"}


def parse_changes(arguments):
    changes = {}
    for argument in arguments:
        fields = argument.split("\t")
        if len(fields) != 4:
            fail(f"a change needs SHEET, CELL, KIND and VALUE separated by tabs: {argument!r}")
        sheet, coordinate, kind, text = fields
        column_letters = coordinate.rstrip("0123456789")
        key = (int(coordinate[len(column_letters):]),
               openpyxl.utils.column_index_from_string(column_letters))
        changes.setdefault(sheet, {})[key] = wanted_value(kind, text)
    return changes


def compare_workbook(original, saved, differences):
    differences.compare("workbook", "", "sheets", original.sheetnames, saved.sheetnames)

    def names(book):
        return {(n.name, n.localSheetId): xml_text(n) for n in book.defined_names.definedName}

    original_names, saved_names = names(original), names(saved)
    for key in sorted(original_names.keys() | saved_names.keys(), key=str):
        place = f"name {key[0]}" + ("" if key[1] is None else f" of sheet {key[1] + 1}")
        differences.compare("workbook", place, "definition", original_names.get(key), saved_names.get(key))
    differences.compare("workbook", "", "views", [xml_text(v) for v in original.views],
                        [xml_text(v) for v in saved.views])
    differences.compare("workbook", "", "calculation", xml_text(original.calculation),
                        xml_text(saved.calculation))


def compare(original_path, saved_path, change_arguments):
    changes = parse_changes(change_arguments)
    differences = Differences()
    original = load(original_path)
    saved = load(saved_path)
    formulas_changed = formulas(original) != formulas(saved)
    compare_parts(original_path, saved_path, changes.keys(), formulas_changed, differences)

    compare_workbook(original, saved, differences)
    original_rows, saved_rows = row_properties(original_path), row_properties(saved_path)
    original_columns, saved_columns = column_properties(original_path), column_properties(saved_path)
    for title in original.sheetnames:
        if title not in saved.sheetnames:
            continue
        rows, columns = original_rows.get(title, {}), original_columns.get(title, {})
        compare_sheet(original, saved, title, changes.get(title, {}), rows, columns, differences)
        compare_rows(original, saved, title, rows, saved_rows.get(title, {}), differences)
        compare_columns(original, saved, title, columns, saved_columns.get(title, {}), differences)
    for line in differences.lines:
        print(line)


COMMANDS = {
    "make": (1, lambda args: make(args[0])),
    "convert": (2, lambda args: convert(args[0], args[1])),
    "check-fixture": (2, lambda args: check_fixture(args[0], args[1])),
    "alter": (2, lambda args: alter(args[0], args[1])),
    "libreoffice-values": (2, lambda args: libreoffice_values(args[0], args[1])),
}


def main(argv):
    if len(argv) >= 4 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4:])
        return 0
    if len(argv) >= 2 and argv[1] in COMMANDS and len(argv) - 2 == COMMANDS[argv[1]][0]:
        COMMANDS[argv[1]][1](argv[2:])
        return 0
    sys.stderr.write("usage: fidelity_probe.py make OUT | convert IN OUT | check-fixture PATH WRITER | alter IN OUT\n"
                     "       fidelity_probe.py compare ORIGINAL SAVED [CHANGE...]\n"
                     "       fidelity_probe.py libreoffice-values PATH WORKDIR\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
