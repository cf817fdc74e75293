/*
 * Tests the JSON output of extracted text pages. page_to_json builds an nlohmann::json value,
 * dump_compact_json writes it without spaces and with keys in sorted order, and image_blocks_json
 * picks out the image blocks. page_json_text writes the same text directly, without building the
 * value, and is checked against the dump of the value. The pages cover escapes, bytes that are not
 * UTF-8, numbers that are not finite, and more distinct numbers than the direct writer keeps texts
 * for. Pages come from make_page and its helpers, and an empty one is 612 by 792.
 */
#include "python_module/page_json.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/engine/python_module/output_test_support.h"

namespace PelPython {
namespace {

using namespace PelOutputTest;
using nlohmann::json;

std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  // This iterates in the object's own order, so comparing against a sorted list checks the order
  // of the keys.
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(PageJson, CompactTextWithSortedKeys) {
  PelTextPage page = make_page({make_block({make_line("Hi", 72, 700)})});
  // The colour is written as a plain integer, which is 16777215 for this value.
  page.blocks[0].lines[0].chars[0].color = 0xFFFFFF;
  const std::string text = dump_compact_json(page_to_json(page, 3, false, false));
  // rfind at position 0 is a starts-with test; whole numbers keep their ".0".
  EXPECT_EQ(text.rfind("{\"blocks\":[{\"bbox\":[72.0,82.0,92.0,92.0],\"lines\":", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("\"wmode\":0}],\"type\":0}],\"height\":792.0,\"page_num\":3,\"width\":612.0}")) << text;
  // Finding no space anywhere shows the compact form.
  EXPECT_EQ(text.find(' '), std::string::npos);
  const json parsed = json::parse(text);
  const json& span = parsed["blocks"][0]["lines"][0]["spans"][0];
  EXPECT_EQ(keys_of(span), (std::vector<std::string>{"ascender", "bbox", "color", "descender", "flags",
                                                       "font", "origin", "size", "text"}));
  EXPECT_EQ(span["color"], 16777215);
  // An empty page still has a blocks key, holding an empty array.
  EXPECT_EQ(dump_compact_json(page_to_json(make_page({}), 0, false, false)),
            "{\"blocks\":[],\"height\":792.0,\"page_num\":0,\"width\":612.0}");
}

TEST(PageJson, CharsOnlyOnRequest) {
  const PelTextPage page = make_page({make_block({make_line("abc", 72, 700)})});
  // The third argument adds a chars array to each span, with one entry per character, and leaves
  // it out when false.
  const json with = page_to_json(page, 0, true, false);
  const json& span = with["blocks"][0]["lines"][0]["spans"][0];
  ASSERT_EQ(span["chars"].size(), 3u);
  EXPECT_EQ(keys_of(span["chars"][0]),
            (std::vector<std::string>{"bbox", "bidi", "c", "flags", "origin", "u", "wmode"}));
  EXPECT_EQ(span["chars"][1]["c"], "b");
  EXPECT_FALSE(page_to_json(page, 0, false, false)["blocks"][0]["lines"][0]["spans"][0].contains("chars"));
}

TEST(PageJson, ImageBlocks) {
  // Image blocks sit on both sides of a text block, and image_blocks_json must keep only the two
  // images, in their stored order.
  PelTextPage page = make_page({make_image_block({0, 0, 10, 10}), make_block({make_line("t", 72, 700)}),
                                make_image_block({0, 0, 20, 20})});
  page.blocks[2].picture().color_space = "DeviceRGB";
  page.blocks[2].picture().decode_array = {1.0f, 0.0f};
  const json images = image_blocks_json(page_to_json(page, 0, false, false));
  ASSERT_EQ(images.size(), 2u);
  // Without a colour space or decode array, those keys are left out rather than written empty.
  EXPECT_EQ(keys_of(images[0]), (std::vector<std::string>{"bbox", "ext", "height", "image", "type", "width"}));
  EXPECT_EQ(keys_of(images[1]), (std::vector<std::string>{"bbox", "color_space", "decode_array", "ext",
                                                          "height", "image", "type", "width"}));
  EXPECT_EQ(dump_compact_json(image_blocks_json(page_to_json(make_page({}), 0, false, false))), "[]");
}

TEST(PageJson, BytesThatAreNotUtf8DoNotFailThePage) {
  PelTextPage page = make_page({make_block({make_line("ab", 72, 700)}), make_image_block({0, 0, 1, 1})});
  // A font name that is not UTF-8 and a lone surrogate code point must each become replacement
  // bytes rather than make the dump fail.
  for (PelCharRecord& ch : page.blocks[0].lines[0].chars) ch.font = "Caf\xE9";
  page.blocks[0].lines[0].chars[1].code_point = 0xD800;
  // Raw bytes inside the colour space string go through the same replacement.
  page.blocks[1].picture().color_space = "[/Indexed /DeviceRGB 1 <\xFF\x00\x80>]";
  const json value = page_to_json(page, 0, true, false);
  const std::string text = dump_compact_json(value);
  EXPECT_NE(text.find("\"font\":\"Caf\xEF\xBF\xBD\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"text\":\"a\xEF\xBF\xBD\""), std::string::npos) << text;
  // json::accept confirms that the whole output parses.
  EXPECT_TRUE(json::accept(text));
}

TEST(PageJson, DirectTextEqualsTheDumpOfTheValue) {
  // Pages that take every branch of the direct writer: chars, image blocks with and without colour
  // space and /Decode, names and texts to escape or replace, numbers that are not finite, negative
  // zero, large and small magnitudes, rotation and sorting.
  PelTextPage text_page = make_page({make_block({make_line("Hi \"q\" \\ tab\t", 72, 700), make_line("b", -0.0f, 1e-7f)}),
                                     make_image_block({0, 0, 10, 10}), make_block({make_line("x", 1e30f, 3.25f)})});
  text_page.blocks[0].lines[0].chars[0].font = "Caf\xE9";
  text_page.blocks[0].lines[0].chars[1].code_point = 0xD800;
  text_page.blocks[0].lines[0].chars[2].code_point = 0x20AC;
  text_page.blocks[0].lines[1].chars[0].size = std::numeric_limits<float>::quiet_NaN();
  text_page.blocks[0].lines[1].chars[0].bidi = -3;
  text_page.blocks[2].lines[0].chars[0].color = 0xFFFFFF;
  text_page.blocks[1].picture().color_space = "[/Indexed /DeviceRGB 1 <\xFF\x00\x80>]";
  text_page.blocks[1].picture().decode_array = {1.0f, 0.0f, std::numeric_limits<float>::infinity()};
  text_page.blocks[1].picture().image = "data:image/png;base64,iVBORw0KGgo=";
  PelTextPage rotated = text_page;
  rotated.rotate = 90;
  // Every combination of the two pages, the chars flag and the sort flag is compared, including
  // the page with rotate set to 90.
  for (const PelTextPage* page : {&text_page, &rotated}) {
    for (const bool chars : {false, true}) {
      for (const bool sort : {false, true}) {
        EXPECT_EQ(page_json_text(*page, 7, chars, sort), dump_compact_json(page_to_json(*page, 7, chars, sort)))
            << chars << sort;
      }
    }
  }
  // The empty page is compared too, since it takes no block branch at all.
  EXPECT_EQ(page_json_text(make_page({}), 0, false, false), dump_compact_json(page_to_json(make_page({}), 0, false, false)));
}

TEST(PageJson, NumbersMetAgainOrSharingASlotKeepTheirText) {
  // More distinct positions than the writer keeps number texts for, written twice over: values
  // met again and values that take each other's place must both come out as the dump has them.
  PelBlockRecord block = make_block({make_line("a", 0, 700)});
  // Steps of 0.37 in x and 0.001 in y keep every position distinct.
  for (int i = 1; i < 600; ++i) block.lines.push_back(make_line("a", 0.37f * static_cast<float>(i), 700.0f - i * 1e-3f));
  // Putting the block in twice means every number is met a second time.
  const PelTextPage page = make_page({block, block});
  const std::string expected = dump_compact_json(page_to_json(page, 0, true, false));
  EXPECT_EQ(page_json_text(page, 0, true, false), expected);
  // A second call must give the same text, whatever the writer keeps between calls.
  EXPECT_EQ(page_json_text(page, 0, true, false), expected);
}

}  // namespace
}  // namespace PelPython
