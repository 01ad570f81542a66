// The suite's stand-in for libFuzzer: feeds every file of the given folders (or the given
// files) to the target once, in name order, and fails on the first input that makes the
// target crash, abort or return non-zero. A folder that does not exist holds no inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (std::filesystem::is_regular_file(place, error)) return {place};
  if (!std::filesystem::is_directory(place, error)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(place, error))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

bool ReadAll(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& input : InputsOf(argv[i])) {
      std::vector<std::uint8_t> bytes;
      if (!ReadAll(input, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
      }
      std::fprintf(stderr, "%s\n", input.c_str());
      // A copy of exactly the input's size, so that a read past its end is a real fault.
      std::vector<std::uint8_t> exact(bytes);
      if (LLVMFuzzerTestOneInput(exact.data(), exact.size()) != 0) {
        std::fprintf(stderr, "the target refused %s\n", input.c_str());
        return 1;
      }
      ++count;
    }
  }
  std::fprintf(stderr, "%d inputs passed\n", count);
  return count > 0 ? 0 : 1;
}
