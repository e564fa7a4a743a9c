#include "text_utils/regex_object.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/automation/vbscript_regexp.h"
#include "platform/text/text_primitives.h"
#include "text_utils/charset.h"

namespace quorvane {
namespace {

// "#引号", which a pattern may use for a double quote.
constexpr const char* kQuoteMark = "#\xD2\xFD\xBA\xC5";

// A number from the automation layer truncated toward zero (not a number
// gives 0; the range of int64 bounds it).
std::int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  const double whole = std::trunc(value);
  if (whole <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
  if (whole >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(whole);
}

// A whole number held within the range of int32.
std::int32_t ClampToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// A 1-based number as the 0-based index the collections take; as a double,
// so that no number overflows.
double ZeroBased(std::int32_t number) { return static_cast<double>(number) - 1; }

// WideBytesToGbk of the value's bytes (VariantToBytes). A match's value is a
// string, whose units go to the conversion as they stand: the same units the
// byte set would hold, without making it once per match.
GbkText ValueToGbk(const Variant& value) {
  if (const auto* units = std::get_if<std::u16string>(&value.value)) return WideUnitsToGbk(*units);
  return WideBytesToGbk(VariantToBytes(value));
}

}  // namespace

RegexObject::RegexObject() : subject(std::int32_t{0}) { Initialize(); }

RegexObject::~RegexObject() { Finalize(); }

RegexObject::RegexObject(const RegexObject& other)
    : regExp(CopyComObject(other.regExp)), matches(CopyComObject(other.matches)), subject(CopyVariant(other.subject)) {
  Initialize();
}

RegexObject::RegexObject(RegexObject&& other) noexcept
    : regExp(std::move(other.regExp)), matches(std::move(other.matches)), subject(std::move(other.subject)) {
  other.subject = Variant(std::int32_t{0});
  Initialize();
}

RegexObject& RegexObject::operator=(const RegexObject& other) {
  if (this != &other) {
    regExp = CopyComObject(other.regExp);
    matches = CopyComObject(other.matches);
    subject = CopyVariant(other.subject);
  }
  return *this;
}

RegexObject& RegexObject::operator=(RegexObject&& other) noexcept {
  if (this != &other) {
    regExp = std::move(other.regExp);
    matches = std::move(other.matches);
    subject = std::move(other.subject);
    other.subject = Variant(std::int32_t{0});
  }
  return *this;
}

void RegexObject::Initialize() { ComInitialize(); }

// Gives up the COM objects and the subject before the thread's COM
// initialisation is undone.
void RegexObject::Finalize() {
  ClearComObject(regExp);
  ClearComObject(matches);
  ClearVariant(subject);
  ComUninitialize();
}

bool RegexObject::Search(const GbkText& patternText, const GbkText& subjectText, bool caseSensitive, bool multilineMode,
                         bool globalMode, bool convertQuotes) {
  const bool ignoreCase = !caseSensitive;
  ClearComObject(regExp);
  ClearComObject(matches);
  CreateComObject(regExp, kVbscriptRegExpProgId);
  SetComProperty(regExp, "IgnoreCase", ignoreCase);
  SetComProperty(regExp, "Multiline", multilineMode);
  SetComProperty(regExp, "Global", globalMode);
  if (convertQuotes) {
    SetComProperty(regExp, "Pattern", ReplaceSubtext(patternText, kQuoteMark, "\"", 1, -1, true));
  } else {
    SetComProperty(regExp, "Pattern", patternText);
  }
  AssignVariant(subject, GbkToWideBytes(subjectText));
  matches = CallComObjectMethod(regExp, "Execute", {subject});
  return !IsComObjectEmpty(matches);
}

void RegexObject::EmptyMethod() {}

GbkText RegexObject::GetPattern() const {
  if (IsComObjectEmpty(regExp)) return {};
  return GetComTextProperty(regExp, "Pattern");
}

GbkText RegexObject::ReplaceMatches(const GbkText& replacement) const {
  return CallComTextMethod(regExp, "Replace", {subject, replacement});
}

std::int32_t RegexObject::GetMatchCount() const {
  if (IsComObjectEmpty(matches)) return 0;
  return ClampToInt32(TruncateToInt64(GetComNumberProperty(matches, "Count")));
}

GbkText RegexObject::GetMatchText(std::int32_t matchIndex) const { return MatchText(matchIndex, nullptr); }

GbkText RegexObject::GetMatchText(std::int32_t matchIndex, std::int32_t& bytePosition) const {
  return MatchText(matchIndex, &bytePosition);
}

GbkText RegexObject::GetSubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex) const {
  return SubMatchText(matchIndex, subMatchIndex, nullptr);
}

GbkText RegexObject::GetSubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex,
                                     std::int32_t& bytePosition) const {
  return SubMatchText(matchIndex, subMatchIndex, &bytePosition);
}

GbkText RegexObject::MatchText(std::int32_t matchIndex, std::int32_t* bytePosition) const {
  ComObject match = GetComObjectProperty(matches, "Item", {ZeroBased(matchIndex)});
  Variant value = GetComVariantProperty(match, "Value");
  GbkText text = ValueToGbk(value);
  ClearVariant(value);
  if (bytePosition != nullptr) *bytePosition = PositionOf(match, text);
  ClearComObject(match);
  return text;
}

GbkText RegexObject::SubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex,
                                  std::int32_t* bytePosition) const {
  ComObject match = GetComObjectProperty(matches, "Item", {ZeroBased(matchIndex)});
  ComObject subMatches = GetComObjectProperty(match, "SubMatches");
  Variant item = GetComVariantProperty(subMatches, "Item", {ZeroBased(subMatchIndex)});
  GbkText text = VariantToText(item);
  ClearVariant(item);
  // A sub-match has no offset of its own: its text is sought from the match's.
  if (bytePosition != nullptr) *bytePosition = PositionOf(match, text);
  ClearComObject(match);
  ClearComObject(subMatches);
  return text;
}

std::int32_t RegexObject::GetSubMatchCount() const {
  ComObject first = GetComObjectProperty(matches, "Item", {std::int32_t{0}});
  ComObject subMatches = GetComObjectProperty(first, "SubMatches");
  ClearComObject(first);
  const double count = GetComNumberProperty(subMatches, "Count");
  ClearComObject(subMatches);
  return ClampToInt32(TruncateToInt64(count));
}

// The match's UTF-16 offset serves, unchanged, as the 1-based byte position
// at which FindText starts in the subject's GBK form; its stepping decides
// what is found.
std::int32_t RegexObject::PositionOf(const ComObject& match, const GbkText& text) const {
  const GbkText subjectText = WideBytesToGbk(VariantToBytes(subject));
  const std::int32_t start = ClampToInt32(TruncateToInt64(GetComNumberProperty(match, "FirstIndex")));
  const int found = FindText(subjectText, text, start, false);
  return found == -1 ? -2 : found - 1;
}

}  // namespace quorvane
