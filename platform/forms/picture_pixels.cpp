#include "platform/forms/picture_pixels.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QResource>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quorvane {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'X'};
constexpr qsizetype kHeaderBytes = 20;
constexpr std::uint32_t kMaxSide = 1 << 15;

std::uint32_t ReadLe32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

void AppendLe32(QByteArray& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.append(static_cast<char>((value >> shift) & 0xFF));
}

// `image` in the format a QPixmap made from it holds for drawing: alpha
// premultiplied, or none.
QImage ForDrawing(const QImage& image) {
  if (image.isNull()) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// A pixel file by path. One held uncompressed in a resource is used where it
// lies (resource data lives as long as the program); anything else is read
// and copied.
QImage ReadPixelFile(const QString& path) {
  if (path.startsWith(u':')) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
      QImage image = ImageFromPicturePixels(reinterpret_cast<const char*>(resource.data()), resource.size());
      if (!image.isNull()) return image;
    }
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return ImageFromPicturePixels(bytes.constData(), bytes.size()).copy();
}

}  // namespace

QImage LoadPicture(const QString& path) {
  if (path.isEmpty()) return {};
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"pixels") return ReadPixelFile(path);
  // Qt is kept from guessing the format: with guessing on, even a PNG makes it
  // load every image-format plugin it can find (Qt SVG among them) to ask each
  // whether it wants the file.
  if (!suffix.isEmpty()) {
    QImageReader reader(path, suffix.toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) return ForDrawing(image);
  }
  return ForDrawing(QImage(path));
}

QByteArray PicturePixels(const QImage& image) {
  if (image.isNull()) return {};
  const QImage stored = ForDrawing(image);
  QByteArray out(kMagic, sizeof kMagic);
  AppendLe32(out, static_cast<std::uint32_t>(stored.width()));
  AppendLe32(out, static_cast<std::uint32_t>(stored.height()));
  AppendLe32(out, static_cast<std::uint32_t>(stored.bytesPerLine()));
  AppendLe32(out, static_cast<std::uint32_t>(stored.format()));
  out.append(reinterpret_cast<const char*>(stored.constBits()), stored.sizeInBytes());
  return out;
}

QImage ImageFromPicturePixels(const char* bytes, qsizetype size) {
  if (bytes == nullptr || size < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return {};
  const std::uint32_t width = ReadLe32(bytes + 4);
  const std::uint32_t height = ReadLe32(bytes + 8);
  const std::uint32_t bytesPerLine = ReadLe32(bytes + 12);
  const std::uint32_t format = ReadLe32(bytes + 16);
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return {};
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
  if (bytesPerLine < width * 4 || bytesPerLine % 4 != 0) return {};
  if (static_cast<std::uint64_t>(bytesPerLine) * height != static_cast<std::uint64_t>(size - kHeaderBytes)) return {};
  const char* pixels = bytes + kHeaderBytes;
  if (reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0) return {};
  return QImage(reinterpret_cast<const uchar*>(pixels), static_cast<int>(width), static_cast<int>(height),
                static_cast<qsizetype>(bytesPerLine), static_cast<QImage::Format>(format));
}

}  // namespace quorvane
