/*
 * Checks how DebugStream cuts text into chunks before passing them on. The fixture swaps the
 * output function for one that stores each chunk, and puts the previous one back afterwards. The
 * last test leaves the normal function in place and reads the platform's capture instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/DebugStream.h"
#include "platform/DebugOutput.h"

namespace {

using Vexagen::DebugStream;
using Chunks = std::vector<std::string>;

// Lives outside the fixture because Record gets nothing but the text.
Chunks sent;
void Record(const char* text) { sent.emplace_back(text); }

// Records each text the stream sends, one entry per send.
class DebugStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = Vexagen::SetDebugOutputFunction(Record);
    DebugStream << '\n';  // sends whatever an earlier user left pending
    sent.clear();
  }
  void TearDown() override { Vexagen::SetDebugOutputFunction(previous); }
  Vexagen::DebugOutputFunction previous = nullptr;
};

// A chunk takes at most 1023 characters plus a closing line feed. So 1023 letters and their line
// feed leave together, while 1024 letters leave as 1023 and then "z" with the line feed.
TEST_F(DebugStreamTest, SendsEachCompletedLineAsOneChunk) {
  struct Case {
    const char* name;
    std::string text;
    Chunks expected;
  };
  const Case cases[] = {
      {"pending letters", "abc", {}},
      {"two lines", "one\ntwo\n", {"one\n", "two\n"}},
      {"an empty line", "\n", {"\n"}},
      {"1500 characters",
       std::string(1500, 'x') + "\n",
       {std::string(1023, 'x'), std::string(477, 'x') + "\n"}},
      {"1023 characters", std::string(1023, 'y') + "\n", {std::string(1023, 'y') + "\n"}},
      {"1024 characters", std::string(1024, 'z') + "\n", {std::string(1023, 'z'), "z\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugStream << c.text;
    EXPECT_EQ(sent, c.expected);
    // Completes the "abc" that the first case leaves pending, which would otherwise lead the next
    // case's first chunk.
    DebugStream << '\n';
    sent.clear();
  }
}

TEST_F(DebugStreamTest, PendingTextWaitsForALineFeedAndAFlushSendsNothing) {
  DebugStream << "abc";
  DebugStream.flush();
  EXPECT_TRUE(sent.empty());
  DebugStream << "\n";
  EXPECT_EQ(sent, (Chunks{"abc\n"}));
  DebugStream << " FadeCouverture  " << std::endl;
  EXPECT_EQ(sent, (Chunks{"abc\n", " FadeCouverture  \n"}));
}

TEST(DebugStreamOutputTest, LinesReachThePlatformDebugOutput) {
  testsupport::QuietPlatform quiet;
  DebugStream << "<CIntLoad::OnInit()>" << std::endl << "partial";
  EXPECT_EQ(platform::TakeDebugCapture(), "<CIntLoad::OnInit()>\n");
  DebugStream << '\n';
  EXPECT_EQ(platform::TakeDebugCapture(), "partial\n");
}

}  // namespace
