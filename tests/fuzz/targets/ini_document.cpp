// The settings and catalogue files' text: any bytes parse, an unedited document writes back
// byte for byte, the one-pass lookup agrees with the document's, and an entry the checks
// let through reads back as it was written.
#include <algorithm>

#include "settings/ini_document.h"
#include "tests/fuzz/fuzz_support.h"

using kestrel::settings::CheckEntry;
using kestrel::settings::FindInText;
using kestrel::settings::IniDocument;

namespace {

void CheckLookups(const IniDocument& document, const std::string& text) {
  const std::vector<std::string> sections = document.Sections();
  for (std::size_t s = 0; s < std::min<std::size_t>(sections.size(), 8); ++s) {
    FUZZ_CHECK(document.HasSection(sections[s]));
    const std::vector<std::string> keys = document.Keys(sections[s]);
    for (std::size_t k = 0; k < std::min<std::size_t>(keys.size(), 8); ++k) {
      const auto found = document.Find(sections[s], keys[k]);
      FUZZ_CHECK(found.has_value());
      FUZZ_CHECK(FindInText(text, sections[s], keys[k]) == found);
    }
  }
}

// An edit taken from the input's first line: "section|key|value".
void CheckEdit(IniDocument document, const std::string& text) {
  const std::vector<std::string> parts =
      kestrel::fuzz::Pieces(kestrel::fuzz::Pieces(text, '\n', 2)[0], '|', 3);
  if (parts.size() != 3 || !CheckEntry(parts[0], parts[1], parts[2]).empty()) return;
  document.Set(parts[0], parts[1], parts[2]);
  const IniDocument again = IniDocument::Parse(document.Serialize());
  FUZZ_CHECK(again.Find(parts[0], parts[1]) == parts[2]);
  document.Remove(parts[0], parts[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = kestrel::fuzz::Text(data, size);
  const IniDocument document = IniDocument::Parse(text);
  FUZZ_CHECK(document.Serialize() == text);
  CheckLookups(document, text);
  CheckEdit(document, text);
  kestrel::settings::ParseInteger(text);
  return 0;
}
