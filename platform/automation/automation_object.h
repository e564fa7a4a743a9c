// What an automation object implements, and helpers for reading the
// arguments it receives. Callers use platform/automation/automation.h instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/automation/automation.h"

namespace quorvane {

// How a member is used. Like a late-bound client, Get and Call are treated
// alike by the objects here: a property may be called and a method read.
enum class InvokeKind : std::uint8_t { Get, Put, Call };

// The arguments of one call, in order; never null.
using InvokeArgs = std::span<const Variant* const>;

class AutomationObject {
 public:
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  // Runs the member `name` (any ASCII case). For Put the new value is the
  // last argument. On success `result` holds the member's value (left empty
  // for a member without one) and ComError::None is returned.
  virtual ComError Invoke(std::string_view name, InvokeKind kind, InvokeArgs args, Variant& result) = 0;

  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }

 protected:
  AutomationObject();
  virtual ~AutomationObject();

 private:
  std::uint32_t references_ = 1;
};

template <typename T, typename... Args>
ComObject MakeComObject(Args&&... args) {
  return ComObject::Adopt(new T(std::forward<Args>(args)...));
}

// The index of `name` in `names`, compared without regard to ASCII case, or
// -1. Allocates nothing.
int FindMember(std::string_view name, std::span<const std::string_view> names);

// A whole number: an Int32, a Double rounded to the nearest (ties to even)
// when it lies in range, a Bool as -1 or 0; nothing for other kinds.
// (Inline, as every index passes through it: an optional returned from a
// call is put together in memory in two parts and read back whole, which the
// processor cannot forward and waits for.)
inline std::optional<std::int32_t> VariantAsInt32(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Int32:
      return std::get<std::int32_t>(value.value);
    case Variant::Kind::Bool:
      return std::get<bool>(value.value) ? -1 : 0;
    case Variant::Kind::Double: {
      const double number = std::get<double>(value.value);
      // Indices arrive as whole numbers: they need no rounding.
      if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
        const auto whole = static_cast<std::int32_t>(number);
        if (whole == number) return whole;
      }
      const double rounded = std::nearbyint(number);
      if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
            rounded <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;  // out of range, or not a number
      }
      return static_cast<std::int32_t>(rounded);
    }
    default:
      return std::nullopt;
  }
}
// A Bool, or a number as "not zero"; nothing for other kinds.
std::optional<bool> VariantAsBool(const Variant& value);
// The UTF-16 units of a string argument: a String as it stands (viewed, not
// copied), a ByteArray's bytes read as UTF-16LE units into `storage`, the
// empty Variant as the empty string. Nothing for other kinds.
std::optional<std::u16string_view> VariantAsUnits(const Variant& value, std::u16string& storage);

}  // namespace quorvane
