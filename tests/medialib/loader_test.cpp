/*
 * Tests the library loader, which loads sets of shared libraries chosen by bit mask, binds their
 * entry points into the function pointers of the av and sdl namespaces, and clears those pointers
 * on unload. Each library is found in the configured folder, or through the system search when the
 * folder lacks the file. Failures are reported through LastError. The tests also cover handing
 * libraries over from a background TLibraryPreload and installing the log capture when avutil is
 * bound. The fixture resets the loaded libraries, the path and the after-bind hooks around every
 * test, so no test sees another's state.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"
#include "medialib/sdl.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {
namespace fs = std::filesystem;

// Every test starts and ends with nothing loaded from a folder.
class LibraryLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    UnloadLibs(kPlayerLibs | LibBit(liAVDevice));
    SetLibraryPath("");
  }
  void TearDown() override {
    // The hooks set by tests capture the test's locals by reference, so a hook left in place would
    // call into a dead stack frame at the next bind.
    for (int i = 0; i < kLibraryCount; ++i) SetAfterBindHook(i, nullptr);
    UnloadLibs(kPlayerLibs | LibBit(liAVDevice));
    SetLibraryPath("");
  }

  // A fresh "LibAV" folder of this test.
  static std::string LibAVFolder(const std::string& test_name) {
    const fs::path folder = fs::path(test::TempDir()) / test_name / "LibAV";
    // Clearing the folder first keeps a rerun from failing: fs::copy_file without options refuses
    // an existing destination.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
  }

  static bool Resident(const std::string& path) {
    // RTLD_NOLOAD returns a handle only if the file is already mapped, without loading it, and the
    // dlclose undoes the reference count this adds.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(LibraryLoader, EngineAndPlayerSetsLoadThroughTheSystemSearch) {
  ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();
  EXPECT_TRUE(LibsLoaded(kEngineLibs));
  EXPECT_FALSE(IsLibLoaded(liSDL));
  EXPECT_NE(av::avcodec_find_encoder_by_name("mpeg4"), nullptr);
  EXPECT_NE(av::swr_alloc, nullptr);

  ASSERT_TRUE(LoadLibs(kPlayerLibs)) << LastError();
  EXPECT_TRUE(LibsLoaded(kPlayerLibs));
  EXPECT_NE(sdl::SDL_GetError, nullptr);

  UnloadLibs(kPlayerLibs);
  // The player set shares libraries with the engine set, so unloading it leaves the engine set
  // incomplete.
  EXPECT_FALSE(LibsLoaded(kEngineLibs));
  EXPECT_EQ(av::avcodec_find_encoder_by_name, nullptr);  // no stale entry point
  EXPECT_EQ(sdl::SDL_GetError, nullptr);
}

// Each library is bound once however many requested sets contain it; only the library unloaded in
// between is bound again, which takes the avcodec count from 1 to 2.
TEST_F(LibraryLoader, AnOverlappingSetIsNotLoadedAgain) {
  int avcodec_binds = 0;
  int sdl_binds = 0;
  SetAfterBindHook(liAVCodec, [&] { ++avcodec_binds; });
  SetAfterBindHook(liSDL, [&] { ++sdl_binds; });
  ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();
  ASSERT_TRUE(LoadLibs(kPlayerLibs)) << LastError();
  ASSERT_TRUE(LoadLibs(kProbeLibs)) << LastError();
  EXPECT_EQ(avcodec_binds, 1);
  EXPECT_EQ(sdl_binds, 1);

  UnloadLib(liAVCodec);
  ASSERT_TRUE(LoadLibs(kProbeLibs)) << LastError();
  EXPECT_EQ(avcodec_binds, 2);
}

// The fake avcodec lacks avcodec_send_packet, so binding stops there after earlier entry points
// such as avcodec_find_decoder were already set.
TEST_F(LibraryLoader, AMissingEntryPointFailsTheLibraryAndUnloadsIt) {
  const std::string folder = LibAVFolder("missing_entry");
  const std::string fake = folder + "/" + LibraryFileName(liAVCodec);
  fs::copy_file(KESTREL_FAKE_AVCODEC, fake);
  SetLibraryPath(folder);

  EXPECT_FALSE(LoadLib(liAVCodec));
  const std::string expected = "Load function avcodec_send_packet@" + LibraryFileName(liAVCodec) +
                               " error: " + fake + ": undefined symbol: avcodec_send_packet";
  EXPECT_EQ(LastError(), expected);
  EXPECT_FALSE(IsLibLoaded(liAVCodec));
  EXPECT_FALSE(Resident(fake));
  EXPECT_EQ(av::avcodec_find_decoder, nullptr);  // bound before the failure, cleared again

  // The whole set fails and is unloaded, members loaded before included.
  ASSERT_TRUE(LoadLib(liAVUtil)) << LastError();
  // Failing a member fails the whole set, and avutil is unloaded although it was loaded before
  // this call.
  EXPECT_FALSE(LoadLibs(kEngineLibs));
  EXPECT_EQ(LastError(), expected);
  EXPECT_FALSE(IsLibLoaded(liAVUtil));
}

TEST_F(LibraryLoader, AFolderWithoutTheFileFallsBackToTheSystemSearch) {
  const std::string folder = LibAVFolder("fallback");
  fs::copy_file(KESTREL_FAKE_AVCODEC, folder + "/" + LibraryFileName(liAVCodec));
  SetLibraryPath(folder + "/");  // a trailing separator is not doubled
  // Neither avutil nor avformat is in the folder, so both come from the system search, which the
  // header's version number returned by avformat_version confirms.
  ASSERT_TRUE(LoadLibs(LibBit(liAVUtil) | LibBit(liAVFormat))) << LastError();
  EXPECT_NE(av::avformat_version, nullptr);
  EXPECT_EQ(av::avformat_version(), static_cast<unsigned>(LIBAVFORMAT_VERSION_INT));
}

TEST_F(LibraryLoader, AFileThatIsNoLibraryGivesTheLoadLibraryText) {
  const std::string folder = LibAVFolder("not_a_library");
  const std::string file = folder + "/" + LibraryFileName(liSwScale);
  std::ofstream(file) << "not a shared object\n";
  SetLibraryPath(folder);
  EXPECT_FALSE(LoadLib(liSwScale));
  // rfind(prefix, 0) == 0 is a starts-with test; the tail is the linker's own reason, which is not
  // fixed.
  EXPECT_EQ(LastError().rfind("Load library " + file + " error: " + file + ": ", 0), 0u)
      << LastError();
  EXPECT_FALSE(IsLibLoaded(liSwScale));
}

// The probe goes on while avfilter still loads: avfilter's binding here waits for the main
// thread to have used the probe's libraries, which it could not if it waited for the whole
// preload (or for the loader's lock the preload holds).
TEST_F(LibraryLoader, APreloadHandsOverEachLibraryAsSoonAsItIsBound) {
  std::promise<void> probe_done;
  std::future<void> probe_done_seen = probe_done.get_future();
  bool probe_went_first = false;
  // Avfilter's bind waits up to 20 s for the main thread; had the probe load waited for the whole
  // preload, this wait would time out and leave the flag false.
  SetAfterBindHook(liAVFilter, [&] {
    probe_went_first =
        probe_done_seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  });
  {
    // Starts loading the engine set in the background for the lifetime of this scope.
    const TLibraryPreload preload(kEngineLibs);
    ASSERT_TRUE(LoadLibs(kProbeLibs)) << LastError();
    EXPECT_EQ(av::avformat_version(), static_cast<unsigned>(LIBAVFORMAT_VERSION_INT));
    probe_done.set_value();
    ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();  // waits for avfilter
    EXPECT_NE(av::avfilter_graph_alloc, nullptr);
  }
  EXPECT_TRUE(probe_went_first);
  EXPECT_TRUE(LibsLoaded(kEngineLibs));
}

// A preload that fails says nothing; the caller's own load meets the failure and reports it.
TEST_F(LibraryLoader, APreloadFailureIsReportedByTheCallersLoad) {
  const std::string folder = LibAVFolder("preload_failure");
  const std::string fake = folder + "/" + LibraryFileName(liAVCodec);
  fs::copy_file(KESTREL_FAKE_AVCODEC, fake);
  SetLibraryPath(folder);
  {
    const TLibraryPreload preload(kEngineLibs);
    // The probe set meets the preload's avcodec failure and reports it, and avformat is unloaded
    // along with avcodec.
    EXPECT_FALSE(LoadLibs(kProbeLibs));
  }
  EXPECT_EQ(LastError().rfind("Load function avcodec_send_packet@", 0), 0u) << LastError();
  EXPECT_FALSE(IsLibLoaded(liAVCodec));
  EXPECT_FALSE(IsLibLoaded(liAVFormat));
  EXPECT_FALSE(Resident(fake));
}

TEST_F(LibraryLoader, BindingAvutilInstallsTheLogCaptureWhenAsked) {
  // Before avutil is bound there is nothing to install into, and the loader raises a logic_error.
  try {
    InstallLogCapture();
    FAIL() << "installed into an unbound avutil";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }

  TMediaLogger& logger = MediaLogger();
  logger.SetTriggerEventInMainThread(false);
  std::vector<std::string> lines;
  logger.SetOnLog([&](const TLogInfo& info) { lines.push_back(info.message); });
  // With install false the message goes only to the libraries' own callback; with true it reaches
  // the logger, so exactly one line is expected.
  for (bool install : {false, true}) {
    SetInstallLogHook(install);
    ASSERT_TRUE(LoadLib(liAVUtil)) << LastError();
    testing::internal::CaptureStderr();  // where the libraries' own callback writes
    av::av_log(nullptr, AV_LOG_ERROR, "captured %d\n", install);
    testing::internal::GetCapturedStderr();
    UnloadLib(liAVUtil);
  }
  // Leaves log capture installation on for the tests that follow.
  SetInstallLogHook(true);
  logger.SetOnLog(nullptr);
  logger.SetTriggerEventInMainThread(true);
  EXPECT_EQ(lines, std::vector<std::string>{"captured 1"});
}

TEST(LibraryFileNames, AreTheSonamesOfTheHeaders) {
  const struct {
    int index;
    std::string name;
  } cases[] = {
      {liAVCodec, "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR)},
      {liAVDevice, "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR)},
      {liAVFilter, "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR)},
      {liAVFormat, "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)},
      {liAVUtil, "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)},
      {liSwScale, "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR)},
      {liSwResample, "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR)},
      {liSDL, "libSDL2-2.0.so.0"},
  };
  // Each libav file name is "lib<name>.so." plus the major version from the headers, and SDL's
  // name is fixed.
  for (const auto& c : cases) EXPECT_EQ(LibraryFileName(c.index), c.name);
}

}  // namespace
}  // namespace kestrel
