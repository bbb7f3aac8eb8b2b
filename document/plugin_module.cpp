// The document half of add-on modules.
#include "document/plugin_module.h"

#include "document/container.h"
#include "document/document_services.h"
#include "platform/win/message_sink.h"
#include "registry/module_info_plugin.h"
#include "registry/module_registry.h"

IMPLEMENT_SERIAL(CPlugin, CUG, 1)

CPlugin::CPlugin(Module_Info* type) : CUG(type) {
  if (type != nullptr) module_id_ = CString(type->GetId());
}

void CPlugin::Serialize(CArchive& ar) {
  ar.RequireLoading();
  CUG::Serialize(ar);
  CString id;
  ar >> id;
  SetModuleId(id);
}

void CPlugin::SetModuleId(const CString& id) {
  module_id_ = id;
  Module_Registry& registry = GetModuleRegistry();
  if (Module_Info* type = registry.FindModule(id.str())) {
    module_type_ = type;
    return;
  }
  module_type_ = registry.FindModule(kPlaceholderModuleId);
  ShowUserMessage("Can't load Module. '" + id.str() + "'");
}

bool CPlugin::IsDisabled() {
  if (module_type_ == nullptr || module_type_->GetId() == kPlaceholderModuleId) return true;
  return CUG::IsDisabled();
}

bool CPlugin::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info.Set(CString("Reload DLL"), datatype::kBool, CString(), &reload_trigger_, 0, 0);
  return true;
}

void CPlugin::ReloadModule() {
  auto* type = dynamic_cast<Module_Info_Plugin*>(module_type_);
  if (type == nullptr) return;
  DocumentServices* services = GetDocument();
  const bool was_running = services != nullptr && services->IsSoundEngineRunning();
  if (was_running) services->StopSoundEngine();
  type->ReloadDll();
  if (was_running) services->StartSoundEngine();
  NotifyContainerPlugsChanged();
}
