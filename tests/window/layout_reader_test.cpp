// The run time's reader of stored layouts against Qt's own loader: for the
// main window and for small layouts using each kind of value, both build the
// same widgets (every property, font and palette with what they resolve,
// dynamic properties, children, tab order). And what the reader refuses.
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QMetaProperty>
#include <QTest>
#include <QUiLoader>
#include <memory>

#include "platform/button_ex.h"
#include "platform/form_host_state.h"
#include "platform/window_ex.h"
#include "poem_window/main_window.h"

namespace quorvane {
namespace {

// Qt's loader, with the kit's units.
class KitLoader : public QUiLoader {
 public:
  // Qt's loader cannot make the kit's WindowEx and ButtonEx, so they are built here. Every other
  // class goes to QUiLoader. The object name is set because Differences labels widgets by it and
  // the tab order is compared by it.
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

// Wraps widget XML, and an optional tail such as <tabstops>, into a whole .ui document whose root
// class is "w".
QByteArray Ui(const QByteArray& widgets, const QByteArray& tail = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>w</class>\n" + widgets + tail +
         "</ui>\n";
}

// The differences between two widget trees, one line each.
QStringList Differences(const QWidget* a, const QWidget* b) {
  // Compares class, every meta property, dynamic properties, font and palette resolve masks, four
  // attributes and the next widget in the focus chain. It then recurses into direct children
  // paired by position, so both builders must create children in the same order. A class or
  // child-count mismatch stops the descent there.
  QStringList out;
  const QString at = a->objectName();
  if (a->metaObject() != b->metaObject()) return {at + ": class " + b->metaObject()->className()};
  const QMetaObject* meta = a->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QVariant x = property.read(a);
    const QVariant y = property.read(b);
    // Icons compare by identity; the layouts set none.
    const bool same = x.metaType().id() == QMetaType::QIcon
                          ? x.value<QIcon>().isNull() && y.value<QIcon>().isNull()
                          : x == y;
    if (!same) out << at + "." + property.name() + ": " + x.toString() + " | " + y.toString();
  }
  if (a->dynamicPropertyNames() != b->dynamicPropertyNames()) out << at + ": dynamic property names";
  for (const QByteArray& name : a->dynamicPropertyNames()) {
    if (a->property(name) != b->property(name)) out << at + ": dynamic property " + name;
  }
  // Resolved values can equal inherited ones, so only the masks show which font attributes and
  // palette roles the layout set.
  if (a->font().resolveMask() != b->font().resolveMask()) out << at + ": font resolve mask";
  if (a->palette().resolveMask() != b->palette().resolveMask()) out << at + ": palette resolve mask";
  // WA_SetFont and WA_SetPalette show an explicit font or palette; WA_Resized and WA_Moved show
  // whether geometry was applied as a size or as a place.
  for (const Qt::WidgetAttribute attribute : {Qt::WA_SetFont, Qt::WA_SetPalette, Qt::WA_Resized, Qt::WA_Moved}) {
    if (a->testAttribute(attribute) != b->testAttribute(attribute)) out << at + ": attribute " + QString::number(attribute);
  }
  const QWidget* nextA = a->nextInFocusChain();
  const QWidget* nextB = b->nextInFocusChain();
  // A missing next widget compares as an empty name, so null against null is equal.
  if ((nextA ? nextA->objectName() : QString()) != (nextB ? nextB->objectName() : QString())) out << at + ": tab order";
  const QList<QWidget*> childrenA = a->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const QList<QWidget*> childrenB = b->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (childrenA.size() != childrenB.size()) return out << at + ": number of children";
  for (qsizetype i = 0; i < childrenA.size(); ++i) out << Differences(childrenA[i], childrenB[i]);
  return out;
}

}  // namespace

class LayoutReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void buildsWhatQtsLoaderBuilds_data() {
    QTest::addColumn<QByteArray>("layout");
    // kMainWindowLayout is opened as a file path; if it cannot be read, this row's data setup
    // fails.
    QFile stored(QString::fromLatin1(kMainWindowLayout));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QTest::newRow("the main window") << stored.readAll();
    // The same rect element must give the top widget only its size but move and size the child.
    QTest::newRow("top geometry is a size, a child's a place") << Ui(R"(
 <widget class="QWidget" name="w">
  <property name="geometry"><rect><x>5</x><y>6</y><width>70</width><height>80</height></rect></property>
  <widget class="QLineEdit" name="e">
   <property name="geometry"><rect><x>1</x><y>2</y><width>30</width><height>4</height></rect></property>
  </widget>
 </widget>
)");
    QTest::newRow("enum, set, bool, number, string") << Ui(R"(
 <widget class="QWidget" name="w">
  <widget class="QLineEdit" name="e">
   <property name="echoMode"><enum>QLineEdit::Password</enum></property>
   <property name="alignment"><set>Qt::AlignRight|Qt::AlignTop</set></property>
   <property name="focusPolicy"><enum>Qt::ClickFocus</enum></property>
   <property name="readOnly"><bool>true</bool></property>
   <property name="maxLength"><number>7</number></property>
   <property name="text"><string>文字 text</string></property>
  </widget>
 </widget>
)");
    QTest::newRow("font with some attributes, palette with some roles") << Ui(R"(
 <widget class="QWidget" name="w">
  <widget class="QPlainTextEdit" name="p">
   <property name="font"><font><family>Serif</family><pointsize>15</pointsize><bold>true</bold><underline>false</underline></font></property>
   <property name="palette"><palette>
    <active><colorrole role="Base"><brush brushstyle="SolidPattern"><color alpha="200"><red>1</red><green>2</green><blue>3</blue></color></brush></colorrole></active>
    <disabled><colorrole role="Text"><brush brushstyle="SolidPattern"><color alpha="255"><red>9</red><green>8</green><blue>7</blue></color></brush></colorrole></disabled>
   </palette></property>
   <property name="frameShape"><enum>QFrame::Box</enum></property>
  </widget>
 </widget>
)");
    // 4000000000 does not fit in a signed 32-bit int, so the uInt kind must be kept. The tab stops
    // list "two" before "one", against creation order, so the focus chain must follow the layout
    // and not the order the widgets were made in.
    QTest::newRow("kit units, colours, string lists, dynamic properties, tab order") << Ui(R"(
 <widget class="QWidget" name="w">
  <property name="windowTitle"><string/></property>
  <property name="someId" stdset="0"><uInt>4000000000</uInt></property>
  <property name="names" stdset="0"><stringlist><string>a</string><string>乙</string></stringlist></property>
  <widget class="WindowEx" name="f">
   <property name="borderOuterColor"><color alpha="150"><red>128</red><green>128</green><blue>128</blue></color></property>
   <property name="controlButtonSkins"><stringlist><string>x</string><string>y</string></stringlist></property>
  </widget>
  <widget class="QLineEdit" name="one"/>
  <widget class="QLineEdit" name="two"/>
  <widget class="ButtonEx" name="b">
   <property name="caption"><string>点</string></property>
   <property name="skin"><number>101</number></property>
  </widget>
 </widget>
)",
                                                                                      R"( <tabstops>
  <tabstop>two</tabstop>
  <tabstop>one</tabstop>
 </tabstops>
)");
  }

  void buildsWhatQtsLoaderBuilds() {
    QFETCH(QByteArray, layout);
    QBuffer buffer(&layout);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Made without Designer's plugins, which the layouts do not need.
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    KitLoader loader;
    QCoreApplication::setLibraryPaths(paths);
    loader.setLanguageChangeEnabled(false);
    // Both are built from the same bytes. The unique_ptrs own the top widgets, and with them their
    // children, even when a later check fails.
    const std::unique_ptr<QWidget> expected(loader.load(&buffer));
    const std::unique_ptr<QWidget> built(detail::ReadStoredLayout(layout));
    QVERIFY(expected);
    QVERIFY(built);
    QCOMPARE(Differences(expected.get(), built.get()), QStringList());
  }

  void refuses_data() {
    QTest::addColumn<QByteArray>("layout");
    // %1 and %2 are filled by the lambda with the child's class and its inner XML.
    const QByteArray child = R"(
 <widget class="QWidget" name="w">
  <widget class="%1" name="c">%2</widget>
 </widget>
)";
    const auto with = [&child](const char* className, const char* inside = "") {
      return Ui(QByteArray(child).replace("%1", className).replace("%2", inside));
    };
    QTest::newRow("not XML") << QByteArray("not a layout");
    // The first 90 bytes end inside the document, so the XML is never closed.
    QTest::newRow("cut short") << with("QLineEdit").left(90);
    QTest::newRow("no widget") << Ui("");
    QTest::newRow("a widget class not built") << with("QTextBrowser");
    QTest::newRow("a value kind not read") << with("QLineEdit", "<property name=\"x\"><double>1.5</double></property>");
    // The key must be resolved against the property's own enum, so a key the enum lacks is
    // refused.
    QTest::newRow("an enum key the property lacks")
        << with("QLineEdit", "<property name=\"echoMode\"><enum>QLineEdit::Sideways</enum></property>");
    // A dynamic property has no meta property whose enum could resolve the key.
    QTest::newRow("an enum on a dynamic property")
        << with("QLineEdit", "<property name=\"mode\" stdset=\"0\"><enum>QLineEdit::Normal</enum></property>");
    QTest::newRow("a number that is not one") << with("QLineEdit", "<property name=\"maxLength\"><number>x</number></property>");
    QTest::newRow("two values") << with("QLineEdit", "<property name=\"x\"><bool>true</bool><bool>false</bool></property>");
    QTest::newRow("a layout") << with("QWidget", "<layout class=\"QVBoxLayout\" name=\"l\"/>");
    QTest::newRow("a brush not solid")
        << with("QLineEdit",
                "<property name=\"palette\"><palette><active><colorrole role=\"Base\"><brush brushstyle=\"Dense1Pattern\">"
                "<color><red>1</red><green>1</green><blue>1</blue></color></brush></colorrole></active></palette></property>");
  }

  // A refused layout must give a null widget rather than a partly built one.
  void refuses() {
    QFETCH(QByteArray, layout);
    QVERIFY(!detail::ReadStoredLayout(layout));
  }
};

}  // namespace quorvane

// QTEST_MAIN creates the application object that widgets need; the .moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(quorvane::LayoutReaderTest)
#include "layout_reader_test.moc"
