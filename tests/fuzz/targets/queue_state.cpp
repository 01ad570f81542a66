// The kept job list: any text either restores or is refused with a reason, and a list that
// restores writes back to a text that restores to the same list.
#include "jobs/queue_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace jobs = kestrel::jobs;

namespace {

std::string TextOf(const jobs::TQueueState& state) {
  jobs::TJobList list;
  list.Restore(state.rows, state.selected);
  return jobs::QueueStateText(list, state.format_code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const jobs::TQueueParse parse = jobs::ParseQueueState(kestrel::fuzz::Text(data, size));
  FUZZ_CHECK(parse.state.has_value() != !parse.error.empty());
  if (!parse.state) return 0;
  const std::string text = TextOf(*parse.state);
  const jobs::TQueueParse again = jobs::ParseQueueState(text);
  if (!again.state) std::fprintf(stderr, "the written list is refused: %s\n", again.error.c_str());
  FUZZ_CHECK(again.state.has_value());
  FUZZ_CHECK(again.state->rows.size() == parse.state->rows.size());
  FUZZ_CHECK(TextOf(*again.state) == text);
  return 0;
}
