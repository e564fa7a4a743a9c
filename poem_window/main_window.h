// The program's one window, 窗口, as the run time knows it: the ids of the
// window and its units, and the program image that holds its stored layout
// and its one event binding.
#pragma once

#include <cstdint>

#include "platform/forms/form_host.h"

namespace quorvane {

inline constexpr std::uint32_t kMainWindowId = 0x52010001;      // 窗口
inline constexpr std::uint32_t kFrameUnitId = 0x16010003;       // Quorvane藏头诗制作 (WindowEx)
inline constexpr std::uint32_t kNameBoxId = 0x16010007;         // 编辑框推荐
inline constexpr std::uint32_t kOutputBoxId = 0x16010008;       // 编辑框2
inline constexpr std::uint32_t kGenerateButtonId = 0x1601000A;  // 按钮EX1 (ButtonEx)

// The stored layout of the main window, embedded as a Qt resource.
inline constexpr const char* kMainWindowLayout = ":/quorvane/main_window.ui";

// The stored windows and the event binding of 按钮EX1 event 0 to
// OnGenerateClick.
ProgramImage PoemProgramImage();

}  // namespace quorvane
