// CPlugin: the document half of an add-on module (a type read from an
// add-on library). Its record names the module by the add-on's unique id;
// when no registered type has that id (the library is missing or was
// refused) the module takes the placeholder type "Plugin", keeps its plugs
// and wires, is disabled and gets no DSP object, and the user is told.
// GUI thread only.
#pragma once

#include "document/ug.h"

class CPlugin : public CUG {
  DECLARE_SERIAL(CPlugin)
public:
  CPlugin() = default;
  explicit CPlugin(Module_Info* type);

  // Record: the CUG record, then the module id (CString). Load only.
  void Serialize(CArchive& ar) override;
  // Disabled while it stands on the placeholder type.
  bool IsDisabled() override;
  // Feature 0, its only one: "Reload DLL", an event that calls ReloadModule.
  bool GetFeatureInfo(int index, feature_info& info) override;

  // Looks the id up; a missing type gives the placeholder and the message
  // "Can't load Module. '<id>'".
  void SetModuleId(const CString& id);
  const CString& GetModuleId() const { return module_id_; }

  // "Reload DLL": stops the sound engine if it runs, reloads the library,
  // restarts the engine, and tells the container the module changed.
  virtual void ReloadModule();

private:
  CString module_id_;
  feature_event_cug reload_trigger_{[this] { ReloadModule(); }};
};

// Id of the registry's placeholder type for missing add-on modules.
inline constexpr const char* kPlaceholderModuleId = "Plugin";
