#include "ui/main/feed_xml.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace kestrel::ui {
namespace {

// The text inside the current element (children's text included); false for an XML error.
bool ReadElementText(QXmlStreamReader& xml, QString& text) {
  for (int depth = 1; depth > 0 && !xml.atEnd();) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::Characters:
        text += xml.text();
        break;
      default:
        break;
    }
  }
  return !xml.hasError();
}

// True when the whole document is well-formed and declares no document type: a feed has
// no use for entities, and an entity could point outside the document or grow without end.
bool PlainWellFormed(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return false;
  }
  return !xml.hasError();
}

// The first child element of the current element with that name; false when none.
bool EnterChild(QXmlStreamReader& xml, const QString& name) {
  while (xml.readNextStartElement()) {
    if (xml.name() == name) return true;
    xml.skipCurrentElement();
  }
  return false;
}

}  // namespace

QString ReadXmlValueOf(const QByteArray& bytes, const QString& path, const QString& attribute) {
  if (!PlainWellFormed(bytes)) return kFeedError;

  QXmlStreamReader xml(bytes);
  const QStringList names = path.split(QLatin1Char('.'));
  bool found = xml.readNextStartElement() && xml.name() == names.first();
  for (qsizetype i = 1; found && i < names.size(); ++i) found = EnterChild(xml, names[i]);
  if (!found) return QString();
  if (!attribute.trimmed().isEmpty()) return xml.attributes().value(attribute).toString();
  QString text;
  return ReadElementText(xml, text) ? text : kFeedError;
}

}  // namespace kestrel::ui
