/*
 * Registers one opener for each editing dialog kind on the main window. Each opener builds a fresh
 * dialog on the chosen row's job, runs it modally, and lets it go when it closes.
 */
#include "ui/dialogs/editing_dialogs.h"

#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/trim_dialog.h"
#include "ui/dialogs/watermark_dialog.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {
namespace {

// A new dialog for every opening: nothing but the job record lasts between openings.
template <class Dialog>
void OpenOn(MainWindow& window, const std::string& library_folder, int row) {
  Dialog dialog(window.Jobs().Row(row), library_folder, &window);
  dialog.exec();
}

}  // namespace

// Each lambda captures `window` by reference and `library_folder` by copy, so the window must
// outlive its openers while the caller's string need not.
void InstallEditingDialogs(MainWindow& window, const std::string& library_folder) {
  window.SetRowDialog(RowDialog::kCrop, [&window, library_folder](int row) {
    OpenOn<CropDialog>(window, library_folder, row);
  });
  window.SetRowDialog(RowDialog::kTrim, [&window, library_folder](int row) {
    OpenOn<TrimDialog>(window, library_folder, row);
  });
  window.SetRowDialog(RowDialog::kEffects, [&window, library_folder](int row) {
    OpenOn<WatermarkDialog>(window, library_folder, row);
  });
}

}  // namespace kestrel::ui
