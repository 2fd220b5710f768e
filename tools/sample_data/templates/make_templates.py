#!/usr/bin/python3
"""Writes the formatted workbooks that brondale-sample-data starts its files from.

    /usr/bin/python3 make_templates.py [DIR]      (DIR defaults to this folder)

Real data files always carry formats, so each kind of sample file begins as a
small package made here, by a writer other than our own: fonts, fills,
borders, number formats, column widths, a merged title, a frozen header row,
print settings, document properties, row heights on the heading rows and a
"Y"/"N" list on the registers' flag column. The templates hold no values: the
generator enters every value itself, at the addresses sample_data.hpp lists,
so the formats here sit on those addresses.

The output is reproducible (fixed document dates and zip entry times), so
running the script again changes no committed byte unless this file changed.
Uses Debian's python3-openpyxl.
"""

import datetime
import io
import pathlib
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import column_index_from_string, get_column_letter, range_boundaries
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.page import PageMargins

BUDGET_SHEETS = [
    "Summary", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
    "Dec", "Q1", "Q2", "Q3", "Q4", "Staff costs", "Overheads", "Capital", "Income", "Vacancy",
    "Notes"]
VACANCY = 22  # the budget books' heading sheet, counted from 1
HEADING_ROWS = [13, 56] + [199 + 90 * k for k in range(18)]
BLOCK_LAST_ROW = 3160
REGISTER_CAPACITY = 999  # entries a register may hold

MONEY = "#,##0.00;[Red]-#,##0.00"
WHOLE = "0"
GREY = Side(style="thin", color="FF808080")
BOX = Border(left=GREY, right=GREY, top=GREY, bottom=GREY)
UNDERLINE = Border(bottom=Side(style="medium", color="FF1F3864"))
TOTAL_LINE = Border(top=GREY, bottom=Side(style="double", color="FF808080"))
HEADING_FILL = PatternFill("solid", fgColor="FFD9E1F2")
TOTAL_FILL = PatternFill("solid", fgColor="FFF2F2F2")
BOLD = Font(name="Calibri", size=11, bold=True)
NOTE_FONT = Font(name="Calibri", size=10, italic=True, color="FF595959")
CENTRE = Alignment(horizontal="center", vertical="center")
LEFT = Alignment(horizontal="left")

STAMP = datetime.datetime(2015, 3, 2, 9, 0, 0)


def cells(ws, ref):
    """Every cell of a range such as "B5:B20" (created if missing)."""
    min_col, min_row, max_col, max_row = range_boundaries(ref)
    for row in ws.iter_rows(min_row=min_row, max_row=max_row, min_col=min_col, max_col=max_col):
        yield from row


def look(ws, ref, font=None, fill=None, border=None, number_format=None, alignment=None):
    for cell in cells(ws, ref):
        if font is not None:
            cell.font = font
        if fill is not None:
            cell.fill = fill
        if border is not None:
            cell.border = border
        if number_format is not None:
            cell.number_format = number_format
        if alignment is not None:
            cell.alignment = alignment


def widths(ws, **by_column):
    """Column widths by letters, "B" or a span "B_P" (written as one <col> entry)."""
    for letters, width in by_column.items():
        first, _, last = letters.partition("_")
        dim = ws.column_dimensions[first]
        dim.width = width
        dim.min, dim.max = column_index_from_string(first), column_index_from_string(last or first)


def column_format(ws, letters, number_format, width):
    """A number format for whole columns, each its own <col> entry: keep these
    columns out of the spans given to widths()."""
    for letter in letters:
        dim = ws.column_dimensions[letter]
        dim.number_format = number_format
        dim.width = width
        dim.min = dim.max = column_index_from_string(letter)


def title(ws, ref, size=14):
    """A title in the first cell of `ref`, merged across it."""
    first = ref.split(":")[0]
    ws[first].font = Font(name="Calibri", size=size, bold=True, color="FF1F3864")
    ws[first].alignment = Alignment(horizontal="left", vertical="center")
    ws.merge_cells(ref)
    ws.row_dimensions[ws[first].row].height = 21 if size >= 14 else 18


def heading_row(ws, ref, height=20):
    look(ws, ref, font=BOLD, fill=HEADING_FILL, border=UNDERLINE, alignment=CENTRE)
    ws.row_dimensions[range_boundaries(ref)[1]].height = height


def total(ws, ref, number_format=MONEY):
    look(ws, ref, font=BOLD, fill=TOTAL_FILL, border=TOTAL_LINE, number_format=number_format)


def label(ws, ref):
    look(ws, ref, font=BOLD)


def revision(ws, ref):
    # The revision stays in general display, as the upgrade reads and writes it.
    look(ws, ref, font=BOLD, number_format="General", alignment=LEFT)


def page(ws, landscape, header):
    ws.page_setup.orientation = "landscape" if landscape else "portrait"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_margins = PageMargins(left=0.6, right=0.6, top=0.8, bottom=0.8, header=0.35, footer=0.35)
    ws.print_options.horizontalCentered = True
    ws.oddHeader.left.text = "Brondale"
    ws.oddHeader.center.text = header
    ws.oddHeader.center.font = "Calibri,Bold"
    ws.oddFooter.left.text = "&F / &A"
    ws.oddFooter.right.text = "Page &P of &N"


def flag_list(ws, ref, what):
    rule = DataValidation(type="list", formula1='"Y,N"', allow_blank=True, showDropDown=False)
    # A warning, not a stop: hand-kept registers hold other spellings ("y",
    # "YES", "Y "), and the sample data carries them for the run to pass over.
    rule.errorStyle = "warning"
    rule.errorTitle = "Selected"
    rule.error = "Enter Y to include the %s in the run, N to leave it out." % what
    rule.promptTitle = "Selected"
    rule.prompt = "Y includes the %s in the run." % what
    rule.showErrorMessage = True
    rule.showInputMessage = True
    ws.add_data_validation(rule)
    rule.add(ref)


def new_book(sheet_names, title_text, subject):
    wb = Workbook()
    wb.active.title = sheet_names[0]
    for name in sheet_names[1:]:
        wb.create_sheet(name)
    props = wb.properties
    props.title = title_text
    props.subject = subject
    props.creator = "Brondale finance office"
    props.lastModifiedBy = "Brondale finance office"
    props.keywords = "brondale; revision 3.28"
    props.category = "Budget data"
    props.created = STAMP
    props.modified = STAMP
    return wb


# ---- registers ----------------------------------------------------------------


def register_rows(ws, heading, first_entry, last_col, what):
    """Headings on `heading`, then entry rows: number, name, folder, flag (A to D)."""
    last = get_column_letter(last_col)
    heading_row(ws, "A%d:%s%d" % (heading, last, heading))
    shown = first_entry + 11  # rows laid out for a dozen entries; more stay plain
    look(ws, "A%d:%s%d" % (first_entry, last, shown), border=BOX)
    look(ws, "A%d:A%d" % (first_entry, shown), number_format=WHOLE, alignment=CENTRE)
    look(ws, "D%d:D%d" % (first_entry, shown), alignment=CENTRE, font=BOLD)
    flag_list(ws, "D%d:D%d" % (first_entry, first_entry + REGISTER_CAPACITY - 1), what)


def company_register():
    wb = new_book(["Companies", "Contacts"], "Brondale company register", "Companies in the run")
    ws = wb["Companies"]
    title(ws, "A1:E1")
    label(ws, "A3:A4")
    revision(ws, "B3")
    look(ws, "C3", font=NOTE_FONT)
    look(ws, "B4", font=BOLD, number_format="General", alignment=LEFT)
    look(ws, "A6", font=NOTE_FONT)
    register_rows(ws, 8, 9, 5, "company")
    look(ws, "E9:E20", alignment=CENTRE)
    widths(ws, A=8, B=22, C=18, D=10, E=10, G_N=11)
    ws.freeze_panes = "A9"
    page(ws, False, "Company register")
    contacts = wb["Contacts"]
    widths(contacts, A_H=14)
    page(contacts, False, "Contacts")
    return wb


def file_register():
    wb = new_book(["Files", "Log"], "Brondale file register", "Files of the data set")
    ws = wb["Files"]
    title(ws, "A1:D1")
    label(ws, "A2")
    look(ws, "D2", font=NOTE_FONT)
    heading_row(ws, "A4:B4")
    look(ws, "A5:B7", border=BOX)
    widths(ws, A=16, B=26, C=4, D=42)
    ws.freeze_panes = "A5"
    page(ws, False, "File register")
    log = wb["Log"]
    widths(log, A_F=14)
    page(log, False, "Run log")
    return wb


def site_register():
    wb = new_book(["Sites", "Rates"], "Company parameters", "Company parameters and site register")
    ws = wb["Sites"]
    title(ws, "A1:D1")
    title(ws, "A90:D90", size=12)
    label(ws, "A91")
    look(ws, "B91", font=BOLD, number_format="General", alignment=LEFT)
    register_rows(ws, 95, 96, 4, "site")
    widths(ws, A=10, B=20, C=18, D=10, E_J=11)
    ws.freeze_panes = "A2"
    page(ws, False, "Company parameters")
    rates = wb["Rates"]
    widths(rates, A=18)
    column_format(rates, "BCDEFGH", MONEY, 12)
    page(rates, False, "Rates")
    return wb


# ---- budget books -------------------------------------------------------------


def heading_rows(ws, sections):
    """The heading rows of a heading sheet: A text, B amount, E account code;
    with `sections`, the grades under SALARIES and the cost centres and total
    under each later heading as well."""
    for row in HEADING_ROWS:
        ws.row_dimensions[row].height = 18
        look(ws, "A%d:E%d" % (row, row), font=BOLD, fill=HEADING_FILL)
        look(ws, "B%d" % row, number_format=MONEY)
        look(ws, "E%d" % row, alignment=CENTRE)
        if not sections:
            continue
        if row == 13:
            look(ws, "B14:B20", number_format=MONEY)
            look(ws, "E14:E20", alignment=CENTRE)
            total(ws, "A21:B21")
        elif row >= 199:
            look(ws, "B%d:B%d" % (row + 1, row + 4), number_format=MONEY)
            total(ws, "A%d:B%d" % (row + 5, row + 5))


def heading_sheet(ws, header):
    title(ws, "A1:E1")
    label(ws, "A3")
    revision(ws, "B3")
    heading_rows(ws, sections=True)
    widths(ws, A=26, B=14, C_D=10, E=10)
    ws.freeze_panes = "A4"
    page(ws, False, header)


def budget_sheets(wb, header):
    """Widths on every sheet of a budget book; print settings on the sheets
    that get printed: the summary, the months and the vacancy headings."""
    for number, ws in enumerate(wb.worksheets, start=1):
        widths(ws, A=22, B_P=12)
        if number <= 13 or number == VACANCY:
            page(ws, True, "%s - &A" % header)


def consolidated_budget():
    wb = new_book(BUDGET_SHEETS, "Consolidated budget", "Company budget, all sites")
    budget_sheets(wb, "Consolidated budget")
    summary = wb["Summary"]
    title(summary, "A1:F1")
    label(summary, "A2")
    revision(summary, "B2")
    heading_row(summary, "A4:F4")
    look(summary, "A5:A18", border=BOX)
    look(summary, "B5:B20", number_format=MONEY, border=BOX)
    look(summary, "F5:F18", number_format=MONEY, border=BOX)
    total(summary, "A19:F19")
    total(summary, "A20:F20")
    widths(summary, A=18, B=14, C_E=6, F=14)
    summary.freeze_panes = "A5"
    for name in BUDGET_SHEETS[1:13]:
        ws = wb[name]
        title(ws, "A1:C1", size=12)
        total(ws, "A40:C40")
    total(wb["Staff costs"], "A10:B10")
    heading_sheet(wb.worksheets[VACANCY - 1], "Consolidated budget - vacancy headings")
    return wb


def site_budget(kind):
    wb = new_book(BUDGET_SHEETS, "Site %s parameters" % kind, "Site %s parameters" % kind)
    budget_sheets(wb, "Site %s parameters" % kind)
    summary = wb["Summary"]
    title(summary, "A1:F1")
    label(summary, "A2")
    revision(summary, "B2")
    for ws in wb.worksheets[2:10]:  # Feb to Sep: the vacancy allowances on row 23
        label(ws, "A23")
        look(ws, "B23:O23", number_format=MONEY, border=BOX)
        total(ws, "P23")
    vacancy = wb.worksheets[VACANCY - 1]
    label(vacancy, "A1")
    heading_rows(vacancy, sections=False)
    column_format(vacancy, "BDF", MONEY, 12)
    widths(vacancy, A=24, C=12, E=12, G=12, H=16)
    look(vacancy, "A%d" % BLOCK_LAST_ROW, font=BOLD)
    look(vacancy, "G%d:H%d" % (BLOCK_LAST_ROW, BLOCK_LAST_ROW), number_format=MONEY)
    look(vacancy, "H10", font=NOTE_FONT)
    look(vacancy, "A%d" % (BLOCK_LAST_ROW + 10), font=NOTE_FONT)
    vacancy.freeze_panes = "B2"
    return wb


def headings():
    wb = new_book(["Headings", "Budget block"], "Site budget headings", "Budget headings of revision 3.29")
    heading_sheet(wb["Headings"], "Budget headings")
    look(wb["Headings"], "A2", font=NOTE_FONT)
    block = wb["Budget block"]
    label(block, "A1")
    heading_rows(block, sections=False)
    column_format(block, "BCG", MONEY, 12)
    column_format(block, "D", WHOLE, 8)
    widths(block, A=24, E_F=12)
    look(block, "A%d" % BLOCK_LAST_ROW, font=BOLD)
    total(block, "G%d" % BLOCK_LAST_ROW)
    block.freeze_panes = "B2"
    page(block, True, "Budget block")
    return wb


# ---- asset books --------------------------------------------------------------


def assets():
    wb = new_book(["Summary", "Register", "Depreciation"], "Site assets", "Asset register and depreciation")
    summary = wb["Summary"]
    title(summary, "A1:D1")
    label(summary, "A3")
    look(summary, "B3", font=BOLD, number_format=MONEY)
    widths(summary, A=20, B_H=12)
    page(summary, False, "Assets - summary")
    register = wb["Register"]
    widths(register, A=20, B_L=12)
    page(register, True, "Asset register")
    ws = wb["Depreciation"]
    heading_row(ws, "BC4:BP4")
    look(ws, "BE4:BO4", number_format=WHOLE)
    look(ws, "BC5:BC28", alignment=CENTRE)
    look(ws, "BD5:BD27", border=BOX)
    look(ws, "BE5:BO27", number_format=MONEY, border=BOX)
    look(ws, "BP5:BP28", number_format=WHOLE, alignment=CENTRE)
    total(ws, "BD28:BO28")
    look(ws, "BD29:BD30", font=NOTE_FONT)
    look(ws, "BE30", number_format=MONEY)
    widths(ws, A_L=11, BC=8, BD=22, BE_BO=11, BP=7)
    ws.freeze_panes = "A5"
    page(ws, True, "Depreciation")
    return wb


TEMPLATES = {
    "comp.vts": company_register,
    "files.vts": file_register,
    "param.vts": site_register,
    "budcons.vts": consolidated_budget,
    "headings.vts": headings,
    "budparam.vts": lambda: site_budget("budget"),
    "forparam.vts": lambda: site_budget("forecast"),
    "assets.vts": assets,
}


def check_columns(wb):
    """A later widths() or column_format() call narrows an earlier span that
    starts at the same letter, but one starting elsewhere would overlap."""
    for ws in wb.worksheets:
        for dim in ws.column_dimensions.values():
            dim.reindex()
        spans = sorted((dim.min, dim.max) for dim in ws.column_dimensions.values())
        for (_, last), (first, _) in zip(spans, spans[1:]):
            if first <= last:
                raise SystemExit("%s: column entries overlap at column %d" % (ws.title, first))


def save_reproducibly(wb, path):
    """Saves with fixed entry times, so that the same workbook gives the same bytes.

    openpyxl asks for a full calculation on load (it computes nothing); the
    generator saves every file with computed results, as a spreadsheet
    application that calculated before saving leaves it, so the request goes.
    """
    raw = io.BytesIO()
    wb.save(raw)
    out = io.BytesIO()
    with zipfile.ZipFile(raw) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            entry = zipfile.ZipInfo(item.filename, date_time=STAMP.timetuple()[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o600 << 16
            data = source.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = data.replace(b' fullCalcOnLoad="1"', b"")
            target.writestr(entry, data, compresslevel=9)
    path.write_bytes(out.getvalue())


def main(argv):
    folder = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent
    folder.mkdir(parents=True, exist_ok=True)
    for name, build in TEMPLATES.items():
        path = folder / name
        wb = build()
        check_columns(wb)
        save_reproducibly(wb, path)
        print("%-13s %6d bytes" % (name, path.stat().st_size))


if __name__ == "__main__":
    main(sys.argv)
