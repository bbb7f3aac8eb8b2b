// File types and the data folder beside the library.
#include <gtest/gtest.h>

#include "platform/win/module_path.h"
#include "registry/module_registry.h"

namespace {

TEST(FileTypes, ExtensionsMatchIgnoringCaseAndUnknownOnesGetTheDefault) {
  const Module_Registry& registry = GetModuleRegistry();
  const struct {
    const char* extension;
    // Index into FileTypes(). Entry 0 is the fallback, so "txt", ".wav" with its dot and "wav "
    // with its space all land there, while "" has an entry of its own at 11.
    size_t entry;
  } cases[] = {
      {"wav", 1}, {"WAV", 1},  {"Png", 9},  {"png", 9}, {"bmp", 8}, {"mv1", 2},
      {"MID", 3}, {"sf2", 4},  {"dll", 5},  {"fxb", 6}, {"fxp", 7}, {"*", 0},
      {"txt", 0}, {".wav", 0}, {"wav ", 0}, {"", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // Compares addresses, not contents: the lookup has to return a reference into the registry's
    // own table, and a copy with equal fields would fail.
    EXPECT_EQ(&registry.FindFileType(c.extension), &registry.FileTypes()[c.entry]);
  }
  const file_type_entry& empty = registry.FindFileType("");
  EXPECT_EQ(empty.extension, "");
  EXPECT_EQ(empty.description, "");
  EXPECT_EQ(registry.FindFileType("txt").description, "default");
  EXPECT_EQ(registry.FindFileType("wav").description, "Wave Files");
  EXPECT_EQ(registry.FileTypes()[10].description, "Embeddable Files");
}

TEST(FileTypes, EveryEntryUsesTheDataFolder) {
  Module_Registry& registry = GetModuleRegistry();
  registry.InitFileTypes("/ignored/");
  const std::string folder = GetDataFolder();
  const std::string own = GetOwnModulePath();
  // An empty path would leave the folder comparison below with nothing real to compare, so the
  // test stops here.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(folder, DataFolderForLibrary(own));
  EXPECT_EQ(folder.back(), '/');
  // The "/ignored/" passed to InitFileTypes must not show up in any entry.
  for (const auto& entry : registry.FileTypes()) EXPECT_EQ(entry.default_folder, folder);
  EXPECT_EQ(registry.GetDefaultFolder("anything"), folder);
}

TEST(DataFolder, IsBesideTheLibraryAndNamedAfterIt) {
  const struct {
    const char* library;
    const char* folder;
  } cases[] = {
      {"/usr/lib/vst/synth.so", "/usr/lib/vst/synth/"},
      {"/usr/lib/vst/synth.old.so", "/usr/lib/vst/synth.old/"},
      {"/usr/lib/vst/synth", "/usr/lib/vst/synth/"},
      {"/opt/my.plugins/synth", "/opt/my.plugins/synth/"},
      {"synth.so", "synth/"},
  };
  // Only a dot in the last path component counts, and only the last one: "synth.old.so" gives
  // "synth.old/", and "/opt/my.plugins/synth" keeps its folder's dot.
  for (const auto& c : cases) EXPECT_EQ(DataFolderForLibrary(c.library), c.folder) << c.library;
  EXPECT_EQ(ModuleFolder("/a/b/c.so"), "/a/b/");
  EXPECT_EQ(ModuleBaseName("/a/b/c.d.so"), "c.d");
}

}  // namespace
