// The log lock: many threads logging at once leave whole lines, one per call, none torn
// or interleaved with another.
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/tempdir.h"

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

  const std::string log = ReadFileBytes(GetPubObj()->LogFileName());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  std::set<std::pair<int, int>> seen;
  int lines = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at offset " << at;
    const std::string line = log.substr(at, end - at);
    at = end + 2;
    // "yyyy/mm/dd hh:nn:ss:zzz text"
    const size_t second = line.find(' ', line.find(' ') + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const std::string text = line.substr(second + 1);
    if (text == "start") continue;
    ++lines;
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kLinesEach) << line;
    EXPECT_EQ(text, LineText(t, i));
    EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << text;
  }
  EXPECT_EQ(lines, kThreads * kLinesEach);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

}  // namespace
}  // namespace qb
