// The folder chooser over folders made by the test (its top entries given, one of them no
// folder), clicked and typed as a user would: Ok only on real folders, a disc folder
// refused, Cancel and the title bar choosing nothing, a new folder named in place, the
// modal Choose; and the About box.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "medialib/library_loader.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/windows/about_box.h"
#include "ui/windows/folder_chooser.h"

namespace kestrel::uitest {

class FolderChooserTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  QString base_;
  std::unique_ptr<ui::FolderChooser> chooser_;

  // base/home/{Videos/Holiday, Music}, base/disc/Films, base/notes.txt
  ui::FolderChooser& Open() {
    base_ = QString::fromStdString(FreshFiles("chooser").folder);
    for (const char* folder : {"home/Videos/Holiday", "home/Music", "disc/Films"})
      QDir(base_).mkpath(folder);
    std::ofstream((base_ + "/notes.txt").toStdString()) << "not a folder";
    chooser_ = std::make_unique<ui::FolderChooser>(
        nullptr,
        QList<ui::FolderRoot>{
            {"Home", base_ + "/home"}, {"Disc", base_ + "/disc"}, {"Notes", base_ + "/notes.txt"}});
    chooser_->show();
    if (!QTest::qWaitForWindowExposed(chooser_.get())) qWarning("chooser not exposed");
    return *chooser_;
  }
  // Clicks the entry of `path` (its parents expanded first, as a user would).
  void ClickEntry(const QString& path) {
    QVERIFY(chooser_->SelectPath(path));  // expands the parents
    QTreeView* tree = chooser_->Tree();
    const QModelIndex index = chooser_->Model()->IndexOfPath(path);
    tree->setCurrentIndex(QModelIndex());
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QCOMPARE(tree->currentIndex(), index);
  }
  QModelIndex TopEntry(int row) { return chooser_->Model()->index(row, 0); }

 private slots:
  void init() { dialogs_.messages.clear(); }
  void cleanup() {
    chooser_.reset();
    ui::SetFileSystemTypeQuery({});
  }

  void okOnlyOnRealFolders() {
    ui::FolderChooser& chooser = Open();
    QTreeView* tree = chooser.Tree();
    QCOMPARE(chooser.Model()->rowCount(), 3);
    // The entry that names no folder shows, but cannot be chosen.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(TopEntry(2)).center());
    QCOMPARE(tree->currentIndex(), TopEntry(2));
    QVERIFY(!chooser.OkButton()->isEnabled());
    QVERIFY(!chooser.NewFolderButton()->isEnabled());
    QVERIFY(!chooser.Model()->hasChildren(TopEntry(2)));
    // Expanding a folder lists its folders (read in the background).
    tree->setCurrentIndex(TopEntry(0));
    QTest::keyClick(tree, Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(chooser.Model()->rowCount(TopEntry(0)), 2, 5000);
    QVERIFY(chooser.OkButton()->isEnabled());
    ClickEntry(base_ + "/home/Videos/Holiday");
    QVERIFY(chooser.OkButton()->isEnabled());
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(chooser.Result(), base_ + "/home/Videos/Holiday");
    QVERIFY(!chooser.isVisible());
  }

  void discFoldersAreRefusedAndCancelChoosesNothing() {
    ui::FolderChooser& chooser = Open();
    const std::string disc = (base_ + "/disc").toStdString();
    ui::SetFileSystemTypeQuery([disc](const std::string& path) {
      return path.rfind(disc, 0) == 0 ? std::string("iso9660") : std::string("ext4");
    });
    ClickEntry(base_ + "/disc/Films");
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(dialogs_.Texts(), QStringList{ui::kDiscFolderMessage});
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kInformation);
    QVERIFY(chooser.isVisible());
    QVERIFY(chooser.Result().isEmpty());
    ClickEntry(base_ + "/home/Music");
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(chooser.Result(), base_ + "/home/Music");

    // Cancel, and closing with the title bar, choose nothing, even after an earlier Ok.
    chooser.show();
    QTest::mouseClick(chooser.CancelButton(), Qt::LeftButton);
    QVERIFY(chooser.Result().isEmpty());
    chooser.show();
    ClickEntry(base_ + "/home/Music");
    chooser.close();
    QVERIFY(chooser.Result().isEmpty());
  }

  void newFolderIsNamedInPlace() {
    ui::FolderChooser& chooser = Open();
    ClickEntry(base_ + "/home/Music");
    QTest::mouseClick(chooser.NewFolderButton(), Qt::LeftButton);
    QVERIFY(QFileInfo(base_ + "/home/Music/New folder").isDir());
    auto* editor = chooser.Tree()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Live 2024");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(base_ + "/home/Music/Live 2024").isDir(), 5000);
    QVERIFY(!QFileInfo::exists(base_ + "/home/Music/New folder"));

    // Two more, kept as they are named: the second takes the next free name.
    for (int i = 0; i < 2; ++i) {
      QTRY_VERIFY_WITH_TIMEOUT(!chooser.Tree()->findChild<QLineEdit*>(), 2000);
      ClickEntry(base_ + "/home/Music");
      QTest::mouseClick(chooser.NewFolderButton(), Qt::LeftButton);
      QTest::keyClick(chooser.Tree()->findChild<QLineEdit*>(), Qt::Key_Escape);
    }
    QVERIFY(QFileInfo(base_ + "/home/Music/New folder 2").isDir());
    QTest::mouseClick(chooser.OkButton(), Qt::LeftButton);
    QCOMPARE(chooser.Result(), base_ + "/home/Music/New folder 2");
  }

  void chooseOpensAtTheCurrentFolder() {
    Open();
    chooser_->hide();
    QString selected;
    QTimer::singleShot(0, chooser_.get(), [&] {
      selected = chooser_->Model()->FilePath(chooser_->Tree()->currentIndex());
      QTest::mouseClick(chooser_->OkButton(), Qt::LeftButton);
    });
    QCOMPARE(chooser_->Choose(base_ + "/home/Videos"), base_ + "/home/Videos");
    QCOMPARE(selected, base_ + "/home/Videos");
  }

  // The web site is the configured address, and without one there is no link; the
  // libraries the program runs on are named with their licences.
  void aboutBoxShowsTitleVersionWebSiteAndLibraries() {
    app::TGlobalObject identity("settings.ini", "format.ini");
    identity.SetVersionText(" 3.300 ");
    const QString site = QStringLiteral("https://converter.test/home");
    QVERIFY2(LoadLibs(kPlayerLibs), LastError().c_str());
    ui::AboutBox about(identity, site);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QString("About"));
    QCOMPARE(about.NameLabel()->text(),
             QString::fromStdString(identity.AppTitle()) + QStringLiteral(" 3.300"));
    QLabel* link = about.LinkLabel();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(6, link->height() / 2));
    QCOMPARE(desktop_.urls, QList<QUrl>{QUrl(site)});
    const QString libraries = about.LibrariesText()->toPlainText();
    QVERIFY2(libraries.startsWith(QStringLiteral("Qt ") + qVersion() + ": LGPL 3"),
             qPrintable(libraries));
    QVERIFY2(libraries.contains("FFmpeg libavcodec (libavcodec.so.") &&
                 libraries.contains("FFmpeg libavformat") && libraries.contains("SDL2 (libSDL2"),
             qPrintable(libraries));
    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    QVERIFY(!about.isVisible());

    ui::AboutBox without_site(identity, QString());
    without_site.show();
    QVERIFY(QTest::qWaitForWindowExposed(&without_site));
    QVERIFY(without_site.LinkLabel()->isHidden());
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::FolderChooserTest)
#include "folder_chooser_test.moc"
