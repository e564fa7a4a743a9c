/*
 * Checks PercentEncode against a table of byte strings, expecting every byte that is not kept to
 * become a percent sign and two upper-case hex digits, with space giving %20 rather than a plus
 * sign. It also bounds the output length between one and three bytes per input byte, checks that
 * all output stays in ASCII, and checks that the caller's text is left as it was.
 */
#include "text_utils/percent_encoding.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace quorvane {
namespace {

TEST(PercentEncode, EncodesByteByByte) {
  struct {
    const char* what;
    GbkText in;
    // These are PercentEncode's second and third arguments. With toUtf8 the GBK text is turned
    // into UTF-8 first, so 吉 (BC AA) gives %E5%90%89. Without it, each GBK byte is judged alone,
    // so in 81 41 the trail byte 41 is kept as "A", giving %81A.
    bool keepSafe, toUtf8;
    const char* expected;
  } cases[] = {
      {"empty", "", true, true, ""},
      {"empty without options", "", false, false, ""},
      {"letters encoded without keepSafeChars", "Ab9", false, false, "%41%62%39"},
      {"safe bytes kept", "a-b.C9", true, false, "a-b.C9"},
      {"underscore", "a_b", true, false, "a%5Fb"},
      {"tilde", "a~b", true, false, "a%7Eb"},
      {"solidus", "a/b", true, false, "a%2Fb"},
      {"space is %20, not +", "a b", true, false, "a%20b"},
      {"plus and percent", "+%", true, false, "%2B%25"},
      {"leading zero", "\n\x01", true, false, "%0A%01"},
      {"吉 as UTF-8", "\xBC\xAA", true, true, "%E5%90%89"},
      {"吉 as GBK", "\xBC\xAA", true, false, "%BC%AA"},
      {"second byte taken alone", "\x81\x41", true, false, "%81A"},
      {"王喜 as the handler sends it", "\xCD\xF5\xCF\xB2", true, true, "%E7%8E%8B%E5%96%9C"},
      {"bounds of the safe ranges", ",-./09:@AZ[`az{", true, false, "%2C-.%2F09%3A%40AZ%5B%60az%7B"},
      {"0xFF", "\xFF", false, false, "%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentEncode(c.in, c.keepSafe, c.toUtf8), c.expected) << c.what;
  }
}

TEST(PercentEncode, LengthStaysBetweenNAnd3N) {
  GbkText all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (const bool keepSafe : {false, true}) {
    const GbkText encoded = PercentEncode(all, keepSafe);
    EXPECT_GE(encoded.size(), all.size());
    EXPECT_LE(encoded.size(), 3 * all.size());
    // An escape is made of '%' and hex digits, and only safe ASCII bytes are kept as they are, so
    // no output byte reaches 0x80.
    for (const char c : encoded) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  }
  // Without keepSafe every byte is escaped, so the 255 bytes give exactly 765.
  EXPECT_EQ(PercentEncode(all, false).size(), 3 * all.size());
  EXPECT_EQ(PercentEncode("abc", true).size(), 3u);
}

TEST(PercentEncode, LeavesTheCallersTextAlone) {
  const GbkText name = "\xCD\xF5 x";
  const GbkText copy = name;
  PercentEncode(name, true, true);
  EXPECT_EQ(name, copy);
}

}  // namespace
}  // namespace quorvane
