// Frame-hook plug-ins loaded from real shared objects (tests/medialib/hook_fixture.c).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "medialib/frame_hook.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"
#include "tests/medialib/hook_fixture.h"

namespace kestrel {
namespace {

std::string AddressOf(HookRecord& record) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&record)));
  return text;
}

// A one-row grey picture whose row collects the tags the hooks write, in call order.
struct TagPicture {
  std::vector<uint8_t> row = std::vector<uint8_t>(16, 0);
  KestrelHookPicture picture{};

  TagPicture() {
    picture.data[0] = row.data();
    picture.linesize[0] = static_cast<int>(row.size());
  }
  void Process(const TFrameHookList& list) {
    ProcessFrameHooks(list, &picture, 8, static_cast<int>(row.size()), 1, 40000);
  }
  std::string Tags() const { return std::string(reinterpret_cast<const char*>(row.data())); }
};

class FrameHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();
    MediaLogger().SetTriggerEventInMainThread(false);
    MediaLogger().SetOnLog([this](const TLogInfo& info) {
      std::lock_guard<std::mutex> hold(mutex_);
      if (info.level == llError) errors_.push_back(info.message);
    });
  }
  void TearDown() override {
    MediaLogger().SetOnLog(nullptr);
    MediaLogger().SetTriggerEventInMainThread(true);
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> hold(mutex_);
    return errors_;
  }

  std::mutex mutex_;
  std::vector<std::string> errors_;  // guarded by mutex_
};

TEST_F(FrameHooks, HooksRunInOrderShareTheirModuleAndAreReleasedOnce) {
  HookRecord first{'a', 0, 0}, second{'b', 0, 0};
  TFrameHookList list;
  const size_t modules_before = LoadedHookModuleCount();
  ASSERT_EQ(AddFrameHook(list, {KESTREL_TEST_HOOK_FULL, AddressOf(first)}), 0);
  const size_t modules_after_first = LoadedHookModuleCount();
  EXPECT_LE(modules_after_first, modules_before + 1);
  ASSERT_EQ(AddFrameHook(list, {KESTREL_TEST_HOOK_FULL, AddressOf(second)}), 0);
  EXPECT_EQ(LoadedHookModuleCount(), modules_after_first);  // the same module, loaded once
  // Process only, no words: accepted, and its Process gets a null context.
  ASSERT_EQ(AddFrameHook(list, {KESTREL_TEST_HOOK_PROCESS_ONLY}), 0);
  EXPECT_EQ(list.Count(), 3u);

  TagPicture picture;
  picture.Process(list);
  picture.Process(list);
  EXPECT_EQ(picture.Tags(), "ab0ab0");
  EXPECT_EQ(first.processed, 2);
  EXPECT_EQ(second.processed, 2);

  ReleaseFrameHooks(list);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(first.released, 1);
  EXPECT_EQ(second.released, 1);
  ReleaseFrameHooks(list);  // an empty list releases nothing again
  EXPECT_EQ(first.released, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(FrameHooks, AListReleasesItsHooksWhenItGoes) {
  HookRecord record{'a', 0, 0};
  {
    TFrameHookList list;
    ASSERT_EQ(AddFrameHook(list, {KESTREL_TEST_HOOK_FULL, AddressOf(record)}), 0);
  }
  EXPECT_EQ(record.released, 1);
}

// Every refusal is at once and says why, in the result's reason and in the log: a FIFO is
// never handed to the loader (it would wait for a writer), a name without a folder is never
// looked for on the system's library path, and a file that is no library gives the
// loader's own reason.
TEST_F(FrameHooks, RefusedHooksReturnTheirCodeSayWhyAndAreNotAdded) {
  const std::string folder = ::testing::TempDir() + "frame_hook_refusals";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string missing = folder + "/absent.so";
  const std::string fifo = folder + "/fifo.so";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = folder + "/text.so";
  std::ofstream(text) << std::string(200, 'x');
  const struct {
    std::vector<std::string> args;
    int result;
    std::vector<std::string> why;  // parts of the reason, in order
  } cases[] = {
      {{}, kHookNotFound, {"no plug-in was named"}},
      {{missing}, kHookLoadFailed, {missing + ": No such file or directory"}},
      {{fifo}, kHookLoadFailed, {fifo + " is not a regular file"}},
      {{folder}, kHookLoadFailed, {folder + " is a folder"}},
      {{"libm.so.6"}, kHookLoadFailed, {"'libm.so.6' is not an absolute path"}},
      {{"./absent.so"}, kHookLoadFailed, {"'./absent.so' is not an absolute path"}},
      {{text}, kHookLoadFailed, {text + ": ", "ELF"}},
      {{KESTREL_TEST_HOOK_NO_PROCESS},
       kHookNotFound,
       {std::string("Failed to find Process entrypoint in ") + KESTREL_TEST_HOOK_NO_PROCESS}},
      {{KESTREL_TEST_HOOK_PROCESS_ONLY, "word"},
       kHookNotFound,
       {std::string("Failed to find Configure entrypoint in ") + KESTREL_TEST_HOOK_PROCESS_ONLY}},
      {{KESTREL_TEST_HOOK_FULL, "refuse"},
       kHookConfigureFailed,
       {std::string("Failed to Configure ") + KESTREL_TEST_HOOK_FULL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      errors_.clear();
    }
    TFrameHookList list;
    std::string reason;
    EXPECT_EQ(AddFrameHook(list, c.args, &reason), c.result);
    EXPECT_TRUE(list.Empty());
    size_t at = 0;
    for (const std::string& part : c.why) {
      at = reason.find(part, at);
      EXPECT_NE(at, std::string::npos) << reason;
    }
    const std::vector<std::string> errors = Errors();
    if (c.args.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], reason);
    }
  }
}

}  // namespace
}  // namespace kestrel
