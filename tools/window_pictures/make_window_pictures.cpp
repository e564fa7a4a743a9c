// Draws the main window's pictures into a folder (normally resources/):
//   window_icon.ico   ICO, 48 x 48 and 16 x 16, 32 bits per pixel, uncompressed
//   background.jpg    baseline JPEG, 539 x 779, three components
//   frame_icon.png    PNG, 128 x 128, 8-bit RGBA
//   skins/minimise/   normal.png hover.png pressed.png            (28 x 20)
//   skins/maximise/   the same, and restore_normal.png ...         (28 x 20)
//   skins/close/      normal.png hover.png pressed.png            (39 x 20)
// Ink on rice paper, calm enough that the name and output boxes stay easy to
// read. Deterministic apart from the font rasteriser: run it again only when
// the pictures are meant to change, and commit what it writes.
//
//   QT_QPA_PLATFORM=offscreen make-window-pictures resources
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Base paper colour; Background shifts each pixel a few steps around it.
const QColor kPaper(242, 234, 216);
const QColor kInk(43, 37, 32);
const QColor kSeal(178, 58, 46);
const QString kKai = QStringLiteral("AR PL UKai CN");

// A small fixed pseudo-random sequence, so every run draws the same paper.
class Grain {
 public:
  double Next() {
    // A 64-bit linear congruential step wrapping modulo 2^64; the top 53 bits divided by 2^53 give
    // a value in [0, 1). Background, its fibres and DrawHills draw from one Grain in that order,
    // so an extra Next call anywhere changes everything drawn after it.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53);
  }

 private:
  std::uint64_t state_ = 0x5EED5EEDULL;
};

// Pixel size keeps text dimensions fixed regardless of screen resolution, which matters under the
// offscreen platform.
QFont Kai(int pixels) {
  QFont font(kKai);
  font.setPixelSize(pixels);
  return font;
}

// A vermilion seal with a white character, filling `box`.
void DrawSeal(QPainter& p, const QRectF& box, const QString& character) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  // Corner radius is 12% of the width, 4.8 px for the 40 px seal on the background.
  const double r = box.width() * 0.12;
  plate.addRoundedRect(box, r, r);
  p.fillPath(plate, kSeal);
  // Only seals 24 px or wider get the inner border; its pen is at least 1 px, about 1.43 px at
  // width 40.
  if (box.width() >= 24) {
    p.setPen(QPen(QColor(255, 246, 236), std::max(1.0, box.width() / 28.0)));
    const double inset = box.width() * 0.08;
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r * 0.6, r * 0.6);
  }
  p.setPen(QColor(255, 246, 236));
  // The character is 72% of the box height.
  p.setFont(Kai(static_cast<int>(box.height() * 0.72)));
  p.drawText(box, Qt::AlignCenter, character);
  p.restore();
}

QImage Seal(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Large seals keep a 6% margin (2.88 px at 48); smaller ones keep half a pixel, so Seal(16)
  // fills a 15 x 15 box.
  const double margin = size >= 32 ? size * 0.06 : 0.5;
  DrawSeal(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin), QStringLiteral("诗"));
  return image;
}

// Soft ink-wash hills along the bottom of the picture.
void DrawHills(QPainter& p, int width, int height, Grain& grain) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  struct Ridge {
    double base, amplitude, wave, phase;
    int alpha;
  };
  // Three ridges, farthest first: each is lower, shallower, ripples faster and is darker, and
  // later ones paint over earlier ones.
  const Ridge ridges[] = {
      {height - 150.0, 46, 0.011, 0.7, 34}, {height - 105.0, 38, 0.017, 2.1, 52}, {height - 60.0, 30, 0.023, 4.0, 74}};
  for (const Ridge& ridge : ridges) {
    QPainterPath hill;
    hill.moveTo(0, height);
    // Samples every 3 px; the path then drops to the bottom-right corner and closes along the
    // bottom.
    for (int x = 0; x <= width; x += 3) {
      // The sine weights 0.6 and 0.4 keep the mix between -1 and 1, so the crest lies within base
      // ± amplitude, raised up to 2 px more by grain.
      const double y = ridge.base -
                       ridge.amplitude * (0.6 * std::sin(x * ridge.wave + ridge.phase) +
                                          0.4 * std::sin(x * ridge.wave * 2.3 + ridge.phase * 1.7)) -
                       grain.Next() * 2.0;
      hill.lineTo(x, y);
    }
    hill.lineTo(width, height);
    hill.closeSubpath();
    // The wash runs from the highest possible crest down to the bottom, fading to a quarter of the
    // ridge's alpha.
    QLinearGradient wash(0, ridge.base - ridge.amplitude, 0, height);
    wash.setColorAt(0, QColor(kInk.red(), kInk.green(), kInk.blue(), ridge.alpha));
    wash.setColorAt(1, QColor(kInk.red(), kInk.green(), kInk.blue(), ridge.alpha / 4));
    p.fillPath(hill, wash);
  }
  p.restore();
}

QImage Background() {
  constexpr int kWidth = 539;
  constexpr int kHeight = 779;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  Grain grain;
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      // Mottle stays within ±5 and noise within ±3.5, so d is at most 9 in size; red then ranges
      // 233..251 and blue 206..224 (one below red's offset), and the clamps never bind at these
      // paper values.
      const double mottle = 5.0 * std::sin(x * 0.031 + y * 0.017) * std::sin(y * 0.023 - x * 0.011);
      const double noise = (grain.Next() - 0.5) * 7.0;
      const int d = static_cast<int>(std::lround(mottle + noise));
      row[x] = qRgb(std::clamp(kPaper.red() + d, 0, 255), std::clamp(kPaper.green() + d, 0, 255),
                    std::clamp(kPaper.blue() + d - 1, 0, 255));
    }
  }

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Paper fibres.
  for (int i = 0; i < 260; ++i) {
    const double x = grain.Next() * kWidth;
    const double y = grain.Next() * kHeight;
    const double angle = grain.Next() * 6.2832;
    const double length = 4 + grain.Next() * 14;
    // 260 short strokes of 4..18 px at any angle with alpha 18..36.
    p.setPen(QPen(QColor(120, 100, 70, 18 + static_cast<int>(grain.Next() * 18)), 0.8));
    p.drawLine(QPointF(x, y), QPointF(x + length * std::cos(angle), y + length * std::sin(angle)));
  }

  // Hills come after the grain and fibres so they take the next values of the sequence, and before
  // the text so the text stays on top.
  DrawHills(p, kWidth, kHeight, grain);

  // The heading between the caption bar and the name box.
  p.setPen(kInk);
  p.setFont(Kai(52));
  p.drawText(QRect(0, 38, kWidth, 80), Qt::AlignCenter, QStringLiteral("藏 头 诗"));
  p.setPen(QColor(kInk.red(), kInk.green(), kInk.blue(), 70));
  // The half-pixel y puts the 1 px rule on one pixel row under the heading box, which ends at y
  // 118.
  p.drawLine(QPointF(170, 122.5), QPointF(369, 122.5));

  // The label of the name box (201, 137, 213 x 32).
  p.setPen(kInk);
  p.setFont(Kai(22));
  // The label box ends at x 198, right-aligned 3 px before the name box at x 201.
  p.drawText(QRect(112, 137, 86, 32), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("姓名："));

  // A thin ink rule round the output box (122, 220, 313 x 375).
  p.setPen(QPen(QColor(kInk.red(), kInk.green(), kInk.blue(), 90), 1));
  p.setBrush(Qt::NoBrush);
  // At half-pixel coordinates the rule lies 3.5 px outside the output box on every side: 118.5 to
  // 438.5 around 122 to 435, and 216.5 to 598.5 around 220 to 595.
  p.drawRect(QRectF(118.5, 216.5, 320, 382));

  // Two faint vertical lines of verse in the side margins.
  p.setPen(QColor(kInk.red(), kInk.green(), kInk.blue(), 60));
  p.setFont(Kai(24));
  const QString left = QStringLiteral("以名入诗");
  const QString right = QStringLiteral("吉言相赠");
  // Both margin verses are read with left's length, so they must have the same length; four
  // characters land at y 250, 284, 318 and 352.
  for (int i = 0; i < left.size(); ++i) {
    p.drawText(QRect(50, 250 + i * 34, 34, 34), Qt::AlignCenter, left.mid(i, 1));
    p.drawText(QRect(465, 250 + i * 34, 34, 34), Qt::AlignCenter, right.mid(i, 1));
  }

  // At 40 px the seal is wide enough for the inner border.
  DrawSeal(p, QRectF(462, 650, 40, 40), QStringLiteral("吉"));
  return image;
}

// The glyph of a control button, centred in `box`.
enum class Glyph { Minimise, Maximise, Restore, Close };

void DrawGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A 1.4 px round-capped pen; the shapes are offsets of at most 5 px from the centre, so they fit
  // the 20 px height.
  p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = box.center();
  switch (glyph) {
    case Glyph::Minimise:
      p.drawLine(QPointF(c.x() - 5, c.y() + 3.5), QPointF(c.x() + 5, c.y() + 3.5));
      break;
    case Glyph::Maximise:
      p.drawRect(QRectF(c.x() - 5, c.y() - 4.5, 10, 9));
      break;
    case Glyph::Restore:
      // The front window sits lower left; the polyline traces only the back window's top and right
      // edges, so its lines never cross the front rectangle.
      p.drawRect(QRectF(c.x() - 5, c.y() - 2, 7.5, 6.5));
      p.drawPolyline(
          QPolygonF({QPointF(c.x() - 2.5, c.y() - 2), QPointF(c.x() - 2.5, c.y() - 4.5),
                     QPointF(c.x() + 5, c.y() - 4.5), QPointF(c.x() + 5, c.y() + 2), QPointF(c.x() + 2.5, c.y() + 2)}));
      break;
    case Glyph::Close:
      p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
      p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
      break;
  }
  p.restore();
}

// One state of a control button: 0 normal, 1 hover, 2 pressed.
QImage ControlButton(QSize size, Glyph glyph, int state) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the plate's edge falls on pixel centres.
  const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool close = glyph == Glyph::Close;
  QColor glyphColour = kInk;
  // State 0, and any value other than 1 or 2, draws no plate: a transparent image with the ink
  // glyph only.
  if (state == 1) {
    p.setPen(Qt::NoPen);
    // Hover: Close gets a seal-red plate with a pale glyph; the others a translucent white plate.
    p.setBrush(close ? kSeal : QColor(255, 255, 255, 150));
    p.drawRoundedRect(plate, 3, 3);
    if (close) glyphColour = QColor(255, 246, 236);
  } else if (state == 2) {
    p.setPen(Qt::NoPen);
    // Pressed: Close gets a darker red; the others a faint ink plate.
    p.setBrush(close ? kSeal.darker(130) : QColor(kInk.red(), kInk.green(), kInk.blue(), 60));
    p.drawRoundedRect(plate, 3, 3);
    if (close) glyphColour = QColor(255, 246, 236);
  }
  DrawGlyph(p, plate, glyph, glyphColour);
  return image;
}

bool SavePng(const QImage& image, const QString& path) {
  QImageWriter writer(path, "png");
  return writer.write(image);
}

bool SaveJpeg(const QImage& image, const QString& path) {
  QImageWriter writer(path, "jpeg");
  // Quality 92 with optimised and progressive writing off yields a baseline JPEG; the RGB32
  // background carries no alpha to lose.
  writer.setQuality(92);
  writer.setOptimizedWrite(false);
  writer.setProgressiveScanWrite(false);
  return writer.write(image);
}

void PutLe16(std::vector<std::uint8_t>& out, unsigned value) {
  // Little-endian: low byte first.
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

// One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask
// (1 where the pixel is transparent), rows padded to 32 bits.
std::vector<std::uint8_t> IconImage(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  // Mask rows round up to whole 32-bit words: 48 px gives ((48 + 31) / 32) * 4 = 8 bytes, 16 px
  // gives 4.
  const int maskStride = ((w + 31) / 32) * 4;
  std::vector<std::uint8_t> out;
  // Header size 40, then width and a doubled height, as an icon image counts the colour rows and
  // the mask rows together.
  PutLe32(out, 40);
  PutLe32(out, static_cast<std::uint32_t>(w));
  PutLe32(out, static_cast<std::uint32_t>(2 * h));
  // One plane, 32 bits per pixel, no compression.
  PutLe16(out, 1);
  PutLe16(out, 32);
  PutLe32(out, 0);
  // Image size: 48 * 48 * 4 + 8 * 48 = 9600 for 48 px and 1088 for 16 px; the four zero words that
  // follow leave the resolution and colour counts unset.
  PutLe32(out, static_cast<std::uint32_t>(w * h * 4 + maskStride * h));
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  // Rows are written bottom-up; the ARGB32 conversion keeps alpha unpremultiplied.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb px = image.pixel(x, y);
      out.push_back(static_cast<std::uint8_t>(qBlue(px)));
      out.push_back(static_cast<std::uint8_t>(qGreen(px)));
      out.push_back(static_cast<std::uint8_t>(qRed(px)));
      out.push_back(static_cast<std::uint8_t>(qAlpha(px)));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < w; ++x) {
      // Bits are most significant first: x = 9 sets bit 0x40 of byte 1.
      if (qAlpha(image.pixel(x, y)) == 0) row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool SaveIco(const std::vector<QImage>& images, const QString& path) {
  std::vector<std::uint8_t> out;
  PutLe16(out, 0);
  // Reserved word 0, type 1 for an icon, then the image count.
  PutLe16(out, 1);
  PutLe16(out, static_cast<unsigned>(images.size()));
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const QImage& image : images) bodies.push_back(IconImage(image));
  // Image data starts after the 6-byte header and a 16-byte entry per image: 38 for two images,
  // the 16 px image then at 38 + 9640 = 9678.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Width and height are taken modulo 256, so 256 would be stored as 0.
    out.push_back(static_cast<std::uint8_t>(images[i].width() % 256));
    out.push_back(static_cast<std::uint8_t>(images[i].height() % 256));
    out.push_back(0);  // no palette
    // Reserved byte.
    out.push_back(0);
    PutLe16(out, 1);
    PutLe16(out, 32);
    PutLe32(out, static_cast<std::uint32_t>(bodies[i].size()));
    PutLe32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  QFile file(path);
  // True only when the file opens and every byte is written; QFile closes it when it goes out of
  // scope.
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) ==
             static_cast<qint64>(out.size());
}

}  // namespace

int main(int argc, char** argv) {
  // The application must exist before fonts and painters are used; it also removes Qt's own
  // options from argc and argv before the count is checked.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-window-pictures <folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath creates missing parent folders and succeeds when the folder already exists.
  bool ok = folder.mkpath(QStringLiteral("skins/minimise")) && folder.mkpath(QStringLiteral("skins/maximise")) &&
            folder.mkpath(QStringLiteral("skins/close"));

  // Each save runs only while ok holds, so the first failure stops all further writing.
  ok = ok && SaveIco({Seal(48), Seal(16)}, folder.filePath(QStringLiteral("window_icon.ico")));
  ok = ok && SaveJpeg(Background(), folder.filePath(QStringLiteral("background.jpg")));
  ok = ok && SavePng(Seal(128), folder.filePath(QStringLiteral("frame_icon.png")));

  // The index s is also ControlButton's state, so this order must stay normal, hover, pressed.
  const char* states[] = {"normal", "hover", "pressed"};
  for (int s = 0; s < 3; ++s) {
    const QString name = QString::fromLatin1(states[s]) + QStringLiteral(".png");
    ok = ok && SavePng(ControlButton({28, 20}, Glyph::Minimise, s),
                       folder.filePath(QStringLiteral("skins/minimise/") + name));
    ok = ok && SavePng(ControlButton({28, 20}, Glyph::Maximise, s),
                       folder.filePath(QStringLiteral("skins/maximise/") + name));
    // Restore pictures share the maximise folder under a restore_ prefix.
    ok = ok && SavePng(ControlButton({28, 20}, Glyph::Restore, s),
                       folder.filePath(QStringLiteral("skins/maximise/restore_") + name));
    ok =
        ok && SavePng(ControlButton({39, 20}, Glyph::Close, s), folder.filePath(QStringLiteral("skins/close/") + name));
  }
  // Exit code 1 for a failed write, 2 for wrong usage, 0 on success.
  if (!ok) {
    std::fprintf(stderr, "make-window-pictures: could not write the pictures to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
