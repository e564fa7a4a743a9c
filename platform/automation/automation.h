// A small automation (COM-like) object model: objects made by programmatic
// identifier, used through properties and methods named at run time, values
// passed as variants.
//
// Failure model: no call here throws or reports to its caller beyond its
// result. A call that fails gives the empty value of its kind (an empty
// ComObject or Variant, the number 0, the empty text, false) and records why
// in LastComError() of the calling thread.
//
// Texts cross the boundary through the ANSI code page (CP_ACP, GBK here): a
// GbkText argument (read up to its first zero byte) reaches the object as a
// string of UTF-16 units made by MultiByteToWideChar; a string result comes
// back made by WideCharToMultiByte, cut at its first U+0000. A character
// that GBK does not map both ways (to its bytes and back to itself) comes back
// as "?", never as a look-alike (U+00B2 gives "?", not "2"). A byte-array Variant given where an
// object expects a string is read as UTF-16LE units, every unit included (an
// odd last byte is ignored), so a final U+0000 in it is part of the string.
//
// Threads: an object belongs to the thread that made it, and objects can only
// be made on a thread between CoInitialize and its CoUninitialize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/text/text_types.h"

namespace quorvane {

class AutomationObject;  // platform/automation/automation_object.h

// Why the last failed call failed.
enum class ComError : std::uint8_t {
  None,
  NotInitialized,      // CreateComObject on a thread without CoInitialize
  ClassNotRegistered,  // no class under that programmatic identifier
  CreationFailed,      // the class's factory made nothing
  EmptyObject,         // a member call on an empty ComObject
  UnknownMember,       // the object has no member of that name (or not for that use)
  WrongArgumentCount,
  TypeMismatch,     // an argument or result of the wrong kind
  BadIndex,         // an index outside a collection
  InvalidArgument,  // a value the member refuses (an unknown charset, a negative position)
  NotAllowed,       // not in the object's present state (a closed stream, the wrong mode)
  ObjectFailed,     // the object's own work failed (an invalid pattern)
};

// The last failure recorded on this thread; calls that succeed leave it alone.
ComError LastComError();
void ClearLastComError();

// Empty, or one counted reference to an object. Copying adds a reference,
// destroying or clearing gives it up; the object goes with its last reference.
class ComObject {
 public:
  ComObject() = default;
  ComObject(const ComObject& other);
  ComObject(ComObject&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComObject& operator=(const ComObject& other);
  ComObject& operator=(ComObject&& other) noexcept;
  // (Moved-from and empty ones, the most that go, release nothing: that is
  // settled here without a call.)
  ~ComObject() {
    if (object_) Release(object_);
  }

  // Takes over the one reference a new object starts with.
  static ComObject Adopt(AutomationObject* object) {
    ComObject result;
    result.object_ = object;
    return result;
  }

  AutomationObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  static void Release(AutomationObject* object);

  AutomationObject* object_ = nullptr;
};

// A one-dimensional array of bytes with the index of its first element.
struct ByteArray {
  ByteSet bytes;
  std::int32_t lowerBound = 0;
};

// An automation value. A default Variant is empty. Copies are independent:
// an array is duplicated, an object gets one more reference.
struct Variant {
  enum class Kind : std::uint8_t { Empty, Int32, Double, Bool, String, ByteArray, Object };
  using Value = std::variant<std::monostate, std::int32_t, double, bool, std::u16string, ByteArray, ComObject>;

  Variant() = default;
  explicit Variant(std::int32_t v) : value(v) {}
  explicit Variant(double v) : value(v) {}
  explicit Variant(bool v) : value(v) {}
  explicit Variant(std::u16string v) : value(std::move(v)) {}
  explicit Variant(ByteArray v) : value(std::move(v)) {}
  explicit Variant(ComObject v) : value(std::move(v)) {}
  Variant(const char*) = delete;  // texts go through the ANSI code page: ComArg

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool IsEmpty() const { return kind() == Kind::Empty; }

  Value value;
};

// One argument of a member call: a Variant, passed by reference and never
// copied, or a number, a boolean or a text made into a Variant for the call.
class ComArg {
 public:
  ComArg(const Variant& v) : variant_(&v) {}
  ComArg(std::int32_t v) : value_(v) {}
  ComArg(double v) : value_(v) {}
  ComArg(bool v) : value_(v) {}
  ComArg(std::string_view text) : text_(text), isText_(true) {}
  ComArg(const char* text) : text_(text), isText_(true) {}
  ComArg(const GbkText& text) : text_(text), isText_(true) {}

  // The argument as the object receives it: the Variant given or the one
  // made of a number or boolean, or for a text the string made into
  // `storage`.
  const Variant& Resolve(std::optional<Variant>& storage) const;
  // The argument when it needs nothing made (all but texts), else null.
  const Variant* Ready() const { return variant_ != nullptr ? variant_ : isText_ ? nullptr : &value_; }

 private:
  const Variant* variant_ = nullptr;
  Variant value_;
  std::string_view text_;
  bool isText_ = false;
};
using ComArgs = std::initializer_list<ComArg>;

// --- Thread initialisation -------------------------------------------------

// Makes the calling thread ready for objects; calls nest. `reserved` must be
// null (anything else is refused and changes nothing). True for the call that
// took the thread's count from 0 to 1.
bool CoInitialize(void* reserved);
// Undoes one CoInitialize of this thread; a call without one does nothing.
void CoUninitialize();
// How many CoInitialize calls of this thread are not yet undone.
int ComInitializationCount();

// --- Classes and objects ----------------------------------------------------

// Makes a new object; an empty ComObject means it could not.
using ComFactory = std::function<ComObject()>;

// Puts `factory` under `progId` (compared without regard to ASCII case) and
// returns what stood there before (empty when nothing did). An empty factory
// removes the entry. "Adodb.Stream" and "VBScript.RegExp" are there from the
// start.
ComFactory RegisterComClass(std::string_view progId, ComFactory factory);

// Makes a new object of the class `progId` into `target`, giving up what it
// held. On failure `target` is left as it was and false is returned.
bool CreateComObject(ComObject& target, std::string_view progId);

// A second reference to the same object (empty for an empty one).
ComObject CopyComObject(const ComObject& object);
// Gives up the reference; `object` is empty afterwards.
void ClearComObject(ComObject& object);
bool IsComObjectEmpty(const ComObject& object);

// Objects alive in the process (made and not yet gone), for leak checks.
std::size_t LiveComObjectCount();

// --- Member calls ------------------------------------------------------------
// Members are named without regard to ASCII case. A property may take
// arguments (an index). Every call on an empty ComObject fails.

bool SetComProperty(const ComObject& object, std::string_view name, ComArg value);
GbkText GetComTextProperty(const ComObject& object, std::string_view name, ComArgs args = {});
// A number, or a boolean as -1 (true) or 0; an empty value gives 0.
double GetComNumberProperty(const ComObject& object, std::string_view name, ComArgs args = {});
ComObject GetComObjectProperty(const ComObject& object, std::string_view name, ComArgs args = {});
Variant GetComVariantProperty(const ComObject& object, std::string_view name, ComArgs args = {});

bool CallComMethod(const ComObject& object, std::string_view name, ComArgs args = {});
GbkText CallComTextMethod(const ComObject& object, std::string_view name, ComArgs args = {});
Variant CallComVariantMethod(const ComObject& object, std::string_view name, ComArgs args = {});
ComObject CallComObjectMethod(const ComObject& object, std::string_view name, ComArgs args = {});

// --- Variants ------------------------------------------------------------------

// Gives up the old value and stores the bytes as an array with lower bound 1.
void AssignVariant(Variant& target, const ByteSet& bytes);
void AssignVariant(Variant& target, ByteSet&& bytes);
// An independent copy (an array is duplicated, an object referenced again).
Variant CopyVariant(const Variant& source);
// Empties the variant, freeing its array or giving up its object.
void ClearVariant(Variant& target);

// The bytes of a byte array; the UTF-16LE units of a string, without a
// terminator; the empty set for every other kind.
ByteSet VariantToBytes(const Variant& value);
// The same from a Variant that is about to go: a byte array's bytes are
// taken over rather than copied, and the Variant is left with an empty one.
ByteSet VariantToBytes(Variant&& value);

// A string's units up to its first U+0000 in the ANSI code page. Other kinds
// are first made a string: the empty Variant gives "", a whole number its
// decimal digits, a double its shortest exact form ("0.5", "1e+20"), a
// boolean "True" or "False". A byte array or an object gives "".
GbkText VariantToText(const Variant& value);

}  // namespace quorvane
