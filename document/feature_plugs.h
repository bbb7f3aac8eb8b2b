// Feature plugs after a module's set of features changed (a newer program
// describes more features, or names them differently, than the document
// that stored the module): every existing feature plug whose feature still
// exists takes the feature's current name and extra text, and each feature
// past the highest index a plug has gets a new plug, in index order. The
// modules whose features are plugs (ui_control2 from its feature
// descriptions, control_ob from its widget's features) share this one
// helper. GUI thread only.
#pragma once

#include <algorithm>
#include <optional>

#include "document/plug_family.h"
#include "document/ug.h"

struct FeaturePlugText {
  CString name;
  CString extra_text;
};

// `describe(i)`: the current name and extra text of feature i, nullopt
// past the last feature. `make(i)`: a new plug of type Plug for feature i.
template <class Plug, class Describe, class Make>
void RefreshFeaturePlugs(CUG& module, Describe describe, Make make) {
  int highest = -1;
  for (CPlug2* p : module.Plugs()) {
    auto* plug = dynamic_cast<Plug*>(p);
    if (plug == nullptr) continue;
    highest = std::max(highest, plug->GetFeatureIndex());
    if (const std::optional<FeaturePlugText> now = describe(plug->GetFeatureIndex())) {
      plug->SetExtraText(now->extra_text);
      plug->Rename(now->name);
    }
  }
  for (int i = highest + 1; describe(i).has_value(); ++i) module.AddPlug(make(i));
}
