// Add-on module records: a module naming an add-on id that no registered
// type has loads on the placeholder type, is disabled, keeps its plugs and
// wires and is reported once; every cut of the record is refused.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/modules/plugin_module.h"
#include "document/plug.h"
#include "registry/module_info.h"
#include "tools/docwriter/document_records.h"

using docwriter::DocTree;

namespace {

using Capture = MessageCapture;

// Root: VCA "Amp" output -> input of an add-on module "Gone".
DocTree AddonTree(int* root) {
  DocTree t;
  *root = t.AddContainer(-1, "Container", "Root");
  const int amp = t.AddModule(*root, "VCA", "Amp");
  const int gone = t.AddModule(*root, "missing add-on id", "Gone", "CPlugin");
  t.Module(gone).module_id = "missing add-on id";
  const int out = t.AddPlug(amp, 2, "");
  const int in = t.AddPlug(gone, 0, "0");
  t.AddPlug(gone, 1, "3.5");
  t.AddWire(*root, out, in);
  return t;
}

TEST(AddonRecords, AMissingAddonStandsOnThePlaceholderWithItsPlugsAndWires) {
  int root = 0;
  const DocTree t = AddonTree(&root);
  Capture capture;
  std::string error;
  auto tree = doctest::ReadTree(t.Write(root, 95710), 95710, &error);
  ASSERT_TRUE(tree) << error;
  ASSERT_EQ(capture.messages, std::vector<std::string>{"Can't load Module. 'missing add-on id'"});
  CPlugin* gone = nullptr;
  for (CUG* m : tree->Modules())
    if (auto* p = dynamic_cast<CPlugin*>(m)) gone = p;
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->GetModuleId().str(), "missing add-on id");
  ASSERT_NE(gone->GetModuleType(), nullptr);
  EXPECT_EQ(gone->GetModuleType()->GetId(), "Plugin");
  EXPECT_TRUE(gone->IsDisabled());
  EXPECT_EQ(gone->BuildDSP(), nullptr);
  ASSERT_EQ(gone->PlugCount(), 2);
  EXPECT_EQ(gone->GetPlug(0)->Wires().size(), 1u);
  EXPECT_EQ(gone->GetPlug(1)->GetValueText().str(), "3.5");
}

TEST(AddonRecords, EveryCutOfTheRecordIsRefused) {
  int root = 0;
  const std::vector<uint8_t> bytes = AddonTree(&root).Write(root, 95710);
  // Every cut ends in an archive error, never a crash.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Capture capture;
    std::string error;
    auto tree =
        doctest::ReadTree(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), 95710, &error);
    EXPECT_FALSE(tree) << cut;
  }
}

}  // namespace
