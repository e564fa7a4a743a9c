// Reading a stored window: the part of Qt Designer's .ui format that stored
// windows use, read here rather than with QUiLoader. Linking Qt UiTools (and
// Qt OpenGL behind it) and running its form builder cost the start-up about
// 2.5 ms, a twentieth of what showing a bare window costs.
//
// Properties are applied as Qt's form builder applies them: in the order
// written, each widget's before its children are made; the top widget's
// geometry gives only its size; stdset="0" makes a dynamic property; an enum
// or a set goes through the property's own enumerator; a font carries only
// the attributes written; a palette sets only the roles written.
#include <QFont>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRect>
#include <QXmlStreamReader>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/button_ex.h"
#include "platform/form_host_state.h"
#include "platform/window_ex.h"

namespace quorvane::detail {
namespace {

// The widget classes a stored window may use.
QWidget* MakeWidget(QStringView className, QWidget* parent) {
  if (className == u"QWidget") return new QWidget(parent);
  if (className == u"QLineEdit") return new QLineEdit(parent);
  if (className == u"QPlainTextEdit") return new QPlainTextEdit(parent);
  if (className == u"WindowEx") return new WindowEx(parent);
  if (className == u"ButtonEx") return new ButtonEx(parent);
  return nullptr;
}

class LayoutReader {
 public:
  explicit LayoutReader(const QByteArray& layout) : xml_(layout) {}

  QWidget* Read() {
    if (!xml_.readNextStartElement() || xml_.name() != u"ui") return nullptr;
    std::unique_ptr<QWidget> window;
    QStringList tabStops;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"widget" && !window) {
        window.reset(ReadWidget(nullptr));
        if (!window) return nullptr;
      } else if (xml_.name() == u"tabstops") {
        while (xml_.readNextStartElement()) {
          if (xml_.name() != u"tabstop") return nullptr;
          tabStops << xml_.readElementText();
        }
      } else if (xml_.name() == u"class" || xml_.name() == u"customwidgets" || xml_.name() == u"resources" ||
                 xml_.name() == u"connections") {
        xml_.skipCurrentElement();
      } else {
        return nullptr;
      }
    }
    if (xml_.hasError() || !window) return nullptr;
    QWidget* previous = nullptr;
    for (const QString& name : tabStops) {
      QWidget* unit = window->findChild<QWidget*>(name);
      if (!unit) continue;
      if (previous) QWidget::setTabOrder(previous, unit);
      previous = unit;
    }
    return window.release();
  }

 private:
  // The <widget> at the reader, with its children; null when it cannot be
  // built (what was made of it is deleted).
  QWidget* ReadWidget(QWidget* parent) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    std::unique_ptr<QWidget> widget(MakeWidget(attributes.value(QStringLiteral("class")), parent));
    if (!widget) return nullptr;
    widget->setObjectName(attributes.value(QStringLiteral("name")).toString());
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"property") {
        if (!ReadProperty(widget.get(), parent == nullptr)) return nullptr;
      } else if (xml_.name() == u"widget") {
        if (!ReadWidget(widget.get())) return nullptr;
      } else {
        return nullptr;
      }
    }
    return xml_.hasError() ? nullptr : widget.release();
  }

  bool ReadProperty(QWidget* widget, bool topWidget) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    const QByteArray name = attributes.value(QStringLiteral("name")).toUtf8();
    const bool standard = attributes.value(QStringLiteral("stdset")) != u"0";
    if (!xml_.readNextStartElement()) return false;
    QMetaProperty meta;
    if (standard) {
      const int index = widget->metaObject()->indexOfProperty(name.constData());
      if (index >= 0) meta = widget->metaObject()->property(index);
    }
    const std::optional<QVariant> value = ReadValue(meta);
    if (!value || xml_.readNextStartElement()) return false;  // one value, nothing after it
    if (topWidget && name == "geometry") {
      widget->resize(value->toRect().size());
    } else {
      widget->setProperty(name.constData(), *value);
    }
    return true;
  }

  // The value element at the reader; nothing when it is not one of the kinds
  // read, or malformed.
  std::optional<QVariant> ReadValue(const QMetaProperty& meta) {
    const QStringView kind = xml_.name();
    if (kind == u"bool") return QVariant(xml_.readElementText() == u"true");
    if (kind == u"number") return Number<int>();
    if (kind == u"uInt") return Number<uint>();
    if (kind == u"string") return QVariant(xml_.readElementText());
    if (kind == u"stringlist") {
      QStringList list;
      while (xml_.readNextStartElement()) {
        if (xml_.name() != u"string") return std::nullopt;
        list << xml_.readElementText();
      }
      return QVariant(list);
    }
    if (kind == u"rect") return Rect();
    if (kind == u"color") return Color();
    if (kind == u"font") return Font();
    if (kind == u"palette") return Palette();
    if (kind == u"enum" || kind == u"set") {
      if (!meta.isValid() || !meta.isEnumType()) return std::nullopt;
      const QByteArray keys = xml_.readElementText().toUtf8();
      bool ok = false;
      const QMetaEnum enumerator = meta.enumerator();
      const int number =
          kind == u"enum" ? enumerator.keyToValue(keys.constData(), &ok) : enumerator.keysToValue(keys.constData(), &ok);
      if (!ok) return std::nullopt;
      return QVariant(number);
    }
    return std::nullopt;
  }

  template <typename T>
  std::optional<QVariant> Number() {
    bool ok = false;
    const QString text = xml_.readElementText();
    const T number = std::is_signed_v<T> ? static_cast<T>(text.toInt(&ok)) : static_cast<T>(text.toUInt(&ok));
    if (!ok) return std::nullopt;
    return QVariant::fromValue(number);
  }

  // The children of the element at the reader as name and whole number, for
  // <rect>, <color> and the like.
  std::optional<QList<std::pair<QString, int>>> Fields() {
    QList<std::pair<QString, int>> fields;
    while (xml_.readNextStartElement()) {
      const QString name = xml_.name().toString();
      bool ok = false;
      const QString text = xml_.readElementText();
      int number = text.toInt(&ok);
      if (!ok && (text == u"true" || text == u"false")) {
        number = text == u"true";
        ok = true;
      }
      if (!ok) return std::nullopt;
      fields.append({name, number});
    }
    return fields;
  }

  std::optional<QVariant> Rect() {
    const auto fields = Fields();
    if (!fields) return std::nullopt;
    QRect rect;
    for (const auto& [name, number] : *fields) {
      if (name == u"x") {
        rect.moveLeft(number);
      } else if (name == u"y") {
        rect.moveTop(number);
      } else if (name == u"width") {
        rect.setWidth(number);
      } else if (name == u"height") {
        rect.setHeight(number);
      } else {
        return std::nullopt;
      }
    }
    return QVariant(rect);
  }

  std::optional<QColor> ColorValue() {
    const QStringView alpha = xml_.attributes().value(QStringLiteral("alpha"));
    const auto fields = Fields();
    if (!fields) return std::nullopt;
    QColor color(0, 0, 0);
    for (const auto& [name, number] : *fields) {
      if (name == u"red") {
        color.setRed(number);
      } else if (name == u"green") {
        color.setGreen(number);
      } else if (name == u"blue") {
        color.setBlue(number);
      } else {
        return std::nullopt;
      }
    }
    if (!alpha.isEmpty()) color.setAlpha(alpha.toInt());
    return color;
  }

  std::optional<QVariant> Color() {
    const std::optional<QColor> color = ColorValue();
    if (!color) return std::nullopt;
    return QVariant(*color);
  }

  // Only the attributes written are set, so that the rest still follow the
  // widget's parent.
  std::optional<QVariant> Font() {
    QFont font;
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      const QString text = xml_.readElementText();
      const bool flag = text == u"true";
      if (name == u"family") {
        if (!text.isEmpty()) font.setFamily(text);
      } else if (name == u"pointsize") {
        if (text.toInt() > 0) font.setPointSize(text.toInt());
      } else if (name == u"italic") {
        font.setItalic(flag);
      } else if (name == u"bold") {
        font.setBold(flag);
      } else if (name == u"underline") {
        font.setUnderline(flag);
      } else if (name == u"strikeout") {
        font.setStrikeOut(flag);
      } else if (name == u"kerning") {
        font.setKerning(flag);
      } else {
        return std::nullopt;
      }
    }
    return QVariant(font);
  }

  // Solid brushes by colour group and role.
  std::optional<QVariant> Palette() {
    QPalette palette;
    while (xml_.readNextStartElement()) {
      QPalette::ColorGroup group;
      if (xml_.name() == u"active") {
        group = QPalette::Active;
      } else if (xml_.name() == u"inactive") {
        group = QPalette::Inactive;
      } else if (xml_.name() == u"disabled") {
        group = QPalette::Disabled;
      } else {
        return std::nullopt;
      }
      while (xml_.readNextStartElement()) {
        if (xml_.name() != u"colorrole") return std::nullopt;
        const QByteArray roleName = xml_.attributes().value(QStringLiteral("role")).toLatin1();
        bool known = false;
        const int role = QMetaEnum::fromType<QPalette::ColorRole>().keyToValue(roleName.constData(), &known);
        if (!known || !xml_.readNextStartElement() || xml_.name() != u"brush" ||
            xml_.attributes().value(QStringLiteral("brushstyle")) != u"SolidPattern" || !xml_.readNextStartElement() ||
            xml_.name() != u"color") {
          return std::nullopt;
        }
        const std::optional<QColor> color = ColorValue();
        if (!color || xml_.readNextStartElement() /* more in <brush> */) return std::nullopt;
        if (xml_.readNextStartElement() /* more in <colorrole> */) return std::nullopt;
        palette.setBrush(group, static_cast<QPalette::ColorRole>(role), QBrush(*color));
      }
    }
    return QVariant(palette);
  }

  QXmlStreamReader xml_;
};

}  // namespace

QWidget* ReadStoredLayout(const QByteArray& layout) { return LayoutReader(layout).Read(); }

}  // namespace quorvane::detail
