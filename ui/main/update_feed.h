// The update feed: fetching it into a local file and reading one value out of it. The feed
// comes from the network and is not trusted: its size is limited, entities declared
// outside the document are never fetched, and nothing it names is ever opened.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace kestrel::ui {

// Feeds larger than this are refused.
inline constexpr qint64 kFeedSizeLimit = 64 * 1024;

// Loads the XML file and follows `path`, element names separated by "." of which the first
// must be the root's and each further one selects the first child element of that name;
// gives the value of `attribute` of the last element, or its text when the attribute name
// is blank. Empty when the root has another name or an element or the attribute is
// missing; "error" when the file cannot be read, is larger than the limit, is not
// well-formed XML or has a document type declaration (and so perhaps entities).
QString ReadXmlValue(const QString& file, const QString& path, const QString& attribute);

// One HTTP GET of `address` whose whole body replaces `local_file` when it succeeds (a new
// file renamed over it, so a link at that name is replaced, not followed). It
// runs in the event loop; `done` is called once with the result. Anything but a complete
// 2xx answer within the timeout and the size limit fails and leaves the file as it was.
class FeedDownload : public QObject {
  Q_OBJECT

 public:
  struct Result {
    bool ok = false;
    QString error;  // why it failed, for the log
  };
  using Done = std::function<void(const Result&)>;

  explicit FeedDownload(QObject* parent = nullptr);
  ~FeedDownload() override;  // a running download is abandoned without calling `done`

  void Start(const QUrl& address, const QString& local_file, int timeout_ms, Done done);
  bool Running() const { return reply_ != nullptr; }

 private:
  void OnReadyRead();
  void OnFinished();
  void Fail(const QString& error);
  void Finish(const Result& result);

  QNetworkAccessManager network_;
  QPointer<QNetworkReply> reply_;
  QTimer deadline_;
  QByteArray body_;
  QString local_file_;
  QString failure_;  // set when the download was cut short on purpose
  Done done_;
};

}  // namespace kestrel::ui
