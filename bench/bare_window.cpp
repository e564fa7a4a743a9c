// The start-up benchmark's yardstick: a bare Qt Widgets program that shows
// the same three boxes as the main window (the name box, the button with its
// caption, the output box; same places, sizes and faces), centred, and closes
// itself once its first frame is painted. No run time, stored layout, kit,
// frame or pictures.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
 public:
  BareWindow() {
    resize(538, 776);
    QFont kai;
    kai.setFamilies({QStringLiteral("楷体"), QStringLiteral("AR PL UKai CN")});

    auto* name = new QLineEdit(this);
    name->setGeometry(201, 137, 213, 32);
    kai.setPixelSize(19);
    name->setFont(kai);

    auto* button = new QPushButton(QStringLiteral("点击生成藏头诗"), this);
    button->setGeometry(120, 181, 312, 27);
    button->setFocusPolicy(Qt::NoFocus);

    auto* output = new QPlainTextEdit(this);
    output->setGeometry(122, 220, 313, 375);
    kai.setPixelSize(24);
    output->setFont(kai);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!painted_) QTimer::singleShot(0, this, &QWidget::close);
    painted_ = true;
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  window.move(screen.center() - window.rect().center());
  window.show();
  return QApplication::exec();
}
