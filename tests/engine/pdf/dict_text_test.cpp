#include "pdf/dict_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace PelExtract;

TEST(DictText, KeysMatchWholeNamesOnly) {
  // "/Length" must not match inside "/Length1" (embedded font programs list /Length1 first).
  EXPECT_DOUBLE_EQ(number_value_of_key("<< /Length1 10 /Length 50 >>", "/Length", 0), 50.0);
  EXPECT_EQ(int_value_of_key("<< /Length1 10 /Length 50 >>", "/Length", 0), 50);
  EXPECT_EQ(int_value_of_key("<< /Length1 10 >>", "/Length", -1), -1);
  EXPECT_EQ(name_value_of_key("<< /TypeX /Foo /Type /Page >>", "/Type"), "Page");
  // A reference is no number: object 5 holds the number, which only a reader with the document
  // knows (number_of_key).
  EXPECT_EQ(int_value_of_key("<< /Length 5 0 R >>", "/Length", 0), 0);
  EXPECT_EQ(number_value_of_key("<< /W 5 0 R /X 7 >>", "/W", -1), -1);
  EXPECT_EQ(name_value_of_key("<< /Type/Page >>", "/Type"), "Page");
  EXPECT_EQ(name_value_of_key("<< /Type /Page%c >>", "/Type"), "Page%c");
  // A key given with a trailing blank still names the whole key.
  EXPECT_EQ(reference_of_key("<< /FontFile2 9 0 R >>", "/FontFile2 "), 9);
}

TEST(DictText, NestedAndQuotedKeysDoNotCount) {
  struct Case {
    std::string text;
    std::string key;
    int expected;
  };
  const Case cases[] = {
      {"<< /A << /Root 1 0 R >> /Root 2 0 R >>", "/Root", 2},
      {"<< /Group << /Type /Group /S /Transparency >> /Type /Page >>", "/Type", 0},
      {"<< /K [ << /Root 1 0 R >> ] /Root 3 0 R >>", "/Root", 3},
      {"<< /T (/Root 1 0 R) /Root 4 0 R >>", "/Root", 4},
      {"<< /T <2F526F6F74> /Root 5 0 R >>", "/Root", 5},
      {"<< % /Root 1 0 R\n /Root 6 0 R >>", "/Root", 6},
      // A name in value position is not a key.
      {"<< /S /Root /Root 7 0 R >>", "/Root", 7},
      // Keys of a later dictionary belong to another object.
      {"<< /A 1 >> << /Root 8 0 R >>", "/Root", -1},
      // Trailer text and bare key lists.
      {"trailer\n<< /Size 9 /Root 9 0 R >>\nstartxref", "/Root", 9},
      {"/Root 10 0 R", "/Root", 10},
      {"<< /A << /Root 1 0 R >> >>", "/Root", -1},
      // A value that cannot be read is skipped to the next key; comments before a value are
      // whitespace.
      {"<< /A ) /Root 11 0 R >>", "/Root", 11},
      {"<< /A ] /B > /Root 12 0 R >>", "/Root", 12},
      {"<< /Root % the catalog\n 13 0 R >>", "/Root", 13},
      // A key written twice at the top level takes its last value, as qpdf, MuPDF, poppler and
      // pdfium read it, however the two are spelt or whatever lies between them; the same name
      // in a nested dictionary, a string or as a value does not count.
      {"<< /Root 1 0 R /Root 14 0 R >>", "/Root", 14},
      {"<< /Root 1 0 R /A << /Root 2 0 R >> /B (/Root 3 0 R) /C /Root >>", "/Root", 1},
      {"<< /Root 1 0 R /Ro#6ft 15 0 R >>", "/Root", 15},
      {"<< /Root 1 0 R /RootX 2 0 R /Root 16 0 R /Rooted 3 0 R >>", "/Root", 16},
      {"<< /Root 17 0 R >> << /Root 2 0 R >>", "/Root", 17},
      // The last value decides even when it is not a reference.
      {"<< /Root 1 0 R /Root /None >>", "/Root", -1},
  };
  for (const Case& c : cases) {
    if (c.key == "/Type") {
      EXPECT_EQ(name_value_of_key(c.text, c.key), "Page") << c.text;
    } else {
      EXPECT_EQ(reference_of_key(c.text, c.key), c.expected) << c.text;
    }
  }
}

TEST(DictText, ValueKindsAndFailures) {
  EXPECT_EQ(reference_of_key("<< /Parent 3 0 R >>", "/Parent"), 3);
  EXPECT_EQ(reference_of_key("<< /Parent 0 0 R >>", "/Parent"), -1);
  EXPECT_EQ(reference_of_key("<< /Parent [3 0 R] >>", "/Parent"), -1);
  EXPECT_EQ(int_value_of_key("<< /N 12.7 >>", "/N", 0), 12);
  EXPECT_EQ(int_value_of_key("<< /N /X >>", "/N", -4), -4);
  EXPECT_EQ(int_value_of_key("<< /N", "/N", -4), -4);
  EXPECT_EQ(int64_value_of_key("<< /Prev 3000000000 >>", "/Prev", -1), 3000000000LL);
  EXPECT_EQ(string_value_of_key("<< /S /Name >>", "/S"), "Name");
  EXPECT_EQ(string_value_of_key("<< /S (a\\051b) >>", "/S"), "a)b");
  EXPECT_EQ(string_value_of_key("<< /S <4142> >>", "/S"), "AB");
  EXPECT_EQ(string_value_of_key("<< /S 12 >>", "/S"), "");

  std::string out;
  EXPECT_TRUE(array_contents_of_key("<< /A [1 [2] 3] >>", "/A", out));
  EXPECT_EQ(out, "1 [2] 3");
  EXPECT_FALSE(array_contents_of_key("<< /A 4 0 R >>", "/A", out));

  EXPECT_EQ(int_array_of_key("<< /W [1 2 1] >>", "/W"), (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(int_array_of_key("<< /W 5 0 R >>", "/W").empty());
  EXPECT_EQ(int_array_of_key("<< /W [0 [1 2] 3] >>", "/W"), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(int_array_of_key("<< /W [0 1 2.5 3] >>", "/W"), (std::vector<int>{0, 1, 2, 5, 3}));

  EXPECT_FALSE(dict_value_of_key("<< /A 7 0 R >>", "/A", out));
  ASSERT_TRUE(dict_value_of_key("<< /A << /B << /C 1 >> >> >>", "/A", out));
  EXPECT_EQ(out, "<< /B << /C 1 >> >>");
}

TEST(DictText, DelimiterCounting) {
  EXPECT_EQ(first_dict_text("junk << /A (>>) >> tail"), "<< /A (>>) >>");
  EXPECT_EQ(first_dict_text("<< /A <12>>>"), "<< /A <12>>>");
  EXPECT_EQ(first_dict_text("<< /A 1"), "");
  EXPECT_EQ(first_dict_text("x"), "");
  std::string out;
  size_t end = 0;
  ASSERT_TRUE(dict_text_at("ab<< /X << >> >>cd", 2, out, end));
  EXPECT_EQ(out, "<< /X << >> >>");
  EXPECT_EQ(end, 16u);
  EXPECT_FALSE(dict_text_at("ab<< /X", 2, out, end));
  const std::string text = "<< /A (>>) >>";
  EXPECT_EQ(find_dict_end(text, 0), 11);
  EXPECT_EQ(find_dict_end("<< /A", 0), -1);
  EXPECT_EQ(find_dict_end("<", 0), -1);
  EXPECT_TRUE(balanced_array_at("x[1 [2]]y", 1, out));
  EXPECT_EQ(out, "[1 [2]]");
  EXPECT_FALSE(balanced_array_at("x[1", 1, out));
  EXPECT_FALSE(balanced_array_at("x[1]", std::string::npos, out));
}

// Brackets and dictionary delimiters inside strings and comments close nothing, in every scanner
// that counts them; strings that never close fall back to the plain count.
TEST(DictText, StringsAndCommentsAreSteppedOverWhole) {
  struct Case {
    std::string text;
    std::string array;  // balanced_array_at from the first "["
    std::string dict;   // first_dict_text
  };
  const Case cases[] = {
      {"<< /ID [(ab]cd) (ab]cd)] >>", "[(ab]cd) (ab]cd)]", "<< /ID [(ab]cd) (ab]cd)] >>"},
      {"<< /CS [/Indexed /DeviceRGB 1 (\\x[]\\)>>)] >>", "[/Indexed /DeviceRGB 1 (\\x[]\\)>>)]",
       "<< /CS [/Indexed /DeviceRGB 1 (\\x[]\\)>>)] >>"},
      {"<< /A [(a(b]c)d) <5D3E3E>] /B 1 >>", "[(a(b]c)d) <5D3E3E>]",
       "<< /A [(a(b]c)d) <5D3E3E>] /B 1 >>"},
      {"<< /A [1 % ]>>\n 2] >>", "[1 % ]>>\n 2]", "<< /A [1 % ]>>\n 2] >>"},
      {"<< /A [<< /B (]) >>] >>", "[<< /B (]) >>]", "<< /A [<< /B (]) >>] >>"},
      // Unbalanced parentheses a producer left in: counted as before, byte by byte.
      {"<< /T (a:-( ) /A [1] >>", "[1]", "<< /T (a:-( ) /A [1] >>"},
      {"<< /A [(x] >>", "[(x]", "<< /A [(x] >>"},
  };
  for (const Case& c : cases) {
    std::string array;
    EXPECT_TRUE(balanced_array_at(c.text, c.text.find('['), array)) << c.text;
    EXPECT_EQ(array, c.array) << c.text;
    EXPECT_EQ(first_dict_text(c.text + " tail >>"), c.dict) << c.text;
    EXPECT_EQ(find_dict_end(c.text + " >>", 0), static_cast<int64_t>(c.dict.size()) - 2) << c.text;
  }
  std::string out;
  ASSERT_TRUE(array_contents_of_key("<< /ID [(ab]cd) (ab]cd)] >>", "/ID", out));
  EXPECT_EQ(out, "(ab]cd) (ab]cd)");
  EXPECT_EQ(int_array_of_key("<< /W [1 (]) 2 % ]\n 3] >>", "/W"), (std::vector<int>{1, 2, 3}));
  std::vector<int> refs;
  parse_reference_array("[4 0 R % ]\n 5 0 R]", refs);
  EXPECT_EQ(refs, (std::vector<int>{4, 5}));
  const auto names = parse_name_reference_map("<< /T (/F9 9 0 R) /F1 5 0 R % /F8 8 0 R\n >>");
  EXPECT_EQ(names, (std::map<std::string, int32_t>{{"F1", 5}}));
}

TEST(DictText, EntriesAndArrays) {
  const auto entries =
      parse_dict_entries("<< /Type /Font /W [1 2] /Sub << /X 1 >> /Name >>");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.at("Type"), "/Font");
  EXPECT_EQ(entries.at("W"), "[1 2]");
  EXPECT_EQ(entries.at("Sub"), "<< /X 1 >>");
  EXPECT_EQ(entries.at("Name"), "");

  const auto names = parse_name_reference_map("<< /F1 5 0 R /F2 6 0 R /F1 7 0 R /F3 /X >>");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at("F1"), 7);
  EXPECT_EQ(names.at("F2"), 6);

  const auto elements = split_array_elements("[1 0 R /N (a b) [2 3] << /K 1 >>]");
  EXPECT_EQ(elements,
            (std::vector<std::string>{"1 0 R", "/N", "(a b)", "[2 3]", "<< /K 1 >>"}));
  EXPECT_EQ(parse_number_array(" [1 /x 2] "), (std::vector<float>{1, 2}));
  EXPECT_EQ(parse_int_array("[1 2.5 3 0 R]"), (std::vector<int>{1}));

  std::vector<int> refs;
  parse_reference_array("[1 2 3 4 5 0 R]", refs);
  EXPECT_TRUE(refs.empty());
  parse_reference_array("/Kids [4 0 R 5 0 R 4 0 R]", refs);
  EXPECT_EQ(refs, (std::vector<int>{4, 5, 4}));
  refs.clear();
  parse_reference_array("[ % note\n5 0 R % two\r6 0 R\n% end\n]", refs);
  EXPECT_EQ(refs, (std::vector<int>{5, 6}));

  // A stray delimiter does not hide the keys after it.
  const auto damaged = parse_dict_entries("<< /A ) /Length 5 /B ] /C [1 >>");
  EXPECT_EQ(damaged.count("A"), 0u);
  EXPECT_EQ(damaged.at("Length"), "5");
  EXPECT_EQ(damaged.count("C"), 0u);
  EXPECT_EQ(int_value_of_key("<< /A ) /Length 5 >>", "/Length", -1), 5);
}

TEST(DictText, MatricesAndBoxes) {
  PelMatrix m{};
  EXPECT_TRUE(parse_matrix_array("[0.001 0 0 0.001 0 0]", m));
  EXPECT_FLOAT_EQ(m[0], 0.001f);
  PelMatrix untouched{9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(parse_matrix_array("[1 0 0 1 0]", untouched));
  EXPECT_EQ(untouched[0], 9);
  EXPECT_TRUE(parse_matrix_array("[1 0 0 1 0 0 7]", m));
  PelBox box{};
  EXPECT_TRUE(parse_box_array("[0 0 612-1 792]", box));
  EXPECT_EQ(box, (PelBox{0, 0, 612, -1}));
  EXPECT_TRUE(parse_rect_array("/MediaBox [ 0 0 595 842 ]", box));
  EXPECT_EQ(box, (PelBox{0, 0, 595, 842}));

  const PelMatrix r = concat_matrix({2, 0, 0, 2, 10, 20}, {1, 0, 0, 1, 5, 5});
  EXPECT_EQ(r, (PelMatrix{2, 0, 0, 2, 15, 25}));
}

// A Type3 font whose /Subtype key was written escaped was no Type3 font to a reader of the page,
// while pdfium drew its self-drawing glyph without end.
TEST(DictText, EscapedKeysAreTheKeysTheySpell) {
  EXPECT_EQ(name_value_of_key("<< /S#75btype /Type3 >>", "/Subtype"), "Type3");
  // Written twice, in either spelling, the last value counts.
  EXPECT_EQ(name_value_of_key("<< /#53ubtype /Type3 /Subtype /Form >>", "/Subtype"), "Form");
  EXPECT_EQ(name_value_of_key("<< /Subtype /Form /#53ubtype /Type3 >>", "/Subtype"), "Type3");
  EXPECT_EQ(name_value_of_key("<< /S#zbtype /Type3 >>", "/Subtype"), "");
}
