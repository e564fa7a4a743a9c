// Start-up and exit of the program, seen from a parent process: exit status,
// the fatal-error box, and whether and when the exit routine ran. Each case
// runs window_program_driver (program_driver.cpp) offscreen.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "hex.h"
#include "platform/forms/qt_text.h"

namespace quorvane {
namespace {

// Reads the layout stored in the program's resources, giving empty bytes if it cannot be opened;
// initTestCase requires it to be non-empty, since the fatal-error rows build their broken layouts
// from it.
QByteArray StoredLayout() {
  QFile file(QStringLiteral(":/quorvane/main_window.ui"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Texts reach the driver's output as GBK bytes in hex, so expected texts go through the same
// conversion before comparison.
QByteArray Hex(const QString& text) { return QByteArray::fromStdString(test::Hex(QStringToGbk(text))); }

// The line the driver prints for the run time's fatal-error box.
QByteArray FatalBox(const QString& message) {
  // Must match ReportBox's fields in the driver byte for byte, in the same order, with the message
  // between CRLF pairs.
  const QString text = QStringLiteral("运行时出错!\r\n\r\n错误信息：") + message + QStringLiteral("\r\n");
  return "box title=" + Hex(QStringLiteral("错误")) + " style=16 icon=" + QByteArray::number(3) +
         " buttons=1024 modal=2 owner=0 text=" + Hex(text);
}

// A status of -1 with no lines is what a timed-out or crashed driver leaves, so every status
// comparison fails for those runs.
struct Run {
  int status = -1;
  QList<QByteArray> lines;
};

// The platform goes to the child as QT_QPA_PLATFORM; the placement case passes an offscreen
// platform with a screen config file.
Run RunDriver(const QStringList& args, const QString& platform = QStringLiteral("offscreen")) {
  QProcess driver;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  driver.setProcessEnvironment(env);
  driver.setProcessChannelMode(QProcess::SeparateChannels);
  driver.start(QStringLiteral(WINDOW_PROGRAM_DRIVER), args);
  Run run;
  // After a kill the process is waited for again, so it has ended before the QProcess goes out of
  // scope.
  if (!driver.waitForFinished(60'000)) {
    driver.kill();
    driver.waitForFinished();
    qWarning("driver did not finish: %s", qPrintable(args.join(u' ')));
    return run;
  }
  if (driver.exitStatus() != QProcess::NormalExit) {
    qWarning("driver crashed: %s", driver.readAllStandardError().constData());
    return run;
  }
  run.status = driver.exitCode();
  // Each Print ends in a newline, so splitting leaves a trailing empty piece; empty pieces are
  // dropped, leaving one entry per printed line.
  for (const QByteArray& line : driver.readAllStandardOutput().split('\n')) {
    if (!line.isEmpty()) run.lines << line;
  }
  return run;
}

}  // namespace

class ProgramExitTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Returns an empty path if writing fails, so the driver then gets an empty layout argument
  // instead of the test stopping here.
  QString Layout(const QString& name, const QByteArray& contents) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) return {};
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(!StoredLayout().isEmpty());
  }

  void closingEndsWithStatusZeroAfterTheExitRoutine_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the name box") << "esc";
    QTest::newRow("the frame's close button") << "button";
    QTest::newRow("the system's close command") << "command";
  }

  void closingEndsWithStatusZeroAfterTheExitRoutine() {
    QFETCH(QString, how);
    const Run run = RunDriver({QStringLiteral("close"), how});
    QCOMPARE(run.status, 0);
    // Exactly one line, with window-alive=0: the exit routine ran after the window was gone, and
    // no box appeared.
    QCOMPARE(run.lines, QList<QByteArray>{"exit-routine window-alive=0"});
  }

  // The start-up measurement's seam: set, the window closes right after its
  // first frame and the program ends the normal way; "" or "0" leave it open.
  void exitAfterFirstPaintSeam_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<QByteArray>>("lines");
    // In every row the exit routine's line comes last; only "0" and "" let the driver's own 300 ms
    // timer find the window still open.
    const QByteArray exit = "exit-routine window-alive=0";
    QTest::newRow("1") << "1" << QList<QByteArray>{"painted", exit};
    QTest::newRow("yes") << "yes" << QList<QByteArray>{"painted", exit};
    QTest::newRow("0") << "0" << QList<QByteArray>{"painted", "still-open", exit};
    QTest::newRow("empty") << "" << QList<QByteArray>{"painted", "still-open", exit};
  }

  void exitAfterFirstPaintSeam() {
    QFETCH(QString, value);
    QFETCH(QList<QByteArray>, lines);
    const Run run = RunDriver({QStringLiteral("first-paint"), value});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines, lines);
  }

  void fatalErrorsShowTheBoxAndEndWith255_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QString readFailure = QStringLiteral("载入窗口模板数据段出错!");
    const QString loadFailure = QStringLiteral("载入启动窗口失败");
    const QByteArray layout = StoredLayout();
    QByteArray otherId = layout;
    // 1375797249 is 0x52010001, the id the fatal-load row asks for, so raising it by one leaves no
    // stored window with that id.
    otherId.replace("<uInt>1375797249</uInt>", "<uInt>1375797250</uInt>");
    QByteArray noId = layout;
    // Renaming the property leaves the window without an id, which fails while reading at start-up
    // rather than while loading.
    noId.replace("name=\"windowId\"", "name=\"someId\"");
    // Cut off behind the window's id: the id reads, the window cannot be built.
    const QByteArray cut = layout.left(layout.indexOf("<property name=\"borderStyle\""));

    QTest::newRow("stored window missing")
        << QStringList{"fatal-init", dir_.filePath(QStringLiteral("absent.ui"))} << readFailure;
    QTest::newRow("stored window not a layout")
        << QStringList{"fatal-init", Layout(QStringLiteral("garbage.ui"), "not a layout")} << readFailure;
    QTest::newRow("stored window without id")
        << QStringList{"fatal-init", Layout(QStringLiteral("no_id.ui"), noId)} << readFailure;
    QTest::newRow("no stored window has the start id")
        << QStringList{"fatal-load", Layout(QStringLiteral("other_id.ui"), otherId), "0x52010001"} << loadFailure;
    // The layout is intact; only the requested id matches no stored window.
    QTest::newRow("unknown window id") << QStringList{"fatal-load", QStringLiteral(":/quorvane/main_window.ui"),
                                                      "0x52019999"}
                                       << loadFailure;
    QTest::newRow("start window cannot be built")
        << QStringList{"fatal-load", Layout(QStringLiteral("cut.ui"), cut), "0x52010001"} << loadFailure;
  }

  void fatalErrorsShowTheBoxAndEndWith255() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = RunDriver(args);
    // Every fatal case ends with status 255, and the box is the only output line.
    QCOMPARE(run.status, 255);
    // One box, and neither the exit routine nor the code behind the failure.
    QCOMPARE(run.lines, QList<QByteArray>{FatalBox(message)});
  }

  void windowGoneBeforeTheLoop() {
    const Run run = RunDriver({QStringLiteral("destroy-before-loop")});
    QCOMPARE(run.status, 0);
    // The loop still returns with the window deleted beforehand, and the exit routine runs after
    // it, with no window left.
    QCOMPARE(run.lines, (QList<QByteArray>{"loop-returned", "exit-routine window-alive=0"}));
  }

  void centredOnA1024By768Screen() {
    const QString config = Layout(QStringLiteral("screen.json"),
                                  R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1024, "height": 768}]})");
    const Run run = RunDriver({QStringLiteral("placement")}, QStringLiteral("offscreen:configfile=") + config);
    QCOMPARE(run.status, 0);
    // Centring the 538 x 776 window gives x = (1024 - 538) / 2 = 243 and y = (768 - 776) / 2 = -4.
    QCOMPARE(run.lines, QList<QByteArray>{"window x=243 y=-4 w=538 h=776"});
  }
};

}  // namespace quorvane

// The parent only starts processes; all drawing happens in the driver, so no GUI application is
// needed here.
QTEST_GUILESS_MAIN(quorvane::ProgramExitTest)
#include "program_exit_test.moc"
