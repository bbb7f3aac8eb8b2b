// Shared conversions: four-character codes, time, number texts (also under
// a decimal-comma locale), paths, enum lists and MIDI controller helpers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "platform/io/paths.h"

namespace {

// Gives the bytes in memory order, so the result depends on the byte order of the machine, unlike
// the integer value.
std::array<unsigned char, 4> StoredBytes(int32_t v) {
  std::array<unsigned char, 4> b{};
  std::memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace

// ---- Four-character codes ------------------------------------------------

TEST(FourCC, NotiIsStoredLittleEndianAsITON) {
  // The first letter goes into the highest byte, 'n' = 0x6E. A little-endian machine stores the
  // lowest byte first, which turns the letters round in memory.
  const int32_t v = FourCCToInt("noti");
  EXPECT_EQ(static_cast<uint32_t>(v), 0x6E6F7469u);
  EXPECT_EQ(StoredBytes(v), (std::array<unsigned char, 4>{'i', 't', 'o', 'n'}));
  EXPECT_EQ(FourCCToString(v), "noti");
}

TEST(FourCC, ShortTagsAndPadding) {
  // A three-letter tag packs its terminator as the last byte.
  EXPECT_EQ(static_cast<uint32_t>(FourCCToInt("ppc")), 0x70706300u);
  // The way back stops at the zero byte, so a three-letter tag returns without a trailing
  // character.
  EXPECT_EQ(FourCCToString(FourCCToInt("ppc")), "ppc");
  EXPECT_EQ(FourCCToInt(""), 0);
  // A view that counts the zero as its fourth character gives the same code as the three letters
  // alone.
  EXPECT_EQ(FourCCToInt("sdk"), FourCCToInt(std::string_view("sdk\0", 4)));
  // StringToFourCC pads with blanks instead and cuts after four.
  EXPECT_EQ(static_cast<uint32_t>(StringToFourCC("ab")), 0x61622020u);
  EXPECT_EQ(StringToFourCC("Moduvane"), FourCCToInt("Modu"));
  // An empty text becomes four blanks here, while FourCCToInt turns it into 0; the two functions
  // cannot stand in for each other.
  EXPECT_EQ(StringToFourCC(""), FourCCToInt("    "));
  EXPECT_EQ(FourCCToInt("CcnK"), 0x43636E4B);
}

TEST(FourCC, SwapBytesTurnsBigEndianWordsIntoValues) {
  const unsigned char bytes[8] = {'R', 'I', 'F', 'F', 0, 0, 1, 2};
  uint32_t words[2];
  // Copied as raw memory, so on a little-endian machine each word starts out reversed. After the
  // swap the bytes 0, 0, 1, 2 read as 0x0102.
  std::memcpy(words, bytes, sizeof words);
  SwapBytes32Array(words, 2);
  EXPECT_EQ(words[0], static_cast<uint32_t>(FourCCToInt("RIFF")));
  EXPECT_EQ(words[1], 0x0102u);
}

// ---- Numbers and flags ---------------------------------------------------

TEST(Numbers, SamplesAndMilliseconds) {
  EXPECT_EQ(SamplesToMilliseconds(44100, 44100), 1000);
  // 22 samples are 0.499 ms, just under the half that rounds up.
  EXPECT_EQ(SamplesToMilliseconds(22, 44100), 0);
  EXPECT_EQ(SamplesToMilliseconds(23, 44100), 1);  // 0.52 ms rounds up
  EXPECT_EQ(MillisecondsToSamples(1500, 44100), 66150);
  // One millisecond is 44.1 samples, rounded to the nearest whole sample.
  EXPECT_EQ(MillisecondsToSamples(1, 44100), 44);
  // Long times: 30 days at 192 kHz do not overflow.
  const int64_t month = 30LL * 24 * 3600 * 1000;
  // The month is 2,592,000,000 ms, already past 32 bits, and gives 497,664,000,000 samples at this
  // rate. The way back must return the same number.
  EXPECT_EQ(SamplesToMilliseconds(MillisecondsToSamples(month, 192000), 192000), month);
  // A rate of zero or below gives 0 in both directions, so there is no division by zero.
  EXPECT_EQ(SamplesToMilliseconds(100, 0), 0);
  EXPECT_EQ(MillisecondsToSamples(100, -1), 0);
}

TEST(Numbers, SetFlagBitsReportsNoChange) {
  uint32_t w = 0x10;
  // The result is true when the word already had the wanted state. Here 0x10 becomes 0x13, a
  // change, hence false.
  EXPECT_FALSE(SetFlagBits(w, 0x3, true));
  EXPECT_EQ(w, 0x13u);
  EXPECT_TRUE(SetFlagBits(w, 0x1, true));
  // Clears two bits at once: 0x13 without 0x11 leaves 0x2.
  EXPECT_FALSE(SetFlagBits(w, 0x11, false));
  EXPECT_EQ(w, 0x2u);
  int32_t s = 0;
  // The top bit of a signed word makes it negative; the report must still be right for it.
  EXPECT_FALSE(SetFlagBits(s, static_cast<int32_t>(0x80000000u), true));
  EXPECT_LT(s, 0);
}

TEST(Numbers, DenormalHighWord) {
  EXPECT_TRUE(IsDenormalHighWord(0x00000001u));
  // The sign bit is ignored. With all exponent bits zero, any mantissa bit in the high word marks
  // the number as denormal.
  EXPECT_TRUE(IsDenormalHighWord(0x800FFFFFu));
  EXPECT_FALSE(IsDenormalHighWord(0));
  EXPECT_FALSE(IsDenormalHighWord(0x80000000u));  // -0 with a low-word mantissa only
  EXPECT_FALSE(IsDenormalHighWord(0x3FF00000u));  // 1.0
  EXPECT_TRUE(IsSseAvailable());
}

TEST(Numbers, SchmittTriggerHasHysteresis) {
  bool high = false;
  // The result says whether the state changed, while the state itself is in the second argument.
  // 0.2 lies between the two thresholds, so it leaves a low state low here and a high state high
  // further down.
  EXPECT_FALSE(SchmittTrigger(0.2f, high));
  EXPECT_FALSE(high);
  EXPECT_TRUE(SchmittTrigger(0.34f, high));
  EXPECT_TRUE(high);
  EXPECT_FALSE(SchmittTrigger(0.2f, high));
  EXPECT_TRUE(high);
  EXPECT_TRUE(SchmittTrigger(0.1f, high));
  EXPECT_FALSE(high);
  // NaN compares false with either threshold, so the state stays as it is.
  EXPECT_FALSE(SchmittTrigger(std::numeric_limits<float>::quiet_NaN(), high));
}

// ---- Text and numbers ----------------------------------------------------

TEST(NumberText, FloatToStringDropsTrailingZeros) {
  // Covers the edges of trimming: 3.0 loses its point as well, 10.0 keeps the zero before the
  // point, and 1e-7 vanishes within six decimals without leaving a bare "0.".
  struct Case {
    double x;
    const char* text;
  } cases[] = {{2.5, "2.5"}, {3.0, "3"},       {0.0, "0"},  {-0.125, "-0.125"},
               {10.0, "10"}, {100.5, "100.5"}, {1e-7, "0"}, {1234567.0, "1234567"},
               {0.1, "0.1"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToString(c.x), c.text) << c.x;
  // 1e300 has 301 digits before the point, far more than a small fixed buffer would hold.
  EXPECT_EQ(FloatToString(1e300).size(), 301u);  // whole, not cut
}

TEST(NumberText, FormatFloatChoosesDecimalsByMagnitude) {
  // With -1 the decimals shrink as the number grows: four for 0.05, two for 5, one for 50 and none
  // for 500. The sign plays no part.
  EXPECT_EQ(FormatFloat(0.05, -1), "0.0500");
  EXPECT_EQ(FormatFloat(5.0, -1), "5.00");
  EXPECT_EQ(FormatFloat(50.0, -1), "50.0");
  EXPECT_EQ(FormatFloat(500.0, -1), "500");
  EXPECT_EQ(FormatFloat(-500.0, -1), "-500");
  EXPECT_EQ(FormatFloat(3.14159, 3), "3.142");
  EXPECT_EQ(FormatFloat(2.5, 0), "2");  // round half to even, as printf
  // A count that is asked for is kept in full; trailing zeros are trimmed only by FloatToString.
  EXPECT_EQ(FormatFloat(1.0, 12), "1.000000000000");
}

TEST(NumberText, ParsingReadsTheLeadingNumber) {
  EXPECT_EQ(StringToDouble("2.5"), 2.5);
  // Blanks in front are skipped and the text behind the number is ignored, so a unit may follow
  // the value.
  EXPECT_EQ(StringToDouble("  -1e3 volts"), -1000.0);
  EXPECT_EQ(StringToDouble("abc"), 0.0);
  EXPECT_EQ(StringToDouble(""), 0.0);
  // Too large a number becomes infinity, whereas StringToInt stops at the limits of int.
  EXPECT_EQ(StringToDouble("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(StringToDouble(std::string_view("7.5trailing", 3)), 7.5);

  EXPECT_EQ(StringToInt("42"), 42);
  EXPECT_EQ(StringToInt(" -17x"), -17);
  EXPECT_EQ(StringToInt("ff", 16), 255);
  EXPECT_EQ(StringToInt("none"), 0);
  EXPECT_EQ(StringToInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(StringToInt("-99999999999"), std::numeric_limits<int>::min());
  EXPECT_EQ(StringToInt("-2147483648"), std::numeric_limits<int>::min());
  EXPECT_EQ(StringToInt("+12"), 12);
  // In base 10 the parse ends at the 'x', leaving 0. With base 16 the prefix is accepted, also
  // behind a sign: 0x1F is 31.
  EXPECT_EQ(StringToInt("0x10"), 0);
  EXPECT_EQ(StringToInt(" -0x1F", 16), -31);
  // Base 0 takes the base from the prefix; a leading zero means octal, so "010" is 8.
  EXPECT_EQ(StringToInt("010", 0), 8);
  // A base that does not exist gives 0 instead of a parse in some other base.
  EXPECT_EQ(StringToInt("12", 99), 0);
  // Written as a difference because 2147483648 itself does not fit an int.
  EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
}

TEST(NumberText, RoundTripsThroughText) {
  // FloatToString keeps six decimals, FormatFloat as many as asked for.
  for (double x : {0.0, 1.5, -3.25, 440.0, 0.015625, 12345.5})
    EXPECT_EQ(StringToDouble(FloatToString(x)), x) << x;
  // 1/512 needs nine decimals, more than FloatToString keeps; 1/64 in the loop above needs exactly
  // six.
  EXPECT_EQ(StringToDouble(FormatFloat(0.001953125, 9)), 0.001953125);
  for (int v : {0, 1, -1, 127, -2147483647 - 1, 2147483647})
    EXPECT_EQ(StringToInt(IntToString(v)), v);
}

// A host may switch the process to a locale with a decimal comma; value
// texts must not change with it.
TEST(NumberText, IgnoresADecimalCommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, since the text behind the pointer may change with the next setlocale call.
  const std::string saved = old ? old : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  std::string dir;
  if (!switched) {
    // Build a minimal decimal-comma locale of our own.
    dir = (std::filesystem::temp_directory_path() / ("mv_locale_" + std::to_string(getpid())))
              .string();
    std::filesystem::create_directories(dir);
    // Besides the comma it defines a dot for grouping thousands, so a grouped 1234.57 would show
    // up as well.
    std::ofstream(dir + "/comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                         "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                         "grouping 3\nEND LC_NUMERIC\n";
    const std::string cmd = "localedef -c -i '" + dir + "/comma.src' -f UTF-8 '" + dir +
                            "/xx_XX.UTF-8' >/dev/null 2>&1";
    // The exit code is not used to decide anything; whether setlocale accepts the new locale below
    // is what counts.
    [[maybe_unused]] const int rc = std::system(cmd.c_str());
    // glibc looks for locales in this folder while the variable is set. It is removed right after
    // the switch so that later lookups use the usual places.
    setenv("LOCPATH", dir.c_str(), 1);
    switched = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
    unsetenv("LOCPATH");
  }
  if (!switched) {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no decimal-comma locale available";
  }
  // Asks the C library itself for a number, to prove later that the comma was active while the
  // conversions ran.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  const std::string c_library_text = probe;

  const std::string f = FloatToString(2.5);
  const std::string g = FormatFloat(1234.5678, 2);
  const double d = StringToDouble("2.5");

  // The conversions above ran under the comma locale. It is put back before the checks, so neither
  // their messages nor later tests run under it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!dir.empty()) std::filesystem::remove_all(dir);

  EXPECT_EQ(c_library_text, "2,5");  // the locale is really in force
  EXPECT_EQ(f, "2.5");
  EXPECT_EQ(g, "1234.57");
  EXPECT_EQ(d, 2.5);
}

TEST(Text, BuffersAreCutAndTerminated) {
  char buf[4];
  // Filled with a visible character, so a missing terminator would show in the comparison.
  std::memset(buf, 'x', sizeof buf);
  // The size counts the terminator: four bytes hold three characters and the zero.
  CopyToCharBuffer("abcdef", buf, sizeof buf);
  EXPECT_STREQ(buf, "abc");
  CopyToCharBuffer("", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  CopyToCharBuffer("abc", buf, 0);  // nothing written, no crash

  char16_t wide[4];
  // The count leaves out the terminator. The two bytes of the accented letter become one unit, so
  // h, é and l fill the three places.
  EXPECT_EQ(StringToWide("h\xC3\xA9llo", wide, 4), 3u);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9l");
  // A character outside the BMP does not fit in one unit: never half a pair.
  EXPECT_EQ(StringToWide("ab\xF0\x9F\x8E\xB9", wide, 4), 2u);
  char16_t wide5[5];
  // Two letters, two surrogates and the terminator need exactly five units.
  EXPECT_EQ(StringToWide("ab\xF0\x9F\x8E\xB9", wide5, 5), 4u);
  EXPECT_EQ(std::u16string(wide5), u"ab\U0001F3B9");
  // Malformed and truncated sequences become U+FFFD.
  EXPECT_EQ(StringToWide("a\xFF\xC3", wide5, 5), 3u);
  EXPECT_EQ(std::u16string(wide5), u"a\uFFFD\uFFFD");
}

TEST(Text, LongTextsComeBackWhole) {
  const std::string long_text(2000, 'n');
  EXPECT_EQ(ToStdString(long_text), long_text);
  // The underscore is replaced and not removed, so 2000 characters plus two give 2002.
  EXPECT_EQ(UnderscoresToSpaces(long_text + "_x").size(), 2002u);
}

TEST(Text, CaseAndUnderscores) {
  EXPECT_EQ(UnderscoresToSpaces("Pitch_Bend_Range"), "Pitch Bend Range");
  // The rest of the first word is lowered too: "AW" comes back as "aw".
  EXPECT_EQ(CapitaliseFirst("sAW wave"), "Saw wave");
  EXPECT_EQ(CapitaliseFirst(""), "");
}

// ---- Paths ---------------------------------------------------------------

TEST(Paths, PiecesOfAPath) {
  struct Case {
    const char* path;
    const char* stripped;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/data/bank/Piano.WAV", "/data/bank/Piano", "Piano.WAV", "wav"},
      {"/data/v1.2/readme", "/data/v1.2/readme", "readme", ""},  // dot in a folder name
      {"C:\\samples\\kick.sf2", "C:\\samples\\kick", "kick.sf2", "sf2"},
      {"archive.tar.gz", "archive.tar", "archive.tar.gz", "gz"},
      {".hidden", ".hidden", ".hidden", "hidden"},
      {"", "", "", ""},
      {"folder/", "folder/", "", ""},
  };
  for (const Case& c : cases) {
    // Only a dot after the last slash or backslash counts, and of several dots the last one. For
    // ".hidden" the two functions differ: the name is left whole, yet "hidden" is reported as
    // extension. Extensions come back in lower case.
    EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
    EXPECT_EQ(FileNameFromPath(c.path), c.name) << c.path;
    EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
  }
}

TEST(Paths, WritableFileNameKeepsOnlyAPlainFinalName) {
  const struct {
    const char* name;
    // Empty means the name was refused. Relative folders are merely dropped, but a root, a drive,
    // a ".." step or a control character refuses the whole name. "..wav" passes because it is not
    // a ".." step.
    const char* kept;
  } cases[] = {
      {"take1.wav", "take1.wav"},
      {"renders\\take1.wav", "take1.wav"},
      {"a/b/take", "take"},
      {"", ""},
      {"/etc/passwd", ""},
      {"\\server\\x.wav", ""},
      {"C:\\x.wav", ""},
      {"../x.wav", ""},
      {"a/../../x.wav", ""},
      {"a\\..\\x.wav", ""},
      {"..", ""},
      {"dir/", ""},
      {"bad\nname.wav", ""},
      {"..wav", "..wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(WritableFileName(c.name), c.kept) << c.name;
}

TEST(Paths, CombinePutsExactlyOneSeparatorBetween) {
  EXPECT_EQ(CombinePath("/data/", "/kick.wav"), "/data/kick.wav");
  EXPECT_EQ(CombinePath("/data", "kick.wav"), "/data/kick.wav");
  EXPECT_EQ(CombinePath("/data/", "kick.wav"), "/data/kick.wav");
  EXPECT_EQ(CombinePath("/data", "/kick.wav"), "/data/kick.wav");
  // With no folder no separator is added; otherwise a relative name would turn into one at the
  // root.
  EXPECT_EQ(CombinePath("", "kick.wav"), "kick.wav");
}

TEST(Paths, SplitPathGivesTitleFolderAndExtension) {
  std::string title, folder, ext;
  // The folder keeps its final slash, and only the last dot splits the name, so "Lead.Synth" stays
  // whole.
  SplitPath("/home/me/patches/Lead.Synth.MV1", title, folder, ext);
  EXPECT_EQ(title, "Lead.Synth");
  EXPECT_EQ(folder, "/home/me/patches/");
  EXPECT_EQ(ext, "mv1");
  // The three strings still hold the first result, so this also shows that parts which are absent
  // are cleared.
  SplitPath("plain", title, folder, ext);
  EXPECT_EQ(title, "plain");
  EXPECT_EQ(folder, "");
  EXPECT_EQ(ext, "");
}

TEST(Paths, FileExistsOnlyForReadableFiles) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string file = dir + "/mv_conversion_test_" + std::to_string(getpid());
  // The temporary stream closes at the end of this statement, so the file is on disk before it is
  // looked up.
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  std::filesystem::remove(file);
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir));
}

// ---- Enum lists ----------------------------------------------------------

TEST(EnumLists, MinMaxAndText) {
  const char* waves = "Sine,Saw=4, Square ,Noise=-2";
  // Min and max are the values of the first and last entry, not the smallest and largest. An entry
  // without a number is one more than the one before it: Sine 0, Saw 4, Square 5, Noise -2.
  EXPECT_EQ(EnumListMin(waves), 0);
  EXPECT_EQ(EnumListMax(waves), -2);
  EXPECT_EQ(EnumValueToText(waves, 5), " Square");  // trailing blanks dropped only
  EXPECT_EQ(EnumValueToText(waves, 3), "");
  EXPECT_EQ(EnumListMin("range -5,20"), -5);
  EXPECT_EQ(EnumListMax("range -5,20"), 20);
  EXPECT_EQ(EnumValueToText("range 0,127", 64), "64");
  EXPECT_EQ(EnumListMin(""), 0);
  EXPECT_EQ(EnumListMax(""), 0);
}

TEST(EnumLists, NormalisedPositions) {
  const char* list = "A=10,B=20,C=30,D=40";
  EXPECT_EQ(EnumValueToNormalised(list, 10), 0.0f);
  // The position in the list counts, not the value: 30 is entry 2 of 0..3, hence 2/3.
  EXPECT_FLOAT_EQ(EnumValueToNormalised(list, 30), 2.0f / 3.0f);
  EXPECT_EQ(EnumValueToNormalised(list, 40), 1.0f);
  EXPECT_EQ(EnumValueToNormalised(list, 99), 0.0f);
  // A single entry has no span to divide by and gives 0.
  EXPECT_EQ(EnumValueToNormalised("Only", 0), 0.0f);

  // The way back cuts 0..1 into four equal parts: 0.24 * 4 = 0.96 is entry 0, 0.25 * 4 = 1 is
  // entry 1. 1.0 would give entry 4 and is held to the last, 3.
  struct Case {
    float x;
    int32_t value;
  } cases[] = {{0.0f, 10},
               {0.24f, 10},
               {0.25f, 20},
               {0.99f, 40},
               {1.0f, 40},
               {-0.5f, 10},
               {7.0f, 40},
               {std::numeric_limits<float>::quiet_NaN(), 10},
               {std::numeric_limits<float>::infinity(), 40},
               {-std::numeric_limits<float>::infinity(), 10}};
  for (const Case& c : cases) EXPECT_EQ(EnumValueFromNormalised(list, c.x), c.value) << c.x;
  EXPECT_EQ(EnumValueFromNormalised("", 0.5f), 0);
  EXPECT_EQ(EnumValueFromNormalised("range 0,127", 1.0f), 127);
  // The range has 128 entries, and 0.5 * 128 = 64.
  EXPECT_EQ(EnumValueFromNormalised("range 0,127", 0.5f), 64);

  // The "Channel" list of MIDI modules: "All" is -1, then channels 0..15.
  const char* channels = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
  for (int32_t v = -1; v < 16; ++v)
    EXPECT_EQ(EnumValueFromNormalised(channels, EnumValueToNormalised(channels, v)), v);
}

TEST(EnumLists, WideRangesAreAnsweredWithoutWalkingThem) {
  const char* wide = "range -2000000000,2000000000";
  EXPECT_EQ(EnumValueFromNormalised(wide, 1.0f), 2000000000);
  EXPECT_EQ(EnumValueFromNormalised(wide, 0.0f), -2000000000);
  // Zero is 2,000,000,000 steps from the start of a span of 4,000,000,000. Neither the span nor
  // the number of entries fits 32 bits.
  EXPECT_FLOAT_EQ(EnumValueToNormalised(wide, 0), 0.5f);
  EXPECT_TRUE(EnumListsEqual(wide, wide));
  EXPECT_FALSE(EnumListsEqual(wide, "range -2000000000,1999999999"));
  EXPECT_FALSE(EnumListsEqual(wide, "a,b,c"));
  EXPECT_TRUE(EnumListsEqual("range 5,1", ""));  // both empty
}

TEST(EnumLists, EqualWhenValuesMatchInOrder) {
  // The names do not matter, only the values and their order; both lists here are 0, 1, 2.
  EXPECT_TRUE(EnumListsEqual("a,b,c", "x,y,z"));
  EXPECT_TRUE(EnumListsEqual("range 0,2", "Off,On,Auto"));
  EXPECT_FALSE(EnumListsEqual("a,b,c", "a,b"));
  EXPECT_FALSE(EnumListsEqual("a,b=5", "a,b"));
  EXPECT_TRUE(EnumListsEqual("", ""));
}

// ---- MIDI controllers ----------------------------------------------------

TEST(MidiControllers, FourteenBitHalves) {
  int v = 0;
  SetControllerValueMsb(v, 127);
  // The upper half counts in steps of 128, so 127 gives 16256. That is also full scale for the
  // float, so a sender without a lower half still reaches 1.0.
  EXPECT_EQ(v, 127 * 128);
  EXPECT_EQ(ControllerValueToFloat(static_cast<int16_t>(v)), 1.0f);
  SetControllerValueLsb(v, 5);
  EXPECT_EQ(v, 127 * 128 + 5);
  // Replacing the upper half must leave the 5 in the lower one.
  SetControllerValueMsb(v, 1);
  EXPECT_EQ(v, 128 + 5);
  SetControllerValueLsb(v, 0x85);  // a stray high bit stays out of the MSB
  EXPECT_EQ(v, 128 + 5);

  short nrpn = 0;
  SetParameterNumberMsb(nrpn, 3);
  SetParameterNumberLsb(nrpn, 9);
  // Parameter numbers are built from the same 7-bit halves, giving 393 here.
  EXPECT_EQ(nrpn, 3 * 128 + 9);
  EXPECT_EQ(ControllerValueToFloat(0), 0.0f);
  EXPECT_FLOAT_EQ(ControllerValueToFloat(64 * 128), 8192.0f / 16256.0f);
}

TEST(MidiControllers, NameTable) {
  const auto& names = BuildMidiControllerNames();
  // The same address means the table is shared, so a reference to it can be kept.
  EXPECT_EQ(&BuildMidiControllerNames(), &names);  // built once
  EXPECT_EQ(names[0], "0 - Bank Select");
  EXPECT_EQ(names[3], "3");
  EXPECT_EQ(names[7], "7 - Volume");
  // Controllers 32 to 63 are the lower halves of 0 to 31, so 33 belongs to the mod wheel, 1.
  EXPECT_EQ(names[33], "33 - Mod Wheel LSB");
  EXPECT_EQ(names[64], "64 - Hold Pedal");
  EXPECT_EQ(names[98], " 98");
  // The pair 98/99 is named once, under 99, and 100/101 likewise under 101; the partner shows just
  // its number.
  EXPECT_EQ(names[99], "98/99 - NRPN");
  EXPECT_EQ(names[100], "100");
  EXPECT_EQ(names[101], "100/101 - RPN");
  EXPECT_EQ(names[102], "102");
  EXPECT_EQ(names[127], "127 - Polyphonic");
  // A number without a name must show as the plain number, never as the table's placeholder.
  for (const std::string& n : names) EXPECT_EQ(n.find("<none>"), std::string::npos);
}
