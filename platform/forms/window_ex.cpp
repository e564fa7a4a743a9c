/*
 * WindowEx is a hidden helper that, once attached, takes over its top-level window's frame. It
 * makes the window frameless, masks it to a rounded outline, and through an event filter on that
 * window draws the background, caption bar, icon, title, caption buttons and border. The same
 * filter handles mouse input. A caption button is tracked through pressed_ and hover_ and acts
 * only on release over that button. Presses on an edge or the caption start a system resize or
 * move, falling back to a manual drag tracked in drag_. attachToWindow must run first: it sets
 * window_, which painting and input use, and reads the pictures once.
 */
#include "platform/forms/window_ex.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>
#include <algorithm>

#include "platform/forms/picture_pixels.h"

namespace quorvane {
namespace {

constexpr int kButtonTop = 1;
constexpr int kButtonRightMargin = 6;
constexpr int kIconLeft = 8;
constexpr int kIconSize = 16;
// The title starts 6 px past the icon's right edge: 8 + 16 + 6 = 30.
constexpr int kTitleLeft = kIconLeft + kIconSize + 6;

// Qt's raster engine hands a blend of more than about ninety spans (pieces of
// scan lines inside the clip) to a pool of worker threads, which it starts on
// first use: eight threads started for the first frame, and joined at exit,
// cost far more than the drawing they share. So the parts of the surface as
// large as the window are drawn in bands of rows few enough to stay on this
// thread: a row of the background is at most a few spans (the rounded outline
// and the opaque boxes cut out of the clip), a row of the border two. Bands
// change no pixel.
constexpr int kBackgroundBandRows = 16;
constexpr int kBorderBandRows = 32;

// Picture names of a skin pack, by state: normal, hover, pressed.
constexpr std::array<const char*, 3> kStateNames = {"normal", "hover", "pressed"};
// Only the maximise skin has restore pictures. They are drawn while the window is maximised.
constexpr std::array<const char*, 3> kRestoreStateNames = {"restore_normal", "restore_hover", "restore_pressed"};

// The picture `name` of a skin pack: a pixel file, else a PNG.
QImage LoadSkinPicture(const QString& folder, const char* name) {
  // Folder "f" and name "hover" try "f/hover.pixels", then "f/hover.png". A null result leaves
  // that state undrawn.
  const QString base = folder + u'/' + QLatin1String(name);
  QImage picture = LoadPicture(base + QStringLiteral(".pixels"));
  return picture.isNull() ? LoadPicture(base + QStringLiteral(".png")) : picture;
}

Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // At a corner, top-left and bottom-right take the falling diagonal cursor and the other two
    // the rising one. A single edge gives a horizontal or vertical cursor.
    const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

WindowEx::WindowEx(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  hide();
}

WindowEx::~WindowEx() {
  if (window_) window_->removeEventFilter(this);
}

void WindowEx::attachToWindow() {
  // A second call does nothing, so the filter and flags are set up once.
  if (window_) return;
  window_ = window();
  hide();
  loadPictures();

  // The kit's own caption buttons stand in for the native ones, so the window
  // keeps the minimise and maximise functions that window managers check.
  const Qt::WindowFlags kept = window_->windowFlags() & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint);
  // Only the window type and stays-on-top are kept from the old flags. Everything else is replaced
  // by frameless plus the system-menu, min/max and close hints.
  window_->setWindowFlags(kept | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint);
  window_->setMouseTracking(true);
  window_->setAttribute(Qt::WA_Hover);
  // The minimum width fits the icon, three caption buttons and the right margin twice. The minimum
  // height fits the caption plus a resize margin above and below.
  window_->setMinimumSize(
      kIconLeft + kIconSize + kSmallButton.width() * 2 + kCloseButton.width() + kButtonRightMargin * 2,
      kCaptionHeight + 2 * kResizeMargin);
  // Opacity runs from 0 to 255, mapped to 0.0 to 1.0 after clamping: 128 gives about 0.502. It
  // applies only when layered_ is set.
  if (layered_) window_->setWindowOpacity(std::clamp(opacity_, 0, 255) / 255.0);
  window_->installEventFilter(this);
  updateMask();
  window_->update();
}

void WindowEx::loadPictures() {
  background_ = LoadPicture(backgroundImage_);
  icon_ = LoadPicture(frameIcon_);
  // skins_ is indexed by the ControlButton value. An empty folder leaves that button's pictures
  // null, so the button is not drawn.
  for (std::size_t i = 0; i < skins_.size(); ++i) {
    const QString folder = controlButtonSkins_.value(static_cast<int>(i));
    if (folder.isEmpty()) continue;
    for (std::size_t s = 0; s < kStateNames.size(); ++s) {
      skins_[i].normal[s] = LoadSkinPicture(folder, kStateNames[s]);
      if (i == static_cast<std::size_t>(ControlButton::Maximise)) {
        skins_[i].restore[s] = LoadSkinPicture(folder, kRestoreStateNames[s]);
      }
    }
  }
}

QRect WindowEx::captionRect() const {
  if (!window_) return {};
  return {0, 0, window_->width(), kCaptionHeight};
}

QRect WindowEx::controlButtonRect(ControlButton button) const {
  // With no caption bar every rect is empty, so buttonAt never finds a button and none is drawn.
  if (!window_ || !showCaptionBar_) return {};
  // Buttons are laid out from the right: close sits kButtonRightMargin in from the edge, maximise
  // to its left, minimise left of that, all with their top at row 1.
  const QRect close(QPoint(window_->width() - kButtonRightMargin - kCloseButton.width(), kButtonTop), kCloseButton);
  const QRect maximise(QPoint(close.left() - kSmallButton.width(), kButtonTop), kSmallButton);
  const QRect minimise(QPoint(maximise.left() - kSmallButton.width(), kButtonTop), kSmallButton);
  switch (button) {
    case ControlButton::Minimise:
      return minimise;
    case ControlButton::Maximise:
      return maximise;
    case ControlButton::Close:
      return close;
    case ControlButton::None:
      break;
  }
  return {};
}

WindowEx::ControlButton WindowEx::buttonAt(const QPoint& pos) const {
  for (const auto button : {ControlButton::Minimise, ControlButton::Maximise, ControlButton::Close}) {
    if (controlButtonRect(button).contains(pos)) return button;
  }
  return ControlButton::None;
}

Qt::Edges WindowEx::edgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  // Maximised, full-screen or fixed-size windows give no edges, so no resize cursor or resize
  // starts there. Otherwise a point within kResizeMargin of a side gets that edge, and a corner
  // gets two.
  if (!window_ || !resizable_ || window_->isMaximized() || window_->isFullScreen()) return edges;
  if (pos.x() < kResizeMargin) edges |= Qt::LeftEdge;
  if (pos.x() >= window_->width() - kResizeMargin) edges |= Qt::RightEdge;
  if (pos.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (pos.y() >= window_->height() - kResizeMargin) edges |= Qt::BottomEdge;
  return edges;
}

void WindowEx::updateMask() {
  if (!window_) return;
  // A maximised or full-screen window has no mask, so its whole rectangle shows without rounded
  // corners.
  if (window_->isMaximized() || window_->isFullScreen()) {
    window_->clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(window_->rect()), kCornerRadius, kCornerRadius);
  window_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void WindowEx::paintSurface() {
  QPainter painter(window_);
  // The background is drawn unscaled from the top left, in bands of 16 rows. A 40-row picture
  // gives bands at rows 0, 16 and 32 of 16, 16 and 8 rows.
  for (int top = 0; top < background_.height(); top += kBackgroundBandRows) {
    const int rows = std::min(kBackgroundBandRows, background_.height() - top);
    painter.drawImage(QPointF(0, top), background_, QRectF(0, top, background_.width(), rows));
  }

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (showCaptionBar_) {
    painter.save();
    // The element opacity applies to the caption shade, icon, title and buttons. The save/restore
    // pair keeps it off the border.
    painter.setOpacity(std::clamp(elementOpacity_, 0, 255) / 255.0);
    const QRect bar = captionRect();
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(255, 255, 255, 110));
    shade.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(bar, shade);
    if (showIcon_ && !icon_.isNull()) {
      painter.drawImage(QRect(kIconLeft, (kCaptionHeight - kIconSize) / 2, kIconSize, kIconSize), icon_);
    }
    if (showTitle_) {
      QFont font = window_->font();
      font.setPixelSize(13);
      painter.setFont(font);
      painter.setPen(titleColor_);
      // The title area ends 4 px before the minimise button and is clamped to zero width on a very
      // narrow window.
      const int right = controlButtonRect(ControlButton::Minimise).left() - 4;
      const int left = showIcon_ ? kTitleLeft : kIconLeft;
      painter.drawText(QRect(left, 0, std::max(0, right - left), kCaptionHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, frameTitle_);
    }
    for (const auto button : {ControlButton::Minimise, ControlButton::Maximise, ControlButton::Close}) {
      const auto index = static_cast<std::size_t>(button);
      // State 0 is normal. State 1 is hover while no button is held. State 2 shows only while the
      // pointer is over the held button, so sliding off shows normal.
      std::size_t state = 0;
      if (pressed_ == button && hover_ == button) {
        state = 2;
      } else if (hover_ == button && pressed_ == ControlButton::None) {
        state = 1;
      }
      const bool restore = button == ControlButton::Maximise && window_->isMaximized();
      const QImage& picture = restore ? skins_[index].restore[state] : skins_[index].normal[state];
      if (!picture.isNull()) painter.drawImage(controlButtonRect(button).topLeft(), picture);
    }
    painter.restore();
  }

  // The two-line border is drawn only for frameStyle_ 0 in the normal window state.
  if (frameStyle_ == 0 && !window_->isMaximized() && !window_->isFullScreen()) {
    // The half-pixel inset centres the 1 px pen on pixel rows. The inner outline sits one pixel
    // further in, with a radius one smaller.
    const QRectF outer = QRectF(window_->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Qt::NoBrush);
    for (int top = 0; top < window_->height(); top += kBorderBandRows) {
      painter.save();
      // Each pass draws both whole outlines but clips to one 32-row band intersected with the
      // current clip, so only that band is rasterised.
      painter.setClipRect(QRect(0, top, window_->width(), kBorderBandRows), Qt::IntersectClip);
      painter.setPen(QPen(borderOuterColor_, 1));
      painter.drawRoundedRect(outer, kCornerRadius, kCornerRadius);
      painter.setPen(QPen(borderInnerColor_, 1));
      painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
      painter.restore();
    }
  }
}

void WindowEx::setHover(ControlButton button) {
  // Only a change repaints, and then only the caption strip.
  if (hover_ == button) return;
  hover_ = button;
  window_->update(captionRect());
}

void WindowEx::trigger(ControlButton button) {
  switch (button) {
    case ControlButton::Minimise:
      window_->showMinimized();
      break;
    case ControlButton::Maximise:
      if (window_->isMaximized()) {
        window_->showNormal();
      } else {
        window_->showMaximized();
      }
      break;
    case ControlButton::Close:
      window_->close();
      break;
    case ControlButton::None:
      break;
  }
}

bool WindowEx::handlePress(QMouseEvent* event) {
  // Only the left button is handled. Other buttons reach the window unchanged.
  if (event->button() != Qt::LeftButton) return false;
  const QPoint pos = event->position().toPoint();
  if (const ControlButton button = buttonAt(pos); button != ControlButton::None) {
    // A press on a caption button is only recorded; the action waits for the release.
    pressed_ = button;
    hover_ = button;
    window_->update(captionRect());
    return true;
  }
  QWindow* handle = window_->windowHandle();
  if (const Qt::Edges edges = edgesAt(pos); edges) {
    // The system resize is tried first. With no native handle, or when the platform refuses,
    // handleMove resizes by hand from the saved start geometry and pointer position.
    if (!handle || !handle->startSystemResize(edges)) {
      drag_ = Drag::Resize;
      dragEdges_ = edges;
      dragStartGlobal_ = event->globalPosition().toPoint();
      dragStartGeometry_ = window_->geometry();
    }
    return true;
  }
  // Caption dragging needs captionDragMode_ 1 and a window that is not maximised. The button test
  // runs earlier, so a press on a button never starts a move.
  if (showCaptionBar_ && captionDragMode_ == 1 && captionRect().contains(pos) && !window_->isMaximized()) {
    if (!handle || !handle->startSystemMove()) {
      drag_ = Drag::Move;
      dragStartGlobal_ = event->globalPosition().toPoint();
      dragStartGeometry_ = window_->geometry();
    }
    return true;
  }
  return false;
}

bool WindowEx::handleMove(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The offset is measured from the drag's start, not from the last move, so every step recomputes
  // the geometry from one fixed origin.
  const QPoint delta = event->globalPosition().toPoint() - dragStartGlobal_;
  switch (drag_) {
    case Drag::Move:
      window_->move(dragStartGeometry_.topLeft() + delta);
      return true;
    case Drag::Resize: {
      QRect g = dragStartGeometry_;
      const QSize least = window_->minimumSize();
      const QSize most = window_->maximumSize();
      if (dragEdges_ & Qt::LeftEdge) {
        // The left edge is clamped so the width (right + 1 - left) stays within the limits. With
        // right 499 and minimum width 100, left can go no further than 400.
        g.setLeft(std::clamp(g.left() + delta.x(), g.right() + 1 - most.width(), g.right() + 1 - least.width()));
      }
      if (dragEdges_ & Qt::RightEdge) {
        g.setRight(std::clamp(g.right() + delta.x(), g.left() - 1 + least.width(), g.left() - 1 + most.width()));
      }
      if (dragEdges_ & Qt::TopEdge) {
        g.setTop(std::clamp(g.top() + delta.y(), g.bottom() + 1 - most.height(), g.bottom() + 1 - least.height()));
      }
      if (dragEdges_ & Qt::BottomEdge) {
        g.setBottom(std::clamp(g.bottom() + delta.y(), g.top() - 1 + least.height(), g.top() - 1 + most.height()));
      }
      window_->setGeometry(g);
      return true;
    }
    case Drag::None:
      break;
  }
  setHover(buttonAt(pos));
  // While a caption button is held, the event is consumed and the cursor is left as it is.
  if (pressed_ != ControlButton::None) return true;
  if (const Qt::Edges edges = edgesAt(pos); edges) {
    window_->setCursor(CursorFor(edges));
  } else {
    window_->unsetCursor();
  }
  return false;
}

bool WindowEx::handleRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  // A release first ends any manual drag and triggers nothing.
  if (drag_ != Drag::None) {
    drag_ = Drag::None;
    return true;
  }
  if (pressed_ == ControlButton::None) return false;
  const ControlButton button = pressed_;
  pressed_ = ControlButton::None;
  // The action fires only if the release lands on the button that was pressed, so dragging off
  // cancels it.
  const bool over = buttonAt(event->position().toPoint()) == button;
  window_->update(captionRect());
  if (over) trigger(button);
  return true;
}

bool WindowEx::eventFilter(QObject* watched, QEvent* event) {
  // Events for any other object go to the base class filter.
  if (watched != window_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint:
      paintSurface();
      // The surface is drawn first; returning false lets the window's own paint handling draw over
      // it.
      return false;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      updateMask();
      window_->update();
      return false;
    case QEvent::Leave:
      setHover(ControlButton::None);
      if (drag_ == Drag::None) window_->unsetCursor();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A double click is handled like a press. When disabled_ is set, every mouse event passes
      // through unhandled.
      return !disabled_ && handlePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return !disabled_ && handleMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      return !disabled_ && handleRelease(static_cast<QMouseEvent*>(event));
    default:
      return false;
  }
}

}  // namespace quorvane
