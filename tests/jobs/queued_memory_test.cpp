// What a queued file costs: hundreds of files added to the job list and started as one run
// (the path of the windows and of kestrel-cli convert) must hold a few kilobytes each until
// their turn, and give their memory back when the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobs/job_list.h"
#include "jobs/run_control.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"
#include "tests/jobs/jobs_test_files.h"
#include "tests/support/fixtures.h"

namespace kestrel::jobs {
namespace {

// The process's resident memory in kB (VmRSS of /proc/self/status).
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class QueuedMemoryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }

  void SetUp() override {
    SetMainThreadDispatcher(&main_thread_);
    folder_ = test::FreshTestFolder();
    test::SmallAviProfile profile = test::WriteSmallAviProfile(folder_);
    settings_ = profile.settings;
    catalogue_ = profile.catalogue;
  }
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  // `count` names of one short clip (hard links).
  std::vector<std::string> Sources(const std::string& prefix, int count) {
    const std::string clip =
        test::MakeFixture("queued_memory.avi",
                          "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                          "-f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a mp2");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(folder_ + "/" + prefix + std::to_string(i) + ".avi");
      std::filesystem::create_hard_link(clip, files.back());
    }
    return files;
  }

  struct Growth {
    long queued_kb = 0;  // while the files wait
    long kept_kb = 0;    // once the run has ended and the list is cleared
  };

  // Adds the files, starts them as one run on one thread and cancels it at once; how much
  // the resident memory grew.
  Growth QueueAndCancel(const std::vector<std::string>& files) {
    TJobList list;
    TRunControl control(list, settings_, catalogue_);
    bool ended = false;
    TRunEvents events;
    events.run_ended = [&] { ended = true; };
    control.SetEvents(events);
    control.SetThreadCount(1);
    const long before = ResidentKb();
    EXPECT_EQ(list.Add(files, settings_, catalogue_).added, static_cast<int>(files.size()));
    EXPECT_TRUE(control.Start()) << control.LastErrMsg();
    Growth growth;
    growth.queued_kb = ResidentKb() - before;
    control.Cancel();
    main_thread_.RunUntil([&] { return ended; });
    list.Clear();
    growth.kept_kb = ResidentKb() - before;
    return growth;
  }

  TQueuedMainThread main_thread_;
  std::string folder_;
  settings::IniFile settings_{""};
  settings::IniFile catalogue_{""};
};

// The first tasks of a run keep their files open; every further file costs its row and
// its waiting task only. The growth of 500 files against 100 tells what one more costs.
TEST_F(QueuedMemoryTest, AQueuedFileCostsAFewKilobytesAndARunGivesItsMemoryBack) {
  QueueAndCancel(Sources("warm", 10));  // the libraries' one-time tables
  const Growth few = QueueAndCancel(Sources("few", 100));
  const Growth many = QueueAndCancel(Sources("many", 500));
  const double per_file = 1.0 / 400;
  // The resident size moves with the heap's fragments by several kB a file from run to run;
  // ten thousand files within 300 MB leave 30 kB a file, and the fault this guards against
  // cost over 80.
  EXPECT_LT((many.queued_kb - few.queued_kb) * per_file, 30) << "kB per queued file";
  EXPECT_LT((many.kept_kb - few.kept_kb) * per_file, 30) << "kB per file held after the run";
}

}  // namespace
}  // namespace kestrel::jobs
