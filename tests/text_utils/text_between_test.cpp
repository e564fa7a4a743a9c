/*
 * Tests TextBetween, which returns the text between the first start marker at or after searchFrom
 * and the first end marker after that start, or "" when either marker is missing. #引号 inside a
 * marker stands for a double quote. Markers are matched on GBK character boundaries, with optional
 * case folding. The tests also check that the caller's strings are not changed.
 */
#include "text_utils/text_between.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace quorvane {
namespace {

// TextBetween reads this only inside markers as one double quote; in the source it stays five
// literal bytes, as the "source is not rewritten" row shows.
const GbkText kQuote = "#\xD2\xFD\xBA\xC5";  // "#引号"

TEST(TextBetween, CutsBetweenTheMarkers) {
  struct {
    const char* what;
    GbkText source, start, end;
    // From the rows: values below 1 search from the start, values past the end give "", and a
    // start marker before searchFrom is not seen.
    int from;
    bool ci;
    GbkText expected;
  } cases[] = {
      {"first start, first end after it", "k=[ab][cd]", "[", "]", 0, false, "ab"},
      {"start marker again inside the piece", "<<a<b>", "<", ">", 0, false, "<a<b"},
      {"start only before searchFrom", "[ab]cd", "[", "]", 2, false, ""},
      {"searchFrom finds a later start", "[ab][cd]", "[", "]", 2, false, "cd"},
      {"end only before start", "]ab[cd", "[", "]", 0, false, ""},
      {"end right after start", "a[]b", "[", "]", 0, false, ""},
      {"start marker at the very end", "ab[", "[", "]", 0, false, ""},
      {"searchFrom past the end", "[a]", "[", "]", 9, false, ""},
      {"searchFrom below 1", "[a]", "[", "]", -4, false, "a"},
      {"empty start marker", "ab]cd]", "", "]", 3, false, "ab"},
      {"empty start marker, searchFrom past the end", "ab]", "", "]", 4, false, ""},
      {"empty source", "", "", "]", 0, false, ""},
      {"empty end marker", "[ab]", "[", "", 0, false, ""},
      {"escaped quote in marker", "name=\"x\" y", "name=" + kQuote, kQuote, 0, false, "x"},
      {"source is not rewritten", "name=" + kQuote + "x\"", "name=" + kQuote, kQuote, 0, false, ""},
      {"exact case misses", "<B>x</B>", "<b>", "</b>", 0, false, ""},
      {"ignore case finds", "<B>x</B>", "<b>", "</b>", 0, true, "x"},
      {"piece of Chinese", "[\xBC\xAA\xCF\xE9]", "[", "]", 0, false, "\xBC\xAA\xCF\xE9"},
      // The "]" is the second byte of a character (B0 5D), so it is no end marker.
      {"end marker inside a character", "[\xB0]x]", "[", "]", 0, false, "\xB0]x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::Hex(TextBetween(c.source, c.start, c.end, c.from, c.ci)), test::Hex(c.expected)) << c.what;
  }
}

TEST(TextBetween, CutsThePoemOutOfAServicePage) {
  const GbkText start =
      "<input type=" + kQuote + "hidden" + kQuote + " name=" + kQuote + "content" + kQuote + " value=" + kQuote;
  const GbkText end = " <input type=" + kQuote + "hidden" + kQuote + " name=" + kQuote + "title" + kQuote;
  const GbkText page =
      "<html><input type=\"hidden\" name=\"content\" value=\"\xCD\xF5,\xCF\xB2\" "
      "<input type=\"hidden\" name=\"title\" value=\"t\"></html>";
  // The end marker begins with a space, so the quote that closes value="..." stays in the result.
  EXPECT_EQ(test::Hex(TextBetween(page, start, end)), test::Hex("\xCD\xF5,\xCF\xB2\""));
  // The start marker holds five #引号 markers and the end marker four; each marker is five bytes
  // standing for one quote, so the markers mean 43 and 34 bytes.
  EXPECT_EQ(start.size() - 5 * 4, 43u);  // each escape is five bytes for one
  EXPECT_EQ(end.size() - 4 * 4, 34u);
}

TEST(TextBetween, LeavesTheCallersTextsAlone) {
  GbkText source = "a" + kQuote + "b";
  GbkText start = kQuote;
  GbkText end = "b";
  TextBetween(source, start, end);
  // The marker is converted inside TextBetween, yet the caller's start string still holds #引号.
  EXPECT_EQ(start, kQuote);
  EXPECT_EQ(source, "a" + kQuote + "b");
}

}  // namespace
}  // namespace quorvane
