// Pictures as the run time and the kit read them.
//
// Besides the formats Qt reads, a picture can be stored as a pixel file
// (suffix ".pixels"): its pixels ready to draw, written at build time from a
// PNG, JPEG or ICO by Qt's own readers (tools/picture_pixels), so that it
// draws exactly as the original would. Reading one costs no decoding, and one
// held uncompressed in a Qt resource is drawn from where it lies in the
// program's file, without a copy: the start-up loads neither an image-format
// plugin nor a decoder, and touches no fresh memory for its pictures.
//
// A pixel file: the four bytes "QVPX", then four little-endian 32-bit numbers
// (width, height, bytes per line, the QImage::Format), then height times
// bytes-per-line bytes of pixels. Formats: RGB32 for a picture without alpha,
// ARGB32 premultiplied for one with alpha, as a QPixmap made from it holds.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quorvane {

// The picture at `path` (a file, or ":/..." for a Qt resource): a pixel file
// when the name ends in ".pixels"; anything else with Qt's reader for its
// suffix, and failing that as Qt recognises it, then brought to the format a
// QPixmap would hold (so that both kinds draw alike). A null image when it
// cannot be read.
QImage LoadPicture(const QString& path);

// `image` as a pixel file, in the format a QPixmap made from it would hold.
QByteArray PicturePixels(const QImage& image);

// The picture a pixel file holds, referring to `bytes` without a copy (they
// must stay unchanged while the image or a copy of it lives). A null image
// when `bytes` are not a pixel file or not aligned for QImage.
QImage ImageFromPicturePixels(const char* bytes, qsizetype size);

}  // namespace quorvane
