// The handler of the generate button's click.
#pragma once

namespace quorvane {

// Event 0 (the click) of the button 按钮EX1 on the main window. Runs on the UI
// thread inside the message loop; the loop waits until it returns.
//
// With the name box empty it shows "您好，您没有输入名字" and does nothing
// else. Otherwise it adds one auspicious character (吉 祥 瑞 好 美 福 寿 禄 喜
// 印 高, one draw of RandomInRange(1, 11)) to the name, asks the poem service
// (service_address.h) with GET <base>/?mywords=<UTF-8, percent-encoded>&type=7,
// reads the reply as UTF-8, cuts the poem out between the page's hidden
// "content" and "title" inputs, keeps its characters outside U+0020..U+007F,
// and writes the name and four lines of 14 bytes (seven GBK characters) each,
// laid out, into the output box 编辑框2. A failed request or a page without the
// poem gives the same layout with empty lines; nothing else is reported.
void OnGenerateClick();

}  // namespace quorvane
