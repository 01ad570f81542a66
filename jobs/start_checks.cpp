/*
 * Gathers the start-up problems into TStartChecks and turns each non-empty one into a titled
 * notice. CheckAtStart fills the settings, catalogue and profile fields but leaves queue_problem
 * empty. That field shows up in Notices only once it has been set on the struct.
 */
#include "jobs/start_checks.h"

#include "jobs/profile_check.h"
#include "settings/locations.h"

namespace kestrel::jobs {

TStartChecks CheckAtStart(const settings::IniFile& settings, const settings::IniFile& catalogue,
                          int code, const std::string& exe_dir) {
  TStartChecks checks;
  checks.settings_problem = settings.ReadProblem();
  checks.catalogue_problem = settings::CatalogueProblem(catalogue.FileName(), exe_dir);
  // Without a catalogue every profile fails; the catalogue's problem says it once.
  if (checks.catalogue_problem.empty())
    checks.profile_problem = CurrentProfileProblem(settings, catalogue, code);
  return checks;
}

std::vector<TStartNotice> TStartChecks::Notices() const {
  // Notices come in a fixed order: settings, catalogue, output format, job list; each problem text
  // gets a full stop and a follow-up sentence.
  std::vector<TStartNotice> notices;
  if (!settings_problem.empty())
    notices.push_back({"Warning", settings_problem +
                                      ".\nThe default settings are used, and no change can be "
                                      "stored until the file is repaired or removed."});
  if (!catalogue_problem.empty())
    notices.push_back(
        {"Error", catalogue_problem + ".\nNo file can be converted until it is there again."});
  if (!profile_problem.empty())
    notices.push_back({"Output Format",
                       "No file can be converted with the current output "
                       "format: " +
                           profile_problem + ".\nChoose an output format in the list."});
  if (!queue_problem.empty())
    notices.push_back({"Warning",
                       "The job list of this window will not be kept for a restart after a "
                       "crash. " +
                           queue_problem + "."});
  return notices;
}

}  // namespace kestrel::jobs
