// WindowEx, the kit's skinned frame. It sits hidden in a window and, once
// attached, takes the place of the window's native caption and border: the
// window becomes frameless with slightly rounded corners, and the frame draws
// its surface (background picture, caption bar with icon, title and the
// minimise, maximise/restore and close buttons, two-colour border) and
// handles the mouse on it: a drag on the caption bar moves the window, a drag
// on an edge or corner resizes it (the window's units keep their places).
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>

namespace quorvane {

class WindowEx : public QWidget {
  Q_OBJECT
  // Kit properties by number. Pictures are named by path (":/..." for a Qt
  // resource) and read with LoadPicture (platform/forms/picture_pixels.h).
  Q_PROPERTY(int frameStyle MEMBER frameStyle_)                 // 0: thin two-colour border
  Q_PROPERTY(QColor borderOuterColor MEMBER borderOuterColor_)  // 1
  Q_PROPERTY(QColor borderInnerColor MEMBER borderInnerColor_)  // 2
  Q_PROPERTY(QString backgroundImage MEMBER backgroundImage_)   // 4
  Q_PROPERTY(int backgroundMode MEMBER backgroundMode_)         // 5: own size from top-left
  // 6: the skin packs of the minimise, maximise and close buttons, each a
  // folder of pictures normal, hover, pressed (the maximise pack adds
  // restore_normal, restore_hover, restore_pressed), each a pixel file
  // (normal.pixels) or else a PNG (normal.png).
  Q_PROPERTY(QStringList controlButtonSkins MEMBER controlButtonSkins_)
  Q_PROPERTY(bool showIcon MEMBER showIcon_)               // 7
  Q_PROPERTY(bool showTitle MEMBER showTitle_)             // 8
  Q_PROPERTY(bool showCaptionBar MEMBER showCaptionBar_)   // 9
  Q_PROPERTY(bool resizable MEMBER resizable_)             // 10
  Q_PROPERTY(int captionDragMode MEMBER captionDragMode_)  // 11: 1 moves the window
  Q_PROPERTY(bool layered MEMBER layered_)                 // 14
  Q_PROPERTY(int opacity MEMBER opacity_)                  // 15: used when layered
  Q_PROPERTY(QColor titleColor MEMBER titleColor_)         // 17
  Q_PROPERTY(int elementOpacity MEMBER elementOpacity_)    // 19: the drawn caption elements
  Q_PROPERTY(QString frameIcon MEMBER frameIcon_)          // 24: drawn at 16 x 16
  Q_PROPERTY(QString frameTitle MEMBER frameTitle_)        // 25
  Q_PROPERTY(bool disabled MEMBER disabled_)               // 27: no mouse handling

 public:
  // Drawing metrics of the frame.
  static constexpr int kCaptionHeight = 30;
  static constexpr int kCornerRadius = 5;
  static constexpr int kResizeMargin = 5;
  static constexpr QSize kSmallButton{28, 20};
  static constexpr QSize kCloseButton{39, 20};

  enum class ControlButton { None = -1, Minimise = 0, Maximise = 1, Close = 2 };

  explicit WindowEx(QWidget* parent = nullptr);
  ~WindowEx() override;

  // Takes over the frame of the window this unit lies in. Call once, after
  // the properties are set and before the window is shown.
  void attachToWindow();

  // Where a control button lies in window coordinates.
  QRect controlButtonRect(ControlButton button) const;
  // The caption bar in window coordinates.
  QRect captionRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Skin {
    std::array<QImage, 3> normal;   // normal, hover, pressed
    std::array<QImage, 3> restore;  // the maximise pack's restore set
  };

  void loadPictures();
  void paintSurface();
  void updateMask();
  Qt::Edges edgesAt(const QPoint& pos) const;
  ControlButton buttonAt(const QPoint& pos) const;
  void setHover(ControlButton button);
  void trigger(ControlButton button);
  bool handlePress(QMouseEvent* event);
  bool handleMove(QMouseEvent* event);
  bool handleRelease(QMouseEvent* event);

  int frameStyle_ = 0;
  QColor borderOuterColor_ = QColor(128, 128, 128, 150);
  QColor borderInnerColor_ = QColor(255, 255, 255, 140);
  QString backgroundImage_;
  int backgroundMode_ = 0;
  QStringList controlButtonSkins_;
  bool showIcon_ = true;
  bool showTitle_ = true;
  bool showCaptionBar_ = true;
  bool resizable_ = true;
  int captionDragMode_ = 1;
  bool layered_ = false;
  int opacity_ = 255;
  QColor titleColor_ = Qt::black;
  int elementOpacity_ = 255;
  QString frameIcon_;
  QString frameTitle_;
  bool disabled_ = false;

  QPointer<QWidget> window_;
  QImage background_;
  QImage icon_;
  std::array<Skin, 3> skins_;
  ControlButton hover_ = ControlButton::None;
  ControlButton pressed_ = ControlButton::None;

  // A move or resize that the frame carries out itself, where the window
  // system offers none.
  enum class Drag { None, Move, Resize };
  Drag drag_ = Drag::None;
  Qt::Edges dragEdges_;
  QPoint dragStartGlobal_;
  QRect dragStartGeometry_;
};

}  // namespace quorvane
