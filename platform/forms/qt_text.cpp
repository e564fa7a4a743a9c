/*
 * Converts between the program's GBK byte strings and Qt's UTF-16 QString through the ANSI code
 * page, each way in two passes: a first call with no buffer asks for the size, a second converts
 * into a buffer of exactly that size. Empty input, or a size query that fails, gives an empty
 * result.
 */
#include "platform/forms/qt_text.h"

#include <string>

#include "platform/text/code_pages.h"

namespace quorvane {

QString GbkToQString(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return {};
  QString out(units, QChar(u'\0'));
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<char16_t*>(out.data()), units);
  return out;
}

GbkText QStringToGbk(const QString& text) {
  return Utf16ToGbk(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

GbkText Utf16ToGbk(std::u16string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  GbkText out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

QString CrLfToLf(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Text that already holds "\r\n" would gain a second CR, so "\r\n" becomes "\r\r\n".
QString LfToCrLf(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

}  // namespace quorvane
