// "Patch Select" records: an old document (format below 50) stored the
// module as a control; it loads as the current "Patch Select" type with the
// old control kept aside.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/modules/patch_select.h"
#include "registry/module_registry.h"
#include "tools/docwriter/document_records.h"

TEST(PatchSelectRecords, OldAndCurrentRecordsLoadAsTheRegistryType) {
  // 49 and 50 lie on either side of the format change, so one tree is written in both layouts;
  // 95710 repeats the check far above the change.
  for (int version : {49, 50, 95710}) {
    SCOPED_TRACE(version);
    docwriter::DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    const int select = t.AddModule(root, "Patch Select", "Programs", "Ctl_PatchSel");
    t.Module(select).old_number = 15;
    t.Module(select).value_type = DT_ENUM;
    t.Module(select).ints = {3};
    std::string error;
    std::unique_ptr<CContainer> tree = doctest::ReadTree(t.Write(root, version), version, &error);
    ASSERT_NE(tree, nullptr) << error;
    ASSERT_EQ(tree->Modules().size(), 1u);
    // The old record too must come back as this class, not as a plain control.
    auto* module = DYNAMIC_DOWNCAST(Ctl_PatchSel, tree->Modules()[0]);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetModuleType(), GetModuleRegistry().FindModule("Patch Select"));
    // Only the pass at 49 expects an embedded control. At 50 and 95710 the pointer must be null.
    EXPECT_EQ(module->GetEmbeddedControl() != nullptr, version < 50);
    EXPECT_TRUE(tree->HasPatchSelect());
  }
}

TEST(PatchSelectRecords, ATruncatedOldRecordIsRefusedWithoutLeaks) {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int select = t.AddModule(root, "Patch Select", "Programs", "Ctl_PatchSel");
  t.Module(select).value_type = DT_ENUM;
  t.Module(select).ints = {1, 2, 3};
  std::vector<uint8_t> bytes = t.Write(root, 49);
  // Cutting at 1, 8, 15 and so on samples the record instead of trying each length. The strict
  // bound leaves out the complete record, so each input here is short by at least one byte.
  for (size_t cut = 1; cut < bytes.size(); cut += 7) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(doctest::ReadTree(part, 49), nullptr) << cut;
  }
}
