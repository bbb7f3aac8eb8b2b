// Program hand-over between a container and its "Patch Select" DSP twin.
#include "document/modules/patch_select.h"

#include "document/container.h"
#include "engine/document_version.h"
#include "modules/control/panel/ug_patch_sel.h"
#include "registry/module_registry.h"

IMPLEMENT_SERIAL(Ctl_PatchSel, CUG, 1)

namespace {
constexpr int kFirstOwnRecordVersion = 50;
constexpr int kMidiProgramCount = 128;

// The control record of an old "Patch Select": one stored integer value.
class LegacyPatchSelectControl : public CControl {
 public:
  LegacyPatchSelectControl() {
    patch_count_ = 1;
    SetValueType(ControlValueType::kInt);
  }
};
}  // namespace

Ctl_PatchSel::~Ctl_PatchSel() = default;

ug_patch_sel* Ctl_PatchSel::Twin() const { return dynamic_cast<ug_patch_sel*>(dsp_); }

void Ctl_PatchSel::Serialize(CArchive& ar) {
  if (GetDocumentVersion() >= kFirstOwnRecordVersion) {
    CUG::Serialize(ar);
    return;
  }
  // Older documents kept a control record here; it is read, not written.
  ar.RequireLoading();
  if (Module_Info* type = GetModuleRegistry().FindModule(ug_patch_sel::kTypeName))
    module_type_ = type;
  auto control = std::make_unique<LegacyPatchSelectControl>();
  control->Serialize(ar);
  embedded_control_ = std::move(control);
}

ug_base* Ctl_PatchSel::BuildDSP() {
  ug_base* dsp = CUG::BuildDSP();
  if (ug_patch_sel* twin = Twin()) twin->SetProgram(container_ ? container_->GetCurrentPatch() : 0);
  return dsp;
}

void Ctl_PatchSel::OnProgramChange(int program) {
  ug_patch_sel* twin = Twin();
  if (twin == nullptr || twin->GetProgram() == program) return;
  // The program is in place before the notification is queued.
  twin->SetProgram(program);
  twin->SendNotify(ug_patch_sel::kNotifyProgramChange, 0);
}

void Ctl_PatchSel::Refresh() {
  ug_patch_sel* twin = Twin();
  if (twin == nullptr || container_ == nullptr) return;
  const int program = twin->GetProgram();
  if (program < 0 || program >= kMidiProgramCount) return;
  container_->SetProgram(program);
}
