// Feature plugs of a module stored by an older program: after the module's
// features changed, the plugs it kept take each feature's current name and
// extra text, and the features it had no plug for get one each, in index
// order; the two kinds of modules whose features are plugs do the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/modules/level_out.h"
#include "document/modules/widget_modules.h"
#include "document/plug_family.h"

namespace {

struct Shown {
  int index;
  std::string name;
  std::string extra;
};

template <class Plug>
std::vector<Shown> FeaturePlugs(CUG& module) {
  std::vector<Shown> out;
  for (CPlug2* p : module.Plugs())
    if (auto* f = dynamic_cast<Plug*>(p))
      out.push_back({f->GetFeatureIndex(), f->GetName().str(), f->GetExtraText().str()});
  return out;
}

bool operator==(const Shown& a, const Shown& b) {
  return a.index == b.index && a.name == b.name && a.extra == b.extra;
}

// As stored long ago: the first plug under another name and text, the
// last feature without a plug.
template <class Plug>
void Age(CUG& module) {
  std::vector<Plug*> all;
  for (CPlug2* p : module.Plugs())
    if (auto* f = dynamic_cast<Plug*>(p)) all.push_back(f);
  ASSERT_GE(all.size(), 2u);
  Plug* first = all.front();
  first->SetExtraText(CString("old,list"));
  first->Rename(CString("Old Name"));
  module.RemovePlug(all.back());  // deletes it
}

TEST(FeaturePlugs, AModuleWhoseFeaturesChangedRenamesItsPlugsAndAddsTheNewOnes) {
  ui_param_float_out level;
  level.Init(false);
  const std::vector<Shown> fresh = FeaturePlugs<CPlugFeature>(level);
  ASSERT_GE(fresh.size(), 2u);
  Age<CPlugFeature>(level);
  ASSERT_NE(FeaturePlugs<CPlugFeature>(level), fresh);
  level.OnFeaturesChanged();
  EXPECT_EQ(FeaturePlugs<CPlugFeature>(level), fresh);
}

TEST(FeaturePlugs, AWidgetModuleDoesTheSame) {
  control_ob_list list;
  list.Init(false);
  const std::vector<Shown> fresh = FeaturePlugs<CPlugFeature3>(list);
  ASSERT_GE(fresh.size(), 2u);
  Age<CPlugFeature3>(list);
  ASSERT_NE(FeaturePlugs<CPlugFeature3>(list), fresh);
  list.OnFeaturesChanged();
  EXPECT_EQ(FeaturePlugs<CPlugFeature3>(list), fresh);
}

}  // namespace
