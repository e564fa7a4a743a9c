// RegexObject: regular-expression search and replace over GBK texts, on a
// "VBScript.RegExp" object (syntax and options: platform/automation/vbscript_regexp.h).
//
// Each Search makes a new RegExp object, runs it over the subject and keeps
// the match collection; the other operations read what the last Search left.
// The subject is held as UTF-16 units followed by U+0000, and that final unit
// is matched like any other character: "[^\x20-\x7f]" or "." find one more
// match at the very end than the text alone gives (its text is empty), and $
// matches only after it. Match offsets count those units.
//
// Nothing throws or reports: every failure (the RegExp object cannot be made,
// an invalid pattern, an index outside the matches) ends in false, 0 or the
// empty text.
//
// Life and COM: every object, a copy too, adds one ComInitialize when it is
// made and one ComUninitialize when it goes, after releasing the COM objects
// it holds; so objects nest and pairs stay balanced. An object belongs to the
// thread that made it. Assignment keeps the target's own initialisation and
// takes over references to the source's objects and a copy of its subject. A
// move makes a new object (with its own ComInitialize) that takes the fields;
// the source is left as built (no search) and still owes its own
// ComUninitialize.
#pragma once

#include <cstdint>

#include "platform/automation/automation.h"
#include "platform/text/text_types.h"

namespace quorvane {

class RegexObject {
 public:
  RegexObject();  // built with nothing searched, then Initialize

  // Destroy: Finalize, then the fields themselves go.
  ~RegexObject();

  // Copy: a new object referring to the same RegExp object and match
  // collection, with its own copy of the subject; then its own Initialize.
  // From then on the two are independent.
  RegexObject(const RegexObject& other);

  RegexObject(RegexObject&& other) noexcept;
  RegexObject& operator=(const RegexObject& other);
  RegexObject& operator=(RegexObject&& other) noexcept;

  // Searches `subjectText` for `patternText` with a new RegExp object:
  // letter case is ignored unless `caseSensitive`, ^ and $ also match at line
  // breaks with `multilineMode`, and every match is collected with
  // `globalMode` (else the first one). With `convertQuotes`, every "#引号"
  // (GBK 23 D2 FD BA C5) in the pattern is written as a double quote first.
  // True when a match collection was obtained, also one without matches;
  // false when the RegExp object could not be made or the pattern is invalid.
  // The subject is kept either way.
  bool Search(const GbkText& patternText, const GbkText& subjectText, bool caseSensitive = false,
              bool multilineMode = true, bool globalMode = true, bool convertQuotes = false);

  // Does nothing.
  void EmptyMethod();

  // The pattern as the last Search wrote it (after any quote conversion); ""
  // before a search or when the RegExp object could not be made.
  GbkText GetPattern() const;

  // The last subject with the matches of the last Search's pattern and
  // options replaced afresh ($1..$99, $&, $`, $', $$ as the RegExp object
  // reads them); "" when there is nothing to replace with (no RegExp object,
  // an invalid pattern). The text ends where the subject's U+0000 stands,
  // unless a match took that in: then it ends with that match's replacement.
  GbkText ReplaceMatches(const GbkText& replacement = GbkText()) const;

  // The number of matches of the last Search; 0 without a match collection.
  std::int32_t GetMatchCount() const;

  // The text of match `matchIndex` (from 1), up to any U+0000 in it; "" when
  // there is no such match. With `bytePosition`, also a byte offset (from 0)
  // in the subject's GBK form: the first occurrence of the match text that
  // FindText reaches when it starts at the match's UTF-16 offset taken as a
  // 1-based byte position, or -2 when it reaches none. The search steps as
  // FindText does (see platform/text/text_primitives.h), so with double-byte
  // characters ahead of the match it may report an earlier copy of the text,
  // a later one, or -2. A missing match has offset 0 and the empty text.
  GbkText GetMatchText(std::int32_t matchIndex) const;
  GbkText GetMatchText(std::int32_t matchIndex, std::int32_t& bytePosition) const;

  // The text of capturing group `subMatchIndex` (from 1) of match
  // `matchIndex` (from 1); "" for a group that took part in nothing or
  // indices outside the matches. `bytePosition` as for GetMatchText, sought
  // from the match's offset with the group's text.
  GbkText GetSubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex) const;
  GbkText GetSubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex, std::int32_t& bytePosition) const;

  // The number of capturing groups of the first match; 0 without a match.
  std::int32_t GetSubMatchCount() const;

 private:
  void Initialize();
  void Finalize();
  // The texts, with the byte position written only when asked for.
  GbkText MatchText(std::int32_t matchIndex, std::int32_t* bytePosition) const;
  GbkText SubMatchText(std::int32_t matchIndex, std::int32_t subMatchIndex, std::int32_t* bytePosition) const;
  std::int32_t PositionOf(const ComObject& match, const GbkText& text) const;

  ComObject regExp;   // the last Search's RegExp object
  ComObject matches;  // its match collection
  Variant subject;    // the last subject's UTF-16LE units and U+0000, as a byte array
};

}  // namespace quorvane
