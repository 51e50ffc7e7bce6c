/*
 * Turns HTML tables into GFM text. layout_table decides whether a table holds data, using the
 * colspan-weighted cell count of its widest row. table_cell puts a converted cell's Markdown on
 * one line, and gfm_table writes the rows as pipe lines. each_row sees only direct tr children and
 * those of thead, tbody and tfoot, so rows of nested tables are not counted.
 */
#include "clip/gfm_table.h"

#include <algorithm>
#include <charconv>

#include "util/unicode.h"

namespace clip {

namespace {

// Caps colspan so one huge value cannot inflate the column count.
constexpr int kMaxSpan = 100;

// The rows of this table (not of tables inside it).
template <typename Visit>
void each_row(html::Element table, Visit visit) {
  for (html::Element child : table.children()) {
    const std::string tag = child.tag();
    if (tag == "tr") {
      visit(child);
    } else if (tag == "thead" || tag == "tbody" || tag == "tfoot") {
      for (html::Element row : child.children()) {
        if (row.tag() == "tr") visit(row);
      }
    }
  }
}

}  // namespace

int cell_span(html::Element cell) {
  const std::string_view text = util::trim(cell.attr("colspan").value_or(""));
  int span = 1;
  // from_chars leaves span at 1 when the text does not start with a number, so "" or "abc" gives
  // 1, while "3px" gives 3. The clamp then turns "0" or "-2" into 1 and "500" into 100.
  std::from_chars(text.data(), text.data() + text.size(), span);
  return std::clamp(span, 1, kMaxSpan);
}

bool layout_table(html::Element table) {
  const std::string role = util::ascii_lower(util::trim(table.attr("role").value_or("")));
  if (role == "presentation" || role == "none") return true;
  // Any table or form below this one marks it as layout.
  if (html::select_first(table, "table, form")) return true;
  int columns = 0;
  each_row(table, [&](html::Element row) {
    int cells = 0;
    for (html::Element cell : row.children()) {
      const std::string tag = cell.tag();
      if (tag == "td" || tag == "th") cells += cell_span(cell);
    }
    columns = std::max(columns, cells);
  });
  // A single cell with colspan 2 counts as two columns, so that table passes as data.
  return columns < 2;
}

std::string table_cell(std::string_view markdown) {
  std::string out;
  bool pending_break = false;
  std::size_t i = 0;
  while (i < markdown.size()) {
    const char c = markdown[i];
    if (c == '\n' || c == '\r') {
      // The blanks before the break (a hard break's two) go with it.
      while (!out.empty() && out.back() == ' ') out.pop_back();
      // A break before any text leaves nothing pending, so no leading <br> is written.
      pending_break = !out.empty();
      ++i;
      while (i < markdown.size() && (markdown[i] == ' ' || markdown[i] == '\n' || markdown[i] == '\r')) ++i;
      continue;
    }
    if (pending_break) out += "<br>";
    pending_break = false;
    // Pipes are escaped so they do not split the cell.
    if (c == '|') out += '\\';
    out += c;
    ++i;
  }
  return std::string(util::trim(out));
}

std::string gfm_table(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  if (columns == 0) return {};
  std::string out;
  bool header = true;
  for (const auto& row : rows) {
    const bool empty =
        std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
    // An all-empty first row is kept as the header, and only later all-empty rows are dropped. A
    // row with no cells is dropped anywhere and leaves header set, so the next row becomes the
    // header.
    if (row.empty() || (empty && !header)) continue;
    out += '|';
    for (std::size_t i = 0; i < columns; ++i) {
      out += ' ';
      if (i < row.size()) out += row[i];
      out += " |";
    }
    out += '\n';
    if (header) {
      out += '|';
      for (std::size_t i = 0; i < columns; ++i) out += " --- |";
      out += '\n';
    }
    header = false;
  }
  return out;
}

}  // namespace clip
