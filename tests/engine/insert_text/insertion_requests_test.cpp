/*
 * Tests the JSON reader that turns a request into per-page lists of text or rectangle items, and
 * the fault checks that run on the parsed result. Pages come either as an object keyed by page
 * index or as a top-level array whose positions are the indexes. Members left out take defaults. A
 * parse failure surfaces as std::runtime_error naming the page, item and member.
 * rect_request_fault and text_request_fault return an empty string when insertion can draw
 * everything, and a message otherwise.
 */
#include "insert_text/insertion_requests.h"

#include <gtest/gtest.h>

#include <limits>

#include <stdexcept>
#include <string>

namespace PelExtract {
namespace {

// Returns the message of the runtime_error the chosen parser throws, or an empty string when
// parsing succeeds, so each case compares a single string.
std::string parse_error_of(const std::string& json, bool rects) {
  try {
    if (rects) {
      parse_rect_insert_request(json);
    } else {
      parse_text_insert_request(json);
    }
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(InsertionRequests, EmptyObjectNullAndDefaults) {
  EXPECT_TRUE(parse_text_insert_request("{}").empty());
  EXPECT_TRUE(parse_text_insert_request("null").empty());
  // The key "2abc" is read by its leading digits as page 2, and a fifth rect element is dropped.
  // Color 255.9 is cut to 255 and true becomes 1, while the absent text, size, flags and family
  // take their defaults.
  const auto request =
      parse_text_insert_request(R"({"2abc": [{"rect": [1, 2, 3, 4, 99], "color": [255.9, true, 0]}]})");
  ASSERT_EQ(request.size(), 1u);
  const TextInsertItem& item = request.at(2).at(0);
  EXPECT_EQ(item.text, "");
  EXPECT_EQ(item.rect, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(item.size, 12.0f);
  EXPECT_EQ(item.color, (std::array<int32_t, 3>{255, 1, 0}));
  EXPECT_FALSE(item.bold || item.italic || item.multiline);
  EXPECT_EQ(item.font_family, "");
}

TEST(InsertionRequests, FullTextItemAndTopLevelArray) {
  // In a top-level array the position is the page: the empty array still makes an entry for page
  // 0, so the request holds two pages.
  const auto request = parse_text_insert_request(
      R"([[], [{"text": "Hi", "rect": [0, 0, 10, 10], "color": [1, 2, 3], "size": 9.5,
            "bold": true, "italic": true, "multiline": true, "font_family": "Arial"}]])");
  ASSERT_EQ(request.size(), 2u);
  EXPECT_TRUE(request.at(0).empty());
  const TextInsertItem& item = request.at(1).at(0);
  EXPECT_EQ(item.text, "Hi");
  EXPECT_EQ(item.size, 9.5f);
  EXPECT_TRUE(item.bold && item.italic && item.multiline);
  EXPECT_EQ(item.font_family, "Arial");
}

TEST(InsertionRequests, RectanglesGrowByPad) {
  // Rectangle items grow on every side by a default pad of 2, so [10, 10, 20, 20] becomes [8, 8,
  // 22, 22]. A pad of 0 keeps the rect as given.
  const auto request = parse_rect_insert_request(
      R"({"0": [{"rect": [10, 10, 20, 20], "color": [1, 2, 3]},
                {"rect": [10, 10, 20, 20], "color": [1, 2, 3], "pad": 0}]})");
  EXPECT_EQ(request.at(0)[0].rect, (std::array<float, 4>{8, 8, 22, 22}));
  EXPECT_EQ(request.at(0)[1].rect, (std::array<float, 4>{10, 10, 20, 20}));
}

TEST(InsertionRequests, PageValueAsObjectIsReadInKeyOrder) {
  // Items given as an object are taken in sorted key order, not document order, so "a" with red 1
  // comes before "b" with red 2.
  const auto request = parse_rect_insert_request(
      R"({"0": {"b": {"rect": [0, 0, 1, 1], "color": [2, 0, 0]},
                "a": {"rect": [0, 0, 1, 1], "color": [1, 0, 0]}}})");
  ASSERT_EQ(request.at(0).size(), 2u);
  EXPECT_EQ(request.at(0)[0].color[0], 1);
  EXPECT_EQ(request.at(0)[1].color[0], 2);
}

// After the fixed prefix, what is wrong in the caller's terms: the page key or the page, the
// item, the member or element, and what it must be; text that is no JSON keeps the parser's
// message with its position.
TEST(InsertionRequests, ErrorsNameWhatIsWrong) {
  // Page keys must fit int32, so 99999999999 is refused with the range. A key read by its leading
  // digits is echoed beside its page number. When a page is an object, its members are items read
  // in key order, so "color" is checked before "rect" and its array of 3 is refused with a hint
  // that items belong in an array. Long values are cut after whole UTF-8 characters, never inside
  // the two bytes of an é.
  const struct {
    const char* json;
    bool rects;
    const char* message;
  } cases[] = {
      {R"({"abc": []})", false,
       R"(page key "abc": must be a page index, a decimal integer such as "0")"},
      {R"({"99999999999": []})", true,
       R"(page key "99999999999": must be a page index from -2147483648 to 2147483647)"},
      {R"({"0": [{"color": [0, 0, 0]}]})", false,
       R"(page 0, item 0: member "rect" is required: an array of 4 numbers [x0, y0, x1, y1])"},
      {R"({"0": [{"text": "a", "rect": [0, 0, 1, 1], "color": [0, 0, 0]},)"
       R"(       {"rect": [0, 0, 1, 1]}]})",
       false, R"(page 0, item 1: member "color" is required: an array of 3 numbers [r, g, b])"},
      {R"({"0": [{"rect": [0, 0, 1], "color": [0, 0, 0]}]})", true,
       R"(page 0, item 0, "rect": must be an array of 4 numbers [x0, y0, x1, y1], )"
       R"(not an array of 3 elements)"},
      {R"({"0": {"rect": [0, 0, 1, 1], "color": [0, 0, 0]}})", true,
       R"(page 0, item "color": must be an object such as {"rect": [...], "color": [...]}, )"
       R"(not an array of 3 elements (a page's items go in an array: {"0": [{...}]}))"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "text": 5}]})", false,
       R"(page 0, item 0, "text": must be a string, not the number 5)"},
      {R"({"3": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "size": "12"}]})", false,
       R"(page 3, item 0, "size": must be a number, not a string ("12"))"},
      {R"({"0": [{"rect": [0, "a", 1, 1], "color": [0, 0, 0]}]})", false,
       R"(page 0, item 0, "rect" element 1: must be a number, not a string ("a"))"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "bold": "yes"}]})", false,
       R"(page 0, item 0, "bold": must be true or false, not a string ("yes"))"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "pad": null}]})", true,
       R"(page 0, item 0, "pad": must be a number or a boolean, not null)"},
      {R"({"2abc": [{"rect": [0, 0, 1, 1], "color": [0, 0, "x"]}]})", true,
       R"(page 2 (key "2abc"), item 0, "color" element 2: must be a number or a boolean, )"
       R"(not a string ("x"))"},
      {R"([[], 7])", true, R"(page 1: must be an array of items, not the number 7)"},
      {R"({"0": [7]})", true,
       R"(page 0, item 0: must be an object such as {"rect": [...], "color": [...]}, )"
       R"(not the number 7)"},
      {"5", true,
       R"(the request must be an object of pages and their items, such as )"
       R"({"0": [{"rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}, not the number 5)"},
      // A fractional component too large for an integer is refused, not converted.
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [1e20, 0, 0]}]})", true,
       R"(page 0, item 0, "color" element 0: must lie between -2147483648 and 2147483647, )"
       R"(not 1e+20)"},
      // A long value is cut after whole characters.
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": ["ééééééééééééééééééééééé", 0, 0]}]})", true,
       R"(page 0, item 0, "color" element 0: must be a number or a boolean, )"
       R"(not a string ("éééééééééééééééééééé"...))"},
      {R"({"0": [)", false,
       "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_error_of(c.json, c.rects), std::string("JSON parse error: ") + c.message)
        << c.json;
  }
}

// Values beyond the float range are read as infinities, and the fault check names what
// insertion cannot draw: pages outside the document first, then rectangles, then sizes.
TEST(InsertionRequests, FaultsOfRequestsInsertionCannotDraw) {
  // Every case checks against a 2-page document, so 0 and 1 are the only valid pages. Page faults
  // win over others, as the page -1 case shows beside a bad rect on page 0. Bounds include their
  // ends: size 1e6 passes while -2e6 fails. 1e39 overflows float to infinity and fails the finite
  // check for rects, pads and sizes. Rect messages add "grown by its pad" because the parsed rect
  // already includes the pad.
  const struct {
    const char* json;
    bool rects;
    const char* fault;
  } cases[] = {
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "size": 1e6}]})", false, ""},
      {R"({"1": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0]}]})", false, ""},
      {R"({"2": []})", false,
       "page_index out of range: page 2 does not exist (the document has 2 pages)"},
      {R"({"-1": [], "0": [{"rect": [0, 0, 1e39, 1], "color": [0, 0, 0]}]})", true,
       "page_index out of range: page -1 does not exist (the document has 2 pages)"},
      {R"({"0": [{"rect": [0, 0, 1e39, 1], "color": [0, 0, 0]}]})", false,
       "rect values must be finite numbers between -1e9 and 1e9: page 0, item 0"},
      {R"({"1": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0]},)"
       R"(       {"rect": [-2e9, 0, 1, 1], "color": [0, 0, 0]}]})",
       true,
       "rect values must be finite numbers between -1e9 and 1e9: page 1, item 1 (grown by its "
       "pad)"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "pad": -1e39}]})", true,
       "rect values must be finite numbers between -1e9 and 1e9: page 0, item 0 (grown by its "
       "pad)"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "size": 1e39}]})", false,
       "size must be a finite number between -1e6 and 1e6: page 0, item 0"},
      {R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "size": -2e6}]})", false,
       "size must be a finite number between -1e6 and 1e6: page 0, item 0"},
  };
  for (const auto& c : cases) {
    // Both checks take the parsed request and the page count; they differ only in the item type
    // they inspect.
    const std::string fault = c.rects ? rect_request_fault(parse_rect_insert_request(c.json), 2)
                                      : text_request_fault(parse_text_insert_request(c.json), 2);
    EXPECT_EQ(fault, c.fault) << c.json;
  }
  // -1e39 lies below the float range, so the parsed size is negative infinity rather than a parse
  // error.
  EXPECT_EQ(parse_text_insert_request(R"({"0": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0],
                                           "size": -1e39}]})").at(0)[0].size,
            -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace PelExtract
