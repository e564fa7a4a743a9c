// "VBScript.RegExp": regular expressions over UTF-16 strings, on ICU.
// Registered under that programmatic identifier (see platform/automation/automation.h).
//
// RegExp members (any ASCII case):
//   IgnoreCase, Multiline, Global   boolean properties, false when made.
//   Pattern            string property, "" when made; any string is taken and
//                      read back as written. An invalid pattern makes Execute
//                      and Replace fail (ObjectFailed).
//   Execute(source)    a match collection: every match with Global, else the
//                      first one only.
//   Replace(source, replacement)   the source with every match (Global) or
//                      the first replaced.
// A source is a string, or a byte array read as UTF-16LE units, every unit
// included: a final U+0000 is matched like any other character.
//
// Match collection: Count; Item(i), i from 0, gives a match.
// Match: Value (the matched string), FirstIndex (its offset in the source in
// UTF-16 units, from 0), Length, SubMatches (a sub-match collection).
// Sub-match collection: Count (the pattern's capturing groups); Item(i), i
// from 0: the group's string, or the empty Variant for a group that took part
// in nothing. An index outside a collection fails (BadIndex).
//
// Replacement texts: $1 to $99 a group ($nn when the pattern has that many
// groups, else $n followed by the digit), $& the match, $` the source before
// it, $' the source after it, $$ one dollar; any other $, and every backslash,
// stand for themselves. A group that took part in nothing gives "".
//
// Empty matches: after an empty match the search goes on one character
// further, so Execute and Replace always come to an end.
//
// Pattern syntax is VBScript's, run on ICU's engine. Where the two differ the
// pattern is rewritten to keep VBScript's meaning: \d \w \s (and \D \W \S) are
// [0-9], [A-Za-z0-9_] and [ \f\n\r\t\v]; \b and \B use that \w; "." is any
// unit but \n, \r, U+2028 and U+2029; ^ and $ are the start and end of the
// source, with Multiline also just after and before those four; \v is U+000B,
// \0 U+0000; \ before a letter with no meaning is that letter; a "{" that
// starts no quantifier, and a "}" that ends none, are literal; inside [...] "[" and "&" are literal, "[]"
// matches nothing and "[^]" any unit. Other syntax is ICU's. IgnoreCase
// compares with ICU's case folding.
#pragma once

#include <cstdint>

#include "platform/automation/automation.h"

namespace quorvane {

inline constexpr char kVbscriptRegExpProgId[] = "VBScript.RegExp";

ComObject CreateVbscriptRegExp();

// Test seam: bounds the work of each match attempt of every RegExp compiled
// after the call, in ICU's time-limit units (uregex_setTimeLimit: some ten
// thousand steps of its engine each). A search that goes over it fails as an
// invalid pattern does (ObjectFailed). 0, the default, sets no bound.
void SetRegExpTimeLimitForTesting(std::int32_t units);

}  // namespace quorvane
