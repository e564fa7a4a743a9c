// Texts between the program's side (GBK, CR LF line breaks) and Qt's
// QString, through the ANSI code page (936).
#pragma once

#include <QString>
#include <string_view>

#include "platform/text/text_types.h"

namespace quorvane {

// The GBK text as a QString; bytes that form no GBK character become U+FFFD.
QString GbkToQString(std::string_view text);

// The QString as GBK; characters that GBK lacks become "?".
GbkText QStringToGbk(const QString& text);

// A UTF-16 literal as GBK, for the run time's own fixed texts.
GbkText Utf16ToGbk(std::u16string_view text);

// A text with CR LF line breaks as an edit box holds it ("\r\n" becomes
// "\n"), and back ("\n" becomes "\r\n").
QString CrLfToLf(QString text);
QString LfToCrLf(QString text);

}  // namespace quorvane
