// Run-time library loading: the handle, the lookups and the loader's reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/win/library.h"

namespace {

// The first test opens the C maths library, calls a function found in it, then asks for a symbol
// and a file that do not exist and expects null, with the path named in the error. The second
// feeds fixed loader messages to ShowLibraryPath.
TEST(Library, LoadsLooksUpAndNamesWhatItCannotLoad) {
  std::string error;
  const LibraryHandle maths = OpenLibrary("libm.so.6", error);
  ASSERT_NE(maths, nullptr) << error;
  auto cosine = FindLibraryFunction<double (*)(double)>(maths, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(FindLibrarySymbol(maths, "no_such_symbol_here"), nullptr);
  EXPECT_EQ(FindLibrarySymbol(nullptr, "cos"), nullptr);

  const std::string missing = "/nonexistent/mv_library_test/missing.mvp";
  EXPECT_EQ(OpenLibrary(missing, error, kLibraryKeepMapped), nullptr);
  EXPECT_NE(error.find(missing), std::string::npos) << error;
}

TEST(Library, ShowsTheUsersNameForEveryMentionOfThePath) {
  const struct {
    const char* text;
    const char* path;
    const char* shown;
    const char* expected;
  } cases[] = {
      {"/t/a.mvp: cannot open /t/a.mvp", "/t/a.mvp", "a.mvp", "a.mvp: cannot open a.mvp"},
      {"/t/a.mvp: bad ELF", "/t/a.mvp", "/t/a.mvp", "/t/a.mvp: bad ELF"},
      {"no path here", "/t/a.mvp", "a.mvp", "no path here"},
      {"/t/a: x", "/t/a", "/t/a/b", "/t/a/b: x"},
      {"text", "", "a", "text"},
  };
  // In the fourth case the shown name /t/a/b contains the path /t/a, so a search that restarted
  // inside the inserted text would match again without end. An empty path matches nothing.
  for (const auto& c : cases)
    EXPECT_EQ(ShowLibraryPath(c.text, c.path, c.shown), c.expected) << c.text;
}

}  // namespace
