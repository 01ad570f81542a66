// Reading one value out of the update feed's XML, from its bytes. The feed comes from the
// network and is not trusted: it must be well-formed, and a document type declaration (and
// so any entity) makes it unreadable.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrel::ui {

// What a feed that cannot be read gives.
inline const QString kFeedError = QStringLiteral("error");

// Follows `path`, element names separated by "." of which the first must be the root's and
// each further one selects the first child element of that name; gives the value of
// `attribute` of the last element, or its text when the attribute name is blank. Empty
// when the root has another name or an element or the attribute is missing; kFeedError
// when the bytes are not well-formed XML or declare a document type.
QString ReadXmlValueOf(const QByteArray& bytes, const QString& path, const QString& attribute);

}  // namespace kestrel::ui
