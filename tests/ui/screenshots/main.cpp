// kestrel_screenshots --out DIR [--suffix S] [--scaled] [NAME...]: writes PNG pictures of the
// program's windows (every registered one, or those named). Message boxes and choosers are
// answered by fakes, so nothing waits for a person. Run it through scripts/screenshots.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "medialib/main_thread.h"
#include "tests/ui/screenshots/screenshot_registry.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/qt_main_thread.h"

// Exit status is 2 when --out is missing, 1 when any selected shot wrote no picture, and 0
// otherwise. Every written path is printed to stdout, one per line, after all shots have run.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption(
      {QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("suffix"), QStringLiteral("Added to every file name."),
                    QStringLiteral("text")});
  parser.addOption({QStringLiteral("scaled"), QStringLiteral("The 200 % run: fewer pictures.")});
  parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("Windows to picture."));
  parser.process(app);
  if (!parser.isSet(QStringLiteral("out"))) {
    std::fprintf(stderr,
                 "usage: kestrel_screenshots --out DIR [--suffix S] [--scaled] [NAME...]\n");
    return 2;
  }
  // The dispatcher is installed before any window is built and removed only after the loop. The
  // fake dialogs and desktop stay on the stack for the whole loop.
  kestrel::QtMainThread dispatcher;
  kestrel::SetMainThreadDispatcher(&dispatcher);
  kestrel::uitest::FakeDialogs dialogs;
  kestrel::uitest::FakeDesktop desktop;

  kestrel::shots::ShotContext context;
  context.out = QDir(parser.value(QStringLiteral("out")));
  // mkpath(".") also makes missing parent folders. If the folder cannot be made, each Save fails,
  // and each shot is then reported below as having written nothing.
  context.out.mkpath(QStringLiteral("."));
  context.suffix = parser.value(QStringLiteral("suffix"));
  context.scaled = parser.isSet(QStringLiteral("scaled"));
  // With no names given, every registered shot runs. A name that matches no shot is ignored
  // without a message.
  const QStringList wanted = parser.positionalArguments();
  int failures = 0;
  for (const kestrel::shots::Shot& shot : kestrel::shots::Shots()) {
    if (!wanted.isEmpty() && !wanted.contains(shot.name)) continue;
    // A shot fails only when it added nothing to written, so one that saved some of its pictures
    // and missed others still passes. For example, a count that goes from 5 to 5 prints "no
    // picture written".
    const int before = static_cast<int>(context.written.size());
    shot.run(context);
    if (context.written.size() == before) {
      std::fprintf(stderr, "%s: no picture written\n", qPrintable(shot.name));
      ++failures;
    }
  }
  for (const QString& path : context.written) std::printf("%s\n", qPrintable(path));
  kestrel::SetMainThreadDispatcher(nullptr);
  return failures == 0 ? 0 : 1;
}
