// The entry of libkestrel_effects_qt.so: the QtGui parts of the renderer behind a table of
// functions that raise nothing. Everything else in the module is hidden, so its copies of
// the text mark's functions never stand in for the program's own.
#include <QGuiApplication>
#include <clocale>
#include <cstdlib>
#include <exception>

#include "effects/mark_decode.h"
#include "effects/qt_module.h"

namespace kestrel {
namespace {

template <typename TWork>
bool Guarded(std::string* error, TWork work) {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "unknown error";
  }
  return false;
}

bool CheckTextSupportEntry(std::string* error) {
  return Guarded(error, [] { CheckTextMarkSupport(); });
}

bool DrawTextMarkEntry(const TBgrFrame& frame, const std::string& text, const TWaterFont& font,
                       int x, int y, std::string* error) {
  return Guarded(error, [&] { DrawTextMark(frame, text, font, x, y); });
}

bool DecodeMarkEntry(const std::uint8_t* bytes, std::size_t size, const std::string& path,
                     TBgrImage* image, std::string* error) {
  return Guarded(error, [&] { *image = DecodeMarkImage(bytes, size, path); });
}

char program_name[] = "kestrel";
char* program_argv[] = {program_name, nullptr};
int program_argc = 1;

void* StartOffscreenGuiEntry() {
  if (QCoreApplication::instance()) return nullptr;  // the program has its own
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* application = new QGuiApplication(program_argc, program_argv);
  // Qt takes the user's locale for the C library too; the engine and the media libraries
  // read numbers with "." only.
  std::setlocale(LC_NUMERIC, "C");
  return application;
}

void StopOffscreenGuiEntry(void* application) {
  delete static_cast<QGuiApplication*>(application);
}

const TQtEffectsModule kModule = {
    kQtEffectsModuleVersion, CheckTextSupportEntry, FontPixelSize,          DrawTextMarkEntry,
    MeasureTextMark,         DecodeMarkEntry,       StartOffscreenGuiEntry, StopOffscreenGuiEntry,
};

}  // namespace
}  // namespace kestrel

extern "C" __attribute__((visibility("default"))) const kestrel::TQtEffectsModule*
kestrel_effects_qt_module() {
  return &kestrel::kModule;
}
