// The real program with the system refusing it something: a write, an open, a
// read. Each run must end with the one message naming the unit and its file,
// with the message number as exit status, and with every record written before
// the failure in its file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixture.hpp"

namespace faults {
namespace {

namespace fs = std::filesystem;
using testing_support::Faults;
using testing_support::kSetupFailed;
using testing_support::Outcome;

// How many records of an undisturbed run a destination holds at a given point.
constexpr int kFusionHeader = 1;        // the header record
constexpr int kFusionColumnTitles = 4;  // ... and the ruled column titles
constexpr int kSummaryUpToRadius = 3;   // header, "B0, R0, hw, Bcap=", "Average Barrier Radius Rm="
constexpr int kSummaryUpToWidth = 7;    // ... "Q-value=", the reference system, "Q0=", "g factor="
constexpr int kConsolePrompt = 1;
constexpr int kConsoleUpToRadius = 5;  // prompt, header, barrier, blank, radius
constexpr int kConsoleUpToWidth = 10;  // ... Q value, blank, reference system, Q0, g factor

constexpr std::string_view kOldContent = "an earlier run's record\n";

void expect_left(const WorkDir& work, const Outcome& outcome, const Records& expected) {
  const Records left = work.records_left(outcome);
  EXPECT_EQ(left.fusion, expected.fusion) << "fusion.dat";
  EXPECT_EQ(left.distribution, expected.distribution) << "D.dat";
  EXPECT_EQ(left.summary, expected.summary) << "output.dat";
  EXPECT_EQ(left.console, expected.console) << "standard output";
}

void make_read_only_file(const fs::path& path) {
  testing_support::write_file(path, kOldContent);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void make_unix_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(FaultTest, WriteToReadOnlyFileLeavesItAndKeepsTheRecordsBeforeIt) {
  const Records whole = undisturbed();
  const struct {
    const char* file;
    int unit;
    Records left;  // the read-only file keeps its old content
  } cases[] = {
      {"fusion.dat", 3, {std::string(kOldContent), "", "", first_records(whole.console, kConsolePrompt)}},
      {"output.dat",
       5,
       {first_records(whole.fusion, kFusionHeader), "", std::string(kOldContent),
        first_records(whole.console, kConsolePrompt)}},
      {"D.dat",
       4,
       {first_records(whole.fusion, kFusionColumnTitles), std::string(kOldContent),
        first_records(whole.summary, kSummaryUpToWidth), first_records(whole.console, kConsoleUpToWidth)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const WorkDir work;
    make_read_only_file(work / c.file);
    Faults faults;
    faults.honour_permissions = true;
    const Outcome outcome = work.run(kReaction, faults);
    if (outcome.status == kSetupFailed) GTEST_SKIP() << "root cannot give up overriding file permissions here";
    EXPECT_EQ(outcome.status, 47) << outcome.err;
    EXPECT_EQ(outcome.first_error_line(), failure_line(47, "write to READONLY file", c.unit, work.path_of(c.file)));
    expect_left(work, outcome, c.left);
  }
}

// A device that takes no byte. Records go to the system when a unit's buffer
// fills, before the console waits for input, and at the end of the run, so a
// small run learns of the refusal only when it completes its units: the
// message comes then, and every other destination is complete.
TEST_F(FaultTest, FullDeviceIsAWriteErrorOfItsUnitAndLosesNothingElse) {
  const Records whole = undisturbed();
  const struct {
    const char* file;
    int unit;
    Records left;  // the full device's own records are gone
  } cases[] = {
      {"fusion.dat", 3, {"", whole.distribution, whole.summary, whole.console}},
      {"D.dat", 4, {whole.fusion, "", whole.summary, whole.console}},
      {"output.dat", 5, {whole.fusion, whole.distribution, "", whole.console}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const WorkDir work;
    fs::create_symlink("/dev/full", work / c.file);
    const Outcome outcome = work.run(kReaction);
    EXPECT_EQ(outcome.status, 38) << outcome.err;
    EXPECT_EQ(outcome.first_error_line(), failure_line(38, "error during write", c.unit, work.path_of(c.file)));
    EXPECT_TRUE(fs::is_symlink(work / c.file));
    expect_left(work, outcome, c.left);
  }
}

// With a high barrier fusion.dat passes the buffer size long before the end:
// the refusal ends the run in the middle of the excitation function, while the
// barrier distribution is complete and the summary stops before it.
TEST_F(FaultTest, FullDeviceMidwayKeepsEveryRecordOfTheOtherUnits) {
  constexpr std::string_view kHighBarrier = "48 20 208 82 12.345 600.0 -4.5 0 590.0\n";
  const Records whole = undisturbed(kHighBarrier);
  ASSERT_GT(whole.fusion.size(), std::size_t{1} << 16);
  const WorkDir work(kHighBarrier);
  fs::create_symlink("/dev/full", work / "fusion.dat");
  const Outcome outcome = work.run(kReaction);
  EXPECT_EQ(outcome.status, 38) << outcome.err;
  EXPECT_EQ(outcome.first_error_line(), failure_line(38, "error during write", 3, work.path_of("fusion.dat")));
  expect_left(work, outcome,
              {"", whole.distribution, first_records(whole.summary, kSummaryUpToWidth),
               first_records(whole.console, kConsoleUpToWidth)});
}

TEST_F(FaultTest, FullConsoleEndsTheRunAtThePrompt) {
  const WorkDir work;
  Faults faults;
  faults.output = "/dev/full";
  const Outcome outcome = work.run(kReaction, faults);
  EXPECT_EQ(outcome.status, 38) << outcome.err;
  EXPECT_EQ(outcome.first_error_line(), failure_line(38, "error during write", -1, "CONOUT$"));
  expect_left(work, outcome, {"", "", "", ""});
  EXPECT_TRUE(fs::exists(work / "output.dat"));
}

TEST_F(FaultTest, OpenRefusalsNameTheFileThatCouldNotBeOpened) {
  const Records whole = undisturbed();
  const struct {
    const char* what;
    std::function<void(const WorkDir&)> arrange;
    const char* file;
    int unit;
    int number;
    const char* text;
    Records left;
  } cases[] = {
      {"D.dat is a directory",
       [](const WorkDir& w) { fs::create_directory(w / "D.dat"); },
       "D.dat",
       4,
       30,
       "open failure",
       {}},
      {"D.dat is a socket",
       [](const WorkDir& w) { make_unix_socket(w / "D.dat"); },
       "D.dat",
       4,
       42,
       "no such device",
       {}},
      {"fusion.dat points into a missing directory",
       [](const WorkDir& w) { fs::create_symlink("missing/fusion.dat", w / "fusion.dat"); },
       "fusion.dat",
       3,
       29,
       "file not found",
       {}},
      {"fusion.dat points at itself",
       [](const WorkDir& w) { fs::create_symlink("fusion.dat", w / "fusion.dat"); },
       "fusion.dat",
       3,
       30,
       "open failure",
       {}},
      {"Mexcess.WS4 is a directory",
       [](const WorkDir& w) {
         fs::remove(w / "Mexcess.WS4");
         fs::create_directory(w / "Mexcess.WS4");
       },
       "Mexcess.WS4",
       1,
       30,
       "open failure",
       {first_records(whole.fusion, kFusionHeader), "", first_records(whole.summary, kSummaryUpToRadius),
        first_records(whole.console, kConsoleUpToRadius)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WorkDir work;
    c.arrange(work);
    const Outcome outcome = work.run(kReaction);
    EXPECT_EQ(outcome.status, c.number) << outcome.err;
    EXPECT_EQ(outcome.first_error_line(), failure_line(c.number, c.text, c.unit, work.path_of(c.file)));
    expect_left(work, outcome, c.left);
  }
}

TEST_F(FaultTest, RemovedWorkingDirectoryIsFileNotFoundForTheFirstOpen) {
  const WorkDir outer;
  const fs::path gone = outer / "gone";
  fs::create_directory(gone);
  const std::string expected_path = (fs::canonical(gone) / "ETF2_SkM.txt").string();
  Faults faults;
  faults.dir = gone;
  faults.remove_dir = true;
  const Outcome outcome = outer.run(kReaction, faults);
  EXPECT_EQ(outcome.status, 29) << outcome.err;
  EXPECT_EQ(outcome.first_error_line(), failure_line(29, "file not found", 2, expected_path));
  EXPECT_EQ(outcome.out, "");
  EXPECT_FALSE(fs::exists(gone));
}

// The program holds standard input, output and error; the loader needs one
// more descriptor at a time. Each further descriptor lets one more file open.
TEST_F(FaultTest, TooFewDescriptorsIsAnOpenFailureOfTheFirstFileLeftOut) {
  const Records whole = undisturbed();
  const struct {
    rlim_t limit;
    const char* file;
    int unit;
    Records left;
  } cases[] = {
      {4, "fusion.dat", 3, {}},
      {6, "output.dat", 5, {}},
      {7,
       "Mexcess.WS4",
       1,
       {first_records(whole.fusion, kFusionHeader), "", first_records(whole.summary, kSummaryUpToRadius),
        first_records(whole.console, kConsoleUpToRadius)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const WorkDir work;
    Faults faults;
    faults.open_files = c.limit;
    const Outcome outcome = work.run(kReaction, faults);
    EXPECT_EQ(outcome.status, 30) << outcome.err;
    EXPECT_EQ(outcome.first_error_line(), failure_line(30, "open failure", c.unit, work.path_of(c.file)));
    expect_left(work, outcome, c.left);
  }
}

TEST_F(FaultTest, DirectoryWithoutWritePermissionRefusesANewFile) {
  const WorkDir work;
  fs::permissions(work.dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Faults faults;
  faults.honour_permissions = true;
  const Outcome outcome = work.run(kReaction, faults);
  if (outcome.status == kSetupFailed) GTEST_SKIP() << "root cannot give up overriding file permissions here";
  EXPECT_EQ(outcome.status, 9) << outcome.err;
  EXPECT_EQ(outcome.first_error_line(),
            failure_line(9, "permission to access file denied", 3, work.path_of("fusion.dat")));
  EXPECT_FALSE(fs::exists(work / "fusion.dat"));
  EXPECT_EQ(work.read("ETF2_SkM.txt"), kBarrierTable);
}

TEST_F(FaultTest, UnreadableConsoleInputIsAReadErrorAfterThePrompt) {
  const Records whole = undisturbed();
  const WorkDir work;
  Faults faults;
  faults.input = work.dir();  // a directory opens for reading, but gives no bytes
  const Outcome outcome = work.run(kReaction, faults);
  EXPECT_EQ(outcome.status, 39) << outcome.err;
  EXPECT_EQ(outcome.first_error_line(), failure_line(39, "error during read", -4, "CONIN$"));
  expect_left(work, outcome, {"", "", "", first_records(whole.console, kConsolePrompt)});
  EXPECT_TRUE(fs::exists(work / "output.dat"));
}

}  // namespace
}  // namespace faults
