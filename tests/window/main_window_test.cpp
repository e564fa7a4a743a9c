// The main window as the run time builds it from the embedded layout: what
// the layout carries, the start state, keys, the button's click, the frame's
// mouse handling, the control texts and the message-box hook. Offscreen.
#include "poem_window/main_window.h"

#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "offscreen_notices.h"
#include "platform/automation/automation.h"
#include "platform/forms/button_ex.h"
#include "platform/forms/form_host.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/window_ex.h"
#include "platform/forms/window_placement.h"

namespace quorvane {
namespace {

// Counts how often the bound handler ran; init sets it back to zero before each test, so every
// test sees only its own clicks.
int g_clicks = 0;
// TestImage binds this in place of the program's own handler, so a test can tell from the count
// alone whether the button's event fired.
void CountClick() { ++g_clicks; }

// Shorthand for comparing against text in the encoding that the control calls read and write.
GbkText Gbk(const QString& text) { return QStringToGbk(text); }

// Types `text` into `widget` key by key, as an input method would hand over
// characters that have no key of their own.
void Type(QWidget* widget, const QString& text) {
  // Each character goes out as a separate click with no key code and only its text, so the widget
  // receives it as typed text rather than as a key it could act on.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The real layout with the button bound to a counting handler.
ProgramImage TestImage(const std::string& layout = kMainWindowLayout) {
  // Starts from the program's own image and changes two things. The layout list is replaced by the
  // one layout given, which lets a test load a changed copy from a file path. The first event
  // binding's handler becomes CountClick. at(0) throws if the image has no bindings.
  ProgramImage image = PoemProgramImage();
  image.layouts = {layout};
  image.eventBindings.at(0).handler = CountClick;
  return image;
}

// Opens the layout name as a file path. If it cannot be opened, the empty array makes every
// contains() check in ChangedLayout fail, so the caller gets an empty path.
QByteArray StoredLayout() {
  QFile file(QString::fromLatin1(kMainWindowLayout));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test loads the window afresh through the host, and cleanup releases it, so no window, hook
// or click count carries over from one test to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // These point at widgets owned by the loaded window. Load sets them, and they dangle once
  // cleanup releases the host, so only a test that called Load may use them.
  QWidget* window_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  ButtonEx* button_ = nullptr;
  WindowEx* frame_ = nullptr;

  // Runs the start-up steps in the program's order: install the image, initialise the host, then
  // load the start window. The controls are then looked up by their stored object names. Waiting
  // for activation lets the focus and key tests expect keyboard input to reach the window.
  void Load(const std::string& layout = kMainWindowLayout) {
    InstallProgramImage(TestImage(layout));
    HostService(HostServiceCode::InitializeHost);
    LoadStartWindow(kMainWindowId);
    window_ = FindLoadedWindow(kMainWindowId);
    QVERIFY(window_);
    name_ = window_->findChild<QLineEdit*>(QStringLiteral("编辑框推荐"));
    output_ = window_->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"));
    button_ = window_->findChild<ButtonEx*>(QStringLiteral("按钮EX1"));
    frame_ = window_->findChild<WindowEx*>(QStringLiteral("Quorvane藏头诗制作"));
    QVERIFY(name_ && output_ && button_ && frame_);
    QVERIFY(QTest::qWaitForWindowActive(window_));
  }

  // A layout with some settings changed, written to a temporary file.
  std::string ChangedLayout(const QTemporaryDir& dir, const QList<std::pair<QByteArray, QByteArray>>& changes) {
    QByteArray layout = StoredLayout();
    for (const auto& [from, to] : changes) {
      if (!layout.contains(from)) return {};
      layout.replace(from, to);
    }
    const QString path = dir.filePath(QStringLiteral("changed.ui"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(layout) != layout.size()) return {};
    return path.toStdString();
  }

  // Builds the exact text of a stored dynamic property, including the newline and the three-space
  // indent, so a replacement matches only if the file is formatted that way. For example,
  // Setting("topMost", "bool", "false") gives <property name="topMost" stdset="0"> and then, on
  // the next line, <bool>false</bool>.
  static QByteArray Setting(const char* name, const char* kind, const char* value) {
    return QByteArray("<property name=\"") + name + "\" stdset=\"0\">\n   <" + kind + ">" + value + "</" + kind + ">";
  }

 private slots:
  void initTestCase() { test::QuietOffscreenNotices(); }

  // Qt Test calls init before every test function, so each one starts with no clicks counted and
  // no message-box hook installed.
  void init() {
    g_clicks = 0;
    SetMessageBoxHook({});
  }

  // Releasing the host here lets the next test's Load start from nothing. The hook is cleared too,
  // so a hook whose lambda captured a finished test's locals by reference does not stay installed.
  void cleanup() {
    ReleaseHost();
    window_ = nullptr;
    SetMessageBoxHook({});
  }

  // Each row names a unit by its id and gives what the layout must produce for it: object name,
  // class with namespace, place within the window, and whether Tab can reach it.
  void unitsReadBack_data() {
    QTest::addColumn<uint>("unitId");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("tabStop");
    QTest::newRow("button") << uint(0x1601000A) << "按钮EX1"
                            << "quorvane::ButtonEx" << QRect(120, 181, 312, 27) << false;
    QTest::newRow("output box") << uint(0x16010008) << "编辑框2"
                                << "QPlainTextEdit" << QRect(122, 220, 313, 375) << true;
    QTest::newRow("name box") << uint(0x16010007) << "编辑框推荐"
                              << "QLineEdit" << QRect(201, 137, 213, 32) << true;
    QTest::newRow("frame") << uint(0x16010003) << "Quorvane藏头诗制作"
                           << "quorvane::WindowEx" << QRect(0, 0, 60, 60) << false;
  }

  // The unit is found through the host by id rather than by name, so this also checks that the id
  // and the name point at the same widget. The meta-object's class name includes the namespace,
  // hence quorvane::ButtonEx.
  void unitsReadBack() {
    QFETCH(uint, unitId);
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(bool, tabStop);
    Load();
    QWidget* unit = FindUnit(kMainWindowId, unitId);
    QVERIFY(unit);
    QCOMPARE(unit->objectName(), objectName);
    QCOMPARE(QString::fromLatin1(unit->metaObject()->className()), className);
    QCOMPARE(unit->geometry(), geometry);
    QCOMPARE(unit->parentWidget(), window_);
    // Only the TabFocus bit is tested, so a unit that takes focus by click but not by Tab counts
    // as no tab stop.
    QCOMPARE(bool(unit->focusPolicy() & Qt::TabFocus), tabStop);
  }

  // Checks the top-level window the layout describes: its size, frameless flags, icon sizes, child
  // stacking, and the settings carried by the button and the frame.
  void windowReadBack() {
    Load();
    QCOMPARE(window_->objectName(), QStringLiteral("窗口"));
    QCOMPARE(window_->property("windowId").toUInt(), 0x52010001u);
    QCOMPARE(window_->size(), QSize(538, 776));
    QCOMPARE(window_->windowTitle(), QString());
    QVERIFY(window_->isWindow());
    QVERIFY(window_->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(window_->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(window_->windowType(), Qt::Window);  // its own taskbar entry
    QVERIFY(window_->isVisible());
    // The frame unit exists but is hidden, and it still answers the property queries below, which
    // is how its border and caption settings are checked.
    QVERIFY(!frame_->isVisible());
    QVERIFY(button_->isVisible());

    const QList<QSize> iconSizes = window_->windowIcon().availableSizes();
    QVERIFY2(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(48, 48)), "window icon sizes");

    // Stacking follows the stored order, the button on top.
    QList<QWidget*> stacked;
    // children() lists widgets in stacking order from back to front, so the last one is drawn on
    // top.
    for (QObject* child : window_->children()) {
      if (auto* w = qobject_cast<QWidget*>(child)) stacked << w;
    }
    // There are four widgets in all, the three controls and the frame that Load found, and nothing
    // else.
    QCOMPARE(stacked.size(), 4);
    QCOMPARE(stacked.last(), static_cast<QWidget*>(button_));

    QCOMPARE(button_->caption(), QStringLiteral("点击生成藏头诗"));
    QCOMPARE(button_->skin(), ButtonEx::kBuiltInSkin);
    QCOMPARE(frame_->property("frameTitle").toString(), QStringLiteral("Quorvane藏头诗制作 1.0"));
    // rgba() gives the colour as a QRgb with the alpha in the top byte, so both colours are
    // checked together with their transparency.
    QCOMPARE(frame_->property("borderOuterColor").value<QColor>().rgba(), 0x96808080u);
    QCOMPARE(frame_->property("borderInnerColor").value<QColor>().rgba(), 0x8CFFFFFFu);
    QCOMPARE(frame_->property("captionDragMode").toInt(), 1);
    QVERIFY(frame_->property("resizable").toBool());
  }

  void editBoxesReadBack_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("name box") << "编辑框推荐" << 19;
    QTest::newRow("output box") << "编辑框2" << 24;
  }

  void editBoxesReadBack() {
    QFETCH(QString, box);
    QFETCH(int, pixelSize);
    Load();
    QWidget* unit = window_->findChild<QWidget*>(box);
    QVERIFY(unit);
    // The requested family is compared first. QFontInfo then gives the family actually resolved,
    // which depends on the fonts installed where the test runs.
    QCOMPARE(unit->font().families().value(0), QStringLiteral("楷体"));
    QCOMPARE(unit->font().pixelSize(), pixelSize);
    QVERIFY(!unit->font().bold() && !unit->font().italic());
    QCOMPARE(QFontInfo(unit->font()).family(), QStringLiteral("AR PL UKai CN"));
    QCOMPARE(unit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    QCOMPARE(unit->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    QVERIFY(unit->isEnabled());
  }

  void editBoxSettings() {
    Load();
    QVERIFY(!name_->isReadOnly());
    QVERIFY(name_->hasFrame());
    QCOMPARE(name_->echoMode(), QLineEdit::Normal);
    QVERIFY(!output_->isReadOnly());
    QVERIFY(output_->tabChangesFocus());
    QCOMPARE(output_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(output_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(output_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(output_->frameShadow(), QFrame::Sunken);
  }

  // The window is 538 by 776, and each origin is half of the screen size minus the window size.
  // For 1920 by 1080 that gives (1920 - 538) / 2 = 691 and (1080 - 776) / 2 = 152. For a height of
  // 767 the rest is -9, and -9 / 2 = -4 because integer division truncates toward zero; flooring
  // would give -5.
  void centringFormula_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("1024x768, taller than the screen") << QSize(1024, 768) << QPoint(243, -4);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(691, 152);
    QTest::newRow("odd negative rest truncates toward zero") << QSize(1023, 767) << QPoint(242, -4);
    QTest::newRow("narrower and lower") << QSize(500, 500) << QPoint(-19, -138);
    QTest::newRow("exact fit") << QSize(538, 776) << QPoint(0, 0);
  }

  // Tests the formula alone, with no window, so the rows can cover screen sizes the offscreen
  // platform does not have.
  void centringFormula() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, origin);
    const WindowOrigin got = CentredOrigin(screen.width(), screen.height(), 538, 776);
    QCOMPARE(QPoint(got.left, got.top), origin);
  }

  void startState() {
    Load();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const WindowOrigin origin = CentredOrigin(screen.width(), screen.height(), 538, 776);
    // The origin is relative to the screen, so the screen's top-left corner is added to get the
    // window's position.
    QCOMPARE(window_->pos(), screen.topLeft() + QPoint(origin.left, origin.top));
    // QTRY is needed because focus arrives through events after the window becomes active, not at
    // the moment Load returns.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QCOMPARE(ReadControlProperty(kMainWindowId, kNameBoxId, kPropertyText), GbkText());
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText), GbkText());
    QCOMPARE(name_->cursorPosition(), 0);
    QVERIFY(!name_->hasSelectedText());
  }

  // The output box has tabChangesFocus set, so Tab leaves it instead of inserting a tab. The
  // button is no tab stop, so the chain holds only the two boxes, and Shift+Tab from the name box
  // wraps round to the output box.
  void tabMovesBetweenTheBoxes() {
    Load();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QTest::keyClicks(name_, QStringLiteral("ab"));
    QTest::keyClick(name_, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(output_));
    QTest::keyClicks(output_, QStringLiteral("cd"));
    QTest::keyClick(output_, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QTest::keyClick(name_, Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(output_));
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so both forms are tried.
    QTest::keyClick(output_, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QCOMPARE(ReadControlProperty(kMainWindowId, kNameBoxId, kPropertyText), GbkText("ab"));
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText), GbkText("cd"));
    QCOMPARE(g_clicks, 0);
  }

  // Sends both Return and keypad Enter. Neither may fire the button, move focus or close the
  // window, and the typed text stays as it was.
  void enterInTheNameBoxDoesNothing() {
    Load();
    Type(name_, QStringLiteral("王"));
    QTest::keyClick(name_, Qt::Key_Return);
    QTest::keyClick(name_, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(g_clicks, 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QCOMPARE(ReadControlProperty(kMainWindowId, kNameBoxId, kPropertyText), Gbk(QStringLiteral("王")));
    QVERIFY(FindLoadedWindow(kMainWindowId));
  }

  // A line break typed in the output box comes back through the control call as CR LF, though the
  // widget itself holds a bare line break.
  void enterInTheOutputBoxBreaksTheLine() {
    Load();
    output_->setFocus();
    QTest::keyClicks(output_, QStringLiteral("ab"));
    QTest::keyClick(output_, Qt::Key_Return);
    QTest::keyClicks(output_, QStringLiteral("cd"));
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText), GbkText("ab\r\ncd"));
    QCOMPARE(g_clicks, 0);
  }

  void escClosesTheWindow_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("from the name box") << "编辑框推荐";
    QTest::newRow("from the output box") << "编辑框2";
  }

  // A character is typed first so the box is not empty when Escape arrives. The QPointer becomes
  // null only when the window is deleted, so this checks that Escape destroys the window rather
  // than hiding it. QTRY allows for the deletion to happen later in the event loop.
  void escClosesTheWindow() {
    QFETCH(QString, box);
    Load();
    QWidget* unit = window_->findChild<QWidget*>(box);
    QVERIFY(unit);
    unit->setFocus();
    QTest::keyClicks(unit, QStringLiteral("x"));
    QPointer<QWidget> window = window_;
    QTest::keyClick(unit, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(FindLoadedWindow(kMainWindowId), nullptr);
  }

  void buttonRaisesEventZeroOnlyForPressAndReleaseOverIt_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press and release over it") << "click" << 1;
    QTest::newRow("release outside") << "release outside" << 0;
    QTest::newRow("leave and come back before the release") << "out and back" << 1;
    QTest::newRow("press beside it, release over it") << "press beside" << 0;
    QTest::newRow("right button") << "right" << 0;
  }

  // Each gesture is built from a press, moves and a release at the button's centre or 20 pixels
  // below its bottom edge, and the count shows whether event zero fired. Focus must stay on the
  // name box throughout, so clicking the button never takes focus.
  void buttonRaisesEventZeroOnlyForPressAndReleaseOverIt() {
    QFETCH(QString, gesture);
    QFETCH(int, clicks);
    Load();
    const QPoint centre = button_->rect().center();
    const QPoint outside(centre.x(), button_->height() + 20);
    if (gesture == u"click") {
      QTest::mouseClick(button_, Qt::LeftButton, {}, centre);
    } else if (gesture == u"release outside") {
      QTest::mousePress(button_, Qt::LeftButton, {}, centre);
      QTest::mouseMove(button_, outside);
      QTest::mouseRelease(button_, Qt::LeftButton, {}, outside);
    } else if (gesture == u"out and back") {
      QTest::mousePress(button_, Qt::LeftButton, {}, centre);
      QTest::mouseMove(button_, outside);
      QTest::mouseMove(button_, centre);
      QTest::mouseRelease(button_, Qt::LeftButton, {}, centre);
    } else if (gesture == u"press beside") {
      // The window has the grab from the press, so it gets the release.
      const QPoint beside = button_->geometry().topLeft() + QPoint(-30, 10);
      QTest::mousePress(window_, Qt::LeftButton, {}, beside);
      QTest::mouseRelease(window_, Qt::LeftButton, {}, button_->geometry().center());
    } else {
      QTest::mouseClick(button_, Qt::RightButton, {}, centre);
    }
    QCOMPARE(g_clicks, clicks);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
  }

  // The button is disabled through its dynamic "disabled" property, not through
  // QWidget::setEnabled, so that property alone must stop the click.
  void disabledButtonRaisesNothing() {
    Load();
    button_->setProperty("disabled", true);
    QTest::mouseClick(button_, Qt::LeftButton, {}, button_->rect().center());
    QCOMPARE(g_clicks, 0);
  }

  // Texts cross the control calls as GBK with CR LF line ends, while the widget holds Unicode with
  // bare line breaks. The poem checks both directions, leading blanks included.
  void controlTextsUseGbkAndCrLf() {
    Load();
    const GbkText poem = Gbk(QStringLiteral("\r\n\r\n         王\r\n\r\n     王者归来天下知，\r\n"));
    WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, poem, 0);
    QCOMPARE(output_->toPlainText(), QStringLiteral("\n\n         王\n\n     王者归来天下知，\n"));
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1), poem);

    // A write replaces the whole contents and leaves the caret at the start.
    WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, "x");
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText), GbkText("x"));
    QCOMPARE(output_->textCursor().position(), 0);

    // The name box keeps blanks exactly as typed.
    Type(name_, QStringLiteral("  李 四 "));
    QCOMPARE(ReadControlProperty(kMainWindowId, kNameBoxId, kPropertyText), Gbk(QStringLiteral("  李 四 ")));

    // Unknown window, unit or property: nothing read, nothing written.
    QCOMPARE(ReadControlProperty(0x52010002, kNameBoxId, kPropertyText), GbkText());
    QCOMPARE(ReadControlProperty(kMainWindowId, 0x16010099, kPropertyText), GbkText());
    QCOMPARE(ReadControlProperty(kMainWindowId, kNameBoxId, 7), GbkText());
    QCOMPARE(ReadControlProperty(kMainWindowId, kGenerateButtonId, kPropertyText), GbkText());
    // The final read shows that neither of these writes changed the output box.
    WriteControlProperty(kMainWindowId, kOutputBoxId, 7, -1, "y");
    WriteControlProperty(kMainWindowId, 0x16010099, kPropertyText, -1, "y");
    QCOMPARE(ReadControlProperty(kMainWindowId, kOutputBoxId, kPropertyText), GbkText("x"));
  }

  // Sixty characters on one line must wrap within the box's width instead of scrolling sideways,
  // and no scroll bar may show.
  void outputBoxWrapsAndFollowsTheCaret() {
    Load();
    const QString longLine = QString(QStringLiteral("藏头诗")).repeated(20);
    WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, Gbk(longLine));
    QCOMPARE(output_->document()->blockCount(), 1);
    QVERIFY2(output_->document()->firstBlock().layout()->lineCount() > 1, "a long line wraps");
    QCOMPARE(output_->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!output_->horizontalScrollBar()->isVisible());
    QVERIFY(!output_->verticalScrollBar()->isVisible());

    // Sixty lines are more than the box shows. After a write the view stays at the top. Moving the
    // caret to the end and typing must scroll until the caret lies inside the viewport, while the
    // vertical bar stays hidden.
    GbkText many;
    for (int i = 0; i < 60; ++i) many += "line\r\n";
    WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, many);
    QCOMPARE(output_->verticalScrollBar()->value(), 0);
    output_->setFocus();
    QTest::keyClick(output_, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(output_, QStringLiteral("end"));
    QVERIFY(output_->verticalScrollBar()->value() > 0);
    QVERIFY(output_->viewport()->rect().contains(output_->cursorRect()));
    QVERIFY(!output_->verticalScrollBar()->isVisible());
  }

  // The box is painted into an image and scanned for any pixel in the exact active highlight
  // colour. After Tab moves focus away the selection still exists in the cursor, but no pixel of
  // that colour may be drawn.
  void selectionIsHiddenWithoutFocus() {
    Load();
    WriteControlProperty(kMainWindowId, kOutputBoxId, kPropertyText, -1, "selected text");
    output_->setFocus();
    output_->selectAll();
    const QColor highlight = output_->palette().color(QPalette::Active, QPalette::Highlight);
    auto showsHighlight = [&] {
      const QImage image = output_->grab().toImage();
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (image.pixelColor(x, y) == highlight) return true;
        }
      }
      return false;
    };
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(output_));
    QVERIFY(showsHighlight());
    QTest::keyClick(output_, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    QVERIFY(output_->textCursor().hasSelection());
    QVERIFY(!showsHighlight());
  }

  // The grip is halfway down the caption bar. A drag of (60, 40) must move the window by exactly
  // that amount and leave its size alone.
  void captionDragMovesTheWindow() {
    Load();
    const QPoint start = window_->pos();
    const QPoint grip(200, WindowEx::kCaptionHeight / 2);
    QTest::mousePress(window_, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window_, grip + QPoint(60, 40));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, grip + QPoint(60, 40));
    QTRY_COMPARE(window_->pos(), start + QPoint(60, 40));
    QCOMPARE(window_->size(), QSize(538, 776));

    // Below the caption bar the surface does not move the window.
    const QPoint moved = window_->pos();
    // This point is below the caption bar and away from the edges. storedSettingsAreHonoured drags
    // from the same point to show that the window moves once dragging anywhere is switched on.
    QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(60, 400));
    QTest::mouseMove(window_, QPoint(100, 450));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(100, 450));
    QCOMPARE(window_->pos(), moved);
  }

  // The grips sit on the window's border. The window is 538 by 776, so x values of 536 and 537 are
  // among the last pixels of the right edge, and y values of 774 and 775 are on the bottom edge. A
  // row with empty margins marks the clamped case, which is checked separately.
  void edgeDragResizes_data() {
    QTest::addColumn<QPoint>("grip");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QMargins>("change");  // how far left, top, right and bottom move
    QTest::newRow("right edge") << QPoint(536, 400) << QPoint(40, 0) << QMargins(0, 0, 40, 0);
    QTest::newRow("bottom edge") << QPoint(300, 774) << QPoint(0, -100) << QMargins(0, 0, 0, -100);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QPoint(-20, -30) << QMargins(-20, -30, 0, 0);
    QTest::newRow("bottom-right corner") << QPoint(537, 775) << QPoint(15, 25) << QMargins(0, 0, 15, 25);
    // Dragged past the least width, the left edge stops there.
    QTest::newRow("left edge, past the least width") << QPoint(2, 400) << QPoint(2000, 0) << QMargins();
  }

  // Resizing must not move the three controls: each keeps the geometry it had before the drag.
  void edgeDragResizes() {
    QFETCH(QPoint, grip);
    QFETCH(QPoint, drag);
    QFETCH(QMargins, change);
    Load();
    const QRect before = window_->geometry();
    QMap<QWidget*, QRect> places;
    for (QWidget* unit :
         {static_cast<QWidget*>(name_), static_cast<QWidget*>(output_), static_cast<QWidget*>(button_)}) {
      places[unit] = unit->geometry();
    }
    QTest::mousePress(window_, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window_, grip + drag);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, grip + drag);
    const QRect after = window_->geometry();
    // Dragging the left edge 2000 pixels to the right would make the width negative. Instead the
    // width stops at minimumWidth, the right edge stays put and the height is unchanged.
    if (change.isNull()) {
      QCOMPARE(after.width(), window_->minimumWidth());
      QCOMPARE(after.right(), before.right());
      QCOMPARE(after.height(), before.height());
    } else {
      QCOMPARE(after, before.adjusted(change.left(), change.top(), change.right(), change.bottom()));
    }
    for (auto it = places.cbegin(); it != places.cend(); ++it) QCOMPARE(it.key()->geometry(), it.value());
  }

  // The maximise rect is fetched again after maximising rather than reused, so the second click
  // lands wherever the button is drawn at the new size.
  void controlButtons() {
    Load();
    const QRect maximise = frame_->controlButtonRect(WindowEx::ControlButton::Maximise);
    QTest::mouseClick(window_, Qt::LeftButton, {}, maximise.center());
    QTRY_VERIFY(window_->isMaximized());
    QTest::mouseClick(window_, Qt::LeftButton, {},
                      frame_->controlButtonRect(WindowEx::ControlButton::Maximise).center());
    QTRY_VERIFY(!window_->isMaximized());
    QTRY_COMPARE(window_->size(), QSize(538, 776));

    QTest::mouseClick(window_, Qt::LeftButton, {},
                      frame_->controlButtonRect(WindowEx::ControlButton::Minimise).center());
    QTRY_VERIFY(window_->isMinimized());
    // showNormal brings the window back to its normal state before the close button's rect is
    // taken.
    window_->showNormal();

    // A press on close released beside it does not close.
    const QRect close = frame_->controlButtonRect(WindowEx::ControlButton::Close);
    QTest::mousePress(window_, Qt::LeftButton, {}, close.center());
    QTest::mouseMove(window_, close.center() + QPoint(-80, 200));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, close.center() + QPoint(-80, 200));
    // qWait(0) runs pending events, so a close posted by the release would take effect before the
    // window is looked up.
    QTest::qWait(0);
    QVERIFY(FindLoadedWindow(kMainWindowId));

    QPointer<QWidget> window = window_;
    QTest::mouseClick(window_, Qt::LeftButton, {}, close.center());
    QTRY_VERIFY(window.isNull());
  }

  // Only the close button's area is grabbed. The three states must each draw differently, and
  // pressing and then moving away must draw exactly as the normal state does. Releasing away from
  // the button must not close the window.
  void controlButtonSkinsFollowTheMouse() {
    Load();
    const QRect close = frame_->controlButtonRect(WindowEx::ControlButton::Close);
    const QPoint away(270, 400);
    auto drawn = [&] { return window_->grab(close).toImage(); };
    QTest::mouseMove(window_, away);
    const QImage normal = drawn();
    QTest::mouseMove(window_, close.center());
    const QImage hover = drawn();
    QTest::mousePress(window_, Qt::LeftButton, {}, close.center());
    const QImage pressed = drawn();
    QTest::mouseMove(window_, away);
    const QImage pressedAway = drawn();
    QVERIFY(normal != hover);
    QVERIFY(hover != pressed);
    QVERIFY(normal != pressed);
    QCOMPARE(pressedAway, normal);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, away);
    QVERIFY(FindLoadedWindow(kMainWindowId));
  }

  // Each stored setting is flipped from its stored value: Escape no longer closes, Return moves
  // focus, the window drags from anywhere and stays on top. If a pair's stored text is missing,
  // the path is empty and the QVERIFY below fails.
  void storedSettingsAreHonoured() {
    QTemporaryDir dir;
    const std::string layout =
        ChangedLayout(dir, {{Setting("escCloses", "bool", "true"), Setting("escCloses", "bool", "false")},
                            {Setting("enterMovesFocus", "bool", "false"), Setting("enterMovesFocus", "bool", "true")},
                            {Setting("dragAnywhere", "bool", "false"), Setting("dragAnywhere", "bool", "true")},
                            {Setting("topMost", "bool", "false"), Setting("topMost", "bool", "true")}});
    QVERIFY(!layout.empty());
    Load(layout);
    QVERIFY(window_->windowFlags() & Qt::WindowStaysOnTopHint);

    QTest::keyClick(name_, Qt::Key_Escape);
    QTest::qWait(0);
    QVERIFY(FindLoadedWindow(kMainWindowId));

    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name_));
    // With Return moving focus, Return in the name box passes focus to the output box. Return in
    // the output box does not move focus on, so focus stays there.
    QTest::keyClick(name_, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(output_));
    QTest::keyClick(output_, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(output_));

    const QPoint start = window_->pos();
    QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(60, 400));
    QTest::mouseMove(window_, QPoint(90, 420));
    QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(90, 420));
    // The press at (60, 400) is below the caption bar, so the move of (30, 20) comes only from
    // dragging anywhere.
    QCOMPARE(window_->pos(), start + QPoint(30, 20));
  }

  // Each row gives a style value and the icon and buttons that the built box must carry for it.
  void messageBoxHookAnswersTheBox_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::newRow("style 0: OK only, no icon") << 0 << int(QMessageBox::NoIcon) << int(QMessageBox::Ok);
    QTest::newRow("error icon") << (MB_OK | MB_ICONERROR) << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    QTest::newRow("yes/no with question")
        << (MB_YESNO | MB_ICONQUESTION) << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No);
  }

  // The hook receives the call with the box already built, and its return value, IDNO here, comes
  // back from ShowMessageBox. The box must show the text with bare line breaks, be application
  // modal and have no parent.
  void messageBoxHookAnswersTheBox() {
    QFETCH(int, style);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    Load();
    // Style and icon start at -1, a value no row expects, so a field the hook never set cannot
    // pass by chance.
    struct Seen {
      GbkText text, title;
      int style = -1;
      QString boxText, boxTitle;
      int icon = -1;
      int buttons = 0;
      Qt::WindowModality modality = Qt::NonModal;
      QWidget* owner = nullptr;
    };
    QList<Seen> seen;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
      seen << Seen{call.text,
                   call.title,
                   call.style,
                   call.box.text(),
                   call.box.windowTitle(),
                   int(call.box.icon()),
                   int(call.box.standardButtons()),
                   call.box.windowModality(),
                   call.box.parentWidget()};
      return IDNO;
    });
    const GbkText text = Gbk(QStringLiteral("您好，您没有输入名字\r\n第二行"));
    const GbkText title = Gbk(QStringLiteral("Quorvane温馨提示："));
    QCOMPARE(ShowMessageBox(text, style, title), IDNO);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, text);
    QCOMPARE(seen[0].title, title);
    QCOMPARE(seen[0].style, style);
    QCOMPARE(seen[0].boxText, QStringLiteral("您好，您没有输入名字\n第二行"));
    QCOMPARE(seen[0].boxTitle, QStringLiteral("Quorvane温馨提示："));
    QCOMPARE(seen[0].icon, icon);
    QCOMPARE(seen[0].buttons, buttons);
    QCOMPARE(seen[0].modality, Qt::ApplicationModal);
    QCOMPARE(seen[0].owner, nullptr);
  }

  // The count starts at zero only because cleanup released the previous test's host. Load adds
  // one. A CoInitialize and CoUninitialize pair made by the program leaves the count at one, and
  // ReleaseHost brings it back to zero.
  void hostKeepsComInitialisedUntilRelease() {
    QCOMPARE(ComInitializationCount(), 0);
    Load();
    QCOMPARE(ComInitializationCount(), 1);
    // The program's own pairs nest inside and never end it.
    CoInitialize(nullptr);
    CoUninitialize();
    QCOMPARE(ComInitializationCount(), 1);
    ReleaseHost();
    QCOMPARE(ComInitializationCount(), 0);
  }

  // Reads the embedded pictures byte by byte and checks their headers against each format's
  // layout: little-endian reads for ICO, big-endian for JPEG and PNG.
  void pictureFormats() {
    auto bytes = [](const char* path) {
      QFile file(QString::fromLatin1(path));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto le16 = [](const QByteArray& b, int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; };
    auto be16 = [](const QByteArray& b, int at) { return quint8(b[at]) << 8 | quint8(b[at + 1]); };
    // Two big-endian 16-bit reads joined together make a 32-bit one.
    auto be32 = [&](const QByteArray& b, int at) { return be16(b, at) << 16 | be16(b, at + 2); };

    // Window icon: ICO, 48 x 48 then 16 x 16, 32 bits per pixel, uncompressed.
    const QByteArray ico = bytes(":/quorvane/window_icon.ico");
    // 10806 is the sum of the parts. The header and directory take 6 + 2 × 16 = 38 bytes. The 48 ×
    // 48 image takes a 40-byte header, 9216 bytes of pixels and a 384-byte mask (48 rows of 8
    // bytes), 9640 in all. The 16 × 16 image takes 40 + 1024 + 64 = 1128. 38 + 9640 + 1128 =
    // 10806.
    QCOMPARE(ico.size(), 10806);
    QCOMPARE(le16(ico, 2), 1);
    QCOMPARE(le16(ico, 4), 2);
    const int sizes[] = {48, 16};
    for (int i = 0; i < 2; ++i) {
      // Directory entries are 16 bytes each, starting at offset 6: width and height bytes first,
      // the bit count at +6, and the image's 32-bit offset at +12, read as two 16-bit halves.
      const int entry = 6 + 16 * i;
      QCOMPARE(quint8(ico[entry]), quint8(sizes[i]));
      QCOMPARE(quint8(ico[entry + 1]), quint8(sizes[i]));
      QCOMPARE(le16(ico, entry + 6), 32);
      const int offset = le16(ico, entry + 12) | le16(ico, entry + 14) << 16;
      // At that offset the image starts with a bitmap info header, whose bit count and compression
      // fields sit at 14 and 16.
      QCOMPARE(le16(ico, offset + 14), 32);  // biBitCount
      QCOMPARE(le16(ico, offset + 16), 0);   // biCompression: BI_RGB
    }

    // Background: baseline JPEG (SOF0), 539 x 779, three components.
    const QByteArray jpeg = bytes(":/quorvane/background.jpg");
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    // Walks the segments after the start marker. Each one is 0xFF, a marker byte and a big-endian
    // length that counts itself but not the marker, hence 2 + length to reach the next. The walk
    // stops at the first byte that is not 0xFF, or near the end of the file.
    int at = 2;
    int frameMarker = 0;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
      const int marker = quint8(jpeg[at + 1]);
      // Markers C0 to CF are frame headers except C4, C8 and CC, which share the range for other
      // uses. In a frame header the height comes at +5, the width at +7 and the component count at
      // +9.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        frameMarker = marker;
        QCOMPARE(be16(jpeg, at + 5), 779);
        QCOMPARE(be16(jpeg, at + 7), 539);
        QCOMPARE(quint8(jpeg[at + 9]), quint8(3));
        break;
      }
      at += 2 + be16(jpeg, at + 2);
    }
    // frameMarker stays 0 if no frame header was found, so this also fails for a file without one.
    QCOMPARE(frameMarker, 0xC0);

    // Frame icon: PNG 128 x 128, 8-bit RGBA.
    const QByteArray png = bytes(":/quorvane/frame_icon.png");
    // The IHDR chunk follows the 8-byte signature, after 4 bytes of length and 4 of type. So the
    // width is at 16, the height at 20, the bit depth at 24 and the colour type at 25, where 6
    // means RGBA.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(be32(png, 16), 128);
    QCOMPARE(be32(png, 20), 128);
    QCOMPARE(quint8(png[24]), quint8(8));
    QCOMPARE(quint8(png[25]), quint8(6));

    // Control-button skin packs.
    const struct {
      const char* pack;
      QStringList files;
      QSize size;
    } packs[] = {
        {"minimise", {"normal", "hover", "pressed"}, {28, 20}},
        {"maximise", {"normal", "hover", "pressed", "restore_normal", "restore_hover", "restore_pressed"}, {28, 20}},
        {"close", {"normal", "hover", "pressed"}, {39, 20}},
    };
    for (const auto& pack : packs) {
      for (const QString& file : pack.files) {
        // Each path is built from the pack and state names, and each file must be a PNG of the
        // pack's size, read from the IHDR as above.
        const QString path = QStringLiteral(":/quorvane/skins/%1/%2.png").arg(QLatin1String(pack.pack), file);
        const QByteArray skin = bytes(path.toLatin1().constData());
        QVERIFY2(skin.startsWith("\x89PNG"), qPrintable(path));
        QCOMPARE(QSize(be32(skin, 16), be32(skin, 20)), pack.size);
      }
    }
  }
};

}  // namespace quorvane

QTEST_MAIN(quorvane::MainWindowTest)
#include "main_window_test.moc"
