// The log lock: many threads logging at once leave whole lines, one per call, none torn
// or interleaved with another; and appends that stay whole when two processes log at once.
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/tempdir.h"
#include "platform/platform.h"

namespace qb {
namespace {

using namespace test;

constexpr int kThreads = 16;
constexpr int kLinesEach = 1000;

// Long enough that one write can't be atomic by luck, and different for every thread.
std::string LineText(int thread, int line) {
  return "thread " + std::to_string(thread) + " line " + std::to_string(line) + " " +
         std::string(100 + thread * 7, static_cast<char>('a' + thread));
}

// Every line of `log` whole, each of `writers` x `linesEach` lines exactly once, apart from
// lines whose text is "start".
void ExpectWholeLines(const std::string& log, int writers, int linesEach) {
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  std::set<std::pair<int, int>> seen;
  int lines = 0, torn = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at offset " << at;
    const std::string line = log.substr(at, end - at);
    at = end + 2;
    // "yyyy/mm/dd hh:nn:ss:zzz text"
    const size_t second = line.find(' ', line.find(' ') + 1);
    const std::string text = second == std::string::npos ? "" : line.substr(second + 1);
    if (text == "start") continue;
    ++lines;
    int t = -1, i = -1;
    if (std::sscanf(text.c_str(), "thread %d line %d", &t, &i) != 2 || t < 0 || t >= writers || i < 0 ||
        i >= linesEach || text != LineText(t, i) || !seen.insert({t, i}).second)
      ++torn;
  }
  EXPECT_EQ(torn, 0) << "of " << lines << " lines";
  EXPECT_EQ(lines, writers * linesEach);
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers * linesEach));
}

TEST(LogConcurrency, SixteenThreadsLeaveSixteenThousandWholeLines) {
  TempDir app, temp;
  PubSetup setup(app.Path(), temp.Path(), true);
  GetPubObj()->WriteLogLine("start");  // the file exists before the threads race to it

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i) PubLog(LineText(t, i));
    });
  for (std::thread& thread : threads) thread.join();

  ExpectWholeLines(ReadFileBytes(GetPubObj()->LogFileName()), kThreads, kLinesEach);
}

// Two processes, each a copy of this program running only the writer below, append to one
// log at once. Nothing coordinates them but the append itself.
constexpr int kProcesses = 2;
constexpr int kLinesEachProcess = 3000;
constexpr const char* kWriterFolder = "QB_LOG_WRITER_FOLDER";
constexpr const char* kWriterNumber = "QB_LOG_WRITER_NUMBER";

TEST(LogConcurrency, WriterProcess) {
  const std::string folder = os::GetEnv(kWriterFolder);
  if (folder.empty()) GTEST_SKIP() << "run by TwoProcessesLeaveWholeLines";
  // Not PubSetup: it rewrites the folder's Syscfg.ini, and a writer that read it while the
  // other one had just emptied it would log with the elapsed time in every line. The parent
  // wrote it before starting the writers.
  SetAppFolder(folder);
  TZmPubObj* pub = GetPubObj(nullptr, false);
  pub->SetAppName("Quenby");
  pub->SetLogEnabled(true);
  const int number = std::stoi(os::GetEnv(kWriterNumber));
  for (int i = 0; i < kLinesEachProcess; ++i) PubLog(LineText(number, i));
  FreePubObj();
}

TEST(LogConcurrency, TwoProcessesLeaveWholeLines) {
  TempDir app, temp;
  {
    PubSetup setup(app.Path(), temp.Path(), true);
    GetPubObj()->WriteLogLine("start");
  }
  os::SetEnv(kWriterFolder, app.Path());
  std::vector<std::unique_ptr<os::Process>> writers;
  for (int p = 0; p < kProcesses; ++p) {
    os::SetEnv(kWriterNumber, std::to_string(p));
    writers.push_back(std::make_unique<os::Process>());
    ASSERT_TRUE(
        writers.back()->Start(os::OwnModuleFileName(), {"--gtest_filter=LogConcurrency.WriterProcess"}));
  }
  os::SetEnv(kWriterFolder, "");
  os::SetEnv(kWriterNumber, "");
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
  ExpectWholeLines(ReadFileBytes(app / "~Quenby.txt"), kProcesses, kLinesEachProcess);
}

}  // namespace
}  // namespace qb
