// Pixel files (platform/forms/picture_pixels.h): what they hold, what is refused,
// that the window's own are drawn from the program's file without a copy, and
// that the window draws the same with them as with the pictures they were
// made from. Offscreen.
#include <QFile>
#include <QImageReader>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "offscreen_notices.h"
#include "platform/forms/form_host.h"
#include "platform/forms/picture_pixels.h"
#include "platform/forms/window_ex.h"
#include "poem_window/main_window.h"

namespace quorvane {
namespace {

// A picture with every channel varying, and alpha too when `alpha`.
QImage Sample(QSize size, bool alpha) {
  QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      image.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, (x + y) * 3 % 256, alpha ? (x * y) % 256 : 255));
    }
  }
  return image;
}

void SetLe32(QByteArray& bytes, int at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The window's pictures: pixel file and the picture it was made from.
struct Made {
  const char* pixels;
  const char* source;
  int size;  // the image of that size in an ICO, else 0
};
const Made kMade[] = {
    {"background.pixels", "background.jpg", 0},
    {"frame_icon.pixels", "frame_icon.png", 0},
    {"window_icon_16.pixels", "window_icon.ico", 16},
    {"window_icon_48.pixels", "window_icon.ico", 48},
    {"skins/minimise/normal.pixels", "skins/minimise/normal.png", 0},
    {"skins/minimise/hover.pixels", "skins/minimise/hover.png", 0},
    {"skins/minimise/pressed.pixels", "skins/minimise/pressed.png", 0},
    {"skins/maximise/normal.pixels", "skins/maximise/normal.png", 0},
    {"skins/maximise/hover.pixels", "skins/maximise/hover.png", 0},
    {"skins/maximise/pressed.pixels", "skins/maximise/pressed.png", 0},
    {"skins/maximise/restore_normal.pixels", "skins/maximise/restore_normal.png", 0},
    {"skins/maximise/restore_hover.pixels", "skins/maximise/restore_hover.png", 0},
    {"skins/maximise/restore_pressed.pixels", "skins/maximise/restore_pressed.png", 0},
    {"skins/close/normal.pixels", "skins/close/normal.png", 0},
    {"skins/close/hover.pixels", "skins/close/hover.png", 0},
    {"skins/close/pressed.pixels", "skins/close/pressed.png", 0},
};

QString Pixels(const char* name) { return QStringLiteral(":/quorvane/pixels/") + QLatin1String(name); }
QString Source(const char* name) { return QStringLiteral(":/quorvane/") + QLatin1String(name); }

// The image `source` holds (of `size` pixels square for an ICO), decoded by
// Qt, in the format given.
QImage Decoded(const QString& source, int size, QImage::Format format) {
  QImageReader reader(source);
  for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
    if (i > 0) reader.jumpToImage(i);
    const QImage image = reader.read();
    if (size == 0 || image.size() == QSize(size, size)) return image.convertToFormat(format);
  }
  return {};
}

}  // namespace

class PictureTest : public QObject {
  Q_OBJECT

  // The window as the run time draws it from `layout`, mouse away; with
  // `units`, the places of the units shown on it (window coordinates).
  QImage DrawnWindow(const std::string& layout, QList<QRect>* units = nullptr) {
    ProgramImage image = PoemProgramImage();
    image.layouts = {layout};
    InstallProgramImage(image);
    HostService(HostServiceCode::InitializeHost);
    LoadStartWindow(kMainWindowId);
    QWidget* window = FindLoadedWindow(kMainWindowId);
    if (!window) return {};
    const QImage drawn = window->grab().toImage();
    if (units) {
      for (const QWidget* unit : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (unit->isVisible()) units->append(unit->geometry());
      }
    }
    ReleaseHost();
    return drawn;
  }

 private slots:
  void initTestCase() { test::QuietOffscreenNotices(); }

  void roundTrip_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("stored");
    QTest::newRow("opaque") << Sample({37, 5}, false) << int(QImage::Format_RGB32);
    QTest::newRow("alpha, stored premultiplied") << Sample({16, 16}, true) << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("one pixel") << Sample({1, 1}, false) << int(QImage::Format_RGB32);
    QTest::newRow("RGB888 stored as RGB32")
        << Sample({9, 4}, false).convertToFormat(QImage::Format_RGB888) << int(QImage::Format_RGB32);
  }
  void roundTrip() {
    QFETCH(QImage, image);
    QFETCH(int, stored);
    const QByteArray bytes = PicturePixels(image);
    const QImage back = ImageFromPicturePixels(bytes.constData(), bytes.size());
    QCOMPARE(int(back.format()), stored);
    QCOMPARE(back, image.convertToFormat(QImage::Format(stored)));
    // Read in place: the pixels are those of the bytes.
    QCOMPARE(static_cast<const void*>(back.constBits()), static_cast<const void*>(bytes.constData() + 20));
  }

  void refusesWhatIsNotAPixelFile_data() {
    const QByteArray good = PicturePixels(Sample({4, 3}, false));
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");  // where in an aligned buffer the bytes start
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("header only") << good.left(20) << 0;
    QByteArray magic = good;
    magic[0] = 'P';
    QTest::newRow("other magic") << magic << 0;
    QTest::newRow("a pixel short") << good.chopped(4) << 0;
    QTest::newRow("a pixel over") << good + QByteArray(4, '\0') << 0;
    QByteArray wide = good;
    SetLe32(wide, 4, 5);
    QTest::newRow("width beyond the line") << wide << 0;
    QByteArray zero = good;
    SetLe32(zero, 4, 0);
    QTest::newRow("no width") << zero << 0;
    QByteArray huge = good;
    SetLe32(huge, 8, 0x40000000);
    QTest::newRow("height that overflows") << huge << 0;
    QByteArray format = good;
    SetLe32(format, 16, QImage::Format_RGB888);
    QTest::newRow("format not stored") << format << 0;
    QTest::newRow("pixels not aligned") << good << 1;
  }
  void refusesWhatIsNotAPixelFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QByteArray buffer(offset, '\0');
    buffer += bytes;
    QVERIFY(ImageFromPicturePixels(buffer.constData() + offset, bytes.size()).isNull());
  }

  // The window's pixel files lie uncompressed and aligned in the program's
  // resources, so the start-up draws them without a copy; and each holds
  // exactly what Qt decodes from the picture it was made from.
  void windowPicturesAreReadInPlaceAndMatchTheirSources_data() {
    QTest::addColumn<QString>("pixels");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("size");
    for (const Made& made : kMade)
      QTest::newRow(made.pixels) << Pixels(made.pixels) << Source(made.source) << made.size;
  }
  void windowPicturesAreReadInPlaceAndMatchTheirSources() {
    QFETCH(QString, pixels);
    QFETCH(QString, source);
    QFETCH(int, size);
    const QImage picture = LoadPicture(pixels);
    QVERIFY(!picture.isNull());
    const QResource resource(pixels);
    const auto* begin = reinterpret_cast<const char*>(resource.data());
    const auto* bits = reinterpret_cast<const char*>(picture.constBits());
    QVERIFY2(bits >= begin && bits < begin + resource.size(), "the picture was copied");
    QCOMPARE(picture, Decoded(source, size, picture.format()));
  }

  // A pixel file on disk is read too (and copied, the file being gone after).
  void pixelFileOnDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pixels"));
    const QImage image = Sample({5, 7}, true);
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(PicturePixels(image));
    }
    QCOMPARE(LoadPicture(path), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QVERIFY(LoadPicture(dir.filePath(QStringLiteral("missing.pixels"))).isNull());
  }

  // With the layout naming the source pictures instead of the pixel files,
  // the window looks the same, frame, caption and icon included.
  void windowDrawsAsWithTheSourcePictures() {
    QFile stored(QString::fromLatin1(kMainWindowLayout));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QByteArray layout = stored.readAll();
    const QList<std::pair<QByteArray, QByteArray>> changes = {
        {":/quorvane/pixels/background.pixels", ":/quorvane/background.jpg"},
        {":/quorvane/pixels/frame_icon.pixels", ":/quorvane/frame_icon.png"},
        {":/quorvane/pixels/skins/", ":/quorvane/skins/"},
    };
    for (const auto& [from, to] : changes) {
      QVERIFY2(layout.contains(from), from.constData());
      layout.replace(from, to);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sources.ui"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(layout) == layout.size());
    file.close();

    const QImage withPixels = DrawnWindow(kMainWindowLayout);
    const QImage withSources = DrawnWindow(path.toStdString());
    QVERIFY(!withPixels.isNull());
    QCOMPARE(withPixels, withSources);
  }

  // The drawn window shows its pictures, checked pixel by pixel against the
  // pictures the pixel files were made from (the tests above compare two
  // drawings, which a window that draws no picture at all passes):
  //   - the background, exactly, on a grid over the window outside the units,
  //     the caption bar and the rounded border;
  //   - the caption icon, where WindowEx draws it (8 pixels from the left,
  //     16 x 16, centred in the caption bar, platform/forms/window_ex.cpp), at
  //     the pixels whose part of the picture is opaque and of one colour, so
  //     any smooth scaling gives that colour, and that colour is far from the
  //     background's there.
  void windowShowsBackgroundAndCaptionIcon() {
    QList<QRect> units;
    const QImage drawn = DrawnWindow(kMainWindowLayout, &units).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    QVERIFY2(units.size() >= 3, "the name box, the button and the output box are shown");
    const QImage background = Decoded(Source("background.jpg"), 0, QImage::Format_ARGB32);
    const QImage icon = Decoded(Source("frame_icon.png"), 0, QImage::Format_ARGB32);
    QVERIFY(!background.isNull() && !icon.isNull());
    QVERIFY2(background.width() >= drawn.width() && background.height() >= drawn.height(),
             "the background covers the window");
    const auto mismatch = [](const char* what, QPoint p, QRgb shown, QRgb picture) {
      const auto rgb = [](QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); };
      return QStringLiteral("%1 at (%2, %3): drawn %4, the picture has %5")
          .arg(QLatin1String(what))
          .arg(p.x())
          .arg(p.y())
          .arg(rgb(shown), rgb(picture))
          .toUtf8();
    };
    const auto covered = [&units](QPoint p) {
      return std::any_of(units.begin(), units.end(),
                         [p](const QRect& r) { return r.adjusted(-1, -1, 1, 1).contains(p); });
    };

    // The background on a grid of every 4th pixel.
    const int edge = WindowEx::kCornerRadius + 1;
    const QRect open(edge, WindowEx::kCaptionHeight, drawn.width() - 2 * edge,
                     drawn.height() - WindowEx::kCaptionHeight - edge);
    int sampled = 0;
    for (int y = open.top(); y <= open.bottom(); y += 4) {
      for (int x = open.left(); x <= open.right(); x += 4) {
        const QPoint p(x, y);
        if (covered(p)) continue;
        ++sampled;
        const QRgb want = background.pixel(p) | 0xFF000000u;
        const QRgb got = drawn.pixel(p) | 0xFF000000u;
        QVERIFY2(got == want, mismatch("background", p, got, want).constData());
      }
    }
    QVERIFY2(sampled >= 5000, qPrintable(QStringLiteral("only %1 background pixels sampled").arg(sampled)));

    // The caption icon: a drawn pixel stands for a square of the picture
    // `scale` wide; it is checked when that square and half a drawn pixel
    // around it are opaque and of one colour within 2 per channel.
    constexpr int kIconLeft = 8;
    constexpr int kIconSize = 16;
    const QRect place(kIconLeft, (WindowEx::kCaptionHeight - kIconSize) / 2, kIconSize, kIconSize);
    QCOMPARE(icon.width(), icon.height());
    const int scale = icon.width() / kIconSize;
    QCOMPARE(scale * kIconSize, icon.width());
    const auto near = [](QRgb a, QRgb b, int by) {
      return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by &&
             std::abs(qBlue(a) - qBlue(b)) <= by;
    };
    int iconSampled = 0;
    for (int dy = 0; dy < kIconSize; ++dy) {
      for (int dx = 0; dx < kIconSize; ++dx) {
        const QRect square = QRect(dx * scale, dy * scale, scale, scale)
                                 .adjusted(-scale / 2, -scale / 2, scale / 2, scale / 2)
                                 .intersected(icon.rect());
        const QRgb want = icon.pixel(dx * scale + scale / 2, dy * scale + scale / 2);
        bool even = true;
        for (int y = square.top(); even && y <= square.bottom(); ++y) {
          for (int x = square.left(); even && x <= square.right(); ++x) {
            const QRgb c = icon.pixel(x, y);
            even = qAlpha(c) == 255 && near(c, want, 2);
          }
        }
        const QPoint p = place.topLeft() + QPoint(dx, dy);
        if (!even || near(want, background.pixel(p), 64)) continue;
        ++iconSampled;
        const QRgb got = drawn.pixel(p);
        QVERIFY2(near(got, want, 6), mismatch("caption icon", p, got, want).constData());
      }
    }
    QVERIFY2(iconSampled >= 8, qPrintable(QStringLiteral("only %1 caption icon pixels sampled").arg(iconSampled)));
  }
};

}  // namespace quorvane

QTEST_MAIN(quorvane::PictureTest)
#include "picture_test.moc"
