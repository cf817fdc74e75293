#include "pdf/clean_dict.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/dict_text.h"

using namespace PelExtract;

TEST(CleanDict, WritesWhatTheLookupsRead) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      // Delimiters inside comments and strings stay inside them.
      {"<< /Resources << /Font << /F1 5 0 R % x >>\n >> >> /Contents 7 0 R >>",
       "<< /Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>"},
      {"<< /X << /Private (a >> b) >> /Contents 7 0 R >>",
       "<< /X << /Private (a >> b) >> /Contents 7 0 R >>"},
      {"<< /Annots [ % first ]\n 9 0 R ] /Contents 7 0 R >>",
       "<< /Annots [9 0 R] /Contents 7 0 R >>"},
      // One entry per key, the last as the lookups and every other reader take it, in the place
      // of that last one; nested dictionaries alike; an unreadable last value leaves no entry.
      {"<< /Font << /F1 5 0 R >> /Font << /F2 6 0 R >> >>", "<< /Font << /F2 6 0 R >> >>"},
      {"<< /R << /Font 1 0 R /Font 2 0 R >> >>", "<< /R << /Font 2 0 R >> >>"},
      {"<< /S#75btype /A /Subtype /B >>", "<< /Subtype /B >>"},
      {"<< /Contents 4 0 R /Type /Page /Contents 7 0 R >>", "<< /Type /Page /Contents 7 0 R >>"},
      {"<< /Contents 7 0 R /Rotate 90 /Contents junk >>", "<< /Rotate 90 >>"},
      // Garbage where a key or a value belongs is left out, and reading goes on past it.
      {"<< /Type /Page garbage /Contents 7 0 R >>", "<< /Type /Page /Contents 7 0 R >>"},
      {"<< /Type /Page /Bad ) /Contents 7 0 R >>", "<< /Type /Page /Contents 7 0 R >>"},
      {"<< /Type /Page /Bad oops /Contents 7 0 R >>", "<< /Type /Page /Contents 7 0 R >>"},
      {"<< /Box [0 0 junk 612 792] /Rotate 90 >>", "<< /Box [0 0 612 792] /Rotate 90 >>"},
      // A reference written across lines is one value.
      {"<< /Contents 7\n0 % c\nR /N -1.5 /B true /Z null >>",
       "<< /Contents 7 0 R /N -1.5 /B true /Z null >>"},
      // A value that never ends takes the rest of the text with it.
      {"<< /Type /Page /Contents [7 0 R /Rotate 90 >>", "<< /Type /Page >>"},
      {"<< /Type /Page /T (open >>", "<< /Type /Page >>"},
      {"<< /Type /Page /Last >>", "<< /Type /Page >>"},
      {"not a dictionary", "<< >>"},
  };
  for (const Case& c : cases) {
    const std::string written = clean_dict_text(c.text);
    EXPECT_EQ(written, c.expected) << c.text;
    // What the lookups read in the old text, they read in the new one.
    EXPECT_EQ(reference_of_key(written, "/Contents"), reference_of_key(c.text, "/Contents"))
        << c.text;
  }
}

TEST(CleanDict, EntriesCanBeSetAndRemoved) {
  std::vector<PelDictEntry> entries =
      read_clean_entries("<< /Type /Page /C#6fntents 4 0 R /Thumb 9 0 R >>");
  ASSERT_NE(find_dict_entry(entries, "/Contents"), nullptr);
  set_dict_entry(entries, "/Contents", "[1 0 R 2 0 R]");
  set_dict_entry(entries, "Resources", "<< >>");
  remove_dict_entry(entries, "/Thumb");
  EXPECT_EQ(write_dict_entries(entries),
            "<< /Type /Page /C#6fntents [1 0 R 2 0 R] /Resources << >> >>");
  EXPECT_EQ(clean_value_text(" [ (a]b) % c\n /N ] trailing"), "[(a]b) /N]");
  EXPECT_EQ(clean_value_text("(open"), "");
}
