// The handler of the generate button's click.
#pragma once

namespace quorvane {

// Event 0 (the click) of the button 按钮EX1 on the main window. Runs on the UI
// thread inside the message loop; the loop waits until it returns.
void OnGenerateClick();

}  // namespace quorvane
