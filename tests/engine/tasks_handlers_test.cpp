// What a progress window does with the component while a threaded run goes on: stop it
// from inside an event handler, switch the preview pictures on and off. Neither may block.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>

#include "tests/engine/tasks_support.h"

namespace kestrel::test {
namespace {

// Ends the process with a message when a test is still going after `limit`: a deadlock
// would otherwise hold the whole suite until its time-out.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "deadlock: the test did not end within %lld s\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

struct TStopCase {
  const char* name;
  bool from_preview;  // else from the progress handler
  bool in_main_thread;
};

class TasksStopFromHandler : public TasksTest, public ::testing::WithParamInterface<TStopCase> {};

// A stop with waiting asked from inside a handler returns at once; the tasks end after the
// handler has returned, and the run ends as usual. Repeated, since a deadlock needs luck.
TEST_P(TasksStopFromHandler, ReturnsAndTheRunEnds) {
  const TStopCase& c = GetParam();
  TWatchdog watchdog(std::chrono::seconds(180));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto tasks = std::make_unique<TFFmpegTasks>();
    TEventLog events;
    events.Attach(*tasks);
    tasks->SetTriggerEventInMainThread(c.in_main_thread);
    std::atomic<int> stops{0};
    auto stop = [&](TCustomFFmpegTasks& sender) {
      if (stops++ == 0) sender.Stop(true);
    };
    if (c.from_preview) {
      tasks->SetPreviewBitmap(true);
      tasks->SetOnPreviewBitmap(
          [&](TCustomFFmpegTasks& sender, const TPreviewInfo&) { stop(sender); });
    } else {
      tasks->SetProgressInterval(101);
      tasks->SetOnProgress([&](TCustomFFmpegTasks& sender, PProgressInfo) { stop(sender); });
    }
    for (int i = 0; i < 2; ++i) {
      const std::string out = OutPath(std::to_string(round) + "_" + std::to_string(i) + ".avi");
      const int index = tasks->AddTask(LongClip());
      ASSERT_GE(index, 0) << tasks->LastErrMsg();
      TOutputOptions record = SmallAvi();
      ASSERT_TRUE(tasks->SetOutputFile(index, out, &record)) << tasks->LastErrMsg();
    }
    tasks->StartTask(1);
    ASSERT_TRUE(events.WaitForEnd(std::chrono::seconds(60)));
    EXPECT_GE(stops, 1);
    EXPECT_FALSE(events.LastOf(0).Finished);
    EXPECT_FALSE(events.LastOf(1).Finished);
  }
}

INSTANTIATE_TEST_SUITE_P(Handlers, TasksStopFromHandler,
                         ::testing::Values(TStopCase{"ProgressOnMainThread", false, true},
                                           TStopCase{"PreviewOnMainThread", true, true},
                                           TStopCase{"ProgressOnWorker", false, false},
                                           TStopCase{"PreviewOnWorker", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class TasksPreviewSwitch : public TasksTest, public ::testing::WithParamInterface<bool> {};

// The main thread switches the preview pictures off and on while the worker waits for the
// preview handler on the main thread; switching them on after the run started works.
TEST_P(TasksPreviewSwitch, NeitherBlocksNorIsIgnored) {
  const bool on_at_start = GetParam();
  TWatchdog watchdog(std::chrono::seconds(180));
  std::atomic<int> pictures{0};
  tasks_->SetOnPreviewBitmap([&](TCustomFFmpegTasks&, const TPreviewInfo&) { ++pictures; });
  // A slow hook keeps the run going while the main thread acts.
  tasks_->SetOnCustomHook([](TCustomFFmpegTasks&, PHookInfo) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  });
  tasks_->SetPreviewBitmap(on_at_start);
  TOutputOptions record = SmallAvi();
  record.CustomHook = true;
  AddConversion(LongClip(), OutPath("long.avi"), record);
  tasks_->StartTask(1);
  auto keep_serving = [](int milliseconds) {
    WaitInSlices([] { return false; }, std::chrono::milliseconds(milliseconds));
  };
  keep_serving(200);
  EXPECT_EQ(pictures > 0, on_at_start);
  // The main thread is busy before each switch, so a preview picture is waiting for it.
  auto busy = [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); };
  for (int i = 0; i < 30 && events_.Ends() == 0; ++i) {
    busy();
    tasks_->SetPreviewBitmap(!on_at_start);
    keep_serving(20);
    busy();
    tasks_->SetPreviewBitmap(on_at_start);
    keep_serving(10);
  }
  EXPECT_GT(pictures, 0) << "switching the preview on during the run had no effect";
  tasks_->Stop(true);
  ASSERT_TRUE(events_.WaitForEnd(std::chrono::seconds(60)));
}

INSTANTIATE_TEST_SUITE_P(Preview, TasksPreviewSwitch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnAtStart" : "OffAtStart"; });

}  // namespace
}  // namespace kestrel::test
