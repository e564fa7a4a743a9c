// Writes a picture in another form, read with Qt's own readers, for the build:
//
//   quorvane-picture-pixels IN OUT [--size N]
//
// OUT's suffix says the form: ".pixels" a pixel file, ready to draw
// (platform/forms/picture_pixels.h); ".png" a PNG. With --size, the N x N image of a
// file that holds several (an ICO); without it, the first image. Needs no
// display.
#include "platform/forms/picture_pixels.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>

namespace {

int Fail(const char* what, const QString& path) {
  std::fprintf(stderr, "quorvane-picture-pixels: %s %s\n", what, qPrintable(path));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object gives the image-format plugins their path.
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  int size = 0;
  if (args.size() == 5 && args[3] == u"--size") size = args[4].toInt();
  if (!(args.size() == 3 || (args.size() == 5 && size > 0))) {
    std::fprintf(stderr, "usage: quorvane-picture-pixels IN OUT(.pixels|.png) [--size N]\n");
    return 2;
  }
  const QString& in = args[1];
  const QString& out = args[2];

  QImageReader reader(in);
  QImage image;
  const int count = std::max(reader.imageCount(), 1);
  for (int i = 0; i < count && image.isNull(); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage candidate = reader.read();
    if (size == 0 || candidate.size() == QSize(size, size)) image = std::move(candidate);
  }
  if (image.isNull()) return Fail("cannot read (or no image of that size in)", in);

  if (out.endsWith(u".pixels")) {
    QFile file(out);
    const QByteArray bytes = quorvane::PicturePixels(image);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return Fail("cannot write", out);
    return 0;
  }
  if (out.endsWith(u".png")) {
    QImageWriter writer(out, "png");
    if (!writer.write(image)) return Fail("cannot write", out);
    return 0;
  }
  return Fail("does not end in .pixels or .png:", out);
}
