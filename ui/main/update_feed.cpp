/*
 * Reads one value out of a size-limited feed file, and fetches the feed over HTTP into that file.
 * A download runs in the event loop. Start sends the request and arms the deadline timer, and
 * OnReadyRead gathers the body up to one byte past the limit. Fail aborts the reply so that
 * OnFinished reports the recorded reason. OnFinished checks the status and size, writes the file
 * and hands the result to Finish, which calls `done` at most once.
 */
#include "ui/main/update_feed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <string>
#include <string_view>

#include "settings/file_text.h"
#include "ui/main/feed_xml.h"

namespace kestrel::ui {

QString ReadXmlValue(const QString& file, const QString& path, const QString& attribute) {
  QFile input(file);
  // A file that cannot be opened gives kFeedError rather than an empty value, so the caller can
  // tell it from a missing element or attribute.
  if (!input.open(QIODevice::ReadOnly)) return kFeedError;
  // Reading one byte past the limit lets the next line tell a file of exactly kFeedSizeLimit
  // bytes, which is accepted, from a larger one, which is refused.
  const QByteArray bytes = input.read(kFeedSizeLimit + 1);
  if (bytes.size() > kFeedSizeLimit || input.error() != QFileDevice::NoError) return kFeedError;
  return ReadXmlValueOf(bytes, path, attribute);
}

FeedDownload::FeedDownload(QObject* parent) : QObject(parent) {
  // The request goes straight to the feed's host, whatever proxy the system has set.
  network_.setProxy(QNetworkProxy::NoProxy);
  deadline_.setSingleShot(true);
  // When the deadline passes, the reply is aborted and the reason is kept in failure_ for
  // OnFinished.
  connect(&deadline_, &QTimer::timeout, this,
          [this] { Fail(QStringLiteral("no answer within the time limit")); });
}

FeedDownload::~FeedDownload() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

void FeedDownload::Start(const QUrl& address, const QString& local_file, int timeout_ms,
                         Done done) {
  // A second Start while a reply is outstanding is ignored, and its `done` is dropped without
  // being called.
  if (Running()) return;
  body_.clear();
  failure_.clear();
  local_file_ = local_file;
  done_ = std::move(done);
  QNetworkRequest request(address);
  request.setRawHeader("Accept", "text/html, */*");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  request.setMaximumRedirectsAllowed(5);
  reply_ = network_.get(request);
  connect(reply_, &QNetworkReply::readyRead, this, &FeedDownload::OnReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &FeedDownload::OnFinished);
  // The deadline covers the whole download up to the finished signal, not the gap between chunks.
  deadline_.start(timeout_ms);
}

void FeedDownload::OnReadyRead() {
  if (!reply_) return;
  // Only what fits under the limit plus one byte is read. With 65536 bytes kept, read(1) gets one
  // more byte, the size becomes 65537 and Fail stops the download.
  body_ += reply_->read(kFeedSizeLimit + 1 - body_.size());
  if (body_.size() > kFeedSizeLimit)
    Fail(QStringLiteral("the feed is larger than %1 bytes").arg(kFeedSizeLimit));
}

// Cuts the request short; its finished signal reports the reason.
void FeedDownload::Fail(const QString& error) {
  // Only the first reason is kept, and nothing is done once OnFinished has taken the reply.
  if (!reply_ || !failure_.isEmpty()) return;
  failure_ = error;
  reply_->abort();
}

void FeedDownload::OnFinished() {
  // reply_ is cleared before `done` runs, so Running() is already false there and a finished
  // signal arriving again finds nothing.
  deadline_.stop();
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  if (!reply) return;
  // deleteLater, because this runs inside the reply's own signal.
  reply->deleteLater();
  if (!failure_.isEmpty()) return Finish({false, failure_});
  if (reply->error() != QNetworkReply::NoError) return Finish({false, reply->errorString()});
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299)
    return Finish({false, QStringLiteral("the server answered with status %1").arg(status)});
  // Collects what arrived after the last readyRead, under the same limit.
  body_ += reply->read(kFeedSizeLimit + 1 - body_.size());
  if (body_.size() > kFeedSizeLimit)
    return Finish({false, QStringLiteral("the feed is larger than %1 bytes").arg(kFeedSizeLimit)});

  // Creates the copy's directory if it is missing; a failure here shows up as a failed write
  // below.
  QDir().mkpath(QFileInfo(local_file_).absolutePath());
  // A new file beside the copy, created exclusively and renamed over it: whatever stands at
  // the copy's name (a link to another file, say) is replaced, never written through.
  std::string error;
  if (!settings::ReplaceFile(QFile::encodeName(local_file_).toStdString(),
                             std::string_view(body_.constData(), static_cast<size_t>(body_.size())),
                             &error))
    return Finish({false, QString::fromStdString(error)});
  Finish({true, QString()});
}

void FeedDownload::Finish(const Result& result) {
  // done_ is moved out and cleared before the call, so a `done` that starts a new download keeps
  // the new callback.
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(result);
}

}  // namespace kestrel::ui
