// "Adodb.Stream": a block of bytes that is written and read either as bytes
// or as text in a named charset, on ICU's converters. Registered under that
// programmatic identifier (see platform/automation/automation.h).
//
// Members (any ASCII case); positions and sizes count bytes, from 0:
//   Type       property: 1 byte mode, 2 text mode (2 when made). While the
//              stream is open it changes only at Position 0 (else NotAllowed).
//   Charset    property, a string: the charset of text mode, "Unicode"
//              (UTF-16LE) when made. Names resolve through ICU's alias table
//              without regard to case or punctuation: "utf-8", "UTF-8",
//              "utf8", "gbk", "GBK", "gb2312", "big5", "iso-8859-1", ...
//              An unknown name is refused (InvalidArgument) and the charset
//              stays what it was.
//   Position   property, open stream only: where the next read or write
//              starts. Any value from 0 is taken; past the end nothing is left
//              to read, and a write there first fills the gap with zero bytes.
//              A negative value is refused (InvalidArgument), the position
//              stays.
//   Open()     opens a closed stream, empty, at position 0, in the present
//              Type. No arguments.
//   Close()    closes an open stream and drops its contents.
//   Write(a)   byte mode: writes the byte array `a` at the position, over
//              what stands there, and moves the position past it.
//   Read()     byte mode: the bytes from the position to the end, as a byte
//              array with lower bound 0, and moves the position to the end.
//              At the end it gives the empty Variant.
//   WriteText(s)  text mode: writes the string `s` encoded in Charset, as
//              Write does. No byte-order mark is ever written ("UTF-16" and
//              "UTF-32" are written big-endian, as a reader without a mark
//              takes them). A character the charset lacks becomes its best
//              fit where ICU defines one, else "?".
//   ReadText() text mode: the bytes from the position to the end decoded
//              with Charset, and moves the position to the end. Bytes that
//              are invalid in the charset become U+FFFD, one per malformed
//              sequence (which "?" stands for once the text is in GBK). Read
//              from position 0, a byte-order mark of the charset is dropped:
//              the UTF-8, UTF-16 and UTF-32 forms of U+FEFF (for "UTF-16" and
//              "UTF-32" without a stated byte order, the mark also chooses it;
//              without one they are big-endian).
// Every member but Type, Charset and Open needs an open stream, and each of
// Write, Read, WriteText, ReadText its own mode (else NotAllowed).
#pragma once

#include "platform/automation/automation.h"

namespace quorvane {

inline constexpr char kAdodbStreamProgId[] = "Adodb.Stream";

// A new, closed stream.
ComObject CreateAdodbStream();

}  // namespace quorvane
