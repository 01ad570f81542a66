// The update check against a web server of the test's own on 127.0.0.1: the version cases,
// a server that never answers, answers too much, or answers nonsense, and one that answers
// late, while the window converts.
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "jobs/queue_state.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/main/update_check.h"
#include "ui/main/update_feed.h"

namespace kestrel::uitest {
namespace {

constexpr const char* kTitle = "Kestrel Xbox Video Converter";
const QUrl kInstaller(QStringLiteral("https://downloads.kestrel.test/setup.run"));

// Builds a feed whose root holds a count element with text "1", an unrelated row1 element and a
// videoversion element whose number attribute is `number` and whose url points to another host;
// the version test expects that url never to be opened.
QByteArray Feed(const QByteArray& number) {
  return "<?xml version=\"1.0\"?>\n<XMLPackage><count>1</count><row1 name=\"other\"/>"
         "<videoversion number=\"" +
         number + "\" url=\"http://elsewhere.test/\"/></XMLPackage>\n";
}

// Answers every request with `body` (status `status`), or, when silent, never answers;
// a held server answers once released.
class FeedServer : public QObject {
 public:
  // listen() with no port takes one the system picks on the loopback address, and Url() reads it
  // back. Each accepted socket is parented to this object, so it lives as long as the server, and
  // every readyRead on it goes to Serve.
  explicit FeedServer(QByteArray body, int status = 200, bool silent = false)
      : body_(std::move(body)), status_(status), silent_(silent) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
      }
    });
  }
  // The path must match the request line the version test expects.
  QUrl Url() const {
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/kestrel/kestrelnet.xml").arg(server_.serverPort()));
  }
  // Serve appends every read from every socket and nothing clears it, so with several connections
  // the heads follow one another.
  QByteArray request;  // the last request's head
  // While true, complete requests are parked in waiting_ instead of answered; the late-answer test
  // sets it before the window starts its check.
  bool held = false;
  // held is cleared first so that the Serve calls below answer instead of parking again; request
  // already holds the blank line, so they get past the first check even though readAll now returns
  // nothing.
  void Release() {
    held = false;
    for (QTcpSocket* socket : waiting_) Serve(socket);
    waiting_.clear();
  }
  // Only ever true while held, since an unheld server never adds to waiting_.
  bool Asked() const { return !waiting_.isEmpty(); }

 private:
  // Waits until the gathered bytes contain the blank line ending an HTTP head; a silent server
  // returns here every time, so the client must give up on its own timeout. The answer names the
  // body's full size, e.g. 10485760 for the 10 MB row, and closes after writing.
  void Serve(QTcpSocket* socket) {
    request += socket->readAll();
    if (!request.contains("\r\n\r\n") || silent_) return;
    if (held) {
      waiting_ << socket;
      return;
    }
    // The reason phrase is always "X", so the client can only go by the status number.
    socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                  " X\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  // Sockets parked while held; they stay valid because this object owns them.
  QList<QTcpSocket*> waiting_;
  const QByteArray body_;
  const int status_;
  const bool silent_;
};

// An unopenable file gives an empty string, which the parser then rejects.
std::string ReadText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The same name is reused by every data row, so earlier contents are removed to start each row
// empty.
std::string FreshFolder(const std::string& name) {
  const std::string folder = test::TempDir() + "/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

// Runs UpdateCheck directly against a FeedServer, and in the last two tests through the main
// window's own start-up path; the fakes record message boxes and opened urls instead of showing or
// opening them.
class UpdateCheckTest : public QObject {
  Q_OBJECT

 private:
  // Each test that depends on the answer sets it itself; init clears only the recorded messages
  // and urls.
  FakeDialogs dialogs_;
  FakeDesktop desktop_;

  // The local copy goes into a cache subfolder that FreshFolder does not create, so the version
  // test also shows the check creates it. The bad-answer test passes 400 ms so its silent row ends
  // quickly.
  ui::UpdateCheckSetup Setup(const FeedServer& server, const std::string& folder,
                             const char* own_version, int timeout_ms = 5000) {
    ui::UpdateCheckSetup setup;
    setup.feed = server.Url();
    setup.installer = kInstaller;
    setup.local_file = QString::fromStdString(folder + "/cache/kestrelnet.xml");
    setup.own_version = own_version;
    setup.app_title = QString::fromLatin1(kTitle);
    setup.timeout_ms = timeout_ms;
    return setup;
  }

 private slots:
  void init() {
    dialogs_.messages.clear();
    desktop_.urls.clear();
  }

  // The path is dot-separated element names from the root. A blank attribute reads the element's
  // text with nested text joined, so "x", "y" and "z" give "xyz"; a missing root, element or
  // attribute gives an empty string, and any failure to read gives "error".
  void readXmlValueFollowsThePath_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    const QByteArray feed = Feed("3.4");
    QTest::newRow("attribute") << feed << "XMLPackage.videoversion"
                               << "number"
                               << "3.4";
    QTest::newRow("text when no attribute") << feed << "XMLPackage.count"
                                            << "  "
                                            << "1";
    // The root's text joins its children's: count holds "1" and the two other elements are empty,
    // so the result is "1".
    QTest::newRow("root only") << feed << "XMLPackage"
                               << ""
                               << "1";
    // Only the first matching element is read.
    QTest::newRow("first of two") << QByteArray("<a><b n='1'/><b n='2'/></a>") << "a.b"
                                  << "n"
                                  << "1";
    QTest::newRow("nested text") << QByteArray("<a><b>x<c>y</c>z</b></a>") << "a.b"
                                 << ""
                                 << "xyz";
    QTest::newRow("other root") << feed << "Package.videoversion"
                                << "number"
                                << "";
    QTest::newRow("no element") << feed << "XMLPackage.audioversion"
                                << "number"
                                << "";
    QTest::newRow("no attribute") << feed << "XMLPackage.videoversion"
                                  << "version"
                                  << "";
    // The value is reached before the document breaks off, yet the result is "error", so the whole
    // document is read before answering; the next row shows the same for a break after a complete
    // value.
    QTest::newRow("not well-formed")
        << QByteArray("<XMLPackage><videoversion number='3.4'>") << "XMLPackage.videoversion"
        << "number"
        << "error";
    QTest::newRow("broken after the value")
        << QByteArray("<XMLPackage><videoversion number='3.4'/><x></XMLPackage>")
        << "XMLPackage.videoversion"
        << "number"
        << "error";
    QTest::newRow("empty file") << QByteArray() << "XMLPackage"
                                << ""
                                << "error";
    // Each of the three entity rows expects "error" rather than any expanded text.
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>") << "a"
        << ""
        << "error";
    QTest::newRow("undefined entity") << QByteArray("<a n='&e;'/>") << "a"
                                      << "n"
                                      << "error";
    QTest::newRow("entity bomb")
        << QByteArray(
               "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;"
               "&x;&x;&x;&x;\"><!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;\">]><a>&z;&z;"
               "&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;</a>")
        << "a"
        << ""
        << "error";
    // 3 + 70000 + 4 = 70007 bytes in all.
    QTest::newRow("too large") << QByteArray("<a>") + QByteArray(70000, 'x') + "</a>"
                               << "a"
                               << ""
                               << "error";
  }
  // Each row writes its document to a fresh file, and also checks that a file that does not exist
  // gives "error".
  void readXmlValueFollowsThePath() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, path);
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    const QString file = QString::fromStdString(FreshFolder("xml_value") + "/feed.xml");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xml);
    out.close();
    QCOMPARE(ui::ReadXmlValue(file, path, attribute), value);
    QCOMPARE(ui::ReadXmlValue(file + ".absent", path, attribute), QStringLiteral("error"));
  }

  // The own version is passed exactly as the window would pass it, spaces included; each row name
  // states how the two versions compare.
  void newerVersionsAreOffered_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes");
    QTest::newRow("3.4 over 3.3.0.0, yes") << QByteArray("3.4") << " 3.300 " << true << true;
    QTest::newRow("3.4 over 3.3.0.0, no") << QByteArray("3.4") << " 3.300 " << true << false;
    QTest::newRow("3.3 equals 3.3.0.0") << QByteArray("3.3") << " 3.300 " << false << true;
    QTest::newRow("3.21 equals 3.2.1.0") << QByteArray("3.21") << " 3.210 " << false << true;
  }
  void newerVersionsAreOffered() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, own);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    // The answer matters only in the rows that ask.
    dialogs_.answer = yes ? ui::MessageAnswer::kYes : ui::MessageAnswer::kNo;
    FeedServer server(Feed(feed));
    const std::string folder = FreshFolder("update_versions");
    QWidget window;
    ui::UpdateCheck check(Setup(server, folder, qPrintable(own)), &window);
    QSignalSpy finished(&check, &ui::UpdateCheck::Finished);
    QSignalSpy accepted(&check, &ui::UpdateCheck::UpgradeAccepted);
    // Start returns at once with the check running, so the download happens on the event loop that
    // finished.wait spins.
    check.Start();
    QVERIFY(check.Running());
    QVERIFY(finished.wait(10000));

    // The request line and the two headers must arrive exactly as the check sends them.
    QVERIFY(server.request.startsWith("GET /kestrel/kestrelnet.xml HTTP/1.1\r\n"));
    QVERIFY(server.request.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
    QVERIFY(server.request.contains("Accept: text/html, */*\r\n"));
    // The copy is byte for byte the served body, and it is written whether or not an offer
    // follows.
    QFile copy(QString::fromStdString(folder + "/cache/kestrelnet.xml"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), Feed(feed));

    QCOMPARE(dialogs_.messages.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(dialogs_.messages[0].title,
               QStringLiteral("Warning - New Version Available for Download."));
      QCOMPARE(dialogs_.messages[0].text,
               QStringLiteral("Do you want to upgrade to Kestrel Xbox Video Converter 3.4 now?"));
      QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kQuestion);
    }
    // Only the configured installer is ever opened, never the feed's own address.
    const bool upgrade = asked && yes;
    QCOMPARE(desktop_.urls, upgrade ? QList<QUrl>{kInstaller} : QList<QUrl>{});
    // Emitted only when an offer was answered yes.
    QCOMPARE(accepted.size(), upgrade ? 1 : 0);
  }

  // Nothing is asked, opened or shown; an earlier copy of the feed stays as it was.
  void badAnswersEndTheCheckQuietly_data() {
    // Rows with replaced set show the body is written to the local copy before it is parsed; an
    // unanswered, oversized or 404 answer leaves the earlier copy in place.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("replaced");  // the local copy is the new body
    QTest::addColumn<QString>("logged");
    QTest::newRow("never answers") << QByteArray() << 200 << true << false << "no answer";
    // 10485760 bytes exceeds the limit the log names, so the copy is not replaced.
    QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, '<') << 200 << false << false
                           << "larger than 65536 bytes";
    // The body names 9.9, above the own 3.3, so the absence of any message shows a 404 body is
    // never read as a feed.
    QTest::newRow("not found") << Feed("9.9") << 404 << false << false << "server replied";
    QTest::newRow("malformed") << QByteArray("<XMLPackage><videoversion number=\"9\">") << 200
                               << false << true << "could not be read";
    QTest::newRow("no version") << QByteArray("<XMLPackage><count>0</count></XMLPackage>") << 200
                                << false << true << "names no version";
    QTest::newRow("garbage") << QByteArray("\x01\x02not xml at all") << 200 << false << true
                             << "could not be read";
    // A decimal comma is not taken as a number.
    QTest::newRow("comma") << Feed("9,9") << 200 << false << true << "'9,9' is not a number";
  }
  void badAnswersEndTheCheckQuietly() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, silent);
    QFETCH(bool, replaced);
    QFETCH(QString, logged);
    FeedServer server(body, status, silent);
    const std::string folder = FreshFolder("update_bad");
    const QString local = QString::fromStdString(folder + "/cache/kestrelnet.xml");
    // A known earlier copy is written first so that kept and replaced can be told apart.
    std::filesystem::create_directories(folder + "/cache");
    QFile earlier(local);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(Feed("1.0"));
    earlier.close();

    QWidget window;
    ui::UpdateCheck check(Setup(server, folder, " 3.300 ", 400), &window);
    QSignalSpy finished(&check, &ui::UpdateCheck::Finished);
    check.Start();
    QVERIFY(finished.wait(10000));
    // On failure the whole log is printed.
    QVERIFY2(check.Log().join('\n').contains(logged), qPrintable(check.Log().join('\n')));
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(desktop_.urls.isEmpty());
    QFile copy(local);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), replaced ? body : Feed("1.0"));
  }

  // A link placed at the copy's name is replaced by the copy; the file it pointed at is
  // never written.
  void aLinkAtTheCopysNameIsReplacedNotFollowed() {
    // The feed equals the own version, so no offer follows and only the file is at stake.
    FeedServer server(Feed("3.3"));
    const std::string folder = FreshFolder("update_link");
    std::filesystem::create_directories(folder + "/cache");
    const std::string target = folder + "/someone_elses.txt";
    {
      QFile other(QString::fromStdString(target));
      QVERIFY(other.open(QIODevice::WriteOnly));
      other.write("not a feed\n");
    }
    const std::string local = folder + "/cache/kestrelnet.xml";
    // The copy's name already exists as a symbolic link to target before the check starts.
    std::filesystem::create_symlink(target, local);

    QWidget window;
    ui::UpdateCheck check(Setup(server, folder, " 3.300 "), &window);
    QSignalSpy finished(&check, &ui::UpdateCheck::Finished);
    check.Start();
    QVERIFY(finished.wait(10000));

    QFile other(QString::fromStdString(target));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("not a feed\n"));
    // After the check the name is a plain file holding the feed, while target keeps its own text.
    QVERIFY(!std::filesystem::is_symlink(local));
    QFile copy(QString::fromStdString(local));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), Feed("3.3"));
    QVERIFY(dialogs_.messages.isEmpty());
  }

  // The main window shows and works at once while the server keeps the check waiting;
  // the check then ends without a word.
  void startUpCompletesWhileTheServerIsSilent() {
    // A silent server, with a 3000 ms timeout passed to StartUpdateCheck below.
    FeedServer server(QByteArray(), 200, true);
    const TestFiles files = FreshFiles("update_window");
    // The window's check takes its feed address from UpdateFeedUrl in the settings file, which
    // points it at this server.
    settings::IniFile(files.settings_file)
        .WriteString(settings::kSettingsSection, "UpdateFeedUrl",
                     server.Url().toString().toStdString());
    const std::string cache = FreshFolder("update_window_cache");
    // The window's check keeps its copy under XDG_CACHE_HOME, so it is pointed at a fresh folder;
    // the old value, or its absence, is restored once the check has finished.
    const char* old_cache = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old_cache ? old_cache : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    ui::MainWindow window(files.Setup());
    window.show();
    QElapsedTimer clock;
    clock.start();
    // Starting must take under 1000 ms, so it cannot be waiting for the server.
    ui::UpdateCheck* check = ui::StartUpdateCheck(window, 3000);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(check->Running());
    // The window's events are served while the check waits for its answer.
    bool served_while_waiting = false;
    // The single-shot only runs if the window's event loop is being served, and it records that
    // the check was still running at that moment.
    QTimer::singleShot(0, &window, [&] { served_while_waiting = check->Running(); });
    QTRY_VERIFY_WITH_TIMEOUT(served_while_waiting, 2000);
    QSignalSpy finished(check, &ui::UpdateCheck::Finished);
    // Finished comes after the 3000 ms timeout passes without an answer.
    QVERIFY(finished.wait(10000));
    if (old_cache) {
      setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(window.isVisible());
    // No answer came, so no copy was written in the cache folder.
    QVERIFY(!QFile::exists(QString::fromStdString(cache + "/kestrel/kestrelnet.xml")));
    // Skips the question on closing.
    window.SetExitWithoutAsking(true);
    window.close();
  }

  // The feed answers late, while a conversion runs: the offer waits (an Enter meant for
  // the progress window would otherwise accept it) and comes once the run has ended;
  // accepting it closes the window without losing the list, which the next start offers.
  void anOfferDuringARunWaitsForItsEnd() {
    // held is set before the window starts its check, so the request waits until the run has been
    // paused.
    FeedServer server(Feed("9.9"));
    server.held = true;
    const TestFiles files = FreshFiles("update_run");
    settings::IniFile(files.settings_file)
        .WriteString(settings::kSettingsSection, "UpdateFeedUrl",
                     server.Url().toString().toStdString());
    // UpdateUrl is the installer the window opens on yes, which is why the opened urls equal
    // kInstaller.
    settings::IniFile(files.settings_file)
        .WriteString(settings::kSettingsSection, "UpdateUrl", kInstaller.toString().toStdString());
    // Opening the output folder after the run succeeds (no file manager here).
    settings::IniFile(files.settings_file)
        .WriteString(settings::kSettingsSection, settings::key::kOpenFolderCommand, "true");
    const std::string cache = FreshFolder("update_run_cache");
    const char* old_cache = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old_cache ? old_cache : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // A state folder of the test's own, so the saved list can be read back at the end.
    ui::MainWindowSetup setup = files.Setup();
    setup.state_folder = files.folder + "/state/";
    const std::string state_file = setup.state_folder + jobs::kQueueStateFileName;
    dialogs_.answer = ui::MessageAnswer::kYes;

    auto window = std::make_unique<ui::MainWindow>(setup);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The 20000 ms timeout lets the check keep waiting through the whole run.
    ui::UpdateCheck* check = ui::StartUpdateCheck(*window, 20000);
    QSignalSpy waiting(check, &ui::UpdateCheck::OfferWaiting);
    QSignalSpy finished(check, &ui::UpdateCheck::Finished);
    QSignalSpy run_finished(window.get(), &ui::MainWindow::RunFinished);
    // Ctrl+O adds the clip the fake dialog hands back; the wait ends once it is listed and adding
    // has finished.
    dialogs_.files_to_open = {QString::fromStdString(SmallClip("update_run_clip.mkv", 3))};
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(WaitUntil([&] { return window->Jobs().Count() == 1 && !window->Adding(); }, 20000));
    // The request must be parked before the run starts.
    QVERIFY(WaitUntil([&] { return server.Asked(); }, 10000));

    // The run is held at its start by Pause while the feed answers.
    QTest::mouseClick(window->SecondStartButton(), Qt::LeftButton);
    // The run starts, then Pause keeps it from ending, so the feed's answer lands while it is
    // running.
    QVERIFY(window->Run().Running());
    window->Run().Pause();
    server.Release();
    // OfferWaiting marks the offer held instead of shown: no message, no url, and window and run
    // go on.
    QVERIFY(waiting.wait(10000));
    QVERIFY(dialogs_.messages.isEmpty());
    QVERIFY(check->OfferHeld());
    QVERIFY(desktop_.urls.isEmpty());
    QVERIFY(window->isVisible() && window->Run().Running());

    // Resuming lets the run end; RunFinished comes first, then the held offer is shown and the
    // check finishes.
    window->Run().Resume();
    QVERIFY(run_finished.wait(60000));
    QVERIFY(finished.wait(10000));
    if (old_cache) {
      setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    // The run completed before the offer appeared.
    QCOMPARE(window->StatusLine(), QStringLiteral("Every file was converted."));
    QVERIFY2(dialogs_.messages.size() == 1, qPrintable(dialogs_.Texts().join('\n')));
    QCOMPARE(dialogs_.messages[0].title,
             QStringLiteral("Warning - New Version Available for Download."));
    QCOMPARE(desktop_.urls, QList<QUrl>{kInstaller});
    // The yes answer closes the window.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    // Closed without a question, the list kept for the installed program's first start.
    QCOMPARE(dialogs_.messages.size(), 1);
    // The saved queue still holds the one job.
    const auto kept = jobs::ParseQueueState(ReadText(state_file));
    QVERIFY2(kept.state, kept.error.c_str());
    QCOMPARE(kept.state->rows.size(), size_t(1));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::UpdateCheckTest)
#include "update_check_test.moc"
