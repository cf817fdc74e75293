/*
 * Scans the tokens of a page's own content to list, for each path that painting turns into a path
 * object, whether its fill and its stroke use a pattern. Operands are counted, and only the last
 * one is kept. Each operator goes to PelPathPaintScan, which keeps the fill and stroke pattern
 * flags across q/Q, counts the points of the path being built, and appends an entry when a paint
 * operator ends a path of at least two points. An inline image is skipped and ends the stretch in
 * which operand counts go unchecked.
 */
#include "extract/path_paint_patterns.h"

#include <string_view>

#include "extract/color_space_resources.h"
#include "extract/page_extraction.h"
#include "pdf/content_operands.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool ends_operator(uint8_t byte) { return is_pdf_whitespace(byte) || is_pdf_delimiter(byte); }

// The points pdfium keeps of the path being built, as far as they decide whether painting it
// makes a path object: a path of fewer than two points makes none.
struct PelPathPoints {
  int64_t count = 0;
  bool ends_in_open_move = false;  // a further move replaces that point

  void move() {
    // Two moves in a row count as one point: "0 0 m 5 5 m" leaves count at 1.
    if (!ends_in_open_move) ++count;
    ends_in_open_move = true;
  }
  // Lines and curves start no path: pdfium drops them before a move.
  void draw(int64_t points) {
    // A line or curve with no move before it is ignored, so "10 10 l S" leaves count 0 and adds no
    // entry.
    if (count == 0) return;
    // For example, "0 0 m 5 5 l" makes count 2, which is enough for paint() to record a path.
    count += points;
    ends_in_open_move = false;
  }
  // Closing clears the open-move flag, so a move after h adds a new point.
  void close() { ends_in_open_move = false; }
};

struct PelPaintState {
  bool fill_pattern = false;
  bool stroke_pattern = false;
};

struct PelPathPaintScan {
  // This is a reference to the caller's map, so that map must outlive the scan.
  const ColorSpaceMap& spaces;
  PelPagePathPaints result;
  // This is the q/Q stack of pattern flags.
  std::vector<PelPaintState> saved;
  PelPaintState state;
  PelPathPoints path;
  // pdfium reads the path operators that follow a move without checking their operand counts.
  bool in_path = false;

  bool names_pattern_space(std::string_view name) const {
    // A name that does not resolve falls back to an unset space, which never counts as Pattern.
    const PelColorSpaceDef unset;
    return resolve_color_space_by_name(spaces, name, unset).kind == ColorSpaceKind::Pattern;
  }

  bool is_known_space(std::string_view name) const {
    // A name counts as known if it is a colour space family or a key of the page's colour space
    // map.
    return color_space_family(name).kind != ColorSpaceKind::Unset || spaces.contains(std::string(name));
  }

  void set_space(bool fill, std::string_view name) {
    if (!is_known_space(name)) return;  // pdfium keeps the colour it has
    const bool pattern = names_pattern_space(name);
    (fill ? state.fill_pattern : state.stroke_pattern) = pattern;
    // The flag is sticky: selecting a non-pattern space later never clears it.
    result.selects_patterns |= pattern;
  }

  void paint() {
    // The path is reset after every paint, whether or not it produced an entry.
    if (path.count >= 2) result.paths.push_back({state.fill_pattern, state.stroke_pattern});
    path = PelPathPoints{};
  }

  // Returns false for an operator that is no path construction.
  bool build_path(std::string_view op, size_t operands) {
    // This is captured before "m" sets in_path. So an "m" outside a path with other than two
    // operands is consumed but makes no move.
    const bool counted = in_path;
    auto takes = [&](size_t wanted) { return counted || operands == wanted; };
    if (op == "m") {
      if (!takes(2)) return true;
      path.move();
      in_path = true;
    } else if (op == "l") {
      if (takes(2)) path.draw(1);
    } else if (op == "c" || op == "v" || op == "y") {
      // "c" needs six operands, while "v" and "y" need four. Each adds three points when the count
      // is checked.
      if (takes(op == "c" ? 6 : 4)) path.draw(3);
    } else if (op == "re") {  // pdfium reads its operands however many there are
      // "re" always yields at least five points (move, four corners), so painting it alone always
      // records a path. It does not set in_path.
      path.move();
      path.draw(4);
      path.close();
    } else if (op == "h") {
      path.close();
    } else {
      return false;
    }
    return true;
  }

  void run(std::string_view op, size_t operands, const PelContentValue& last) {
    // Path construction operators return here and leave in_path as it is.
    if (build_path(op, operands)) return;
    in_path = false;
    if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" ||
        op == "B*" || op == "b" || op == "b*" || op == "n") {
      if (op == "n") {
        // "n" ends the path without an entry.
        path = PelPathPoints{};
      } else {
        paint();
      }
    } else if (op == "q") {
      saved.push_back(state);
    } else if (op == "Q") {
      // An unmatched Q is ignored.
      if (!saved.empty()) {
        state = saved.back();
        saved.pop_back();
      }
    } else if ((op == "cs" || op == "CS") && operands >= 1 && last.type == kContentName) {
      set_space(op == "cs", last.name);
    } else if ((op == "scn" || op == "SCN") && operands >= 1 && last.type == kContentName) {
      (op == "scn" ? state.fill_pattern : state.stroke_pattern) = true;
      result.selects_patterns = true;
    } else if (op == "g" || op == "rg" || op == "k") {
      // Device colour operators turn the pattern flag for their side off.
      state.fill_pattern = false;
    } else if (op == "G" || op == "RG" || op == "K") {
      state.stroke_pattern = false;
    }
  }
};

}  // namespace

PelPagePathPaints page_path_paints(PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0 || static_cast<uint64_t>(page_index) >= document.page_count()) return {};
  const std::vector<uint8_t> content = collect_page_content(document, page_index);
  const ColorSpaceMap spaces = collect_page_color_spaces(document, page_index);
  // scan.spaces refers to this local, which lives through the whole loop.
  PelPathPaintScan scan{spaces, {}, {}, {}, {}};
  size_t position = 0;
  size_t operands = 0;
  PelContentValue value;
  PelContentValue last;
  while (true) {
    skip_content_space_and_comments(content, position);
    if (position >= content.size()) break;
    const size_t begin = position;
    if (read_content_value(content, position, value)) {
      // Only the latest operand is kept, and each operand read adds to the count.
      std::swap(last, value);
      ++operands;
      continue;
    }
    if (position >= content.size()) break;
    // A delimiter that starts no value is stepped over. The operand count carries on.
    if (is_pdf_delimiter(content[position])) {
      ++position;
      continue;
    }
    while (position < content.size() && !ends_operator(content[position])) ++position;
    const std::string_view op(reinterpret_cast<const char*>(content.data()) + begin,
                              position - begin);
    if (op == "BI") {
      // The inline image's dictionary is skipped without a run, but the path-building stretch
      // still ends.
      skip_inline_image_dict(content, position);
      scan.in_path = false;
    } else {
      scan.run(op, operands, last);
    }
    // Every operator starts the operand count afresh.
    operands = 0;
  }
  return std::move(scan.result);
}

}  // namespace PelExtract
