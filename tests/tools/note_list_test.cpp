// The --notes list and the command line around it.
#include "tools/mvhost/note_list.h"

#include <gtest/gtest.h>

#include "tools/mvhost/errors.h"
#include "tools/mvhost/options.h"

namespace {

using mvhost::parseNoteList;
using mvhost::parseOptions;
using mvhost::UsageError;
using Bytes = std::vector<std::uint8_t>;

TEST(NoteList, NotesBecomeOnAndOffInTimeOrder) {
  // An item is key:start:duration with an optional velocity. The later note is listed first, so
  // the expected order comes from the times and not from the text: 60 on at 0 and off at 0.4, then
  // 64 on at 0.5 and off at 0.5 + 0.25 = 0.75.
  auto events = parseNoteList("64:0.5:0.25,60:0:0.4:127");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].bytes, (Bytes{0x90, 60, 127}));
  EXPECT_DOUBLE_EQ(events[0].seconds, 0.0);
  EXPECT_EQ(events[1].bytes, (Bytes{0x80, 60, 0x40}));
  EXPECT_DOUBLE_EQ(events[1].seconds, 0.4);
  EXPECT_EQ(events[2].bytes, (Bytes{0x90, 64, 100}));  // default velocity
  EXPECT_DOUBLE_EQ(events[2].seconds, 0.5);
  EXPECT_DOUBLE_EQ(events[3].seconds, 0.75);
}

// At 0.5 s the key's first note ends and its second begins. If the note-on came first, the
// note-off behind it would cut the new note at once. The second note is listed first, so a stable
// sort by time alone would give that wrong order; the tie has to go to the note-off.
TEST(NoteList, ARestruckKeyEndsBeforeItStartsAgain) {
  auto events = parseNoteList("60:0.5:0.5,60:0:0.5");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].bytes[0], 0x80);
  EXPECT_EQ(events[2].bytes[0], 0x90);
  EXPECT_DOUBLE_EQ(events[1].seconds, 0.5);
  EXPECT_DOUBLE_EQ(events[2].seconds, 0.5);
}

TEST(NoteList, RefusesMalformedItems) {
  // Velocity 0 is refused because a MIDI note-on with velocity 0 means note-off. 1e999 overflows a
  // double, and nan would slip through a plain "less than zero" test. Empty items count as errors,
  // also after a trailing comma.
  const char* bad[] = {"",         "60",      "60:0",     "60:0:1:100:5",  "128:0:1", "-1:0:1",
                       "60:-1:1",  "60:0:0",  "60:0:1:0", "60:0:1:128",    "x:0:1",   "60:0:1e999",
                       "60:nan:1", "60:0:1,", "60:0 :1",  "60:0:1,,61:0:1"};
  for (const char* text : bad) {
    EXPECT_THROW(parseNoteList(text), UsageError) << "'" << text << "'";
  }
}

TEST(Options, ParsesTheDocumentedCommandLine) {
  auto o = parseOptions({"p.so",
                         "--notes",
                         "60:0:0.4:100",
                         "--seconds",
                         "3",
                         "--out",
                         "o.wav",
                         "--stats",
                         "--blocks",
                         "64,441,7",
                         "--set-param",
                         "1=0.25",
                         "--set-param",
                         "0=1",
                         "--program",
                         "2",
                         "--format",
                         "s16",
                         "--rate",
                         "48000",
                         "--preset",
                         "--load-chunk",
                         "c"});
  EXPECT_EQ(o.plugin, "p.so");
  EXPECT_EQ(o.blockSizes, (std::vector<int>{64, 441, 7}));
  EXPECT_DOUBLE_EQ(*o.seconds, 3.0);
  EXPECT_EQ(*o.rate, 48000.0);
  ASSERT_EQ(o.setParams.size(), 2u);
  // Repeated options add up in the order given, not by parameter index: 1=0.25 stays ahead of 0=1.
  // Since 0.25 is exact in binary, the pair can be compared for equality.
  EXPECT_EQ(o.setParams[0], std::make_pair(1, 0.25f));
  EXPECT_EQ(*o.program, 2);
  EXPECT_EQ(o.outFormat, mvhost::SampleFormat::Pcm16);
  EXPECT_TRUE(o.preset && o.stats && o.wantsRender());
  EXPECT_FALSE(parseOptions({"p.so", "--list-params"}).wantsRender());
}

TEST(Options, RendersWheneverALengthMidiOrAudioIsGiven) {
  const std::vector<std::vector<std::string>> render = {{"--seconds", "1"},
                                                        {"--frames", "10"},
                                                        {"--notes", "60:0:1"},
                                                        {"--midi", "x.mid"},
                                                        {"--in", "x.wav"}};
  for (auto args : render) {
    // Works on a copy of the list; after the insertion args[1] is the option under test.
    args.insert(args.begin(), "p.so");
    EXPECT_TRUE(parseOptions(args).wantsRender()) << args[1];
  }
  EXPECT_FALSE(parseOptions({"p.so"}).wantsRender());
}

TEST(Options, UsageErrors) {
  // Some entries pair options that are valid alone but exclude each other: --block with --blocks,
  // and --seconds with --frames. A parameter value above 1 or a negative index is refused here,
  // while an index too high for the plug-in passes the parser and fails later, when the plug-in is
  // loaded.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--stats"},
      {"a.so", "b.so"},
      {"p.so", "--bogus"},
      {"p.so", "--rate"},
      {"p.so", "--block", "0"},
      {"p.so", "--blocks", "64,,7"},
      {"p.so", "--block", "64", "--blocks", "32"},
      {"p.so", "--seconds", "1", "--frames", "10"},
      {"p.so", "--seconds", "-1"},
      {"p.so", "--format", "s24"},
      {"p.so", "--set-param", "1"},
      {"p.so", "--set-param", "1=2"},
      {"p.so", "--set-param", "-1=0.5"},
      {"p.so", "--notes", "60:0"},
      {"p.so", "--rate", "44100x"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_THROW(parseOptions(args), UsageError) << joined;
  }
}

}  // namespace
