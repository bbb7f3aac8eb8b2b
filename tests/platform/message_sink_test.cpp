// The message sink: a line on standard error by default, or the installed sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/message_sink.h"
#include "platform/win/module_path.h"

namespace {

// Recorder copies each text it is shown into a string, since a string_view need not outlive the
// call. The tests send texts through ShowUserMessage with and without it, then compare captured
// standard error or the recorded list. Prefix and sink are shared by the process, so a test that
// changes one puts the old one back.
class Recorder : public MessageSink {
 public:
  void Show(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

TEST(MessageSink, DefaultsToOneLineOnStandardErrorWithThePrefix) {
  // Must run before SetMessagePrefix, as it checks the starting prefix.
  EXPECT_EQ(GetMessagePrefix(), ModuleBaseName(GetOwnModulePath()));
  const std::string saved = GetMessagePrefix();
  SetMessagePrefix("synth");
  testing::internal::CaptureStderr();
  ShowUserMessage("Can't find it");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "synth: Can't find it\n");
  // A text that begins with the plug-in's name is not prefixed again.
  testing::internal::CaptureStderr();
  ShowUserMessage("synth: Can't find plugin data file. (x.dat)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "synth: Can't find plugin data file. (x.dat)\n");
  SetMessagePrefix(saved);
}

TEST(MessageSink, AnInstalledSinkGetsTheTextsUntilRemoved) {
  Recorder recorder;
  MessageSink* previous = SetMessageSink(&recorder);
  ShowUserMessage("one");
  ShowUserMessage("two");
  // Removes the recorder before it leaves scope.
  EXPECT_EQ(SetMessageSink(previous), &recorder);
  testing::internal::CaptureStderr();
  ShowUserMessage("three");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("three"), std::string::npos);
  EXPECT_EQ(recorder.texts, (std::vector<std::string>{"one", "two"}));
}

// The limit counts bytes, without the dots. In the six bytes of the accented text, a limit of 3
// falls inside the two-byte character, so two bytes stay; 4 keeps it whole.
TEST(MessageSink, LongNamesAreCutOnACharacterBoundary) {
  EXPECT_EQ(ShortenForMessage("short", 80), "short");
  EXPECT_EQ(ShortenForMessage(std::string(5004, 'n'), 80), std::string(80, 'n') + "...");
  // "\xC3\xA9" is one character: never half of it.
  EXPECT_EQ(ShortenForMessage("ab\xC3\xA9"
                              "cd",
                              3),
            "ab...");
  EXPECT_EQ(ShortenForMessage("ab\xC3\xA9"
                              "cd",
                              4),
            "ab\xC3\xA9...");
}

}  // namespace
