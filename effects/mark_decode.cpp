/*
 * Decodes an image mark file's bytes into a 24-bit BGR image, and into per-pixel opacity for a
 * translucent PNG. The reader's format comes from the file name through MarkKindOf, and content
 * sniffing is turned off, so bytes that do not match the name's kind fail instead of being read as
 * another kind. The size in the header is checked against kMaxMarkSide and kMaxMarkPixels before
 * any pixel is decoded. Every failure is raised as TEffectsError, with the path added by
 * MarkError.
 */
#include "effects/mark_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <cstring>

#include "effects/item_effects.h"

namespace kestrel {
namespace {

// The reader's format for a mark file's name.
QByteArray FormatOf(const std::string& path) {
  // kBmp breaks out to the final return, which also answers for any value the switch does not
  // list.
  switch (MarkKindOf(path)) {
    case TMarkKind::kPng:
      return "png";
    case TMarkKind::kJpeg:
      return "jpeg";
    case TMarkKind::kBmp:
      break;
  }
  return "bmp";
}

void CopyColours(const QImage& bgr, TBgrImage& out) {
  // Format_BGR888 holds 3 bytes per pixel, but QImage pads each scan line to a 4-byte boundary.
  // Rows are therefore copied one at a time: at width 5, a row of out holds 15 bytes, while the
  // image's line holds 16.
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(out.width);
  out.bytes.resize(row_bytes * out.height);
  for (int r = 0; r < out.height; ++r)
    std::memcpy(out.bytes.data() + r * row_bytes, bgr.constScanLine(r), row_bytes);
}

// The opacity of each pixel, kept only when some pixel is not opaque.
void CopyOpacity(const QImage& image, TBgrImage& out) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  // This text carries no path; DecodeMarkImage adds it when it raises again.
  if (rgba.isNull()) throw TEffectsError("cannot read the transparency");
  std::vector<std::uint8_t> opacity(static_cast<std::size_t>(out.width) * out.height);
  bool translucent = false;
  for (int r = 0; r < out.height; ++r) {
    const std::uint8_t* line = rgba.constScanLine(r);
    for (int c = 0; c < out.width; ++c) {
      const std::uint8_t a = line[4 * c + 3];
      opacity[static_cast<std::size_t>(r) * out.width + c] = a;
      // A single pixel below 255 is enough to keep the opacity plane; a PNG that is opaque
      // throughout leaves out.alpha untouched.
      translucent |= a != 255;
    }
  }
  if (translucent) out.alpha = std::move(opacity);
}

}  // namespace

TBgrImage DecodeMarkImage(const std::uint8_t* bytes, std::size_t size, const std::string& path) {
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  const QByteArray format = FormatOf(path);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // When the header gives no valid size, the check is skipped and read() decides. The product is
  // taken in long long so that two large sides cannot overflow int.
  const QSize size_said = reader.size();  // from the header, before any pixel is decoded
  if (size_said.isValid() &&
      (size_said.width() > kMaxMarkSide || size_said.height() > kMaxMarkSide ||
       static_cast<long long>(size_said.width()) * size_said.height() > kMaxMarkPixels))
    throw TEffectsError(MarkError(path, TooLargeText(size_said.width(), size_said.height())));
  const QImage image = reader.read();
  if (image.isNull()) throw TEffectsError(MarkError(path, reader.errorString().toStdString()));
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  if (bgr.isNull()) throw TEffectsError(MarkError(path, "cannot convert it to 24 bits"));
  TBgrImage out;
  out.width = bgr.width();
  out.height = bgr.height();
  CopyColours(bgr, out);
  // Only a PNG keeps its opacity; the alpha channel of any other kind is dropped in the BGR
  // conversion.
  if (format == "png" && image.hasAlphaChannel()) {
    try {
      CopyOpacity(image, out);
    } catch (const TEffectsError& e) {
      throw TEffectsError(MarkError(path, e.what()));
    }
  }
  return out;
}

}  // namespace kestrel
