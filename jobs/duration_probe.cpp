/*
 * Adapts the source-facts probe to the duration-probe result, copying only its success flag, error
 * text and duration in microseconds.
 */
#include "jobs/duration_probe.h"

#include "jobs/source_facts.h"

namespace kestrel::jobs {

TProbeResult ProbeDurationWithAVProbe(const std::string& file_name) {
  const TSourceFacts facts = ProbeSourceFacts(file_name);
  TProbeResult result;
  result.ok = facts.ok;
  result.error = facts.error;
  result.duration_us = facts.duration_us;
  return result;
}

}  // namespace kestrel::jobs
