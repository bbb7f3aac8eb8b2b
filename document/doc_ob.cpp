// CDocOb: identity, first record and shared operations of document objects.
#include "document/doc_ob.h"

#include "document/container.h"
#include "document/document_services.h"
#include "engine/document_version.h"
#include "registry/module_registry.h"

// Gives document objects their type record and the operations they share. An object knows its
// module type and its container, and reaches the document and the patch manager through the
// container. Outside a container these lookups give null, and requests such as NoteEdit,
// SetModifiedFlag and QueueIdle then do nothing.
IMPLEMENT_SERIAL(CDocOb, CObject, 1)

Module_Info* FindModuleType(const CString& id) { return GetModuleRegistry().FindModule(id.str()); }

Module_Info* FindModuleTypeByOldNumber(int number) {
  Module_Registry& registry = GetModuleRegistry();
  return registry.FindModule(registry.FindIdByOldNumber(number));
}

void CDocOb::Serialize(CArchive& ar) {
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  if (version > 7) {
    // Versions from 79 name the type by a text id, versions 8 to 78 by its old number, and older
    // ones not at all. An id that is not registered leaves the type null, and GetTypeFlags then
    // answers 0.
    if (version >= 79) {
      CString id(module_type_ ? module_type_->GetId() : std::string());
      ar.Transfer(id);
      if (loading) module_type_ = FindModuleType(id);
    } else {
      int old_number = module_type_ ? module_type_->GetOldTypeNumber() : -1;
      ar.Transfer(old_number);
      // A negative number means the object was stored without a type, so the present type is kept.
      if (loading && old_number >= 0) module_type_ = FindModuleTypeByOldNumber(old_number);
    }
  }
  if (version < 59) {
    // The owning container; the link is made when the container adds us.
    ar.TransferRef<CContainer>(container_);
  }
}

std::unique_ptr<ParameterIterator> CDocOb::CreateParameterIterator() {
  return std::make_unique<VectorParameterIterator>(std::vector<generic_parameter*>{});
}

generic_control* FindFeatureControlByName(has_features* host, const CString& name) {
  it_features it(host);
  for (it.First(); !it.IsDone(); it.Next())
    if (it.CurrentItem().name.str() == name.str()) return it.CurrentItem().control;
  return nullptr;
}

generic_feature* FindFeatureVariableByName(has_features* host, const CString& name) {
  it_features it(host);
  for (it.First(); !it.IsDone(); it.Next())
    if (it.CurrentItem().name.str() == name.str()) return it.CurrentItem().variable;
  return nullptr;
}

CPatchManager* CDocOb::GetPatchManager() {
  return container_ ? container_->GetPatchManager() : nullptr;
}

DocumentServices* CDocOb::GetDocument() { return container_ ? container_->GetDocument() : nullptr; }

// For example, "A > B" becomes "mdl_A___B.htm", as both blanks and the '>' are replaced.
CString CDocOb::HelpPageName(const CString& type_name) {
  CString name = type_name;
  name.Replace(' ', '_');
  name.Replace('>', '_');
  return CString("mdl_") + name + CString(".htm");
}

void CDocOb::ShowHelp() {
  if (module_type_ == nullptr) return;
  if (DocumentServices* doc = GetDocument())
    doc->ShowHelpPage(HelpPageName(CString(module_type_->GetName())));
}

CString CDocOb::PropertiesTitle() {
  CString title = module_type_ ? CString(module_type_->GetName()) : CString();
  const CString own = GetTitle();
  // The object's own title is added only when it differs: type Slider with title Volume gives
  // Slider 'Volume', and with title Slider just Slider.
  if (own.Compare(title) != 0) title += CString(" '") + own + CString("'");
  return title;
}

void CDocOb::ShowProperties() {
  if (DocumentServices* doc = GetDocument())
    doc->OpenView(this, kPropertiesView, PropertiesTitle(), -1);
}

void CDocOb::OnCommand(int command) {
  if (command == kCmdProperties)
    ShowProperties();
  else if (command == kCmdHelp)
    ShowHelp();
}

void CDocOb::Delete() {
  // Fetched first, because the way to the document leads through the container that the object is
  // about to leave. The edit is noted while the object is still in the tree.
  DocumentServices* doc = GetDocument();
  if (doc != nullptr) doc->NoteEdit(CString("Delete"));
  if (container_ != nullptr) container_->RemoveChild(this);
  if (doc != nullptr) doc->SetModifiedFlag(true);
  // The object must come from new, and neither the caller nor code added here may touch it
  // afterwards.
  delete this;
}

void CDocOb::SetSelected(bool selected, bool exclusive) {
  // Comes before the early return, so an object that is already selected still clears the others.
  if (exclusive && container_ != nullptr) container_->DeselectOthers(false, this);
  if (selected_ == selected) return;
  selected_ = selected;
  NotifySafe(notify::kSelectionChanged,
             reinterpret_cast<void*>(static_cast<intptr_t>(selected ? 1 : 0)));
}

int CDocOb::GetTypeFlags() { return module_type_ ? static_cast<int>(module_type_->GetFlags()) : 0; }

bool CDocOb::IsInSelection() {
  // No selection is being processed in the plug-in: the container decides.
  if (container_ != nullptr) return container_->IsInSelection();
  return selected_;
}

void CDocOb::SetModifiedFlag() {
  if (DocumentServices* doc = GetDocument()) doc->SetModifiedFlag(true);
}

void CDocOb::NoteEdit(const CString& name) {
  if (DocumentServices* doc = GetDocument()) doc->NoteEdit(name);
}

void CDocOb::QueueIdle() {
  if (DocumentServices* doc = GetDocument()) doc->AddIdleObject(this);
}

void CDocOb::CancelIdle() {
  if (DocumentServices* doc = GetDocument()) doc->RemoveIdleObject(this);
}

CDocOb* CDocOb::CreateChildByTypeId(const char* id) {
  return GetModuleRegistry().CreateDocObject(id);
}
