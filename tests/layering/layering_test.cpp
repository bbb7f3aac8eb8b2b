// The include order of the top folders, lowest first: a folder includes only
// itself and the folders below it, so that each CMake target can list the
// libraries it uses and no cycle can form. The add-on interface (mv_sdk) is
// the floor that the plug-in and the add-ons share; the add-ons see nothing
// else. Tests and benchmarks may include anything.
//
// Inside gui/ the sub-folders keep an order of their own, lowest first: the
// skin loader (gui/framework/skins), the view framework (visual objects,
// windows, views, dialogs: the rest of gui/framework), the widgets
// (gui/controls/widgets), the panel controls (gui/controls/panel_controls),
// the GUI-side modules (gui/controls/gui_modules). The framework so knows
// nothing of the controls built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLayers = {"mv_sdk",   "platform", "engine", "params", "modules",
                                          "registry", "document", "gui",    "shell",  "tools"};

// The sub-folders of gui/, lowest first; a file belongs to the longest entry
// that holds it.
const std::vector<std::string> kGuiLayers = {"gui/framework/skins", "gui/framework",
                                             "gui/controls/widgets", "gui/controls/panel_controls",
                                             "gui/controls/gui_modules"};

// Index in kGuiLayers of the sub-folder that holds `path` (relative to the
// root, "/" separated); -1 for a path in none of them.
int GuiLayer(const std::string& path) {
  int found = -1;
  size_t found_length = 0;
  for (size_t i = 0; i < kGuiLayers.size(); ++i) {
    const std::string folder = kGuiLayers[i] + "/";
    if (path.starts_with(folder) && folder.size() > found_length) {
      found = static_cast<int>(i);
      found_length = folder.size();
    }
  }
  return found;
}

// The folders a folder may include, itself among them.
std::map<std::string, std::vector<std::string>> AllowedIncludes() {
  std::map<std::string, std::vector<std::string>> allowed;
  for (size_t i = 0; i < kLayers.size(); ++i)
    allowed[kLayers[i]] = std::vector<std::string>(kLayers.begin(), kLayers.begin() + i + 1);
  allowed["addons"] = {"mv_sdk", "addons"};
  return allowed;
}

// "file:line: text" for every quoted include of a project folder that the
// including folder may not use, below `root`.
std::vector<std::string> FindIncludesAgainstTheOrder(const fs::path& root) {
  const auto allowed = AllowedIncludes();
  const std::regex include_line(R"re(^\s*#\s*include\s*"(([A-Za-z0-9_]+)/[^"]*)")re");
  std::vector<std::string> found;
  for (const auto& [folder, may_include] : allowed) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".h" && extension != ".cpp" && extension != ".c"))
        continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include_line)) continue;
        const std::string target = match[2];
        if (!allowed.contains(target)) continue;  // a path inside the folder itself
        const std::string path = fs::relative(entry.path(), root).generic_string();
        const bool against_the_order =
            std::find(may_include.begin(), may_include.end(), target) == may_include.end() ||
            (folder == "gui" && GuiLayer(match[1]) > GuiLayer(path));
        if (against_the_order) found.push_back(path + ":" + std::to_string(number) + ": " + line);
      }
    }
  }
  return found;
}

TEST(Layering, NoFolderIncludesAFolderAboveIt) {
  const auto found = FindIncludesAgainstTheOrder(MV_SOURCE_DIR);
  std::string listing;
  for (const auto& line : found) listing += line + "\n";
  EXPECT_TRUE(found.empty()) << listing;
}

// The scheduler runs a module's routine itself, without calling DoProcess,
// unless the module's class says it overrides DoProcess (UseOwnDoProcess):
// every file pair that declares an override of ug_base's DoProcess says so.
TEST(Layering, EveryDoProcessOverrideIsAnnounced) {
  const std::regex override_decl(R"(\bDoProcess\s*\(\s*int\b[^;{]*\boverride\b)");
  std::vector<std::string> silent;
  for (const char* folder : {"engine", "modules", "registry", "document", "shell", "gui"}) {
    const fs::path dir = fs::path(MV_SOURCE_DIR) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
      const fs::path header = entry.path();
      if (fs::relative(header, MV_SOURCE_DIR) == fs::path("engine/ug_base.h")) continue;
      auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      };
      const std::string text = read(header);
      if (!std::regex_search(text, override_decl)) continue;
      fs::path source = header;
      source.replace_extension(".cpp");
      const std::string both = text + (fs::exists(source) ? read(source) : std::string());
      if (both.find("UseOwnDoProcess()") == std::string::npos)
        silent.push_back(fs::relative(header, MV_SOURCE_DIR).string());
    }
  }
  std::string listing;
  for (const auto& file : silent) listing += file + "\n";
  EXPECT_TRUE(silent.empty()) << listing;
}

// "file:line: text" for every notification sent or compared as a bare number
// below `root` (`NotifySafe(14, this)`, `SendNotify(1, 0)`, `code == 16`):
// each code has its name, with its receiver or in params/notifier.h.
std::vector<std::string> FindBareNotificationCodes(const fs::path& root) {
  const std::regex bare(R"((\bNotify\w*|\bSendNotify)\s*\(\s*\d|\bcode\s*[!=]=\s*\d)");
  std::vector<std::string> found;
  for (const auto& folder : kLayers) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        if (std::regex_search(line, bare))
          found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                          ": " + line);
    }
  }
  return found;
}

TEST(Layering, NotificationCodesAreNamed) {
  const auto found = FindBareNotificationCodes(MV_SOURCE_DIR);
  std::string listing;
  for (const auto& line : found) listing += line + "\n";
  EXPECT_TRUE(found.empty()) << listing;
}

class LayeringFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("mv_layering_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    for (const char* folder : {"platform", "engine", "registry", "document", "addons"})
      fs::create_directories(root_ / folder / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(root_ / path) << text;
  }
  fs::path root_;
};

TEST_F(LayeringFixture, ReportsEveryIncludeAgainstTheOrderAndNothingElse) {
  Write("platform/a.h", "#pragma once\n#include <vector>\n#include \"platform/b.h\"\n");
  Write("engine/a.cpp", "#include \"platform/a.h\"\n#include \"engine/a.h\"\n");
  Write("registry/sub/a.cpp", "#include \"engine/a.h\"\n  #  include \"document/x.h\"\n");
  Write("document/a.h", "#include \"registry/a.h\"\n#include \"shell/app.h\"\n");
  Write("addons/a.cpp", "#include \"mv_sdk/iface.h\"\n#include \"platform/a.h\"\n");
  for (const char* folder : {"gui/framework/skins", "gui/framework/dialogs", "gui/controls/widgets",
                             "gui/controls/panel_controls", "gui/controls/gui_modules"})
    fs::create_directories(root_ / folder);
  Write("gui/framework/skins/s.cpp",
        "#include \"gui/framework/skins/t.h\"\n#include \"gui/framework/v.h\"\n");
  Write("gui/framework/v.cpp",
        "#include \"gui/framework/skins/s.h\"\n#include \"gui/framework/dialogs/d.h\"\n"
        "#include \"gui/controls/widgets/w.h\"\n#include \"document/a.h\"\n");
  Write("gui/framework/dialogs/d.cpp",
        "#include \"gui/framework/v.h\"\n#include \"gui/controls/panel_controls/p.h\"\n");
  Write("gui/controls/widgets/w.cpp",
        "#include \"gui/framework/v.h\"\n#include \"gui/controls/panel_controls/p.h\"\n");
  Write("gui/controls/panel_controls/p.cpp",
        "#include \"gui/controls/widgets/w.h\"\n#include \"gui/controls/gui_modules/m.h\"\n");
  Write("gui/controls/gui_modules/m.cpp",
        "#include \"gui/controls/panel_controls/p.h\"\n#include \"shell/app.h\"\n");
  auto found = FindIncludesAgainstTheOrder(root_);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "addons/a.cpp:2: #include \"platform/a.h\"",
                "document/a.h:2: #include \"shell/app.h\"",
                "gui/controls/gui_modules/m.cpp:2: #include \"shell/app.h\"",
                "gui/controls/panel_controls/p.cpp:2: #include \"gui/controls/gui_modules/m.h\"",
                "gui/controls/widgets/w.cpp:2: #include \"gui/controls/panel_controls/p.h\"",
                "gui/framework/dialogs/d.cpp:2: #include \"gui/controls/panel_controls/p.h\"",
                "gui/framework/skins/s.cpp:2: #include \"gui/framework/v.h\"",
                "gui/framework/v.cpp:3: #include \"gui/controls/widgets/w.h\"",
                "registry/sub/a.cpp:2:   #  include \"document/x.h\"",
            }));
}

}  // namespace

TEST_F(LayeringFixture, ReportsBareNotificationCodesAndNothingElse) {
  Write("document/a.cpp",
        "NotifySafe(14, this);\nNotifySafe(notify::kPlugsChanged, this);\n"
        "dsp_->SendNotify(0, 0);\nNotifyDSPClones( 7, 0);\n"
        "if (code == 16) return;\nif (code != kNotifyBuilt) return;\n");
  Write("engine/a.h", "int n = Notify2;\nvoid OnNotify(int code, int value);\n");
  EXPECT_EQ(FindBareNotificationCodes(root_), (std::vector<std::string>{
                                                  "document/a.cpp:1: NotifySafe(14, this);",
                                                  "document/a.cpp:3: dsp_->SendNotify(0, 0);",
                                                  "document/a.cpp:4: NotifyDSPClones( 7, 0);",
                                                  "document/a.cpp:5: if (code == 16) return;",
                                              }));
}
