// CLine2: wire records, ordering of ends and teardown; legacy wires.
#include "document/line.h"

#include "document/container.h"
#include "document/plug.h"
#include "document/ug.h"
#include "document/visual_hooks.h"
#include "engine/document_version.h"
#include "registry/module_registry.h"

// Keeps a wire's two ends in step with the plugs and their owners, from creation to teardown. A
// wire made from two plugs puts them in order and tells both at once. A loaded or converted wire
// holds its ends apart as loaded references until LinkLoadedEnds moves them over, so before that
// the destructor has no plug to call.
IMPLEMENT_SERIAL(CLine2, CDocOb, 1)
IMPLEMENT_SERIAL(CGraphicObject, CWnd, 1)
IMPLEMENT_SERIAL(CLine, CGraphicObject, 1)

CLine2::CLine2(CPlug2* a, CPlug2* b) : CDocOb(GetModuleRegistry().FindModule("Line")) {
  // The given order stands unless a is an input or b an output; then the two are swapped.
  if (a->GetDirection() != DR_IN && b->GetDirection() != DR_OUT) {
    from_ = a;
    to_ = b;
  } else {
    from_ = b;
    to_ = a;
  }
  // Both ends are set before either plug is told, so a handler that asks for the other end finds
  // it.
  from_->OnConnected(this);
  to_->OnConnected(this);
}

CLine2::CLine2(CLine* legacy) : CDocOb(GetModuleRegistry().FindModule("Line")) {
  loaded_from_ = legacy->from;
  loaded_to_ = legacy->to;
}

CLine2::~CLine2() {
  if (container_ != nullptr) {
    container_->RemoveChild(this);
    container_ = nullptr;
  }
  CPlug2* from = from_;
  CPlug2* to = to_;
  // The ends are cleared before the plugs are called, so a callback that asks this wire for its
  // ends gets null.
  from_ = to_ = nullptr;
  if (from != nullptr) {
    from->Disconnect(this);
    if (from->GetOwner() != nullptr) from->GetOwner()->OnPlugDisconnected(from);
  }
  // A wire with both ends on one plug disconnects it only once.
  if (to != nullptr && to != from) {
    to->Disconnect(this);
    if (to->GetOwner() != nullptr) to->GetOwner()->OnPlugDisconnected(to);
  }
}

void CLine2::Serialize(CArchive& ar) {
  const int version = GetDocumentVersion();
  if (version > 36) {
    CDocOb::Serialize(ar);
    if (ar.IsLoading() && version < 94811 && module_type_ == nullptr)
      module_type_ = GetModuleRegistry().FindModule("Line");
  }
  loaded_from_ = ar.TransferRef<CPlug2>(from_);
  loaded_to_ = ar.TransferRef<CPlug2>(to_);
  // Saving must not leave pending loaded ends on a live wire.
  if (ar.IsStoring()) loaded_from_ = loaded_to_ = nullptr;
}

// Moves the ends without calling OnConnected, unlike the constructor that takes two plugs.
void CLine2::LinkLoadedEnds() {
  from_ = loaded_from_;
  to_ = loaded_to_;
  loaded_from_ = loaded_to_ = nullptr;
}

CRect CLine2::GetRect(int view) {
  return view == kStructureView ? structure_rect_ : CRect(0, 0, 0, 0);
}

CVisualOb* CLine2::CreateVisual(int view) {
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return view == kStructureView && hooks != nullptr ? hooks->CreateWire(this) : nullptr;
}

void CLine2::SetRect(int view, const CRect& rect) {
  if (view == kStructureView) structure_rect_ = rect;
}

bool CLine2::IsInSelection() {
  if (container_ != nullptr && container_->IsInSelection()) return true;
  return from_ != nullptr && to_ != nullptr && from_->GetOwner() && to_->GetOwner() &&
         from_->GetOwner()->IsSelected() && to_->GetOwner()->IsSelected();
}

void CLine2::DetachPlug(CPlug2* plug) {
  if (from_ == plug) from_ = nullptr;
  if (to_ == plug) to_ = nullptr;
}

void CLine2::MarkFeedback() {
  feedback_ = 1;
  NotifySafe(notify::kRectChanged);
  NotifySafe(notify::kColourChanged);
}

void CGraphicObject::Serialize(CArchive& ar) {
  ar.RequireLoading();
  stored_int_ = -1;
  if (GetDocumentVersion() >= 8) ar >> stored_int_;
  // The window's parent object; not kept.
  ar.ReadObject(nullptr);
  ar >> rect_;
}

void CLine::Serialize(CArchive& ar) {
  CGraphicObject::Serialize(ar);
  from = static_cast<CPlug2*>(ar.ReadObject(RUNTIME_CLASS(CPlug2)));
  to = static_cast<CPlug2*>(ar.ReadObject(RUNTIME_CLASS(CPlug2)));
}
