// The automation layer's shortcuts give what the plain ways give: member
// names found as spelled before any comparison without regard to case,
// whole-number indices taken without rounding, strings converted in one
// pass, and live objects counted per thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/automation/automation_object.h"
#include "platform/text/code_pages.h"

namespace quorvane {
namespace {

// The first name equal to `name` without regard to ASCII case, as FindMember
// promises.
int FirstEqualNoCase(std::string_view name, std::span<const std::string_view> names) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k].size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) same = same && lower(names[k][i]) == lower(name[i]);
    if (same) return static_cast<int>(k);
  }
  return -1;
}

TEST(FindMember, TheFirstNameEqualWithoutRegardToCaseWins) {
  static constexpr std::string_view kLists[][4] = {
      {"Count", "Item", "", ""},
      {"Value", "FirstIndex", "Length", "SubMatches"},
      {"item", "Item", "ITEM", "x"},  // case twins: the first one counts, however the call spells it
      {"Type", "type", "Charset", "Position"},
  };
  static constexpr std::string_view kNames[] = {"Count", "count", "Item", "item",   "ITEM",     "iTem",
                                                "Value", "VALUE", "Type", "tYPE",   "x",        "X",
                                                "",      "Items", "Ite",  "Length", "position", "Z"};
  for (const auto& list : kLists) {
    for (const std::string_view name : kNames) {
      EXPECT_EQ(FindMember(name, list), FirstEqualNoCase(name, list)) << name << " in the list starting " << list[0];
    }
  }
}

TEST(VariantAsInt32, WholeNumbersAndEverythingElseAsRoundingGivesThem) {
  const auto rounded = [](double d) -> std::optional<std::int32_t> {
    const double r = std::nearbyint(d);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(r);
  };
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 0.5,
                                 -0.5,
                                 1.5,
                                 -1.5,
                                 2.5,
                                 1e-300,
                                 -1e-300,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 1e300,
                                 -1e300};
  for (const double edge : {0.0, 2147483647.0, -2147483648.0}) {
    for (int k = -40; k <= 40; ++k) numbers.push_back(edge + k / 4.0);
  }
  for (int k = -100000; k <= 100000; k += 7) numbers.push_back(k / 8.0);
  for (int power = -60; power <= 70; ++power) {  // every exponent a whole number can have, and round it
    const double p = std::ldexp(1.0, power);
    for (const double d : {p, p + 1, p - 1, -p, p * 1.5, p + 0.5}) numbers.push_back(d);
  }
  for (const double d : numbers) EXPECT_EQ(VariantAsInt32(Variant(d)), rounded(d)) << d;
}

// A string comes back from an object in one conversion into room for the
// most it can make; what comes back must be what asking for the size first
// and converting into exactly that gives (without best fits).
class Echo final : public AutomationObject {
 public:
  ComError Invoke(std::string_view, InvokeKind, InvokeArgs args, Variant& result) override {
    if (args.size() != 1) return ComError::WrongArgumentCount;
    result = *args[0];
    return ComError::None;
  }
};

std::string TwoCallText(std::u16string_view units) {
  units = units.substr(0, units.find(u'\0'));
  if (units.empty()) return {};
  const int length = static_cast<int>(units.size());
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    text.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(), length, text.data(), n, nullptr, nullptr)));
  }
  return text;
}

TEST(StringsFromObjects, OneConversionGivesWhatTwoCallsGive) {
  const ComFactory previous = RegisterComClass("Test.Echo", [] { return MakeComObject<Echo>(); });
  CoInitialize(nullptr);
  ComObject echo;
  ASSERT_TRUE(CreateComObject(echo, "Test.Echo"));
  std::mt19937 random(936);
  for (int round = 0; round < 5000; ++round) {
    // BMP characters GBK holds or lacks, ASCII, surrogates, marks, U+0000.
    std::u16string units;
    const int length = static_cast<int>(random() % 60);
    for (int k = 0; k < length; ++k) {
      const auto pick = random() % 10;
      units += pick < 6   ? static_cast<char16_t>(0x4E00 + random() % 0x5200)
               : pick < 8 ? static_cast<char16_t>(0x20 + random() % 0x5F)
                          : static_cast<char16_t>(random() % 0x10000);
    }
    ASSERT_EQ(CallComTextMethod(echo, "Echo", {Variant(units)}), TwoCallText(units)) << "round " << round;
  }
  ClearComObject(echo);
  CoUninitialize();
  RegisterComClass("Test.Echo", previous);
}

// Each thread counts the objects it makes and releases; the count of the
// process is still every object made and not yet gone, wherever it was made,
// released, or whether its thread has ended.
TEST(LiveComObjectCount, CountsAcrossThreadsThatMakeReleaseAndEnd) {
  CoInitialize(nullptr);
  const std::size_t before = LiveComObjectCount();
  ComObject fromWorker;
  bool keptMade = false;
  bool droppedMade = false;
  std::size_t whileBothLive = 0;
  std::thread maker([&] {
    CoInitialize(nullptr);
    ComObject kept;
    keptMade = CreateComObject(kept, "VBScript.RegExp");
    ComObject dropped;
    droppedMade = CreateComObject(dropped, "VBScript.RegExp");
    whileBothLive = LiveComObjectCount();
    fromWorker = kept;  // outlives the thread that made it
    CoUninitialize();
  });
  maker.join();
  // Without the objects every count below holds by itself: they must be there.
  EXPECT_TRUE(keptMade) << "the worker made no RegExp object";
  EXPECT_TRUE(droppedMade) << "the worker made no second RegExp object";
  EXPECT_FALSE(IsComObjectEmpty(fromWorker));
  EXPECT_EQ(whileBothLive, before + 2) << "both of the worker's objects counted while it ran";
  EXPECT_EQ(LiveComObjectCount(), before + 1) << "the thread's count joined the others when it ended";

  ComObject mine;
  EXPECT_TRUE(CreateComObject(mine, "Adodb.Stream")) << "no stream object was made";
  EXPECT_EQ(LiveComObjectCount(), before + 2) << "the stream counted beside the worker's object";
  std::thread releaser([&] { ClearComObject(mine); });  // made here, released there
  releaser.join();
  EXPECT_TRUE(IsComObjectEmpty(mine));
  EXPECT_EQ(LiveComObjectCount(), before + 1);

  std::atomic<int> made{0};
  std::vector<std::thread> many;
  for (int t = 0; t < 4; ++t) {
    many.emplace_back([&made] {
      CoInitialize(nullptr);
      for (int k = 0; k < 1000; ++k) {
        ComObject object;
        if (CreateComObject(object, "VBScript.RegExp")) made.fetch_add(1, std::memory_order_relaxed);
      }
      CoUninitialize();
    });
  }
  for (std::thread& t : many) t.join();
  EXPECT_EQ(made.load(), 4000) << "every thread made each of its objects";
  ClearComObject(fromWorker);
  EXPECT_EQ(LiveComObjectCount(), before);
  CoUninitialize();
}

}  // namespace
}  // namespace quorvane
