/*
 * Draws a push button as a gradient plate with an outline and a centred caption, coloured by its
 * state (disabled, pressed, hover or normal), and relays each Qt click as kit event 0 through
 * unitEvent. Each setter stores its value and asks for a repaint; enter and leave repaint too, so
 * the hover look follows the mouse.
 */
#include "platform/forms/button_ex.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

ButtonEx::ButtonEx(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  QFont font = this->font();
  font.setPixelSize(15);
  setFont(font);
  connect(this, &QAbstractButton::clicked, this, [this] { emit unitEvent(0); });
}

void ButtonEx::setCaption(const QString& caption) { setText(caption); }

// Stored and returned by skin(); paintEvent does not read it, so every value draws the built-in
// skin.
void ButtonEx::setSkin(int skin) {
  skin_ = skin;
  update();
}

void ButtonEx::setTextColor(const QColor& color) {
  textColor_ = color;
  update();
}

void ButtonEx::setOpacity(int opacity) {
  // Out-of-range values are pinned: 300 becomes 255 and -5 becomes 0.
  opacity_ = std::clamp(opacity, 0, 255);
  update();
}

QSize ButtonEx::sizeHint() const {
  const QFontMetrics metrics(font());
  // Pads 16 pixels each side and 5 above and below: a caption 60 pixels wide in a font 19 pixels
  // high hints 92 by 29.
  return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 10};
}

void ButtonEx::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void ButtonEx::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

// The built-in skin: a paper-coloured plate with an ink outline; hover warms
// it, pressed darkens it and sets the caption one pixel lower.
void ButtonEx::paintEvent(QPaintEvent*) {
  enum class State { Normal, Hover, Pressed, Disabled };
  State state = State::Normal;
  // Disabled wins over pressed, and pressed over hover.
  if (!isEnabled()) {
    state = State::Disabled;
  } else if (isDown()) {
    state = State::Pressed;
  } else if (underMouse()) {
    state = State::Hover;
  }

  QColor top(250, 244, 230), bottom(233, 222, 198), edge(92, 78, 62);
  QColor caption = textColor_;
  switch (state) {
    case State::Normal:
      break;
    case State::Hover:
      top = QColor(255, 249, 236);
      bottom = QColor(240, 224, 190);
      edge = QColor(60, 48, 36);
      break;
    case State::Pressed:
      top = QColor(221, 206, 178);
      bottom = QColor(236, 225, 204);
      edge = QColor(40, 32, 24);
      break;
    case State::Disabled:
      top = QColor(238, 236, 232);
      bottom = QColor(226, 224, 220);
      edge = QColor(170, 166, 160);
      caption = QColor(150, 146, 140);
      break;
  }

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps 0 to 255 onto 0.0 to 1.0, so 128 gives about 0.5, fading plate and caption alike.
  painter.setOpacity(opacity_ / 255.0);
  // Inset by half a pixel so the 1-pixel outline falls on pixel centres and is not clipped at the
  // widget's edge.
  const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(plate, 3, 3);
  QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  painter.fillPath(path, fill);
  painter.setPen(QPen(edge, 1));
  painter.drawPath(path);

  painter.setPen(caption);
  painter.setFont(font());
  const QRect textRect = state == State::Pressed ? rect().translated(0, 1) : rect();
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace quorvane
