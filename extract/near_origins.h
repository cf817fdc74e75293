#pragma once
// The first test for repeated glyphs: whether a character placed earlier on the page, of the same
// code point, lies near a point. Most pages draw every glyph once, so the answer is nearly always
// no, and the character position index (which finds which character it is) is built only once
// the answer is yes.
//
// Each character is kept in every grid cell that its tolerance box touches, so a pair is found
// whichever of the two has the larger tolerance. "No" is exact; "yes" is exact too, except where a
// cell holds too many characters to look through, a box spans too many cells or a coordinate or
// tolerance is out of bounds: then the answer is yes.

#include <cstdint>
#include <vector>

namespace PelExtract {

struct PelNearOrigins {
  struct Entry {
    std::int32_t code = 0;
    float x = 0.0f;
    float y = 0.0f;
    float tolerance = 0.0f;
  };
  // One cell of an entry, chained to the other cells that share its slot.
  struct Node {
    std::uint32_t entry = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t slot = 0;
    std::uint32_t next = 0;  // node number + 1; 0 ends the chain
  };
  // The cells of a tolerance box.
  struct Cells {
    std::int32_t x0 = 0;
    std::int32_t x1 = -1;
    std::int32_t y0 = 0;
    std::int32_t y1 = -1;
  };

  std::vector<Entry> entries;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> slots;  // node number + 1 of the chain's head; size a power of two
  double scale = 0.0;  // coordinate to cell number; 0 until the first entry sets the cell size
  bool everything_near = false;  // an entry's box was too large for the cells
  // The box of the last query, which the character's own add mostly repeats.
  mutable float cells_x = 0.0f;
  mutable float cells_y = 0.0f;
  mutable float cells_tolerance = 0.0f;  // 0: none kept
  mutable Cells last_cells;
  mutable bool last_cells_fit = false;
  // The answer of the last query, while no entry of its code point was added since: a character
  // is asked about where it is drawn and again where it is stored, mostly the same place.
  mutable std::int32_t answer_code = 0;
  mutable float answer_x = 0.0f;
  mutable float answer_y = 0.0f;
  mutable float answer_tolerance = 0.0f;  // 0: none kept
  mutable bool answer = false;

  // Empties the set; its memory is kept for the next page.
  void clear();
  // Whether an entry of `code` lies less than the larger of its tolerance and `tolerance` from
  // (x, y) on both axes. A point that is not finite is near nothing.
  bool near(std::int32_t code, float x, float y, float tolerance) const;
  // Adds a character; one whose origin is not finite is left out, as the index leaves it out.
  void add(std::int32_t code, float x, float y, float tolerance);

  // Implementation helpers. The cells of a finite box, or false when they are too many.
  bool cells_of(float x, float y, float tolerance, Cells& cells) const;
  bool near_in_cells(std::int32_t code, float x, float y, float tolerance, const Cells& cells) const;
  void grow_slots();
};

}  // namespace PelExtract
