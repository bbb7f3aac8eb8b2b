// mvhost and the plug-in's editor: the panel rendered off-screen to a PNG
// without any display, and (under an X server; CI runs the tests under
// Xvfb) the editor test, which opens the editor as a child of a host
// window, compares it with that snapshot, clicks it, and closes and
// reopens it ten times.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/png_image.h"
#include "support/process_runner.h"
#include "support/x_display_lock.h"
#include "tools/docwriter/document_header.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MV_BINARY_DIR;

// A plug-in container with two control groups on a 160 x 90 panel.
std::vector<uint8_t> PanelDocument() {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  t.AddModule(synth, "IO Mod", "IO");
  t.Module(t.AddModule(synth, "Control Group", "A", "control_group_ob")).panel = {10, 10, 30, 30};
  t.Module(t.AddModule(synth, "Control Group", "B", "control_group_ob")).panel = {50, 40, 70, 60};
  docwriter::DocHeader header;
  header.panel_width = 160;
  header.panel_height = 90;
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
  const auto r = mvtest::runProcess({kBuild + "/tools/mvhost/mvhost", kBuild + "/mv_vst_demo.so",
                                     "--snapshot", (dir / "none.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the plug-in has no editor"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

TEST_F(MvhostEditor, EditorTestPassesUnderX) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  mvtest::XDisplayLock lock;
  const auto r = Run({"--editor-test"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("window equals snapshot: yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("closed and reopened 10 times"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("editor test: ok"), std::string::npos) << r.out;
}

}  // namespace
