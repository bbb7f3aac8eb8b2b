// CString as the document code uses it, and the code-page conversions.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/mfc/cstring.h"
#include "platform/mfc/text_encoding.h"

TEST(CStringText, SlicingClampsToTheText) {
  // Twelve characters: H is at 0, the two o's at 4 and 8, and W at 7.
  CString s("Hello, World");
  EXPECT_EQ(s.Left(5), "Hello");
  EXPECT_EQ(s.Left(99), "Hello, World");
  EXPECT_EQ(s.Right(5), "World");
  EXPECT_EQ(s.Mid(7), "World");
  EXPECT_EQ(s.Mid(7, 2), "Wo");
  EXPECT_EQ(s.Mid(50), "");
  // A negative start is raised to 0 and the count stays whole, so two characters come back.
  EXPECT_EQ(s.Mid(-3, 2), "He");
  EXPECT_EQ(s.Find('o'), 4);
  EXPECT_EQ(s.Find('o', 5), 8);
  EXPECT_EQ(s.Find("World"), 7);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find('H', 99), -1);
  EXPECT_EQ(s.ReverseFind('o'), 8);
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_FALSE(s.IsEmpty());
}

TEST(CStringText, EditingMembers) {
  CString s("  a.b.c  ");
  s.Trim();
  EXPECT_EQ(s, "a.b.c");
  EXPECT_EQ(s.Replace(".", "::"), 2);
  EXPECT_EQ(s, "a::b::c");
  EXPECT_EQ(s.Replace('a', 'A'), 1);
  s.MakeUpper();
  EXPECT_EQ(s, "A::B::C");
  CString u("\xC3\x89t\xC3\xA9 ABC");  // "Été ABC": only ASCII letters change
  u.MakeLower();
  EXPECT_EQ(u, "\xC3\x89t\xC3\xA9 abc");
  CString t("xxabcxx");
  t.Trim("x");
  EXPECT_EQ(t, "abc");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(CString("abc").Compare("abd"), 0);
  EXPECT_TRUE(CString("a") < CString("b"));
  EXPECT_EQ(CString("a") + "b" + CString("c"), "abc");
}

TEST(CStringText, FormatIgnoresTheProcessLocale) {
  // Hosts may set a locale with a decimal comma; numbers in texts must not change.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it points to.
  std::string saved = previous ? previous : "C";
  // Where the locale is missing, the call returns null and changes nothing, so the checks still
  // run in the current one.
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  CString s;
  s.Format("%.2f|%d|%s|%3d", 2.5, -7, "x", 6);
  EXPECT_EQ(s, "2.50|-7|x|  6");
  // A long result must come back whole, not cut to some buffer size.
  s.Format("%s", std::string(1000, 'y').c_str());
  EXPECT_EQ(s.GetLength(), 1000);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked in the C locale only";
}

TEST(TextEncoding, Windows1252RoundTripsEveryByte) {
  std::string all;
  // The range takes in 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which Windows-1252 leaves undefined; they
  // must survive as well.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = mfc_text::Cp1252ToUtf8(all);
  std::string back;
  ASSERT_TRUE(mfc_text::Utf8ToCp1252(utf8, back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(mfc_text::Cp1252ToUtf8("\x80\x99"), "\xE2\x82\xAC\xE2\x84\xA2");  // € ™
  EXPECT_FALSE(mfc_text::Utf8ToCp1252("\xE6\x97\xA5", back));                 // 日
  EXPECT_FALSE(mfc_text::Utf8ToCp1252("\xC3", back));                         // cut sequence
}

TEST(TextEncoding, Utf16SurrogatesAndBrokenUnits) {
  // 0xD83C gives 0x3C and 0xDFB9 gives 0x3B9, so the code point is 0x10000 + (0x3C << 10) + 0x3B9
  // = 0x1F3B9.
  const char16_t pair[] = {0xD83C, 0xDFB9};  // 🎹
  EXPECT_EQ(mfc_text::Utf16ToUtf8(pair, 2), "\xF0\x9F\x8E\xB9");
  const char16_t lone[] = {0xD83C, u'a'};
  // The lone half becomes U+FFFD and the letter after it is kept. The literal is split because the
  // a would otherwise be read as one more hex digit of \xBD.
  EXPECT_EQ(mfc_text::Utf16ToUtf8(lone, 2),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(mfc_text::Utf8ToUtf16("\xF0\x9F\x8E\xB9"), std::u16string(pair, 2));
}
