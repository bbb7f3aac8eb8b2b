// mvhost and the plug-in's editor: the panel rendered off-screen to a PNG
// without any display, and (under an X server; CI runs the tests under
// Xvfb) the editor test, which opens the editor as a child of a host
// window, compares it with that snapshot, clicks it, and closes and
// reopens it ten times.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/png_image.h"
#include "support/golden_image.h"
#include "support/process_runner.h"
#include "support/x_display_lock.h"
#include "tools/docwriter/document_header.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MV_BINARY_DIR;

// A plug-in container with two control groups on a 160 x 90 panel (no
// panel at all with a size of 0).
std::vector<uint8_t> PanelDocument(int width = 160, int height = 90) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  t.AddModule(synth, "IO Mod", "IO");
  t.Module(t.AddModule(synth, "Control Group", "A", "control_group_ob")).panel = {10, 10, 30, 30};
  t.Module(t.AddModule(synth, "Control Group", "B", "control_group_ob")).panel = {50, 40, 70, 60};
  docwriter::DocHeader header;
  header.panel_width = width;
  header.panel_height = height;
  return docwriter::WriteDocument(t, root, header, 95710);
}

class MvhostEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mvhost_editor_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    library = (dir / "panel.so").string();
    fs::copy_file(kBuild + "/mv_vst.so", library);
    const std::vector<uint8_t> doc = PanelDocument();
    std::ofstream((dir / "panel.dat").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  }
  void TearDown() override { fs::remove_all(dir); }

  mvtest::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {kBuild + "/tools/mvhost/mvhost", library});
    return RunMvhost(args);
  }
  // The editor test uses the display: one at a time.
  static mvtest::ProcessResult RunMvhost(const std::vector<std::string>& args) {
    const bool on_display =
        std::find(args.begin(), args.end(), std::string("--editor-test")) != args.end();
    std::optional<mvtest::XDisplayLock> lock;
    if (on_display) lock.emplace();
    return mvtest::runProcess(args);
  }

  fs::path dir;
  std::string library;
};

TEST_F(MvhostEditor, SnapshotRendersThePanelWithoutADisplay) {
  const std::string png = (dir / "panel.png").string();
  const char* display = getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  const auto r = Run({"--snapshot", png});
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  gfx::Bitmap image;
  ASSERT_TRUE(gfx::ReadPngFile(png, image, false));
  EXPECT_EQ(image.Width(), 160);
  EXPECT_EQ(image.Height(), 90);
  // The window colour under the panel's empty frames.
  EXPECT_EQ(image.Row32(45)[100] & 0xffffff, 0xffffffu);
}

TEST_F(MvhostEditor, SnapshotOfAPluginWithoutAPanelIsRefused) {
  const std::string bare = (dir / "bare.so").string();
  fs::copy_file(kBuild + "/mv_vst.so", bare);
  const std::vector<uint8_t> doc = PanelDocument(0, 0);
  std::ofstream((dir / "bare.dat").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  const auto r = mvtest::runProcess(
      {kBuild + "/tools/mvhost/mvhost", bare, "--snapshot", (dir / "none.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the plug-in has no editor"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

TEST_F(MvhostEditor, EditorTestPassesUnderX) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = Run({"--editor-test"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("window equals snapshot: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("closed and reopened 10 times"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("editor test: ok"), std::string::npos) << r.out;
}

// The demo patch's panel: four knobs, the waveform list and the level
// meter in their titled groups.
TEST_F(MvhostEditor, DemoPanelSnapshotShowsEveryControl) {
  const std::string png = (dir / "demo.png").string();
  const auto r = mvtest::runProcess(
      {kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so", "--snapshot", png});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;  // every skin image found
  gfx::Bitmap image;
  ASSERT_TRUE(gfx::ReadPngFile(png, image, false));
  EXPECT_TRUE(testsupport::MatchesGolden(image, "demo_panel"));
}

// A drag up on the demo's "Attack" knob (at 0.15) in the real window
// automates the parameter by 0.01 per pixel.
TEST_F(MvhostEditor, DemoEditorTestDragsTheAttackKnob) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                            "--editor-test", "--drag", "61,100"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("window equals snapshot: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("drag changed parameter 0 to 0.55 (8 automation reports)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("editor test: ok"), std::string::npos) << r.out;
}

// A drag on an empty spot of the panel changes nothing: the test fails.
TEST_F(MvhostEditor, EditorTestFailsWhenTheDragChangesNoParameter) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const auto r = RunMvhost({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                            "--editor-test", "--drag", "200,150"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the drag at 200,150 changed no parameter"), std::string::npos) << r.err;
}

}  // namespace
