// The profile catalogue and the settings file as a conversion reads them: every profile
// section of the catalogue goes through the checks Start makes, the format panel's load,
// edits, checks and stores, and the option builder. The input is the settings file's text,
// a line "%%", then the catalogue's (without the line, all of it is the catalogue).
#include <algorithm>

#include "engine/task_records.h"
#include "jobs/format_panel.h"
#include "jobs/output_options.h"
#include "jobs/profile_check.h"
#include "jobs/profile_values.h"
#include "settings/ini_document.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/memory_file.h"

namespace settings = kestrel::settings;
namespace jobs = kestrel::jobs;

namespace {

// The codes of the catalogue's first few profile sections.
std::vector<int> CodesOf(const std::string& catalogue_text) {
  std::vector<int> codes;
  const auto document = settings::IniDocument::Parse(catalogue_text);
  for (const std::string& section : document.Sections()) {
    if (codes.size() == 3) break;
    const std::string_view name(section);
    if (name.size() <= 10 || !settings::SameName(name.substr(0, 10), "formatInfo")) continue;
    if (const auto code = settings::ParseInteger(name.substr(10))) codes.push_back(*code);
  }
  return codes;
}

void TryPanel(settings::IniFile& settings_file, const settings::IniFile& catalogue, int code) {
  for (const auto rule : {jobs::TPanelLoadRule::kMainWindow, jobs::TPanelLoadRule::kDialogShow}) {
    jobs::TFormatPanel panel(settings_file, catalogue);
    panel.Load(code, rule);
    std::vector<jobs::TPanelMessage> messages;
    for (const jobs::TPanelBox box : jobs::kPanelBoxes) {
      const jobs::TPanelBoxState& state = panel.Box(box);
      FUZZ_CHECK(state.index == -1 || state.HasItem(state.index));
      if (jobs::IsTypedBox(box)) panel.CheckTyped(box, messages);
      panel.EntriesOf(box, messages);
      if (state.items.size() > 1) panel.SelectItem(box, 1);
    }
    panel.DefaultEntries(messages);
  }
}

void TryBuild(const settings::IniFile& settings_file, const settings::IniFile& catalogue,
              int code) {
  kestrel::jobs::TlvFilesRecord job;
  job.SourceFile = "/tmp/source.avi";
  const jobs::TProfileValues values(settings_file, catalogue, code);
  for (const bool sized : {true, false}) {
    jobs::TSourceVideo source;
    if (sized) source = {1, 720, 576, 4000000, 16, 15};
    kestrel::TOutputOptions out;
    kestrel::TInputOptions in;
    out.FileName = "/tmp/out";
    const jobs::TBuildInputs inputs{job,           code,
                                    settings_file, catalogue,
                                    source,        [sized](const std::string&) { return sized; },
                                    &values};
    try {
      jobs::BuildOutputOptions(inputs, out, in);
    } catch (const jobs::TOptionBuildError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = kestrel::fuzz::Text(data, size);
  const std::size_t cut = text.find("\n%%\n");
  const std::string settings_text = cut == std::string::npos ? "" : text.substr(0, cut);
  const std::string catalogue_text = cut == std::string::npos ? text : text.substr(cut + 4);
  const kestrel::fuzz::MemoryFile settings_bytes(settings_text), catalogue_bytes(catalogue_text);
  settings::IniFile settings_file(settings_bytes.Path());
  const settings::IniFile catalogue(catalogue_bytes.Path());
  for (const int code : CodesOf(catalogue_text)) {
    jobs::ProfileProblem(settings_file, catalogue, code);
    jobs::PromisesVideo(catalogue, code);
    TryPanel(settings_file, catalogue, code);
    TryBuild(settings_file, catalogue, code);
  }
  return 0;
}
