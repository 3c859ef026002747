/*
 * Runs the dialogue-script tool in process, through dintool::DinCommand, on scripts, catalogs and
 * voice files written to a temporary folder. Each test compares the exit status and the text left
 * in the two captured streams. Run empties both streams first, so a check sees the latest call
 * alone. Status 0 stands for a clean script, 1 for a finding or an unreadable file, and 2 for a
 * wrong command line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../common/TraceCapture.h"
#include "ApcCodec.h"
#include "DinCommand.h"
#include "TestSupport.h"

namespace {

class DinToolTest : public ::testing::Test {
 protected:
  DinToolTest() : trace(dir) {}
  int Run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    return dintool::DinCommand(args, out, err);
  }
  // A short valid voice in the voices folder.
  void Voice(const std::string& file) {
    apctool::PcmSound sound;
    sound.channels = 1;
    sound.rate = 22050;
    sound.samples.assign(64, 100);
    apctool::ApcEncoded encoded;
    std::string error;
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failed encode.
    ASSERT_TRUE(apctool::EncodeApc(sound, encoded, error)) << error;
    dir.Write("voices/" + file, std::string(encoded.file.begin(), encoded.file.end()));
  }
  // Must stay declared before trace, whose constructor takes it.
  testsupport::TempDir dir;
  TraceCapture trace;
  std::ostringstream out, err;
};

TEST_F(DinToolTest, ListsEntriesAndReportsWhatIsMissing) {
  const std::string script = dir.Write(
      "q01c01_c.din",
      "VEXA_DIAL_INFOS\n1 0 \"q1WENDc1\" 0\n2 1 \"Q1MARAC2\" 0\n3 0 \"gone\" 0\n4 0 \"bad\" 0\n"
      "5 0 \"none\" 1\n2 0 \"again\" 0\n");
  const std::string catalog =
      dir.Write("q01c01_c.cat", "VEXA_CATALOG\n1 \"a\"\n2 \"b\"\n3 \"c\"\n4 \"d\"\n");
  Voice("q1WENDc1.apc");
  Voice("q1marac2.APC");  // found whatever the case of its name
  dir.Write("voices/bad.apc", "not a voice header, far too short");

  EXPECT_EQ(Run({"check", script}), 1);  // the duplicated id
  EXPECT_EQ(out.str(),
            "1 0 hero q1WENDc1\n2 1 other Q1MARAC2\n3 0 other gone\n4 0 other bad\n"
            "5 0 other -\n2 0 other again\n"
            "finding: id 2 is given again (the first one is used)\n");
  // The catalog ends at 4, so id 5 has no string. The voice of the second id 2 is looked up too,
  // although the first entry is the one used.
  EXPECT_EQ(Run({"check", script, catalog, dir / "voices"}), 1);
  const std::string text = out.str();
  for (const char* finding : {"finding: id 5 has no string in the catalog\n",
                              "finding: id 3: voice file gone.apc is missing\n",
                              "finding: id 4: voice file bad.apc has a header the codec refuses\n",
                              "finding: id 2: voice file again.apc is missing\n"})
    EXPECT_NE(text.find(finding), std::string::npos) << finding << "\n" << text;
  EXPECT_EQ(text.find("finding: id 1"), std::string::npos);
  EXPECT_EQ(text.find("Q1MARAC2.apc"), std::string::npos);
}

TEST_F(DinToolTest, CleanScriptUsageAndUnreadableFiles) {
  const std::string script = dir.Write("ok.din", "VEXA_DIAL_INFOS\n1 0 \"x\" 1\n");
  EXPECT_EQ(Run({"check", script}), 0);
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"list", script}), 2);
  EXPECT_EQ(Run({"check"}), 2);  // usage errors go to standard error, as every tool's
  EXPECT_EQ(Run({"check", dir / "missing.din"}), 1);
  EXPECT_EQ(Run({"check", dir.Write("broken.din", "VEXA_DIAL_INFOS\n7 0\n")}), 1);
  EXPECT_NE(err.str().find("[ligne 2]: Erreur de syntaxe."), std::string::npos) << err.str();
  EXPECT_EQ(Run({"check", script, dir / "missing.cat"}), 1);
}

}  // namespace
