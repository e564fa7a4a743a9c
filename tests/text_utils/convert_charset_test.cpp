#include <gtest/gtest.h>

#include <optional>

#include "com_test_support.h"
#include "hex.h"
#include "platform/automation/adodb_stream.h"
#include "text_utils/charset.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::Hex;
using namespace std::string_literals;

// ConvertCharset brings its own COM initialisation; the fixture checks that
// it leaves the count and the live objects as it found them.
class ConvertCharsetTest : public test::ComBalanceTest {
 protected:
  ConvertCharsetTest() : test::ComBalanceTest(false) {}
};

const std::string kUtf8Text = "\xE5\x90\x89\xE7\xA5\xA5 ab\xEF\xBC\x8C";  // 吉祥 ab，
const std::string kGbkText = "\xBC\xAA\xCF\xE9 ab\xA3\xAC";

TEST_F(ConvertCharsetTest, Utf8ToGbkGivesTheGbkBytesOfTheText) {
  EXPECT_EQ(Hex(ConvertCharset(Bytes(kUtf8Text), "utf-8", "gbk")), Hex(kGbkText));
  EXPECT_EQ(Hex(ConvertCharset(Bytes(kGbkText), "gbk", "utf-8")), Hex(kUtf8Text));
}

TEST_F(ConvertCharsetTest, CharsetNamesInAnyCase) {
  for (const char* from : {"utf-8", "UTF-8", "Utf-8"}) {
    for (const char* to : {"gbk", "GBK"}) {
      EXPECT_EQ(Hex(ConvertCharset(Bytes(kUtf8Text), from, to)), Hex(kGbkText)) << from << " to " << to;
    }
  }
}

TEST_F(ConvertCharsetTest, EmptyNamesReceiveTheDefaults) {
  const ByteSet data = Bytes(kUtf8Text);
  GbkText from;
  GbkText to;
  EXPECT_EQ(Hex(ConvertCharset(data, from, to)), Hex(kGbkText));
  EXPECT_EQ(from, "UTF-8");
  EXPECT_EQ(to, "GBK");

  GbkText onlyFrom = "\0junk"s;  // a text ends at its first zero byte: empty
  EXPECT_EQ(Hex(ConvertCharset(data, onlyFrom)), Hex(kGbkText));
  EXPECT_EQ(onlyFrom, "UTF-8");

  GbkText gbk = "gbk";
  GbkText utf8 = "utf-8";
  ConvertCharset(Bytes(kGbkText), gbk, utf8);
  EXPECT_EQ(gbk, "gbk") << "names that are given stay as they are";
  EXPECT_EQ(utf8, "utf-8");

  EXPECT_EQ(Hex(ConvertCharset(data)), Hex(kGbkText)) << "both omitted";
  const GbkText none;
  EXPECT_EQ(Hex(ConvertCharset(data, none, none)), Hex(kGbkText)) << "values take the defaults unseen";
}

TEST_F(ConvertCharsetTest, EmptyDataGivesNothing) {
  EXPECT_TRUE(ConvertCharset(ByteSet(), "utf-8", "gbk").empty());
  EXPECT_TRUE(ConvertCharset(ByteSet()).empty());
}

TEST_F(ConvertCharsetTest, TheTextPassesThroughGbk) {
  struct {
    std::string utf8;
    const char* to;
    const char* hex;
  } cases[] = {
      {"a\xEA\xB0\x80"
       "b",
       "gbk", "61 3F 62"},  // Hangul: GBK lacks it
      {"a\xEA\xB0\x80"
       "b",
       "utf-8", "61 3F 62"},                    // even when the target holds it
      {"a\xF0\x9F\x98\x80", "utf-8", "61 3F"},  // a character outside the BMP
      {"a\0b"s, "gbk", "61"},                   // U+0000 ends the text
      {"a\xFF"
       "b",
       "gbk", "61 3F 62"},  // an invalid byte
      {"\xEF\xBB\xBF"
       "a",
       "gbk", "61"},  // the byte-order mark goes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ConvertCharset(Bytes(c.utf8), "utf-8", c.to)), c.hex) << Hex(c.utf8) << " to " << c.to;
  }
}

TEST_F(ConvertCharsetTest, SkipBytesDropsTheFrontOfTheOutput) {
  const ByteSet data = Bytes(
      "\xE5\x90\x89"
      "ab");  // 吉ab, in GBK BC AA 61 62
  struct {
    std::optional<std::int32_t> skip;
    const char* hex;
  } cases[] = {
      {std::nullopt, "BC AA 61 62"}, {0, "BC AA 61 62"}, {1, "AA 61 62"}, {3, "62"}, {4, ""}, {9, ""},
      {-1, "BC AA 61 62"},  // refused: nothing dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ConvertCharset(data, "utf-8", "gbk", c.skip)), c.hex) << c.skip.value_or(-999);
  }
}

TEST_F(ConvertCharsetTest, AnUnknownNameLeavesTheStreamsCharsetInForce) {
  EXPECT_EQ(ConvertCharset(Bytes("A\0B\0"s), "no-such-charset", "gbk"), Bytes("AB"))
      << "the stream's own default, UTF-16LE, decodes";
  EXPECT_EQ(Hex(ConvertCharset(Bytes("\xE5\x90\x89"), "utf-8", "no-such-charset")), "E5 90 89")
      << "the source charset encodes";
}

TEST_F(ConvertCharsetTest, WorksInsideItsOwnComInitialisation) {
  const int base = ComInitializationCount();
  int countWhileMade = -1;
  test::ScopedComClass spy(kAdodbStreamProgId, [&] {
    countWhileMade = ComInitializationCount();
    return CreateAdodbStream();
  });
  EXPECT_EQ(Hex(ConvertCharset(Bytes("\xE5\x90\x89"), "utf-8", "gbk")), "BC AA");
  EXPECT_EQ(countWhileMade, base + 1);
  EXPECT_EQ(ComInitializationCount(), base);
}

TEST_F(ConvertCharsetTest, NoStreamGivesNothing) {
  for (ComFactory factory : {test::FailingFactory(), ComFactory()}) {
    test::ScopedComClass broken(kAdodbStreamProgId, factory);
    GbkText from;
    EXPECT_TRUE(ConvertCharset(Bytes(kUtf8Text), from).empty());
    EXPECT_EQ(from, "UTF-8");
  }
}

TEST_F(ConvertCharsetTest, ComInitializeAndUninitializeNest) {
  const int base = ComInitializationCount();
  ComInitialize();
  ComInitialize();
  EXPECT_EQ(ComInitializationCount(), base + 2);
  ComUninitialize();
  ComUninitialize();
  EXPECT_EQ(ComInitializationCount(), base);
}

}  // namespace
}  // namespace quorvane
