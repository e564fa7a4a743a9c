#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Each of the four forms: an empty variable receives its default whatever
// the other name is, a value is only read.
TEST_F(ConvertCharsetTest, EveryEmptyVariableReceivesItsDefaultBesideAValue) {
  const ByteSet data = Bytes(kUtf8Text);
  struct Result {
    std::string hex, from, to;
  };
  const auto run = [&](bool fromIsVariable, bool toIsVariable) {
    GbkText from, to;
    ByteSet out;
    if (fromIsVariable && toIsVariable) out = ConvertCharset(data, from, to);
    if (fromIsVariable && !toIsVariable) out = ConvertCharset(data, from, GbkText());
    if (!fromIsVariable && toIsVariable) out = ConvertCharset(data, GbkText(), to);
    if (!fromIsVariable && !toIsVariable) out = ConvertCharset(data, GbkText(), GbkText());
    return Result{Hex(out), from, to};
  };
  struct {
    bool fromIsVariable, toIsVariable;
    const char* from;
    const char* to;
  } cases[] = {
      {true, true, "UTF-8", "GBK"},
      {true, false, "UTF-8", ""},
      {false, true, "", "GBK"},
      {false, false, "", ""},
  };
  for (const auto& c : cases) {
    const Result r = run(c.fromIsVariable, c.toIsVariable);
    const std::string form =
        std::string(c.fromIsVariable ? "variable" : "value") + ", " + (c.toIsVariable ? "variable" : "value");
    EXPECT_EQ(r.hex, Hex(kGbkText)) << form;
    EXPECT_EQ(r.from, c.from) << form;
    EXPECT_EQ(r.to, c.to) << form;
  }

  // Beside a value, a name that is given stays as it is, and a literal works.
  GbkText utf8 = "utf-8";
  EXPECT_EQ(Hex(ConvertCharset(data, utf8, "gbk")), Hex(kGbkText));
  EXPECT_EQ(utf8, "utf-8");
  GbkText gbk = "gbk";
  EXPECT_EQ(Hex(ConvertCharset(data, "utf-8", gbk)), Hex(kGbkText));
  EXPECT_EQ(gbk, "gbk");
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

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// What the stream must give for one character into GBK, from ICU's own
// windows-936 converters: its bytes where they map it (fallbacks off) and
// decode back to the same character, else "?".
std::string GbkOrQuestionMark(UConverter* encoder, UConverter* decoder, char16_t c) {
  char bytes[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(encoder, bytes, sizeof bytes, &c, 1, &err);
  if (U_FAILURE(err) || n <= 0) return "?";
  UChar back[4];
  err = U_ZERO_ERROR;
  const int32_t m = ucnv_toUChars(decoder, back, 4, bytes, n, &err);
  if (U_FAILURE(err) || m != 1 || back[0] != c) return "?";
  return std::string(bytes, static_cast<std::size_t>(n));
}

// Every BMP character but U+0000 and the surrogates, through the stream
// into GBK: GBK's bytes where code page 936 maps it both ways, else "?";
// never a look-alike. One at a time, all in one text, and all in one text
// with a character outside the BMP at the end, so that the single-unit,
// table and whole-call conversions each give the answer.
TEST_F(ConvertCharsetTest, EveryBmpCharacterIntoGbkIsItsOwnBytesOrAQuestionMark) {
  UErrorCode err = U_ZERO_ERROR;
  const Converter encoder(ucnv_open("windows-936", &err));
  const Converter decoder(ucnv_open("windows-936", &err));
  ASSERT_TRUE(U_SUCCESS(err));
  ucnv_setFallback(encoder.get(), false);
  ucnv_setFromUCallBack(encoder.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setToUCallBack(decoder.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ASSERT_TRUE(U_SUCCESS(err));

  std::string allUtf8, allExpected;
  std::vector<std::string> mismatches;
  int questionMarks = 0;
  for (char32_t c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = test::Utf8(c);
    const std::string expected = GbkOrQuestionMark(encoder.get(), decoder.get(), static_cast<char16_t>(c));
    questionMarks += expected == "?";
    allUtf8 += utf8;
    allExpected += expected;
    // A byte-order mark at the very start is dropped, not converted.
    const std::string alone = c == 0xFEFF ? "" : expected;
    const ByteSet got = ConvertCharset(Bytes(utf8), "utf-8", "gbk");
    if (got != Bytes(alone) && mismatches.size() < 20) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
      mismatches.push_back("U+" + std::string(code) + ": " + Hex(got) + ", expected " + Hex(alone));
    }
  }
  for (const std::string& m : mismatches) ADD_FAILURE() << m;
  EXPECT_GT(questionMarks, 30000) << "most of the BMP is not GBK";

  const ByteSet whole = ConvertCharset(Bytes(allUtf8), "utf-8", "gbk");
  EXPECT_EQ(whole, Bytes(allExpected)) << "all in one text: " << whole.size() << " bytes, expected "
                                       << allExpected.size();
  const ByteSet withEmoji = ConvertCharset(Bytes(allUtf8 + "\xF0\x9F\x98\x80"), "utf-8", "gbk");
  EXPECT_EQ(withEmoji, Bytes(allExpected + "?"))
      << "with U+1F600 after it: " << withEmoji.size() << " bytes, expected " << allExpected.size() + 1;
}

// Into a target that holds everything, what GBK lacks is still "?".
TEST_F(ConvertCharsetTest, LookAlikesBecomeQuestionMarksIntoUtf8Too) {
  struct {
    const char* utf8;
    const char* hex;
  } cases[] = {
      {"\xC2\xB2", "3F"},            // superscript two, not "2"
      {"\xC3\x80", "3F"},            // capital A with grave, not a small one
      {"\xC2\xAA", "3F"},            // feminine ordinal, not "a"
      {"\xC2\xA2", "3F"},            // cent sign, not the full-width one
      {"\xC2\xA9", "3F"},            // copyright sign: no mapping at all
      {"\xC3\xA0", "C3 A0"},         // small a with grave: GBK holds it
      {"\xC2\xB7", "C2 B7"},         // middle dot: GBK holds it
      {"\xE2\x82\xAC", "E2 82 AC"},  // euro sign: 0x80 in code page 936
      {"\xE7\x8E\x8B", "E7 8E 8B"},  // 王
      {"x\xC2\xB2y\xE7\x8E\x8B", "78 3F 79 E7 8E 8B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ConvertCharset(Bytes(c.utf8), "utf-8", "utf-8")), c.hex) << Hex(c.utf8);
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
