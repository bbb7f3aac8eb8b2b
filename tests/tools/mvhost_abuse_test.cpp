// mvhost handing the demo synth damaged chunks, as a careless host would:
// cut short, or another plug-in's. The plug-in refuses them whole and says
// so, mvhost notes the answer 0 (refused), and the sound is the one of the
// untouched plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/process_runner.h"
#include "tools/mvhost/wav_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kMvhost = std::string(MV_BINARY_DIR) + "/tools/mvhost/mvhost";
const std::string kDemo = std::string(MV_BINARY_DIR) + "/mv_vst_demo.so";

class MvhostAbuse : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mvhost_abuse_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  mvtest::ProcessResult mvhost(std::vector<std::string> args) {
    args.insert(args.begin(), {kMvhost, kDemo});
    return mvtest::runProcess(args);
  }
  // A chord for half a second, the samples rendered.
  std::vector<float> render(std::vector<std::string> extra, std::string* err = nullptr) {
    const std::string out = path("out.wav");
    extra.insert(extra.end(), {"--notes", "60:0:0.2,67:0:0.2", "--seconds", "0.4", "--out", out});
    auto r = mvhost(extra);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (err != nullptr) *err = r.err;
    return mvhost::readWav(mvhost::readFileBytes(out, 1u << 30)).samples;
  }

  fs::path dir;
};

TEST_F(MvhostAbuse, DamagedChunksAreRefusedWholeAndReported) {
  const std::vector<float> untouched = render({});
  // A bank whose every program plays differently.
  const std::string bank = path("bank.bin");
  auto r = mvhost({"--set-param", "0=1", "--set-param", "1=1", "--save-chunk", bank});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::uint8_t> whole = mvhost::readFileBytes(bank, 1u << 24);
  ASSERT_GT(whole.size(), 100u);
  ASSERT_NE(render({"--load-chunk", bank}), untouched);

  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
  for (std::size_t cut : {std::size_t{3}, std::size_t{17}, whole.size() / 2, whole.size() - 1})
    cases.push_back(
        {"cut at " + std::to_string(cut), {whole.begin(), whole.begin() + static_cast<long>(cut)}});
  cases.push_back({"another plug-in's", {'C', 'c', 'n', 'K', 0, 0, 1, 0, 'F', 'B', 'C', 'h'}});
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string damaged = path("damaged.bin");
    mvhost::writeFileBytes(damaged, bytes);
    std::string err;
    EXPECT_EQ(render({"--load-chunk", damaged}, &err), untouched);
    EXPECT_NE(err.find("Program data not loaded"), std::string::npos) << err;
    EXPECT_NE(err.find("the plug-in answered 0 to the chunk (it may have refused it)"),
              std::string::npos)
        << err;
  }
}

}  // namespace
