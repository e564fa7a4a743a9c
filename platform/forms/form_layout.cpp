// Building a stored window: the Qt Designer layout through QUiLoader with the
// kit's custom widgets, then the run time's own settings on top.
#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QUiLoader>
#include <QWindow>
#include <QXmlStreamReader>
#include <memory>

#include "platform/forms/button_ex.h"
#include "platform/forms/form_host_state.h"
#include "platform/forms/picture_pixels.h"
#include "platform/forms/window_ex.h"
#include "platform/forms/window_placement.h"

namespace quorvane::detail {
namespace {

// The stored layout's widgets, with the kit's units among them.
class KitLoader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (className == u"WindowEx") {
      widget = new WindowEx(parent);
    } else if (className == u"ButtonEx") {
      widget = new ButtonEx(parent);
    } else {
      return QUiLoader::createWidget(className, parent, name);
    }
    widget->setObjectName(name);
    return widget;
  }
};

// QUiLoader's constructor loads every Qt Designer plugin on the library path
// at once (Debian's brings Qt Quick and QML with it: some 5 MiB and tens of
// milliseconds before the first frame). Stored windows use Qt's own widgets and
// the kit's only, so the loader is made while the library path is empty, and
// the path is put back right after.
std::unique_ptr<KitLoader> MakeKitLoader() {
  const QStringList paths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  auto loader = std::make_unique<KitLoader>();
  QCoreApplication::setLibraryPaths(paths);
  return loader;
}

bool BoolSetting(const QWidget* widget, const char* name, bool fallback) {
  const QVariant value = widget->property(name);
  return value.isValid() ? value.toBool() : fallback;
}

int IntSetting(const QWidget* widget, const char* name, int fallback) {
  const QVariant value = widget->property(name);
  return value.isValid() ? value.toInt() : fallback;
}

bool IsTabStop(const QWidget* widget, const QWidget* window) {
  return widget != window && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
         widget->isVisibleTo(window);
}

// The next tab stop after `from` in the window's focus chain, wrapping round.
QWidget* NextTabStop(QWidget* window, QWidget* from) {
  for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
    if (IsTabStop(w, window)) return w;
  }
  return nullptr;
}

// Font height in pixels and the faces to try after the stored one; the
// selection hidden while the unit has no focus.
void ApplyUnitSettings(QWidget* unit) {
  const QVariant pixelSize = unit->property("fontPixelSize");
  const QVariant fallbacks = unit->property("fontFallbackFamilies");
  if (pixelSize.isValid() || fallbacks.isValid()) {
    QFont font = unit->font();
    if (pixelSize.isValid()) font.setPixelSize(pixelSize.toInt());
    if (fallbacks.isValid()) {
      QStringList families = font.families();
      if (families.isEmpty()) families << font.family();
      for (const QString& family : fallbacks.toStringList()) {
        if (!families.contains(family)) families << family;
      }
      font.setFamilies(families);
    }
    unit->setFont(font);
  }
  if (BoolSetting(unit, "hideSelection", false)) {
    QPalette palette = unit->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    unit->setPalette(palette);
  }
}

// The window icon from its pictures (iconPictures), one per size.
void ApplyWindowIcon(QWidget* window) {
  const QVariant pictures = window->property("iconPictures");
  if (!pictures.isValid()) return;
  QIcon icon;
  for (const QString& path : pictures.toStringList()) {
    const QImage picture = LoadPicture(path);
    if (!picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
  }
  if (!icon.isNull()) window->setWindowIcon(icon);
}

// The window's native frame as its settings ask for it (the kit's frame, when
// attached, replaces it).
void ApplyWindowFlags(QWidget* window) {
  Qt::WindowFlags flags = BoolSetting(window, "showInTaskbar", true) ? Qt::Window : Qt::Tool;
  if (IntSetting(window, "borderStyle", 2) == 0) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (BoolSetting(window, "controlBox", true)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (BoolSetting(window, "minButton", false)) flags |= Qt::WindowMinimizeButtonHint;
    if (BoolSetting(window, "maxButton", false)) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (BoolSetting(window, "topMost", false)) flags |= Qt::WindowStaysOnTopHint;
  window->setWindowFlags(flags);
}

// The run time's keys and mouse on a window: Esc closes it (escCloses),
// Enter in a one-line box moves the focus on (enterMovesFocus), a drag on the
// bare surface moves it (dragAnywhere).
class WindowKeys : public QObject {
 public:
  explicit WindowKeys(QWidget* window)
      : QObject(window),
        window_(window),
        escCloses_(BoolSetting(window, "escCloses", true)),
        enterMovesFocus_(BoolSetting(window, "enterMovesFocus", false)),
        dragAnywhere_(BoolSetting(window, "dragAnywhere", false)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return keyPress(watched, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        return watched == window_ && dragAnywhere_ && mouse(static_cast<QMouseEvent*>(event));
      default:
        return false;
    }
  }

 private:
  bool keyPress(QObject* watched, QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape && escCloses_) {
      window_->close();
      return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && enterMovesFocus_ && qobject_cast<QLineEdit*>(watched)) {
      if (QWidget* next = NextTabStop(window_, static_cast<QWidget*>(watched))) next->setFocus(Qt::TabFocusReason);
      return true;
    }
    return false;
  }

  bool mouse(QMouseEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton) return false;
        if (window_->windowHandle() && window_->windowHandle()->startSystemMove()) return true;
        moving_ = true;
        startGlobal_ = event->globalPosition().toPoint();
        startPos_ = window_->pos();
        return true;
      case QEvent::MouseMove:
        if (!moving_) return false;
        window_->move(startPos_ + event->globalPosition().toPoint() - startGlobal_);
        return true;
      default:
        if (!moving_ || event->button() != Qt::LeftButton) return false;
        moving_ = false;
        return true;
    }
  }

  QWidget* window_;
  bool escCloses_;
  bool enterMovesFocus_;
  bool dragAnywhere_;
  bool moving_ = false;
  QPoint startGlobal_;
  QPoint startPos_;
};

}  // namespace

std::optional<std::uint32_t> StoredWindowId(const QByteArray& layout) {
  QXmlStreamReader xml(layout);
  if (!xml.readNextStartElement() || xml.name() != u"ui") return std::nullopt;
  while (xml.readNextStartElement()) {
    if (xml.name() != u"widget") {
      xml.skipCurrentElement();
      continue;
    }
    while (xml.readNextStartElement()) {
      if (xml.name() == u"property" && xml.attributes().value(QStringLiteral("name")) == u"windowId" &&
          xml.readNextStartElement()) {
        bool ok = false;
        const uint id = xml.readElementText().trimmed().toUInt(&ok, 0);
        if (ok && !xml.hasError()) return id;
        return std::nullopt;
      }
      xml.skipCurrentElement();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

QWidget* BuildStoredWindow(const QByteArray& layout) {
  QByteArray bytes = layout;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const std::unique_ptr<KitLoader> loader = MakeKitLoader();
  loader->setLanguageChangeEnabled(false);
  QWidget* window = loader->load(&buffer);
  if (!window) return nullptr;

  ApplyUnitSettings(window);
  const QList<QWidget*> units = window->findChildren<QWidget*>();
  for (QWidget* unit : units) ApplyUnitSettings(unit);
  ApplyWindowFlags(window);
  ApplyWindowIcon(window);

  auto* keys = new WindowKeys(window);
  window->installEventFilter(keys);
  for (QWidget* unit : units) unit->installEventFilter(keys);

  for (WindowEx* frame : window->findChildren<WindowEx*>()) frame->attachToWindow();
  window->setAttribute(Qt::WA_DeleteOnClose);
  return window;
}

void PlaceAndShowWindow(QWidget* window) {
  if (IntSetting(window, "startPosition", 1) == 1) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      const WindowOrigin origin = CentredOrigin(area.width(), area.height(), window->width(), window->height());
      window->move(area.x() + origin.left, area.y() + origin.top);
    }
  }
  window->show();
  window->raise();
  window->activateWindow();
  if (QWidget* first = NextTabStop(window, window)) first->setFocus(Qt::OtherFocusReason);
}

}  // namespace quorvane::detail
