// The features the document object of every built-in module type offers,
// kept in tests/golden/module_features.txt (MV_UPDATE_GOLDEN=1 rewrites it
// from the registry): a feature renamed, retyped, moved to another index,
// given another list or extension, another direction or plug flags, or
// served through the other kind of member shows here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/doc_ob.h"
#include "params/features.h"
#include "registry/addons/module_info_plugin.h"
#include "registry/module_registry.h"
#include "support/golden_text.h"

namespace {

std::string FeatureLine(int index, const feature_info& f) {
  const char* served = f.control != nullptr && f.variable != nullptr ? "control and variable"
                       : f.control != nullptr                        ? "control"
                       : f.variable != nullptr                       ? "variable"
                                                                     : "nothing";
  return "  " + std::to_string(index) + " \"" + f.name.str() + "\" type " +
         std::to_string(f.data_type) + " text \"" + f.extra_text.str() + "\" served by " + served +
         (f.flag != 0 ? " output" : "") + " flags " + std::to_string(f.extra) + "\n";
}

TEST(ModuleFeatures, EveryTypeOffersTheFeaturesOfTheGoldenDump) {
  std::string dump;
  const Module_Registry& registry = GetModuleRegistry();
  for (const auto& [id, type] : registry.Types()) {
    if (dynamic_cast<const Module_Info_Plugin*>(type.get()) != nullptr) continue;  // add-ons
    const std::unique_ptr<CDocOb> object(registry.CreateDocObject(id));
    if (object == nullptr) continue;
    dump += "\"" + id + "\"\n";
    it_features features(object.get());
    for (features.First(); !features.IsDone(); features.Next())
      dump += FeatureLine(features.Index(), features.CurrentItem());
  }
  EXPECT_TRUE(testsupport::MatchesGoldenText(dump, "module_features"));
}

}  // namespace
