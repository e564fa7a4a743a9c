// Test helpers for code that uses automation objects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/automation/automation.h"

namespace quorvane::test {

// Puts `factory` (an empty one: nothing) under `progId` for the guard's life,
// then restores what stood there before.
class ScopedComClass {
 public:
  ScopedComClass(std::string_view progId, ComFactory factory)
      : progId_(progId), previous_(RegisterComClass(progId, std::move(factory))) {}
  ~ScopedComClass() { RegisterComClass(progId_, std::move(previous_)); }
  ScopedComClass(const ScopedComClass&) = delete;
  ScopedComClass& operator=(const ScopedComClass&) = delete;

 private:
  std::string progId_;
  ComFactory previous_;
};

// A factory that makes nothing, as when a class cannot be instantiated.
inline ComFactory FailingFactory() {
  return [] { return ComObject(); };
}

// Checks that a test leaves the thread's COM initialisation and the objects
// alive as it found them. With `initialise`, the test body runs inside one
// CoInitialize of its own.
class ComBalanceTest : public testing::Test {
 protected:
  explicit ComBalanceTest(bool initialise = true) : initialise_(initialise) {}

  void SetUp() override {
    countBefore_ = ComInitializationCount();
    objectsBefore_ = LiveComObjectCount();
    if (initialise_) CoInitialize(nullptr);
    ClearLastComError();
  }
  void TearDown() override {
    if (initialise_) CoUninitialize();
    EXPECT_EQ(ComInitializationCount(), countBefore_) << "ComInitialize and ComUninitialize out of balance";
    EXPECT_EQ(LiveComObjectCount(), objectsBefore_) << "an automation object outlived the test";
  }

 private:
  bool initialise_;
  int countBefore_ = 0;
  std::size_t objectsBefore_ = 0;
};

// A string Variant.
inline Variant Str(std::u16string_view units) { return Variant(std::u16string(units)); }

// A byte-array Variant of the UTF-16LE units, every one included.
inline Variant UnitBytes(std::u16string_view units) {
  ByteArray array;
  for (const char16_t u : units) {
    array.bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    array.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return Variant(std::move(array));
}

}  // namespace quorvane::test
