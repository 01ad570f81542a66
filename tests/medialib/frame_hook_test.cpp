// Frame-hook plug-ins loaded from real shared objects (tests/medialib/hook_fixture.c).
#include <gtest/gtest.h>

#include <cstdio>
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

TEST_F(FrameHooks, RefusedHooksReturnTheirCodeLogWhyAndAreNotAdded) {
  const std::string missing = std::string(KESTREL_TEST_HOOK_FULL) + ".absent.so";
  const struct {
    std::vector<std::string> args;
    int result;
    std::string error;  // the logged line, or a part of it for the loader's own text
  } cases[] = {
      {{}, kHookNotFound, ""},
      {{missing}, kHookLoadFailed, missing + ": cannot open shared object file"},
      {{KESTREL_TEST_HOOK_NO_PROCESS},
       kHookNotFound,
       std::string("Failed to find Process entrypoint in ") + KESTREL_TEST_HOOK_NO_PROCESS},
      {{KESTREL_TEST_HOOK_PROCESS_ONLY, "word"},
       kHookNotFound,
       std::string("Failed to find Configure entrypoint in ") + KESTREL_TEST_HOOK_PROCESS_ONLY},
      {{KESTREL_TEST_HOOK_FULL, "refuse"},
       kHookConfigureFailed,
       std::string("Failed to Configure ") + KESTREL_TEST_HOOK_FULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      errors_.clear();
    }
    TFrameHookList list;
    EXPECT_EQ(AddFrameHook(list, c.args), c.result);
    EXPECT_TRUE(list.Empty());
    const std::vector<std::string> errors = Errors();
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

}  // namespace
}  // namespace kestrel
