// Where the run time puts a window that is centred on the screen.
#pragma once

namespace quorvane {

struct WindowOrigin {
  int left = 0;
  int top = 0;
};

// left = (screenWidth - windowWidth) / 2 and top = (screenHeight -
// windowHeight) / 2, each division truncated toward zero; a window larger
// than the screen gets a negative place (1024 x 768 and 538 x 776 give 243,
// -4). Relative to the screen's top-left corner.
constexpr WindowOrigin CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}

}  // namespace quorvane
