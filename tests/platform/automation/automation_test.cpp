/*
 * Exercises the automation layer end to end. It covers per-thread CoInitialize counting, creating
 * objects by ProgId from a registry that tests can override, and reference lifetimes seen through
 * LiveComObjectCount. It also covers the call helpers that convert arguments and results between
 * GBK text, UTF-16 and Variants. Most member-call tests go through Probe, registered under kProbe
 * for each fixture, so each conversion shows on a round trip. AutomationTest creates probe_ after
 * the ComBalanceTest setup and clears it before that base teardown. Failed helpers record why in
 * LastComError, and a later success leaves that record in place.
 */
#include "platform/automation/automation.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "com_test_support.h"
#include "hex.h"
#include "platform/automation/automation_object.h"

namespace quorvane {
namespace {

using test::Hex;
using test::Str;
using test::UnitBytes;
using namespace std::string_literals;

// An object that hands back what it is given: Echo(x) returns x, Value is a
// property holding any Variant, ArgCount returns how many arguments came.
class Probe final : public AutomationObject {
 public:
  // FindMember matches the name without regard to ASCII case and gives its index in kMembers. Each
  // case label is that index, so the switch and the array must stay in the same order.
  ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) override {
    static constexpr std::string_view kMembers[] = {"Echo", "Value", "ArgCount"};
    switch (FindMember(name, kMembers)) {
      case 0:
        // Any other count is refused. The call helpers then hand back an empty value and record
        // WrongArgumentCount, which an argument-less Echo call relies on.
        if (args.size() != 1) return ComError::WrongArgumentCount;
        result = *args[0];
        return ComError::None;
      case 1:
        // Only a Put stores. A Get, or a method call on Value, returns the stored Variant, which
        // is empty until the first Put.
        if (kind == InvokeKind::Put) {
          value_ = *args[0];
        } else {
          result = value_;
        }
        return ComError::None;
      case 2:
        // An Int32 result is read back through GetComNumberProperty as a double: four arguments
        // give 4.
        result = Variant(static_cast<std::int32_t>(args.size()));
        return ComError::None;
      default:
        // Lets tests reach the UnknownMember path with any name outside kMembers.
        return ComError::UnknownMember;
    }
  }

 private:
  Variant value_;
};

// The ProgId under which registration_ installs the Probe factory.
constexpr char kProbe[] = "Test.Probe";

class AutomationTest : public test::ComBalanceTest {
 protected:
  void SetUp() override {
    test::ComBalanceTest::SetUp();
    // An ASSERT failure here stops the test body from running when Probe cannot be created.
    ASSERT_TRUE(CreateComObject(probe_, kProbe));
  }
  void TearDown() override {
    // Cleared before the base teardown, so probe_ holds no reference while the base fixture
    // finishes.
    ClearComObject(probe_);
    test::ComBalanceTest::TearDown();
  }

  // Registered when the fixture is constructed, before SetUp creates probe_. The entry is undone
  // when the fixture is destroyed, after probe_ has been cleared.
  test::ScopedComClass registration_{kProbe, [] { return MakeComObject<Probe>(); }};
  ComObject probe_;
};

// --- Thread initialisation ------------------------------------------------------------

TEST(CoInitialize, CountsNestedCallsPerThread) {
  // The thread may already be initialised, so every count is taken relative to base. CoInitialize
  // returns true only for the call that lifts the count from zero.
  const int base = ComInitializationCount();
  EXPECT_EQ(CoInitialize(nullptr), base == 0);
  EXPECT_FALSE(CoInitialize(nullptr)) << "the second call finds the thread ready";
  EXPECT_EQ(ComInitializationCount(), base + 2);

  int otherThread = -1;
  // A fresh thread reads zero even though this thread holds base + 2.
  std::thread([&] { otherThread = ComInitializationCount(); }).join();
  EXPECT_EQ(otherThread, 0) << "the count belongs to the thread";

  int reserved = 0;
  // A non-null reserved argument makes CoInitialize return false and adds nothing to the count.
  EXPECT_FALSE(CoInitialize(&reserved));
  EXPECT_EQ(ComInitializationCount(), base + 2) << "a reserved argument is refused";

  // Two calls undo the two accepted CoInitialize calls, and the refused call needs no undoing.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(ComInitializationCount(), base);
}

// Runs on a new thread so the count starts at zero. An unmatched CoUninitialize must leave it at
// zero, not below.
TEST(CoUninitialize, WithoutCoInitializeDoesNothing) {
  int after = -1;
  std::thread([&] {
    CoUninitialize();
    after = ComInitializationCount();
  }).join();
  EXPECT_EQ(after, 0);
}

// --- Creation and the registry -------------------------------------------------------------

TEST(CreateComObject, NeedsAnInitialisedThread) {
  // Both start at the values a success would not give, so the worker has to overwrite them for the
  // checks to pass.
  bool made = true;
  ComError error = ComError::None;
  std::thread([&] {
    ComObject stream;
    // Counts as made if either the call reports success or the target was filled despite a false
    // return.
    made = CreateComObject(stream, "Adodb.Stream") || !IsComObjectEmpty(stream);
    error = LastComError();
  }).join();
  EXPECT_FALSE(made);
  EXPECT_EQ(error, ComError::NotInitialized);
}

class CreateComObjectTest : public test::ComBalanceTest {};

TEST_F(CreateComObjectTest, FindsBothClassesWithoutRegardToCase) {
  // Mixed spellings of both ProgIds show that the class lookup ignores case.
  for (const char* progId : {"Adodb.Stream", "ADODB.STREAM", "VBScript.RegExp", "vbscript.regexp"}) {
    ComObject object;
    EXPECT_TRUE(CreateComObject(object, progId)) << progId;
    EXPECT_FALSE(IsComObjectEmpty(object)) << progId;
  }
}

TEST_F(CreateComObjectTest, FailureLeavesTheTargetAsItWas) {
  ComObject object;
  ASSERT_TRUE(CreateComObject(object, "Adodb.Stream"));
  // Kept only to compare identity after the failed calls.
  const AutomationObject* before = object.get();

  EXPECT_FALSE(CreateComObject(object, "No.Such.Class"));
  EXPECT_EQ(LastComError(), ComError::ClassNotRegistered);
  EXPECT_EQ(object.get(), before);

  // The name still resolves but its factory fails, which gives CreationFailed rather than
  // ClassNotRegistered.
  test::ScopedComClass failing("VBScript.RegExp", test::FailingFactory());
  EXPECT_FALSE(CreateComObject(object, "VBScript.RegExp"));
  EXPECT_EQ(LastComError(), ComError::CreationFailed);
  EXPECT_EQ(object.get(), before);
}

TEST_F(CreateComObjectTest, SuccessReleasesWhatTheTargetHeld) {
  // Two creations into one target leave just one live stream, base + 1, because the second success
  // released the first.
  const std::size_t base = LiveComObjectCount();
  ComObject object;
  ASSERT_TRUE(CreateComObject(object, "Adodb.Stream"));
  ASSERT_TRUE(CreateComObject(object, "Adodb.Stream"));
  EXPECT_EQ(LiveComObjectCount(), base + 1) << "the first stream is gone";
}

TEST_F(CreateComObjectTest, RegistryEntriesCanBeRemovedAndRestored) {
  ComObject object;
  {
    // A null factory removes the entry only for this scope.
    test::ScopedComClass removed("Adodb.Stream", nullptr);
    EXPECT_FALSE(CreateComObject(object, "Adodb.Stream"));
    EXPECT_EQ(LastComError(), ComError::ClassNotRegistered);
  }
  EXPECT_TRUE(CreateComObject(object, "Adodb.Stream")) << "the entry is back";

  // Removing a name that was never registered returns an empty factory.
  ComFactory old = RegisterComClass("Test.Nothing", nullptr);
  EXPECT_FALSE(old) << "removing what is not there gives nothing back";
}

// --- References ------------------------------------------------------------------------------

TEST_F(CreateComObjectTest, ObjectsLiveUntilTheirLastReferenceGoes) {
  const std::size_t base = LiveComObjectCount();
  ComObject first;
  ASSERT_TRUE(CreateComObject(first, "Adodb.Stream"));
  // The copy adds a reference to the same object rather than making another, hence equal pointers.
  ComObject second = CopyComObject(first);
  EXPECT_EQ(second.get(), first.get());

  ClearComObject(first);
  EXPECT_TRUE(IsComObjectEmpty(first));
  EXPECT_EQ(LiveComObjectCount(), base + 1);
  EXPECT_TRUE(SetComProperty(second, "Type", 1)) << "still usable through the copy";

  // The Variant takes its own reference, so clearing second still leaves base + 1 until
  // ClearVariant drops the last one.
  Variant holder(CopyComObject(second));
  ClearComObject(second);
  EXPECT_EQ(LiveComObjectCount(), base + 1) << "a Variant holds a reference too";
  ClearVariant(holder);
  EXPECT_TRUE(holder.IsEmpty());
  EXPECT_EQ(LiveComObjectCount(), base);
}

// --- Member calls ------------------------------------------------------------------------------

TEST_F(AutomationTest, TextArgumentsArriveAsUtf16ThroughTheAnsiCodePage) {
  // The GBK bytes reach Echo as UTF-16 through the ANSI code page. CallComVariantMethod returns
  // the result without converting it back.
  const Variant echoed = CallComVariantMethod(probe_, "Echo",
                                              {"\xBC\xAA"
                                               "a"});  // 吉a
  ASSERT_EQ(echoed.kind(), Variant::Kind::String);
  EXPECT_EQ(std::get<std::u16string>(echoed.value), u"\u5409a");

  // The s suffix keeps the zero byte inside the std::string, so the cut must come from the
  // conversion, not from the literal.
  const GbkText withZero = "\xBC\xAA\0b"s;
  EXPECT_EQ(std::get<std::u16string>(CallComVariantMethod(probe_, "Echo", {withZero}).value), u"\u5409")
      << "a text ends at its first zero byte";
}

TEST_F(AutomationTest, StringResultsComeBackAsGbkCutAtTheFirstZero) {
  // Each case goes both through Echo and through a Put then Get of Value. Both text paths must cut
  // at the first zero unit and turn a character GBK lacks into one substitute byte.
  struct {
    std::u16string units;
    const char* gbk;
  } cases[] = {
      {u"\u5409\u7965", "BC AA CF E9"},
      {u"a\0b"s, "61"},
      {u"\0a"s, ""},
      {u"\uAC00x", "3F 78"},  // Hangul: GBK lacks it
      {u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(CallComTextMethod(probe_, "Echo", {Str(c.units)})), c.gbk);
    SetComProperty(probe_, "Value", Str(c.units));
    EXPECT_EQ(Hex(GetComTextProperty(probe_, "Value")), c.gbk);
  }
}

TEST_F(AutomationTest, VariantsArePassedUnchanged) {
  Variant bytes;
  // AssignVariant builds a byte array with lower bound 1, and the echo keeps both the bytes and
  // that bound.
  AssignVariant(bytes, ByteSet{1, 2, 3});
  const Variant echoed = CallComVariantMethod(probe_, "Echo", {bytes});
  ASSERT_EQ(echoed.kind(), Variant::Kind::ByteArray);
  EXPECT_EQ(Hex(std::get<ByteArray>(echoed.value).bytes), "01 02 03");
  EXPECT_EQ(std::get<ByteArray>(echoed.value).lowerBound, 1);

  // Four arguments of four different kinds all arrive, so ArgCount gives 4.
  EXPECT_EQ(GetComNumberProperty(probe_, "ArgCount", {1, 2.5, true, "x"}), 4);
}

TEST_F(AutomationTest, NumbersComeBackAsDoubles) {
  struct {
    Variant value;
    double expected;
    ComError error;
  } cases[] = {
      {Variant(std::int32_t{-7}), -7, ComError::None},
      {Variant(2.75), 2.75, ComError::None},
      {Variant(true), -1, ComError::None},
      {Variant(), 0, ComError::None},
      {Str(u"12"), 0, ComError::TypeMismatch},
  };
  for (const auto& c : cases) {
    // Cleared first, because a successful call leaves the previous case's error in place.
    ClearLastComError();
    // A true boolean reads as -1, and an empty Variant reads as 0. A string is not parsed: it
    // gives 0 with TypeMismatch.
    EXPECT_EQ(GetComNumberProperty(probe_, "Echo", {c.value}), c.expected);
    EXPECT_EQ(LastComError(), c.error);
  }
}

TEST_F(AutomationTest, AnObjectResultOfAnotherKindGivesAnEmptyObject) {
  // An integer where an object is expected gives an empty object and TypeMismatch. An empty
  // Variant also gives an empty object.
  EXPECT_TRUE(IsComObjectEmpty(GetComObjectProperty(probe_, "Echo", {1})));
  EXPECT_EQ(LastComError(), ComError::TypeMismatch);
  EXPECT_TRUE(IsComObjectEmpty(CallComObjectMethod(probe_, "Echo", {Variant()})));

  // A Variant holding a copy of probe_ lets Echo hand back the same object, compared by pointer.
  Variant object{CopyComObject(probe_)};
  EXPECT_EQ(CallComObjectMethod(probe_, "Echo", {object}).get(), probe_.get());
}

TEST_F(AutomationTest, FailedCallsGiveEmptyValuesAndRecordWhy) {
  EXPECT_FALSE(CallComMethod(probe_, "NoSuchMember"));
  EXPECT_EQ(LastComError(), ComError::UnknownMember);
  EXPECT_TRUE(CallComMethod(probe_, "ArgCount"));
  EXPECT_EQ(LastComError(), ComError::UnknownMember) << "a success leaves the record alone";
  ClearLastComError();
  EXPECT_EQ(LastComError(), ComError::None);

  // An empty string is the failure value too, so only LastComError tells a refused call from an
  // empty result.
  EXPECT_EQ(CallComTextMethod(probe_, "Echo"), "");
  EXPECT_EQ(LastComError(), ComError::WrongArgumentCount);
  EXPECT_TRUE(CallComVariantMethod(probe_, "ArgCount", {1, 2, 3, 4, 5}).IsEmpty());
  EXPECT_EQ(LastComError(), ComError::WrongArgumentCount);

  // With no object behind it, every helper fails and gives its type's empty value: false, "", 0,
  // an empty object or an empty Variant.
  ComObject empty;
  EXPECT_FALSE(SetComProperty(empty, "Value", 1));
  EXPECT_EQ(LastComError(), ComError::EmptyObject);
  EXPECT_EQ(GetComTextProperty(empty, "Value"), "");
  EXPECT_EQ(GetComNumberProperty(empty, "Value"), 0);
  EXPECT_TRUE(IsComObjectEmpty(GetComObjectProperty(empty, "Value")));
  EXPECT_TRUE(GetComVariantProperty(empty, "Value").IsEmpty());
  EXPECT_FALSE(CallComMethod(empty, "Echo", {1}));
  EXPECT_TRUE(CallComVariantMethod(empty, "Echo", {1}).IsEmpty());
  EXPECT_TRUE(IsComObjectEmpty(CallComObjectMethod(empty, "Echo", {1})));
  EXPECT_EQ(CallComTextMethod(empty, "Echo", {1}), "");
}

TEST_F(AutomationTest, MemberNamesIgnoreAsciiCase) {
  // Written through one spelling and read through another, both reach Probe's Value member.
  EXPECT_TRUE(SetComProperty(probe_, "vALUE", 5));
  EXPECT_EQ(GetComNumberProperty(probe_, "VALUE"), 5);
}

// --- Variants ---------------------------------------------------------------------------------

TEST(Variant, AssignCopyAndClear) {
  // Assigning a byte set replaces the Int32 held before with a byte array whose lower bound is 1.
  Variant v(std::int32_t{0});
  AssignVariant(v, ByteSet{0x41, 0x00});
  ASSERT_EQ(v.kind(), Variant::Kind::ByteArray);
  EXPECT_EQ(std::get<ByteArray>(v.value).lowerBound, 1);

  // CopyVariant duplicates the array, so writing into the copy leaves v's bytes unchanged.
  Variant copy = CopyVariant(v);
  std::get<ByteArray>(copy.value).bytes[0] = 0x42;
  EXPECT_EQ(Hex(VariantToBytes(v)), "41 00") << "the copy's array is its own";

  // An empty byte set still gives the ByteArray kind, unlike ClearVariant, which leaves the
  // Variant empty.
  AssignVariant(v, ByteSet{});
  EXPECT_EQ(v.kind(), Variant::Kind::ByteArray) << "an array of no elements";
  EXPECT_TRUE(VariantToBytes(v).empty());

  ClearVariant(v);
  EXPECT_TRUE(v.IsEmpty());
}

TEST(Variant, ToBytes) {
  // A string gives its UTF-16 units in little-endian order, two bytes per unit: two units give
  // four bytes.
  EXPECT_EQ(Hex(VariantToBytes(Str(u"\u5409a"))), "09 54 61 00") << "no terminator added";
  EXPECT_EQ(Hex(VariantToBytes(UnitBytes(u"a\0"s))), "61 00 00 00");
  // Empty, integer, double and boolean Variants all yield no bytes.
  for (const Variant& v : {Variant(), Variant(std::int32_t{65}), Variant(1.0), Variant(true)}) {
    EXPECT_TRUE(VariantToBytes(v).empty());
  }
}

// Numbers are formatted without trailing zeros and booleans as True or False. A byte array gives
// no text.
TEST(Variant, ToText) {
  struct {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), ""},         {Str(u"\u5409"), "\xBC\xAA"},
      {Str(u"ab\0c"s), "ab"},  {Variant(std::int32_t{-42}), "-42"},
      {Variant(0.5), "0.5"},   {Variant(3.0), "3"},
      {Variant(true), "True"}, {Variant(false), "False"},
      {UnitBytes(u"ab"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantToText(c.value), c.text);
}

TEST(VariantArguments, HowObjectsReadThem) {
  std::u16string storage;
  // Byte arrays are read as little-endian UTF-16 units. The pair 41 00 makes one unit, and the
  // lone third byte is dropped.
  EXPECT_EQ(*VariantAsUnits(UnitBytes(u"a\0"s), storage), u"a\0"s) << "every unit, the zero too";
  Variant odd;
  AssignVariant(odd, ByteSet{0x41, 0x00, 0x42});
  EXPECT_EQ(*VariantAsUnits(odd, storage), u"A") << "an odd last byte is ignored";
  EXPECT_EQ(*VariantAsUnits(Variant(), storage), u"");
  // An integer is not text, so no units come back at all, not even an empty view.
  EXPECT_FALSE(VariantAsUnits(Variant(std::int32_t{1}), storage));

  // Rounding is half to even: 2.5 gives 2 and 3.5 gives 4. Values beyond the Int32 range, NaN and
  // strings give no value.
  EXPECT_EQ(VariantAsInt32(Variant(2.5)), 2) << "ties go to even";
  EXPECT_EQ(VariantAsInt32(Variant(3.5)), 4);
  EXPECT_EQ(VariantAsInt32(Variant(-0.4)), 0);
  EXPECT_FALSE(VariantAsInt32(Variant(3e9)));
  EXPECT_FALSE(VariantAsInt32(Variant(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(VariantAsInt32(Str(u"1")));
  // Any nonzero integer, here 2, reads as true.
  EXPECT_EQ(VariantAsBool(Variant(std::int32_t{2})), true);
  EXPECT_FALSE(VariantAsBool(Variant()));
}

}  // namespace
}  // namespace quorvane
