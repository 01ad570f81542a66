/*
 * Decodes the bytes of a BMP file with Qt's image reader into a packed, top-down 24-bit BGR
 * picture. A failure to read or to convert the picture raises TEffectsError naming `path`.
 */
#include "effects/bmp_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>

#include "effects/item_effects.h"

namespace kestrel {

TBgrImage DecodeBmp(const std::uint8_t* bytes, std::size_t size, const std::string& path) {
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "bmp");
  // Format detection from the content is off, so the bytes are only ever read as BMP and any other
  // format fails here.
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) throw TEffectsError(MarkError(path, reader.errorString().toStdString()));
  image = image.convertToFormat(QImage::Format_BGR888);
  if (image.isNull()) throw TEffectsError(MarkError(path, "cannot convert it to 24 bits"));
  TBgrImage out;
  out.width = image.width();
  out.height = image.height();
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(out.width);
  out.bytes.resize(row_bytes * out.height);
  for (int r = 0; r < out.height; ++r) {
    // QImage rows are padded to a multiple of 4 bytes. Only 3 * width bytes are copied per row, so
    // `out` is packed: for width 5, 15 bytes are copied from each 16-byte line.
    std::memcpy(out.bytes.data() + r * row_bytes, image.constScanLine(r), row_bytes);
  }
  return out;
}

}  // namespace kestrel
