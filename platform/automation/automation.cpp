#include "platform/automation/automation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/automation/adodb_stream.h"
#include "platform/automation/automation_object.h"
#include "platform/automation/vbscript_regexp.h"
#include "platform/text/code_pages.h"

namespace quorvane {
namespace {

thread_local ComError lastError = ComError::None;
thread_local int initializationCount = 0;

// --- Counting live objects -------------------------------------------------------
//
// Every object made and released is counted, which would cost two locked
// operations per object with one shared counter: a reader of matches makes
// and drops an object per match. So each thread counts in its own counter,
// with plain loads and stores (an object made on one thread and released on
// another counts one up there and one down here), and LiveComObjectCount adds
// the counters up. When a thread ends, its count joins that of the ended
// threads; anything counted on it after that goes to a shared counter.
struct LiveCountRegistry {
  std::mutex mutex;
  std::vector<const std::atomic<std::int64_t>*> threads;
  std::int64_t ended = 0;
  std::atomic<std::int64_t> late{0};
};

LiveCountRegistry& LiveCounts() {
  static auto* registry = new LiveCountRegistry;  // never destroyed: threads may end after static destruction
  return *registry;
}

// The thread's own counter; trivially destructible, so reaching it costs no
// guard.
struct ThreadLiveCount {
  std::atomic<std::int64_t> count;  // written by its thread only
  bool registered;
  bool ended;
};
thread_local ThreadLiveCount threadLiveCount{};

struct ThreadLiveCountKeeper {
  ThreadLiveCountKeeper() {
    LiveCountRegistry& registry = LiveCounts();
    std::lock_guard lock(registry.mutex);
    registry.threads.push_back(&threadLiveCount.count);
    threadLiveCount.registered = true;
  }
  ~ThreadLiveCountKeeper() {
    LiveCountRegistry& registry = LiveCounts();
    std::lock_guard lock(registry.mutex);
    registry.ended += threadLiveCount.count.load(std::memory_order_relaxed);
    std::erase(registry.threads, &threadLiveCount.count);
    threadLiveCount.ended = true;
  }
};
thread_local ThreadLiveCountKeeper threadLiveCountKeeper;

[[gnu::noinline]] void CountLiveSlowly(std::int64_t change) {
  if (threadLiveCount.ended) {
    LiveCounts().late.fetch_add(change, std::memory_order_relaxed);
    return;
  }
  static_cast<void>(&threadLiveCountKeeper);  // registers the thread's counter
  threadLiveCount.count.store(threadLiveCount.count.load(std::memory_order_relaxed) + change,
                              std::memory_order_relaxed);
}

inline void CountLive(std::int64_t change) {
  ThreadLiveCount& own = threadLiveCount;
  if (!own.registered || own.ended) [[unlikely]] {
    CountLiveSlowly(change);
    return;
  }
  own.count.store(own.count.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

ComError Record(ComError error) {
  if (error != ComError::None) lastError = error;
  return error;
}

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Whether two texts of the same length hold the same bytes. Member names
// are short: from four to sixteen bytes, two loads from each side (the
// first and the last bytes, overlapping) settle it.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  const auto same = [&](auto word) {
    decltype(word) a0, b0, a1, b1;
    std::memcpy(&a0, a, sizeof word);
    std::memcpy(&b0, b, sizeof word);
    std::memcpy(&a1, a + n - sizeof word, sizeof word);
    std::memcpy(&b1, b + n - sizeof word, sizeof word);
    return a0 == b0 && a1 == b1;
  };
  if (n >= 8 && n <= 16) return same(std::uint64_t{});
  if (n >= 4 && n < 8) return same(std::uint32_t{});
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// Callers mostly spell a member as the object does, so equal bytes settle it
// before any folding.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (SameBytes(a.data(), b.data(), a.size())) return true;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (LowerAscii(static_cast<unsigned char>(a[k])) != LowerAscii(static_cast<unsigned char>(b[k]))) return false;
  }
  return true;
}

// A text's units through the ANSI code page; the text ends at its first zero byte.
std::u16string AnsiToUnits(std::string_view text) {
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::u16string units(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    units.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), length, units.data(), n)));
  return units;
}

// A string result keeps only the characters the ANSI code page maps both
// ways; any other becomes "?", never a look-alike.
constexpr std::uint32_t kStringResultFlags = WC_NO_BEST_FIT_CHARS;

// A string's units up to its first U+0000, as a text in the ANSI code page.
GbkText UnitsToAnsi(std::u16string_view units) {
  units = units.substr(0, units.find(u'\0'));
  if (units.empty() || units.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(units.size());
  if (units.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
    // One conversion into room for two bytes a unit, the most the ANSI code
    // page (GBK) writes for one, cut to what it wrote: the bytes that asking
    // for the size first gives, with one pass over the units instead of two.
    // (The other way round, units from a text, the room would be one unit a
    // byte and cost more to fill than the second pass.)
    GbkText text(2 * units.size(), '\0');
    text.resize(static_cast<std::size_t>(std::max(WideCharToMultiByte(CP_ACP, kStringResultFlags, units.data(), length,
                                                                      text.data(), 2 * length, nullptr, nullptr),
                                                  0)));
    return text;
  }
  const int n = WideCharToMultiByte(CP_ACP, kStringResultFlags, units.data(), length, nullptr, 0, nullptr, nullptr);
  GbkText text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    text.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_ACP, kStringResultFlags, units.data(), length, text.data(), n, nullptr, nullptr)));
  return text;
}

struct RegistryEntry {
  std::string progId;
  ComFactory factory;
};

class Registry {
 public:
  Registry() {
    entries_.push_back({"Adodb.Stream", CreateAdodbStream});
    entries_.push_back({"VBScript.RegExp", CreateVbscriptRegExp});
  }

  ComFactory Swap(std::string_view progId, ComFactory factory) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!EqualNoCase(it->progId, progId)) continue;
      ComFactory old = std::move(it->factory);
      if (factory) {
        it->factory = std::move(factory);
      } else {
        entries_.erase(it);
      }
      return old;
    }
    if (factory) entries_.push_back({std::string(progId), std::move(factory)});
    return {};
  }

  ComFactory Find(std::string_view progId) {
    std::lock_guard lock(mutex_);
    for (const RegistryEntry& entry : entries_) {
      if (EqualNoCase(entry.progId, progId)) return entry.factory;
    }
    return {};
  }

 private:
  std::mutex mutex_;
  std::vector<RegistryEntry> entries_;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

constexpr std::size_t kMaxArgs = 4;

// InvokeComMember for a call with text arguments: each is made into a string
// for the call.
[[gnu::noinline]] ComError InvokeWithTexts(const ComObject& object, std::string_view name, InvokeKind kind,
                                           ComArgs args, Variant& result) {
  std::array<std::optional<Variant>, kMaxArgs> made;
  std::array<const Variant*, kMaxArgs> pointers;
  std::size_t n = 0;
  for (const ComArg& arg : args) {
    pointers[n] = &arg.Resolve(made[n]);
    ++n;
  }
  return Record(object.get()->Invoke(name, kind, InvokeArgs(pointers.data(), n), result));
}

// Binds the member by name and calls it with the arguments made ready for
// the object. Numbers, booleans and Variants go as they stand; only texts
// need strings made (InvokeWithTexts).
ComError InvokeComMember(const ComObject& object, std::string_view name, InvokeKind kind, ComArgs args,
                         Variant& result) {
  if (!object) return Record(ComError::EmptyObject);
  if (args.size() > kMaxArgs) return Record(ComError::WrongArgumentCount);
  std::array<const Variant*, kMaxArgs> pointers;
  std::size_t n = 0;
  for (const ComArg& arg : args) {
    pointers[n] = arg.Ready();
    if (pointers[n] == nullptr) return InvokeWithTexts(object, name, kind, args, result);
    ++n;
  }
  return Record(object.get()->Invoke(name, kind, InvokeArgs(pointers.data(), n), result));
}

Variant InvokeForValue(const ComObject& object, std::string_view name, InvokeKind kind, ComArgs args) {
  Variant result;
  if (InvokeComMember(object, name, kind, args, result) != ComError::None) ClearVariant(result);
  return result;
}

double ToNumber(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
      return 0;
    case Variant::Kind::Int32:
      return std::get<std::int32_t>(value.value);
    case Variant::Kind::Double:
      return std::get<double>(value.value);
    case Variant::Kind::Bool:
      return std::get<bool>(value.value) ? -1 : 0;
    default:
      Record(ComError::TypeMismatch);
      return 0;
  }
}

ComObject ToObject(Variant&& value) {
  if (auto* object = std::get_if<ComObject>(&value.value)) return std::move(*object);
  Record(ComError::TypeMismatch);
  return {};
}

}  // namespace

// --- Errors, references, objects -------------------------------------------------

ComError LastComError() { return lastError; }
void ClearLastComError() { lastError = ComError::None; }

ComObject::ComObject(const ComObject& other) : object_(other.object_) {
  if (object_) object_->AddRef();
}
ComObject& ComObject::operator=(const ComObject& other) {
  ComObject copy(other);
  std::swap(object_, copy.object_);
  return *this;
}
ComObject& ComObject::operator=(ComObject&& other) noexcept {
  ComObject taken(std::move(other));
  std::swap(object_, taken.object_);
  return *this;
}
void ComObject::Release(AutomationObject* object) { object->Release(); }

AutomationObject::AutomationObject() { CountLive(1); }
AutomationObject::~AutomationObject() { CountLive(-1); }

std::size_t LiveComObjectCount() {
  LiveCountRegistry& registry = LiveCounts();
  std::lock_guard lock(registry.mutex);
  std::int64_t live = registry.ended + registry.late.load(std::memory_order_relaxed);
  for (const std::atomic<std::int64_t>* count : registry.threads) live += count->load(std::memory_order_relaxed);
  return static_cast<std::size_t>(live);
}

const Variant& ComArg::Resolve(std::optional<Variant>& storage) const {
  if (variant_) return *variant_;
  if (!isText_) return value_;
  return storage.emplace(AnsiToUnits(text_));
}

bool CoInitialize(void* reserved) {
  if (reserved != nullptr) return false;
  return ++initializationCount == 1;
}

void CoUninitialize() {
  if (initializationCount > 0) --initializationCount;
}

int ComInitializationCount() { return initializationCount; }

ComFactory RegisterComClass(std::string_view progId, ComFactory factory) {
  return TheRegistry().Swap(progId, std::move(factory));
}

bool CreateComObject(ComObject& target, std::string_view progId) {
  ComError error = ComError::None;
  if (initializationCount == 0) {
    error = ComError::NotInitialized;
  } else if (const ComFactory factory = TheRegistry().Find(progId); !factory) {
    error = ComError::ClassNotRegistered;
  } else if (ComObject made = factory(); !made) {
    error = ComError::CreationFailed;
  } else {
    target = std::move(made);
  }
  return Record(error) == ComError::None;
}

ComObject CopyComObject(const ComObject& object) { return object; }
void ClearComObject(ComObject& object) { object = ComObject(); }
bool IsComObjectEmpty(const ComObject& object) { return !object; }

// --- Member calls ----------------------------------------------------------------

bool SetComProperty(const ComObject& object, std::string_view name, ComArg value) {
  Variant ignored;
  return InvokeComMember(object, name, InvokeKind::Put, {value}, ignored) == ComError::None;
}

GbkText GetComTextProperty(const ComObject& object, std::string_view name, ComArgs args) {
  return VariantToText(InvokeForValue(object, name, InvokeKind::Get, args));
}

double GetComNumberProperty(const ComObject& object, std::string_view name, ComArgs args) {
  return ToNumber(InvokeForValue(object, name, InvokeKind::Get, args));
}

ComObject GetComObjectProperty(const ComObject& object, std::string_view name, ComArgs args) {
  Variant result;
  if (InvokeComMember(object, name, InvokeKind::Get, args, result) != ComError::None) return {};
  return ToObject(std::move(result));
}

Variant GetComVariantProperty(const ComObject& object, std::string_view name, ComArgs args) {
  return InvokeForValue(object, name, InvokeKind::Get, args);
}

bool CallComMethod(const ComObject& object, std::string_view name, ComArgs args) {
  Variant ignored;
  return InvokeComMember(object, name, InvokeKind::Call, args, ignored) == ComError::None;
}

GbkText CallComTextMethod(const ComObject& object, std::string_view name, ComArgs args) {
  return VariantToText(InvokeForValue(object, name, InvokeKind::Call, args));
}

Variant CallComVariantMethod(const ComObject& object, std::string_view name, ComArgs args) {
  return InvokeForValue(object, name, InvokeKind::Call, args);
}

ComObject CallComObjectMethod(const ComObject& object, std::string_view name, ComArgs args) {
  Variant result;
  if (InvokeComMember(object, name, InvokeKind::Call, args, result) != ComError::None) return {};
  return ToObject(std::move(result));
}

// --- Variants ---------------------------------------------------------------------

void AssignVariant(Variant& target, const ByteSet& bytes) { target.value = ByteArray{bytes, 1}; }
void AssignVariant(Variant& target, ByteSet&& bytes) { target.value = ByteArray{std::move(bytes), 1}; }

Variant CopyVariant(const Variant& source) { return source; }
void ClearVariant(Variant& target) { target.value = std::monostate(); }

ByteSet VariantToBytes(Variant&& value) {
  if (auto* array = std::get_if<ByteArray>(&value.value)) return std::move(array->bytes);
  return VariantToBytes(static_cast<const Variant&>(value));
}

ByteSet VariantToBytes(const Variant& value) {
  if (const auto* array = std::get_if<ByteArray>(&value.value)) return array->bytes;
  if (const auto* units = std::get_if<std::u16string>(&value.value)) {
    ByteSet bytes;
    bytes.reserve(units->size() * 2);
    for (const char16_t unit : *units) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
  }
  return {};
}

GbkText VariantToText(const Variant& value) {
  char digits[32];
  switch (value.kind()) {
    case Variant::Kind::String:
      return UnitsToAnsi(std::get<std::u16string>(value.value));
    case Variant::Kind::Int32: {
      const auto end = std::to_chars(digits, digits + sizeof digits, std::get<std::int32_t>(value.value)).ptr;
      return GbkText(digits, end);
    }
    case Variant::Kind::Double: {
      const auto end = std::to_chars(digits, digits + sizeof digits, std::get<double>(value.value)).ptr;
      return GbkText(digits, end);
    }
    case Variant::Kind::Bool:
      return std::get<bool>(value.value) ? "True" : "False";
    default:
      return {};
  }
}

// --- Helpers for objects -----------------------------------------------------------

int FindMember(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (EqualNoCase(name, names[j])) return static_cast<int>(j);
  }
  return -1;
}

std::optional<bool> VariantAsBool(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Bool:
      return std::get<bool>(value.value);
    case Variant::Kind::Int32:
      return std::get<std::int32_t>(value.value) != 0;
    case Variant::Kind::Double:
      return std::get<double>(value.value) != 0;
    default:
      return std::nullopt;
  }
}

namespace {

// The UTF-16LE units of a run of bytes, two bytes a unit, read in order.
struct UnitsOfBytes {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char16_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const char16_t*;
  using reference = char16_t;

  const std::uint8_t* at;

  char16_t operator*() const { return static_cast<char16_t>(at[0] | (at[1] << 8)); }
  UnitsOfBytes& operator++() {
    at += 2;
    return *this;
  }
  UnitsOfBytes operator++(int) {
    UnitsOfBytes before = *this;
    at += 2;
    return before;
  }
  bool operator==(const UnitsOfBytes&) const = default;
};

}  // namespace

std::optional<std::u16string_view> VariantAsUnits(const Variant& value, std::u16string& storage) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
      return std::u16string_view();
    case Variant::Kind::String:
      return std::u16string_view(std::get<std::u16string>(value.value));
    case Variant::Kind::ByteArray: {
      // Built unit by unit from the pairs of bytes, not filled with zeros
      // first: a subject can be megabytes long.
      const ByteSet& bytes = std::get<ByteArray>(value.value).bytes;
      storage = std::u16string(UnitsOfBytes{bytes.data()}, UnitsOfBytes{bytes.data() + bytes.size() / 2 * 2});
      return std::u16string_view(storage);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace quorvane
