#pragma once
// Tables in Markdown: which HTML tables hold data (written as GFM tables)
// and which only lay a page out (unwrapped to their text), a cell's
// Markdown on one line, and the rows as table lines.
#include <string>
#include <string_view>
#include <vector>

#include "html/html.h"

namespace clip {

// Whether a table only lays the page out: its role is presentation or
// none, it holds another table or a form, or none of its rows has two
// cells.
bool layout_table(html::Element table);

// The columns a cell spans (its colspan, 1 to 100).
int cell_span(html::Element cell);

// A cell's Markdown on one line: each run of line breaks (with the blanks
// around them) as "<br>", none at either end, pipes escaped.
std::string table_cell(std::string_view markdown);

// The rows as a GFM table: the first row as header, a separator line, one
// line per row, every row padded with empty cells to the widest. Rows
// without cells, and rows of empty cells after the header, are left out;
// no rows give nothing.
std::string gfm_table(const std::vector<std::vector<std::string>>& rows);

}  // namespace clip
