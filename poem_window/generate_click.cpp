#include "poem_window/generate_click.h"

#include <array>

#include "platform/forms/form_runtime.h"
#include "platform/forms/qt_text.h"
#include "platform/net/http_client.h"
#include "platform/net/random.h"
#include "platform/text/text_primitives.h"
#include "poem_window/main_window.h"
#include "poem_window/service_address.h"
#include "text_utils/charset.h"
#include "text_utils/percent_encoding.h"
#include "text_utils/printable_ascii.h"
#include "text_utils/text_between.h"

namespace quorvane {
namespace {

constexpr int kPoemLineBytes = 14;  // seven double-byte GBK characters

// The handler's fixed texts, in GBK as the program holds them.
struct ClickTexts {
  GbkText emptyNameMessage = Utf16ToGbk(u"您好，您没有输入名字");
  GbkText emptyNameTitle = Utf16ToGbk(u"Quorvane温馨提示：");
  std::array<GbkText, 11> auspiciousChars = {
      Utf16ToGbk(u"吉"), Utf16ToGbk(u"祥"), Utf16ToGbk(u"瑞"), Utf16ToGbk(u"好"), Utf16ToGbk(u"美"), Utf16ToGbk(u"福"),
      Utf16ToGbk(u"寿"), Utf16ToGbk(u"禄"), Utf16ToGbk(u"喜"), Utf16ToGbk(u"印"), Utf16ToGbk(u"高"),
  };
  // The path and first parameter of the query, and its fixed last parameter.
  GbkText queryHead = "/?mywords=";
  GbkText queryTail = "&type=7";
  GbkText replyCharset = "utf-8";
  GbkText pageCharset = "gbk";
  // The opening of the page's hidden input named content, up to the quote that
  // opens its value; and one blank with the opening of the hidden input named
  // title. "#引号" stands for a double quote.
  GbkText startMarker = Utf16ToGbk(u"<input type=#引号hidden#引号 name=#引号content#引号 value=#引号");
  GbkText endMarker = Utf16ToGbk(u" <input type=#引号hidden#引号 name=#引号title#引号");
  // The layout around the heading and the four lines.
  GbkText beforeHeading = "\r\n\r\n         ";
  GbkText beforeFirstLine = "\r\n\r\n     ";
  GbkText betweenLines = Utf16ToGbk(u"，\r\n\r\n     ");
  GbkText afterLastLine = Utf16ToGbk(u"。");
};

const ClickTexts& Texts() {
  static const ClickTexts texts;
  return texts;
}

GbkText ReadName() { return ReadControlProperty(kMainWindowId, kNameBoxId, kPropertyText, -1); }

}  // namespace

void OnGenerateClick() {
  const ClickTexts& texts = Texts();

  if (CompareText(ReadName(), "") == 0) {
    ShowMessageBox(texts.emptyNameMessage, MB_OK, texts.emptyNameTitle);
    return;
  }

  const std::array<GbkText, 11> auspiciousChars = texts.auspiciousChars;
  const int pick = RandomInRange(1, 11);
  const GbkText requestText = ConcatTexts({ReadName(), auspiciousChars[static_cast<std::size_t>(pick - 1)]});

  const GbkText encoded = PercentEncode(requestText, true, true);
  // The address was checked at start (see main.cpp); it is read again here
  // rather than kept, which costs nothing next to the request.
  const GbkText url = ConcatTexts({PoemServiceAddress().address, texts.queryHead, encoded, texts.queryTail});
  const ByteSet body = HttpGetBytes(url);

  GbkText fromCharset = texts.replyCharset;
  GbkText toCharset = texts.pageCharset;
  const GbkText page = BytesToText(ConvertCharset(body, fromCharset, toCharset));
  const GbkText between = TextBetween(page, texts.startMarker, texts.endMarker);
  const GbkText poem = RemovePrintableAscii(between);

  const GbkText line1 = TextLeft(poem, kPoemLineBytes);
  const GbkText line2 = TextMiddle(poem, 15, kPoemLineBytes);
  const GbkText line3 = TextMiddle(poem, 29, kPoemLineBytes);
  const GbkText line4 = TextMiddle(poem, 43, kPoemLineBytes);

  const GbkText heading = ReadName();
  const GbkText output =
      ConcatTexts({texts.beforeHeading, heading, texts.beforeFirstLine, line1, texts.betweenLines, line2,
                   texts.betweenLines, line3, texts.betweenLines, line4, texts.afterLastLine});
  WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, output, 0);
}

}  // namespace quorvane
