/*
 * Checks a web feed for a newer version and offers the installer address to the user. Start checks
 * the feed address and hands it to a FeedDownload, whose callback Downloaded reads one XML value
 * from the saved local file and lets jobs::DecideUpdate choose whether to ask. Every path that
 * ends the check emits Finished, except when setup_.busy reports a conversion: the version is then
 * held, OfferWaiting is emitted, and a later AskHeldOffer asks and emits Finished. Problems go to
 * the log and to standard error rather than to a message box.
 */
#include "ui/main/update_check.h"

#include <QFileInfo>
#include <cstdio>
#include <utility>

#include "jobs/update_version.h"
#include "ui/common/desktop_service.h"
#include "ui/common/dialog_service.h"

namespace kestrel::ui {
namespace {

bool IsWebAddress(const QUrl& url) {
  return url.isValid() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

UpdateCheck::UpdateCheck(UpdateCheckSetup setup, QWidget* window)
    : setup_(std::move(setup)), window_(window), download_(this) {}

void UpdateCheck::Start() {
  // A Start while Running() reports true is ignored.
  if (Running()) return;
  // An empty feed address means no check, but Finished still goes out so the caller sees the end.
  if (setup_.feed.isEmpty()) {
    emit Finished();
    return;
  }
  if (!IsWebAddress(setup_.feed)) {
    AddLog(QStringLiteral("the update feed's address is not an http or https address: ") +
           setup_.feed.toString());
    emit Finished();
    return;
  }
  download_.Start(setup_.feed, setup_.local_file, setup_.timeout_ms,
                  [this](const FeedDownload::Result& result) { Downloaded(result); });
}

void UpdateCheck::Downloaded(const FeedDownload::Result& result) {
  // A download that reports ok but leaves no local file counts as failed.
  if (!result.ok || !QFileInfo::exists(setup_.local_file)) {
    AddLog(QStringLiteral("the update feed could not be fetched: ") + result.error);
    emit Finished();
    return;
  }
  const QString value = ReadXmlValue(setup_.local_file, Text(jobs::kUpdateFeedPath),
                                     Text(jobs::kUpdateFeedAttribute));
  const jobs::TUpdateDecision decision =
      jobs::DecideUpdate(setup_.own_version, value.toStdString());
  if (!decision.problem.empty()) AddLog(QString::fromStdString(decision.problem));
  if (decision.ask && !IsWebAddress(setup_.installer)) {
    AddLog(QStringLiteral("a newer version is announced, but no installer address is set"));
  } else if (decision.ask && setup_.busy && setup_.busy()) {
    held_version_ = value;
    AddLog(QStringLiteral("version %1 is offered when the conversion has ended").arg(value));
    emit OfferWaiting();
    return;
  } else if (decision.ask) {
    Ask(value);
  }
  emit Finished();
}

void UpdateCheck::AskHeldOffer() {
  // With nothing held, or while still busy, the held version stays for a later call.
  if (held_version_.isEmpty() || (setup_.busy && setup_.busy())) return;
  // Cleared before asking, so a second call made while the question is open finds nothing to ask.
  const QString version = std::exchange(held_version_, QString());
  Ask(version);
  emit Finished();
}

void UpdateCheck::Ask(const QString& version) {
  if (!AskYesNo(window_, Text(jobs::kUpgradeTitle),
                QString::fromStdString(
                    jobs::UpgradeQuestion(setup_.app_title.toStdString(), version.toStdString()))))
    return;
  if (Desktop().OpenUrl(setup_.installer)) {
    emit UpgradeAccepted();
  } else {
    ShowMessage(window_, QStringLiteral("Warning"),
                QStringLiteral("Could not open ") + setup_.installer.toString(),
                MessageIcon::kWarning);
  }
}

void UpdateCheck::AddLog(const QString& line) {
  log_ << line;
  std::fprintf(stderr, "kestrel: update check: %s\n", qPrintable(line));
}

}  // namespace kestrel::ui
