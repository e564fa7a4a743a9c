/*
 * Tests the stream automation object through the generic property and method calls: charset
 * decoding and encoding, byte-order marks, replacement of bad bytes, refused charset names,
 * positions past either end and the rules of each mode. SetUp creates a fresh stream for each
 * test, and the ComBalanceTest base checks afterwards that COM initialisation and the count of
 * live objects are back where they started. The helpers all work on the one stream_ and switch its
 * Type and Position as they go. Because Type can change only at position 0, each helper moves
 * Position before it changes Type.
 */
#include "platform/automation/adodb_stream.h"

#include <gtest/gtest.h>

#include "com_test_support.h"
#include "hex.h"

namespace quorvane {
namespace {

using test::Bytes;
using test::Hex;
using test::Str;
using test::UnitBytes;
using namespace std::string_literals;

// Values for the Type property; a new stream reports kTextMode, and 3 is refused as an invalid
// argument.
constexpr std::int32_t kByteMode = 1;
constexpr std::int32_t kTextMode = 2;

class AdodbStreamTest : public test::ComBalanceTest {
 protected:
  void SetUp() override {
    test::ComBalanceTest::SetUp();
    ASSERT_TRUE(CreateComObject(stream_, kAdodbStreamProgId));
  }
  // The stream must be released before the base TearDown, or it would still count as live and the
  // object balance check would fail.
  void TearDown() override {
    ClearComObject(stream_);
    test::ComBalanceTest::TearDown();
  }

  // Opens the stream in byte mode holding `bytes`, at position 0.
  void OpenWith(const std::string& bytes) {
    // Type is set before Open so the stream is in byte mode, where Write accepts a byte array.
    ASSERT_TRUE(SetComProperty(stream_, "Type", kByteMode));
    ASSERT_TRUE(CallComMethod(stream_, "Open"));
    Variant input;
    AssignVariant(input, Bytes(bytes));
    ASSERT_TRUE(CallComMethod(stream_, "Write", {input}));
    ASSERT_TRUE(SetComProperty(stream_, "Position", 0));
  }

  // Everything from position 0 decoded with `charset`, as UTF-16 units.
  std::u16string DecodeAll(const char* charset) {
    // Position goes to 0 before Type changes, since a Type change anywhere else is refused. These
    // calls go unchecked; a failure shows up as "<not a string>" or wrong text in the caller's
    // comparison.
    SetComProperty(stream_, "Position", 0);
    SetComProperty(stream_, "Type", kTextMode);
    SetComProperty(stream_, "Charset", charset);
    const Variant text = CallComVariantMethod(stream_, "ReadText");
    return text.kind() == Variant::Kind::String ? std::get<std::u16string>(text.value) : u"<not a string>";
  }

  // The bytes from position 0 to the end.
  std::string BytesFromStart() {
    // Same order as in DecodeAll: Position first, then Type, so the switch back to byte mode is
    // allowed.
    SetComProperty(stream_, "Position", 0);
    SetComProperty(stream_, "Type", kByteMode);
    const ByteSet bytes = VariantToBytes(CallComVariantMethod(stream_, "Read"));
    return std::string(bytes.begin(), bytes.end());
  }

  // `units` encoded with `charset` by a fresh text-mode stream.
  std::string Encode(const char* charset, const Variant& units) {
    // Encoding uses a new stream, so bytes and mode left by earlier steps cannot mix into the
    // result.
    ClearComObject(stream_);
    EXPECT_TRUE(CreateComObject(stream_, kAdodbStreamProgId));
    SetComProperty(stream_, "Type", kTextMode);
    CallComMethod(stream_, "Open");
    EXPECT_TRUE(SetComProperty(stream_, "Charset", charset));
    EXPECT_TRUE(CallComMethod(stream_, "WriteText", {units}));
    return BytesFromStart();
  }

  ComObject stream_;
};

TEST_F(AdodbStreamTest, DecodesWithCharsetNamesInAnyCase) {
  struct {
    const char* charset;
    std::string bytes;
  } cases[] = {
      {"utf-8", "\xE5\x90\x89 a"},    {"UTF-8", "\xE5\x90\x89 a"},     {"utf8", "\xE5\x90\x89 a"},
      {"gbk", "\xBC\xAA a"},          {"GBK", "\xBC\xAA a"},           {"gb2312", "\xBC\xAA a"},
      {"Unicode", "\x09\x54 \0a\0"s}, {"utf-16be", "\x54\x09\0 \0a"s},
  };
  // Each case's bytes, read under that charset, spell U+5409 then " a", for example GBK BC AA or
  // UTF-16LE 09 54.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    OpenWith(c.bytes);
    EXPECT_EQ(DecodeAll(c.charset), u"\u5409 a");
    // Closing is required because Open on a stream that is already open fails, and OpenWith in the
    // next case would assert.
    CallComMethod(stream_, "Close");
  }
}

TEST_F(AdodbStreamTest, EncodesWithoutAnyByteOrderMark) {
  struct {
    const char* charset;
    const char* hex;
  } cases[] = {
      {"utf-8", "E5 90 89 61"},    {"gbk", "BC AA 61"},
      {"Unicode", "09 54 61 00"},  {"UTF-16", "54 09 00 61"},  // big-endian, as a reader without a mark expects
      {"UTF-16LE", "09 54 61 00"},
  };
  // With no mark written, "UTF-16" gives the big-endian 54 09, while "Unicode" and "UTF-16LE" give
  // 09 54.
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Encode(c.charset, Str(u"\u5409a"))), c.hex) << c.charset;
  }
}

TEST_F(AdodbStreamTest, DropsALeadingByteOrderMarkOfItsCharsetWhenReadFromTheStart) {
  struct {
    const char* charset;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"utf-8",
       "\xEF\xBB\xBF"
       "a",
       u"a"},
      {"utf-8",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       u"\uFEFF"
       "a"},  // only one
      {"Unicode",
       "\xFF\xFE"
       "a\0"s,
       u"a"},
      {"UTF-16",
       "\xFF\xFE"
       "a\0"s,
       u"a"},  // the mark also tells the byte order
      {"UTF-16", "\0a"s, u"a"},
      {"gbk", "\xEF\xBB\xBF", u"\u9518\uFFFD"},  // not a mark in GBK
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    OpenWith(c.bytes);
    EXPECT_EQ(DecodeAll(c.charset), c.text);
    CallComMethod(stream_, "Close");
  }

  // Reading starts at position 2, after "xy", so the EF BB BF there is not at the start and is
  // kept as U+FEFF.
  OpenWith(
      "xy\xEF\xBB\xBF"
      "a");
  SetComProperty(stream_, "Type", kTextMode);
  SetComProperty(stream_, "Charset", "utf-8");
  SetComProperty(stream_, "Position", 2);
  EXPECT_EQ(std::get<std::u16string>(CallComVariantMethod(stream_, "ReadText").value),
            u"\uFEFF"
            "a")
      << "a mark in the middle is a character";
}

TEST_F(AdodbStreamTest, InvalidBytesBecomeReplacementCharacters) {
  OpenWith(
      "a\xFF"
      "b\xE5\x90");
  EXPECT_EQ(DecodeAll("utf-8"),
            u"a\uFFFD"
            "b\uFFFD");
  // DecodeAll left the position at the end, so a second read yields nothing until Position is
  // reset.
  EXPECT_EQ(CallComTextMethod(stream_, "ReadText"), "") << "nothing is left to read";
  SetComProperty(stream_, "Position", 0);
  EXPECT_EQ(CallComTextMethod(stream_, "ReadText"), "a?b?") << "in GBK the replacement is a question mark";
}

TEST_F(AdodbStreamTest, CharactersTheCharsetLacksBecomeQuestionMarks) {
  EXPECT_EQ(Hex(Encode("gbk", Str(u"a\uAC00b"))), "61 3F 62");
  // A byte-array Variant is read as UTF-16LE units, so 09 54 is U+5409, which us-ascii lacks,
  // giving a single 3F.
  EXPECT_EQ(Hex(Encode("us-ascii", UnitBytes(u"\u5409"))), "3F") << "a byte array stands for its units";
  EXPECT_EQ(Hex(Encode("utf-8", UnitBytes(u"a\0b"s))), "61 00 62") << "every unit, a zero too";
}

TEST_F(AdodbStreamTest, UnknownCharsetNamesAreRefused) {
  // "a\0b\0" is "ab" in UTF-16LE, which the default "Unicode" charset decodes.
  OpenWith("a\0b\0"s);
  SetComProperty(stream_, "Type", kTextMode);
  EXPECT_EQ(GetComTextProperty(stream_, "Charset"), "Unicode");
  for (const char* name : {"no-such-charset", "", "x-ansi", "utf-8\xA1\xA1"}) {
    ClearLastComError();
    EXPECT_FALSE(SetComProperty(stream_, "Charset", name)) << name;
    EXPECT_EQ(LastComError(), ComError::InvalidArgument) << name;
  }
  // A number where a charset name belongs fails as TypeMismatch, not InvalidArgument.
  EXPECT_FALSE(SetComProperty(stream_, "Charset", 65001));
  EXPECT_EQ(LastComError(), ComError::TypeMismatch);

  EXPECT_EQ(GetComTextProperty(stream_, "Charset"), "Unicode");
  EXPECT_EQ(CallComTextMethod(stream_, "ReadText"), "ab") << "the old charset is still in force";

  EXPECT_TRUE(SetComProperty(stream_, "Charset", "utf-8"));
  EXPECT_EQ(GetComTextProperty(stream_, "Charset"), "utf-8") << "read back as written";
}

TEST_F(AdodbStreamTest, WriteOverwritesAtThePositionAndReadTakesTheRest) {
  // Write at position 1 overwrites "bc" with "XY" and moves the position past what it wrote, to 3.
  OpenWith("abcd");
  SetComProperty(stream_, "Position", 1);
  Variant xy;
  AssignVariant(xy, Bytes("XY"));
  CallComMethod(stream_, "Write", {xy});
  EXPECT_EQ(GetComNumberProperty(stream_, "Position"), 3);
  EXPECT_EQ(BytesFromStart(), "aXYd");

  SetComProperty(stream_, "Position", 2);
  // Read from 2 returns the last two bytes, "Yd", as an array with lower bound 0, and leaves the
  // position at the end, 4.
  const Variant rest = CallComVariantMethod(stream_, "Read");
  ASSERT_EQ(rest.kind(), Variant::Kind::ByteArray);
  EXPECT_EQ(Hex(std::get<ByteArray>(rest.value).bytes), "59 64");
  EXPECT_EQ(std::get<ByteArray>(rest.value).lowerBound, 0);
  EXPECT_EQ(GetComNumberProperty(stream_, "Position"), 4);
  EXPECT_TRUE(CallComVariantMethod(stream_, "Read").IsEmpty()) << "at the end nothing is read";
}

TEST_F(AdodbStreamTest, PositionsPastTheEndAndBelowZero) {
  OpenWith("abc");
  EXPECT_TRUE(SetComProperty(stream_, "Position", 3));
  EXPECT_TRUE(CallComVariantMethod(stream_, "Read").IsEmpty());
  EXPECT_TRUE(SetComProperty(stream_, "Position", 10));
  EXPECT_TRUE(CallComVariantMethod(stream_, "Read").IsEmpty());

  // Writing at 5 on a 3-byte stream pads positions 3 and 4 with zero bytes before the "z".
  EXPECT_TRUE(SetComProperty(stream_, "Position", 5));
  Variant z;
  AssignVariant(z, Bytes("z"));
  CallComMethod(stream_, "Write", {z});
  EXPECT_EQ(Hex(BytesFromStart()), "61 62 63 00 00 7A") << "the gap is filled with zeros";

  SetComProperty(stream_, "Position", 1);
  EXPECT_FALSE(SetComProperty(stream_, "Position", -1));
  EXPECT_EQ(LastComError(), ComError::InvalidArgument);
  EXPECT_EQ(GetComNumberProperty(stream_, "Position"), 1) << "a refused position leaves it where it was";
}

TEST_F(AdodbStreamTest, MembersNeedAnOpenStreamInTheirMode) {
  Variant bytes;
  AssignVariant(bytes, Bytes("ab"));
  // The initialisers run every call before Open, so each entry records its result on a closed
  // stream.
  struct {
    const char* what;
    bool ok;
  } closed[] = {
      {"Write", CallComMethod(stream_, "Write", {bytes})}, {"Read", CallComMethod(stream_, "Read")},
      {"ReadText", CallComMethod(stream_, "ReadText")},    {"Position", SetComProperty(stream_, "Position", 0)},
      {"Close", CallComMethod(stream_, "Close")},
  };
  for (const auto& c : closed) EXPECT_FALSE(c.ok) << c.what << " on a closed stream";
  EXPECT_EQ(GetComNumberProperty(stream_, "Type"), kTextMode) << "a new stream is in text mode";

  ASSERT_TRUE(CallComMethod(stream_, "Open"));
  EXPECT_FALSE(CallComMethod(stream_, "Open")) << "already open";
  EXPECT_FALSE(CallComMethod(stream_, "Write", {bytes})) << "Write in text mode";
  EXPECT_EQ(LastComError(), ComError::NotAllowed);
  EXPECT_FALSE(CallComMethod(stream_, "Read")) << "Read in text mode";
  ASSERT_TRUE(CallComMethod(stream_, "WriteText", {"ab"}));
  // After WriteText the position is past the written text, not at 0, so this change of Type is
  // refused.
  EXPECT_FALSE(SetComProperty(stream_, "Type", kByteMode)) << "Type changes only at position 0";
  SetComProperty(stream_, "Position", 0);
  ASSERT_TRUE(SetComProperty(stream_, "Type", kByteMode));
  EXPECT_FALSE(CallComMethod(stream_, "ReadText")) << "ReadText in byte mode";
  EXPECT_FALSE(CallComMethod(stream_, "WriteText", {"ab"})) << "WriteText in byte mode";
  // A string given to Write fails with TypeMismatch, which tells it apart from the NotAllowed of a
  // call in the wrong mode.
  EXPECT_FALSE(CallComMethod(stream_, "Write", {"ab"})) << "Write takes a byte array";
  EXPECT_EQ(LastComError(), ComError::TypeMismatch);
  EXPECT_FALSE(SetComProperty(stream_, "Type", 3));
  EXPECT_EQ(LastComError(), ComError::InvalidArgument);

  ASSERT_TRUE(CallComMethod(stream_, "Close"));
  // Open after Close starts with an empty stream, so the "ab" written before is gone.
  ASSERT_TRUE(CallComMethod(stream_, "Open"));
  EXPECT_TRUE(CallComVariantMethod(stream_, "Read").IsEmpty()) << "closing dropped the contents";
}

}  // namespace
}  // namespace quorvane
