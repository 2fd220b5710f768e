// What a spreadsheet package holds beyond the cells and sheets the model keeps.
// Internal to the workbook component.
#pragma once

#include <string>
#include <string_view>

#include "workbook/book_model.hpp"

namespace orcus {
class zip_archive;
}

namespace brondale {

// Notes in book.not_carried every part of the package that a save would not
// write back: comments, images, charts, macros, printer settings, tables...
void NoteUncarriedParts(const orcus::zip_archive& archive, Book& book);

// Whether a save writes back what the worksheet element `name`, found after
// the cell data, holds; and what to call it when not.
bool IsCarriedTailElement(std::string_view name);
std::string DescribeTailElement(std::string_view name);

}  // namespace brondale
