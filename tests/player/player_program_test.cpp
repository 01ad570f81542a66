// The built kestrel-player run as a user would: stopped by Ctrl-C or SIGTERM while it plays,
// and playing on a machine without a sound device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "player/custom_player.h"
#include "player_recorder.h"
#include "tests/support/fixtures.h"

extern char** environ;

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A minute of a tone as MP3.
std::string LongToneFixture() {
  return test::MakeFixture("player_tone_60s.mp3",
                           "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=60 "
                           "-c:a libmp3lame -b:a 32k");
}

// kestrel-player --stats FILE (headless), in a process group of its own, its standard error
// going to a file.
class PlayerProcess {
 public:
  PlayerProcess(const std::string& file, const std::string& error_file) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The signals as a terminal would deliver them, whatever the test runner ignores.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string program = KESTREL_PLAYER_PATH, stats = "--stats", name = file;
    char* argv[] = {program.data(), stats.data(), name.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &files, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
  }
  ~PlayerProcess() {
    if (pid_ > 0 && !status_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // True once a thread whose name begins with `prefix` runs in the process.
  bool WaitForThread(const std::string& prefix, std::chrono::seconds timeout) const {
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.starts_with(prefix)) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The wait status once the process ended within `timeout`; nullopt when it did not.
  std::optional<int> WaitForExit(std::chrono::seconds timeout) {
    for (const auto end = Clock::now() + timeout; !status_ && Clock::now() < end;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }

  // Nothing of the process's group runs any more: no thread, no child left behind.
  bool GroupGone() const { return kill(-pid_, 0) == -1 && errno == ESRCH; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PlayerSignal : public testing::TestWithParam<int> {};

// The sound device open (SDL's audio thread running) is when the signals used to be taken
// away from the program: it then played the file to its end.
TEST_P(PlayerSignal, StopsThePlayerAtOnceAndLeavesNothingRunning) {
  const int signal_number = GetParam();
  const std::string file = LongToneFixture();
  ASSERT_FALSE(file.empty());
  const std::string errors = test::TempDir() + "/player_signal_errors.txt";
  PlayerProcess player(file, errors);
  ASSERT_GT(player.Pid(), 0);
  ASSERT_TRUE(player.WaitForThread("SDLAudio", 30s)) << "the sound never started\n"
                                                     << ReadText(errors);
  ASSERT_EQ(kill(player.Pid(), signal_number), 0);
  // The file lasts a minute: the program ends long before, by itself.
  const std::optional<int> status = player.WaitForExit(10s);
  ASSERT_TRUE(status) << "still playing after the signal";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 128 + signal_number) << ReadText(errors);
  EXPECT_TRUE(player.GroupGone());
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerSignal, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PlayerProgram, WithoutASoundDevicePlaysSoundOnlyFileSilentlyToTheEnd) {
  const std::string file = test::AudioOnlyFixture();  // 3 s
  const std::string errors = test::TempDir() + "/player_no_device_errors.txt";
  const auto start = Clock::now();
  std::optional<int> status;
  {
    test::NoSoundDevice no_device;
    PlayerProcess player(file, errors);
    ASSERT_GT(player.Pid(), 0);
    status = player.WaitForExit(30s);
  }
  const auto elapsed = Clock::now() - start;
  const std::string printed = ReadText(errors);
  ASSERT_TRUE(status) << "did not end\n" << printed;
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << printed;
  EXPECT_EQ(Count(printed, kNoSoundDeviceText), 1) << printed;
  EXPECT_EQ(Count(printed, "could not open codecs"), 0) << printed;
  EXPECT_GE(elapsed, 2700ms) << "the sound rushed to the end";
}

}  // namespace
}  // namespace kestrel
