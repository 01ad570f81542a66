// The update feed as the check reads it: the XML reader over any bytes (the program refuses
// feeds over 64 kB before reading them), then the version decision over what it gives, and
// over the input's first line as a version text of its own.
#include "jobs/update_version.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/main/feed_xml.h"

namespace {

void Decide(const std::string& value) {
  const kestrel::jobs::TUpdateDecision decision = kestrel::jobs::DecideUpdate(" 3.300 ", value);
  if (decision.ask) kestrel::jobs::UpgradeQuestion("Kestrel", value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = QString::fromLatin1(kestrel::jobs::kUpdateFeedPath.data(),
                                           kestrel::jobs::kUpdateFeedPath.size());
  const QString attribute = QString::fromLatin1(kestrel::jobs::kUpdateFeedAttribute.data(),
                                                kestrel::jobs::kUpdateFeedAttribute.size());
  Decide(kestrel::ui::ReadXmlValueOf(bytes, path, attribute).toStdString());
  Decide(kestrel::ui::ReadXmlValueOf(bytes, path, QString()).toStdString());
  Decide(kestrel::fuzz::Pieces(kestrel::fuzz::Text(data, size), '\n', 2)[0]);
  return 0;
}
