// Running tasks: scheduling, the threads events arrive on, stop, pause, and a stress run.
#include <algorithm>
#include <map>
#include <random>

#include "tests/engine/tasks_support.h"

namespace kestrel::test {
namespace {

using Clock = std::chrono::steady_clock;
using TasksRun = TasksTest;

// First and last hook call of each task.
class THookSpans {
 public:
  // Each hook call records the call time under the lock as the newest end of its task's span and
  // counts one frame. It then sleeps per_frame outside the lock, so the sleep slows the conversion
  // without keeping Spans, Frames or OnMain waiting.
  void Attach(TCustomFFmpegTasks& tasks, std::chrono::milliseconds per_frame) {
    tasks.SetOnCustomHook([this, per_frame](TCustomFFmpegTasks&, PHookInfo info) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // try_emplace inserts only on a task's first call, so the pair's first time is fixed then;
        // the next line moves the second time forward on every call, which leaves the first and
        // last call of the task.
        auto [it, fresh] = spans_.try_emplace(info->TaskIndex, Clock::now(), Clock::now());
        it->second.second = Clock::now();
        // Set and never cleared: a single hook call on the main thread is enough for OnMain to
        // report true.
        if (IsMainThread()) on_main_ = true;
        ++frames_;
      }
      // The sleep comes after the lock is released, so readers on the main thread are never held
      // for per_frame.
      std::this_thread::sleep_for(per_frame);
    });
  }
  // Returns a copy taken under the lock, so the caller can read it while worker threads keep
  // calling the hook.
  std::map<int, std::pair<Clock::time_point, Clock::time_point>> Spans() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spans_;
  }
  int Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  bool OnMain() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_main_;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::map<int, std::pair<Clock::time_point, Clock::time_point>> spans_;
  int frames_ = 0;
  bool on_main_ = false;
};

// SmallAvi with the custom hook switched on; tasks whose frames THookSpans should see are added
// with these options.
TOutputOptions Hooked() {
  TOutputOptions o = SmallAvi();
  o.CustomHook = true;
  return o;
}

// With one worker thread the three tasks must not overlap: the 3 ms sleep in each hook call widens
// every task's span, so an overlap would show as a later task's first hook call coming before an
// earlier task's last one.
TEST_F(TasksRun, OneThreadRunsTasksOneAfterAnother) {
  THookSpans hooks;
  hooks.Attach(*tasks_, std::chrono::milliseconds(3));
  for (int i = 0; i < 3; ++i)
    AddConversion(ShortClip(), OutPath("out" + std::to_string(i) + ".avi"), Hooked());
  tasks_->StartTask(1);
  ASSERT_TRUE(events_.WaitForEnd());
  tasks_.reset();  // every notification has been handled

  const auto spans = hooks.Spans();
  ASSERT_EQ(spans.size(), 3u);
  // spans.at throws if the map holds a task index other than 0, 1 or 2, and gtest reports that as
  // a failure.
  for (int i = 1; i < 3; ++i)
    EXPECT_LT(spans.at(i - 1).second, spans.at(i).first) << "tasks " << i - 1 << " and " << i;
  EXPECT_FALSE(hooks.OnMain());

  const auto seen = events_.Terminates();
  // Four ends: one for each task and a last one with TaskIndex -1 for the whole run.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back().info.TaskIndex, -1);
  EXPECT_TRUE(seen.back().info.Finished);
  EXPECT_FALSE(seen.back().info.Exception);
  std::vector<int> indexes;
  // The three task ends are not checked for order, so their indexes are sorted before being
  // compared with 0, 1, 2; each end must also come from a thread other than the test's.
  for (size_t i = 0; i < 3; ++i) {
    indexes.push_back(seen[i].info.TaskIndex);
    EXPECT_TRUE(seen[i].info.Finished) << seen[i].info.ExceptionMsg;
    EXPECT_FALSE(seen[i].info.Exception);
    EXPECT_NE(seen[i].thread, std::this_thread::get_id());
  }
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));
}

// Counts the entries of /proc/self/fd, so it works only on Linux; the iterator's own descriptor is
// counted in every call, so it cancels out in a difference of two counts.
int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator{}));
}

// Tasks past the budget close their files while they wait and open them again when their
// turn comes: many tasks hold few descriptors, and each still converts with its own
// records (a task whose input vanished meanwhile fails with the reason).
TEST_F(TasksRun, WaitingTasksHoldNoFilesAndStillConvert) {
  // Four tasks are past the budget. The vanishing one, at index budget + 2, is among them, so its
  // input is closed while it waits and must be opened again from the path.
  constexpr int kTasks = TCustomFFmpegTasks::kOpenTaskBudget + 4;
  constexpr int kVanishing = TCustomFFmpegTasks::kOpenTaskBudget + 2;
  const std::string vanishing = OutPath("vanishing.wav");
  std::filesystem::copy_file(ShortTone(), vanishing);
  const int before = OpenDescriptors();
  for (int i = 0; i < kTasks; ++i) {
    TOutputOptions record;
    record.AudioCodec = "mp2";
    // Odd and even tasks ask for different rates, so a task converted with another task's record
    // would show the wrong sample rate below.
    record.AudioSampleRate = i % 2 ? 22050 : 44100;
    AddConversion(i == kVanishing ? vanishing : ShortTone(),
                  OutPath("tone" + std::to_string(i) + ".mp2"), record);
  }
  // Adding every task may open at most two descriptors for each of budget + 1 tasks, a bound that
  // does not grow with kTasks.
  EXPECT_LE(OpenDescriptors() - before, 2 * (TCustomFFmpegTasks::kOpenTaskBudget + 1));
  // The file is removed after its task was added and before the run starts, so adding it succeeded
  // but reopening it at its turn fails.
  std::filesystem::remove(vanishing);
  tasks_->StartTask(2);
  ASSERT_TRUE(events_.WaitForEnd());
  for (int i = 0; i < kTasks; ++i) {
    // The vanishing task is checked on its own below.
    if (i == kVanishing) continue;
    EXPECT_TRUE(events_.LastOf(i).Finished) << i << ": " << events_.LastOf(i).ExceptionMsg;
    EXPECT_EQ(Ffprobe(OutPath("tone" + std::to_string(i) + ".mp2"))["streams.stream.0.sample_rate"],
              i % 2 ? "22050" : "44100");
  }
  const TTerminateInfo gone = events_.LastOf(kVanishing);
  EXPECT_TRUE(gone.Exception);
  // The reason carries the system's text for a missing file.
  EXPECT_NE(gone.ExceptionMsg.find("No such file or directory"), std::string::npos)
      << gone.ExceptionMsg;
}

// StartTask(0) runs everything in the calling thread, so every end is already recorded when it
// returns and no wait is needed; the order is fixed: task 0, task 1, then the run's -1.
TEST_F(TasksRun, WithoutThreadsEverythingHappensInsideTheCall) {
  THookSpans hooks;
  hooks.Attach(*tasks_, std::chrono::milliseconds(0));
  AddConversion(ShortClip(), OutPath("a.avi"), Hooked());
  AddConversion(ShortClip(), OutPath("b.avi"), Hooked());
  tasks_->StartTask(0);
  const auto seen = events_.Terminates();
  ASSERT_EQ(seen.size(), 3u);
  const int order[] = {0, 1, -1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].info.TaskIndex, order[i]);
    EXPECT_TRUE(seen[i].info.Finished) << seen[i].info.ExceptionMsg;
    EXPECT_EQ(seen[i].thread, std::this_thread::get_id());
  }
  // With no worker thread, the hook too is called on the main thread.
  EXPECT_TRUE(hooks.OnMain());
  EXPECT_EQ(Ffprobe(OutPath("b.avi"))["streams.stream.0.codec_name"], "mpeg4");
}

TEST_F(TasksRun, TaskWithoutOutputEndsWithTheReason) {
  // The same case with one worker thread and with none; ClearTasks makes the single added task
  // index 0 in both rounds.
  for (int threads : {1, 0}) {
    tasks_->ClearTasks();
    ASSERT_EQ(tasks_->AddTask(ShortClip()), 0) << tasks_->LastErrMsg();
    // Terminates accumulates across rounds, so the count from before this round is kept in order
    // to wait for exactly two new ends: the task's and the run's.
    const size_t before = events_.Terminates().size();
    tasks_->StartTask(threads);
    ASSERT_TRUE(events_.WaitForEnd());
    ASSERT_TRUE(WaitInSlices([&] { return events_.Terminates().size() == before + 2; },
                             std::chrono::seconds(10)));
    const TTerminateInfo info = events_.LastOf(0);
    EXPECT_TRUE(info.Exception) << threads;
    EXPECT_FALSE(info.Finished);
    EXPECT_EQ(info.ExceptionMsg, "At least one output file must be specified");
    EXPECT_EQ(events_.Terminates().back().info.TaskIndex, -1);
  }
}

// The stop waits while the running task's progress events need the main thread.
TEST_F(TasksRun, StopBeforeTheSecondTaskStarted) {
  THookSpans hooks;
  // The 2 ms hook sleep keeps the long first task running while the test acts on it.
  hooks.Attach(*tasks_, std::chrono::milliseconds(2));
  std::atomic<int> progress{0};
  tasks_->SetOnProgress([&](TCustomFFmpegTasks&, PProgressInfo) { ++progress; });
  tasks_->SetProgressInterval(101);
  AddConversion(LongClip(), OutPath("long.avi"), Hooked());
  AddConversion(ShortClip(), OutPath("short.avi"), Hooked());
  tasks_->StartTask(1);
  // Waits until the first task has reported progress and passed ten frames, so the stop comes in
  // the middle of it.
  ASSERT_TRUE(
      WaitInSlices([&] { return progress > 0 && hooks.Frames() > 10; }, std::chrono::seconds(60)));
  // ClearTasks must throw TTasksBusyError while the run works; reaching the next line means it
  // returned instead.
  try {
    tasks_->ClearTasks();
    ADD_FAILURE() << "ClearTasks during a run";
  } catch (const TTasksBusyError& e) {
    EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
  }
  tasks_->Stop(true);
  ASSERT_TRUE(events_.WaitForEnd(std::chrono::seconds(10)));
  tasks_.reset();

  const auto seen = events_.Terminates();
  // Three ends: two tasks and the run. Neither task is finished, and neither shows the stop as an
  // exception.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].info.TaskIndex, -1);
  for (int index : {0, 1}) {
    const TTerminateInfo info = events_.LastOf(index);
    EXPECT_FALSE(info.Finished) << index;
    EXPECT_FALSE(info.Exception) << index << info.ExceptionMsg;
  }
  // No hook call for task 1, so the second task never started.
  EXPECT_EQ(hooks.Spans().count(1), 0u);
  // The stopped output is complete up to where it stopped.
  EXPECT_EQ(Ffprobe(OutPath("long.avi"))["streams.stream.0.codec_name"], "mpeg4");
}

// A handler of a run without threads that stops the run cannot wait for itself.
TEST_F(TasksRun, StopFromAHandlerOfARunWithoutThreads) {
  // Stop(true) is called on every progress event, not just the first, so repeated stops from
  // inside the same run must also return.
  tasks_->SetOnProgress([&](TCustomFFmpegTasks& sender, PProgressInfo) { sender.Stop(true); });
  tasks_->SetProgressInterval(101);
  AddConversion(LongClip(), OutPath("long.avi"));
  AddConversion(ShortClip(), OutPath("short.avi"));
  tasks_->StartTask(0);
  ASSERT_TRUE(events_.WaitForEnd(std::chrono::seconds(30)));
  EXPECT_FALSE(events_.LastOf(0).Finished);
  EXPECT_FALSE(events_.LastOf(1).Finished);
  // The second task was stopped before it ran: it is not finished and has no exception either.
  EXPECT_FALSE(events_.LastOf(1).Exception);
  EXPECT_EQ(events_.Terminates().back().info.TaskIndex, -1);
}

// Freeing a running component stops its tasks while their events still reach the main
// thread, and every notification is delivered before it is gone.
TEST_F(TasksRun, FreeingARunningComponentStopsAndWaits) {
  std::atomic<int> progress{0};
  tasks_->SetOnProgress([&](TCustomFFmpegTasks&, PProgressInfo) { ++progress; });
  tasks_->SetProgressInterval(101);
  AddConversion(LongClip(), OutPath("a.avi"));
  AddConversion(LongClip(), OutPath("b.avi"));
  AddConversion(ShortClip(), OutPath("c.avi"));
  tasks_->StartTask(2);
  // Waits for more than one progress event so the run is well under way when the component is
  // destroyed.
  ASSERT_TRUE(WaitInSlices([&] { return progress > 1; }, std::chrono::seconds(60)));
  tasks_.reset();
  // Read right after the destructor returned, with no wait: all four ends, three tasks and the
  // run, must already be recorded.
  const auto seen = events_.Terminates();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back().info.TaskIndex, -1);
  // The first output, stopped part way, is still a readable file.
  EXPECT_EQ(Ffprobe(OutPath("a.avi"))["streams.stream.0.codec_name"], "mpeg4");
}

TEST_F(TasksRun, PausedTaskMakesNoProgressUntilResumed) {
  THookSpans hooks;
  hooks.Attach(*tasks_, std::chrono::milliseconds(1));
  AddConversion(LongClip(), OutPath("long.avi"), Hooked());
  tasks_->StartTask(1);
  // Waits for more than five hook calls so the task is converting when it is paused.
  ASSERT_TRUE(WaitInSlices([&] { return hooks.Frames() > 5; }, std::chrono::seconds(60)));
  tasks_->Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the frame in hand ends
  const int held = hooks.Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // No hook call may come during the 300 ms of pause.
  EXPECT_EQ(hooks.Frames(), held);
  tasks_->Resume();
  // Resume must let frames come again before the stop.
  ASSERT_TRUE(WaitInSlices([&] { return hooks.Frames() > held; }, std::chrono::seconds(60)));
  tasks_->Stop(true);
  ASSERT_TRUE(events_.WaitForEnd());
  // A stopped task is not finished.
  EXPECT_FALSE(events_.LastOf(0).Finished);
}

class TasksEventThreads : public TasksTest, public ::testing::WithParamInterface<bool> {};

// Progress and preview come on the main thread exactly when asked to; the hook never does.
TEST_P(TasksEventThreads, FollowTheMainThreadSetting) {
  const bool in_main = GetParam();
  tasks_->SetTriggerEventInMainThread(in_main);
  THookSpans hooks;
  hooks.Attach(*tasks_, std::chrono::milliseconds(0));
  std::mutex mutex;
  std::vector<std::pair<int, bool>> progress;  // task index, on the main thread
  std::vector<TPreviewInfo> previews;
  // Starts as the opposite of the expected value, so the check below fails if no preview handler
  // ever set it.
  bool preview_on_main = !in_main;
  tasks_->SetOnProgress([&](TCustomFFmpegTasks&, PProgressInfo info) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.emplace_back(info->TaskIndex, IsMainThread());
  });
  tasks_->SetOnPreviewBitmap([&](TCustomFFmpegTasks&, const TPreviewInfo& info) {
    std::lock_guard<std::mutex> lock(mutex);
    previews.push_back(info);
    preview_on_main = IsMainThread();
  });
  TOutputOptions small = Hooked();
  // A tiny frame size lets the preview size be checked against the output size below.
  small.FrameSize = "32x24";
  // The first task is switched on by the property, the second takes it when added.
  AddConversion(ShortClip(), OutPath("a.avi"), small);
  tasks_->SetPreviewBitmap(true);
  AddConversion(ShortClip(), OutPath("b.avi"), small);
  tasks_->StartTask(1);
  ASSERT_TRUE(events_.WaitForEnd());
  tasks_.reset();

  EXPECT_FALSE(hooks.OnMain());
  ASSERT_FALSE(progress.empty());
  // The last progress event belongs to task 1, the second of the two tasks.
  EXPECT_EQ(progress.back().first, 1);
  for (const auto& [index, on_main] : progress) EXPECT_EQ(on_main, in_main) << index;
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(preview_on_main, in_main);
  // Task 0 was added before the preview property was set, yet it gives the first preview.
  EXPECT_EQ(previews.front().TaskIndex, 0);
  EXPECT_EQ(previews.back().TaskIndex, 1);
  // Preview pictures come at the output frame size, 32x24.
  EXPECT_EQ(previews.back().Bitmap.width, 32);
  EXPECT_EQ(previews.back().Bitmap.height, 24);
}

INSTANTIATE_TEST_SUITE_P(Delivery, TasksEventThreads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MainThread" : "Worker"; });

// Forty short tasks, two at a time, while the main thread pauses, resumes and finally
// stops them at random: each task ends exactly once, the end of the run comes once and
// last, and nothing waits forever.
TEST_F(TasksRun, RandomPauseResumeAndStopNeverLoseOrRepeatAnEvent) {
  constexpr int kTasks = 40;
  std::atomic<int> progress{0};
  tasks_->SetOnProgress([&](TCustomFFmpegTasks&, PProgressInfo) { ++progress; });
  tasks_->SetProgressInterval(101);
  THookSpans hooks;
  hooks.Attach(*tasks_, std::chrono::milliseconds(0));
  for (int i = 0; i < kTasks; ++i)
    AddConversion(i % 2 ? ShortClip() : ShortTone(),
                  OutPath("out" + std::to_string(i) + (i % 2 ? ".avi" : ".wav")),
                  i % 2 ? Hooked() : TOutputOptions{});
  // A fixed seed: std::mt19937 gives the same sequence on every platform, so a failing run can be
  // repeated.
  std::mt19937 random(20091211);
  tasks_->StartTask(2);
  // The random phase lasts between 300 and 1799 ms unless the run ends first.
  const auto stop_at = Clock::now() + std::chrono::milliseconds(300 + random() % 1500);
  while (events_.Ends() == 0 && Clock::now() < stop_at) {
    switch (random() % 3) {
      case 0:
        tasks_->Pause();
        break;
      case 1:
        tasks_->Resume();
        break;
      default:
        // ProcessPendingCalls serves calls waiting for the main thread, here for 0 to 19 ms.
        ProcessPendingCalls(std::chrono::milliseconds(random() % 20));
    }
    // After every action the main thread serves pending calls for 0 to 9 ms, so events that need
    // it are not held while the loop keeps pausing and resuming.
    ProcessPendingCalls(std::chrono::milliseconds(random() % 10));
  }
  // The stop waits or not at random; the Resume after it covers a run that the last random action
  // left paused.
  tasks_->Stop(random() % 2 == 0);
  tasks_->Resume();
  ASSERT_TRUE(events_.WaitForEnd(std::chrono::seconds(120)));
  tasks_.reset();

  const auto seen = events_.Terminates();
  // One end for each task plus the run's.
  ASSERT_EQ(seen.size(), static_cast<size_t>(kTasks + 1));
  EXPECT_EQ(seen.back().info.TaskIndex, -1);
  std::vector<int> count(kTasks, 0);
  // The last entry, the run's end, is left out of the count.
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    ASSERT_GE(seen[i].info.TaskIndex, 0);
    ASSERT_LT(seen[i].info.TaskIndex, kTasks);
    ++count[seen[i].info.TaskIndex];
    // Neither a pause nor a stop may show up as an exception.
    EXPECT_FALSE(seen[i].info.Exception) << seen[i].info.ExceptionMsg;
  }
  // Each task must end exactly once, whether stopped or finished.
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(count[i], 1) << "task " << i;
}

}  // namespace
}  // namespace kestrel::test
