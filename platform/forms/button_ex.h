// ButtonEx, the kit's skinned push button.
//
// Raises event 0 (its click) when the left button is pressed on it and
// released over it; a release elsewhere raises nothing. It never takes the
// keyboard focus, so Tab skips it and Enter or Space never press it.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quorvane {

class ButtonEx : public QAbstractButton {
  Q_OBJECT
  // Kit property 0: the text drawn on the button.
  Q_PROPERTY(QString caption READ caption WRITE setCaption)
  // Kit property 1: the skin; 101 (and any value not known) is the built-in
  // skin, drawn for the states normal, hover, pressed and disabled.
  Q_PROPERTY(int skin READ skin WRITE setSkin)
  // Kit property 3: the caption's colour.
  Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
  // Kit property 5: 0 (transparent) to 255 (opaque).
  Q_PROPERTY(int opacity READ opacity WRITE setOpacity)
  // Kit property 7: a disabled button is drawn greyed and raises nothing.
  Q_PROPERTY(bool disabled READ disabled WRITE setDisabled)

 public:
  static constexpr int kBuiltInSkin = 101;

  explicit ButtonEx(QWidget* parent = nullptr);

  QString caption() const { return text(); }
  void setCaption(const QString& caption);
  int skin() const { return skin_; }
  void setSkin(int skin);
  QColor textColor() const { return textColor_; }
  void setTextColor(const QColor& color);
  int opacity() const { return opacity_; }
  void setOpacity(int opacity);
  bool disabled() const { return !isEnabled(); }

  QSize sizeHint() const override;

 signals:
  // The kit's events: 0 is the click.
  void unitEvent(int eventNumber);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int skin_ = kBuiltInSkin;
  QColor textColor_ = Qt::black;
  int opacity_ = 255;
};

}  // namespace quorvane
