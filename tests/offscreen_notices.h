// The offscreen platform has neither window shapes nor stacking and says so
// for every window; GUI tests drop those notices and keep every other message.
#pragma once

#include <QtGlobal>

namespace quorvane::test {

inline void QuietOffscreenNotices() {
  static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(u"This plugin does not support")) return;
    previous(type, context, message);
  });
}

}  // namespace quorvane::test
