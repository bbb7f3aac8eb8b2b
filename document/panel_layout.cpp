// Panel groups, sub-panels, panel-only module bases, control groups and
// tab boxes: their records and document behaviour.
#include "document/panel_layout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/container.h"
#include "document/extra_parameters.h"
#include "document/iterators.h"
#include "document/visual_hooks.h"
#include "engine/document_version.h"
#include "params/feature_rows.h"
#include "params/generic_parameter.h"
#include "registry/module_registry.h"

// Stores the rectangles, titles, targets and pages of objects laid out on a panel and tells
// observers when they change. The visuals come from PanelVisualHooks, and in the panel view there
// is none without hooks. Setters write the field before they notify, so a listener reads the new
// value. Each Serialize follows a fixed field order that is the document format. Ownership
// differs: a control group owns and deletes its children, while a tab box only listens to objects
// that its container owns, and must stop listening before it goes.
IMPLEMENT_SERIAL(CPanelBox, CGraphicObject, 1)
IMPLEMENT_SERIAL(CPanelBox2, CDocOb, 1)
IMPLEMENT_SERIAL(CPortal, CDocOb, 1)
IMPLEMENT_SERIAL(control_ob_base, CUG, 1)
IMPLEMENT_SERIAL(control_group_ob, control_ob_base, 1)
IMPLEMENT_SERIAL(CTabBox, control_ob_base, 1)

namespace {

// The view number itself travels in the pointer, so a receiver must cast it back and never
// dereference it.
void* PanelViewPayload() { return reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)); }

// Comparing names along the whole class chain also accepts classes derived from the plug-in
// module, without needing its header here.
bool IsSubPanelTarget(CDocOb* object) {
  if (DYNAMIC_DOWNCAST(CContainer, object) != nullptr) return true;
  // Hosted plug-in modules, known by their class name.
  for (const CRuntimeClass* c = object->GetRuntimeClass(); c != nullptr; c = c->m_pBaseClass)
    if (std::strcmp(c->m_lpszClassName, "Ctl_VST_Plugin") == 0) return true;
  return false;
}

}  // namespace

// ---- CPanelBox

void CPanelBox::Serialize(CArchive& ar) {
  CGraphicObject::Serialize(ar);
  ar >> title_;
}

// ---- CPanelBox2

CPanelBox2::CPanelBox2() : CPanelBox2(nullptr) {}

CPanelBox2::CPanelBox2(Module_Info* type) : CDocOb(type) {
  // The callbacks capture this, so the parameter may not outlive the box. Edits through the
  // parameter go by SetTitle and therefore notify like any other change.
  title_parameter_ = std::make_unique<parameter_cug_xtra2>(
      CString("Title"), [this] { return GetTitle(); }, [this](const CString& t) { SetTitle(t); });
}

CPanelBox2::~CPanelBox2() { DetachAll(16); }

void CPanelBox2::Serialize(CArchive& ar) {
  // Documents up to version 40 hold no base record here, so nothing may be read for it and the
  // module type is looked up by name instead.
  if (GetDocumentVersion() > 40)
    CDocOb::Serialize(ar);
  else if (ar.IsLoading())
    module_type_ = GetModuleRegistry().FindModule("Panel Group");
  ar.Transfer(title_);
  ar.Transfer(panel_rect_);
}

CVisualOb* CPanelBox2::CreateVisual(int view) {
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return view == kPanelView && hooks != nullptr ? hooks->CreatePanelBox(this) : nullptr;
}

CRect CPanelBox2::GetRect(int view) { return view == kPanelView ? panel_rect_ : CRect(0, 0, 0, 0); }

void CPanelBox2::SetRect(int view, const CRect& rect) {
  // An unchanged rectangle sends no notice, so a listener that sets the same rectangle again
  // cannot start a loop.
  if (view != kPanelView || rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(notify::kRectChanged, PanelViewPayload());
}

void CPanelBox2::SetTitle(const CString& title) {
  title_ = title;
  NotifySafe(notify::kTitleChanged);
}

std::unique_ptr<ParameterIterator> CPanelBox2::CreateParameterIterator() {
  return std::make_unique<VectorParameterIterator>(
      std::vector<generic_parameter*>{title_parameter_.get()});
}

// ---- CPortal

CPortal::CPortal() : CPortal(nullptr) {}

CPortal::CPortal(Module_Info* type) : CDocOb(type) {
  // The choices are built on request, because the container's children can change at any time; the
  // scroll bar choices below are fixed.
  parameters_.push_back(std::make_unique<parameter_cug_xtra2>(
      CString("Sub Panel"), [this] { return GetTargetValue(); },
      [this](int v) { SetTargetValue(v); },
      parameter_cug_xtra2::TextGetter([this] { return BuildTargetList(); })));
  parameters_.push_back(std::make_unique<parameter_cug_xtra2>(
      CString("Scroll Bars"), [this] { return scroll_bars_; },
      [this](int v) { SetScrollBarsMode(v); }, CString("Auto,None,Enable")));
}

CPortal::~CPortal() {
  if (container_ != nullptr) DetachAll(16);
}

void CPortal::Serialize(CArchive& ar) {
  CDocOb::Serialize(ar);
  ar.Transfer(target_name_);
  ar.Transfer(panel_rect_);
  // Set before the version test, so a document of version 67 keeps this value while one of version
  // 68 overwrites it with its own.
  if (ar.IsLoading()) scroll_bars_ = kScrollOldDocument;
  if (GetDocumentVersion() >= 68) ar.Transfer(scroll_bars_);
}

CVisualOb* CPortal::CreateVisual(int view) {
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return view == kPanelView && hooks != nullptr ? hooks->CreatePortal(this) : nullptr;
}

CRect CPortal::GetRect(int view) { return view == kPanelView ? panel_rect_ : CRect(0, 0, 0, 0); }

void CPortal::SetRect(int view, const CRect& rect) {
  if (view != kPanelView || rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(notify::kRectChanged, PanelViewPayload());
}

std::unique_ptr<ParameterIterator> CPortal::CreateParameterIterator() {
  std::vector<generic_parameter*> items;
  for (auto& p : parameters_) items.push_back(p.get());
  return std::make_unique<VectorParameterIterator>(std::move(items));
}

CString CPortal::BuildTargetList() {
  std::string list = "<none>";
  if (container_ != nullptr) {
    for (CDocOb* child : container_->Children()) {
      if (child == this || !IsSubPanelTarget(child)) continue;
      list += ',';
      list += child->GetTitle().str();
    }
  }
  target_list_ = CString(list);
  return target_list_;
}

// Only the target's name is stored, so its number is looked up in the last list built and may
// change as siblings come and go. A name that is not in the list gives 0.
int CPortal::GetTargetValue() {
  const int64_t count = EnumEntryCount(target_list_.view());
  for (int64_t i = 0; i < count; ++i) {
    int32_t value = 0;
    std::string name;
    if (EnumEntryAt(target_list_.view(), i, value, name) && name == target_name_.str())
      return value;
  }
  return 0;
}

void CPortal::SetTargetValue(int value) {
  const int64_t count = EnumEntryCount(target_list_.view());
  for (int64_t i = 0; i < count; ++i) {
    int32_t v = 0;
    std::string name;
    if (EnumEntryAt(target_list_.view(), i, v, name) && v == value) {
      target_name_ = CString(name);
      NotifyChanged();
      return;
    }
  }
}

void CPortal::SetScrollBarsMode(int mode) {
  scroll_bars_ = mode;
  NotifyChanged();
}

void CPortal::NotifyChanged() {
  NotifySafe(notify::kTargetChanged, this);
  // The container is told as well, so that its observers learn of the change without listening to
  // this object.
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
}

CDocOb* CPortal::FindTarget() {
  if (target_name_.IsEmpty() || container_ == nullptr) return nullptr;
  // With equal titles the first child in list order wins.
  for (CDocOb* child : container_->Children())
    if (child != this && IsSubPanelTarget(child) && child->GetTitle().str() == target_name_.str())
      return child;
  return nullptr;
}

// ---- control_ob_base

void control_ob_base::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  linked_ = ar.TransferRef<CDocOb>(linked_);
  ar.Transfer(panel_rect_);
}

CVisualOb* control_ob_base::CreateVisual(int view) {
  if (view != kPanelView) return CUG::CreateVisual(view);
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return hooks != nullptr ? hooks->CreateFrame(this) : nullptr;
}

CRect control_ob_base::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CUG::GetRect(view);
}

void control_ob_base::SetRect(int view, const CRect& rect) {
  if (view == kPanelView && rect != panel_rect_) {
    panel_rect_ = rect;
    CDocOb::NotifySafe(notify::kRectChanged, PanelViewPayload());
  }
  // Runs for every view, including the panel view, whether or not the rectangle changed.
  CUG::SetRect(view, rect);
}

// ---- control_group_ob

control_group_ob::~control_group_ob() {
  // The children belong to this group alone, so they are deleted with it.
  for (control_ob_base* child : children_) delete child;
  children_.clear();
}

void control_group_ob::Serialize(CArchive& ar) {
  control_ob_base::Serialize(ar);
  // The owned children, then a null reference.
  if (ar.IsStoring()) {
    for (control_ob_base* child : children_) ar.WriteObject(child);
    // The null reference stands in for a count, so children_ must not hold a null pointer: it
    // would end the list early on loading.
    ar.WriteObject(nullptr);
    return;
  }
  for (;;) {
    auto* child = ar.ReadOwned<control_ob_base>(this);
    if (child == nullptr) break;
    children_.push_back(child);
  }
}

void control_group_ob::Init(bool loaded) {
  CUG::Init(loaded);
  for (control_ob_base* child : children_) child->Init(loaded);
}

void control_group_ob::SetContainer(CContainer* container) {
  container_ = container;
  // Children get the group's container, not the group, so their own notices and lookups reach the
  // same container.
  for (control_ob_base* child : children_) child->SetContainer(container);
}

// ---- CTabBox

CTabBox::CTabBox() { page_.SetEnumList(page_names_.Value()); }

CTabBox::CTabBox(Module_Info* type) : control_ob_base(type) {
  page_.SetEnumList(page_names_.Value());
}

CTabBox::~CTabBox() {
  // Comes first, so that no page object keeps a listener pointer to a box that is gone.
  StopObserving();
  page_.DetachAll();
  page_names_.DetachAll();
}

void CTabBox::StopObserving() {
  // Between loading and Init the pages are not yet listened to; their pointers are then dropped
  // without being touched.
  if (observing_)
    for (const page_object& p : pages_) p.object->RemoveListener(this);
  observing_ = false;
  pages_.clear();
}

void CTabBox::Serialize(CArchive& ar) {
  control_ob_base::Serialize(ar);
  // The base class has already transferred this rectangle. The format holds it twice, so this line
  // must stay for the fields after it to line up; on loading the second copy wins.
  ar.Transfer(panel_rect_);
  // Page objects belong to the container; only their addresses are kept
  // until Init, when the tree is complete. Pairs of object and page, then
  // a null reference.
  if (ar.IsStoring()) {
    for (const page_object& p : pages_) {
      ar.WriteObject(p.object);
      ar << p.page;
    }
    ar.WriteObject(nullptr);
    return;
  }
  for (;;) {
    CObject* object = ar.ReadObject(nullptr);
    if (object == nullptr) break;
    auto* doc_object = DYNAMIC_DOWNCAST(CDocOb, object);
    if (doc_object == nullptr) continue;
    int page = 0;
    ar >> page;
    // The first entry for an object wins. A second one would make Init add the listener twice.
    const bool known = std::any_of(pages_.begin(), pages_.end(),
                                   [&](const page_object& p) { return p.object == doc_object; });
    if (!known) pages_.push_back({doc_object, page});
  }
}

void CTabBox::Init(bool loaded) {
  // The flag keeps a repeated Init from adding the listeners again.
  if (loaded && !observing_) {
    // Only objects of this box's own container are pages; a reference to
    // anything else (a crafted document) is dropped.
    std::vector<page_object> kept;
    // The container must be set before this runs, since without one no page is kept.
    for (const page_object& p : pages_) {
      const bool sibling = container_ != nullptr && p.object != this &&
                           std::find(container_->Children().begin(), container_->Children().end(),
                                     p.object) != container_->Children().end();
      if (sibling) kept.push_back(p);
    }
    pages_ = std::move(kept);
    for (const page_object& p : pages_) p.object->AddListener(this);
    observing_ = true;
  }
  CUG::Init(loaded);
  if (loaded) {
    page_.SetEnumList(page_names_.Value());
  } else {
    CreateFeaturePlugs();
    panel_rect_ = CRect(0, 0, 200, 100);
    // A new box has no pages yet, but the flag lets StopObserving remove the listeners that
    // AddPageObject adds later.
    observing_ = true;
  }
}

// The object must not be a page already, since removal takes out only the first matching entry.
void CTabBox::AddPageObject(CDocOb* object, int page) {
  object->AddListener(this);
  pages_.push_back({object, page});
}

void CTabBox::RemovePageObject(CDocOb* object) {
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (it->object != object) continue;
    object->RemoveListener(this);
    pages_.erase(it);
    return;
  }
}

// Drops a page object that is going away, so that later walks over pages_ do not reach a dead
// object. The sender is only compared as a Notifier and never cast down, as it may already be
// partly destroyed. The loop returns at once because erasing invalidates the iterator.
void CTabBox::OnNotify(Notifier* from, int code, void* /*data*/) {
  if (code != notify::kGoingAway && code != notify::kDeleted) return;
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (static_cast<Notifier*>(it->object) != from) continue;
    it->object->RemoveListener(this);
    pages_.erase(it);
    return;
  }
}

bool CTabBox::GetFeatureInfo(int index, feature_info& info) {
  // The row order gives the feature indexes: Page is 0 and Page Names is 1.
  static const feature_row kRows[] = {
      {"Page", datatype::kEnum, "", FeatureVariable<&CTabBox::page_>},
      {"Page Names", datatype::kText, "", FeatureVariable<&CTabBox::page_names_>},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CTabBox::OnFeatureChange(generic_variable* variable) {
  if (variable == &page_) {
    CDocOb::NotifySafe(notify::kPageChanged);
  } else if (variable == &page_names_) {
    // The new names go into the page's enum list first, because RebuildTabs reads the tabs from
    // there.
    page_.SetEnumList(page_names_.Value());
    RebuildTabs();
  }
}

// Derives the tabs from the page names and pulls every page number back into range. With the names
// "A,B" the last page is 1, so an object on page 4 moves to page 1, and a current page of 3
// becomes 1.
void CTabBox::RebuildTabs() {
  tab_names_.clear();
  const std::string list = page_.GetEnumList().str();
  const int64_t count = EnumEntryCount(list);
  for (int64_t i = 0; i < count; ++i) {
    int32_t value = 0;
    std::string name;
    if (EnumEntryAt(list, i, value, name)) tab_names_.emplace_back(name);
  }
  // There is at least one tab, if only an unnamed one, so last cannot become -1.
  if (tab_names_.empty()) tab_names_.emplace_back();
  const int last = static_cast<int>(tab_names_.size()) - 1;
  for (page_object& p : pages_) p.page = std::min(p.page, last);
  if (page_.Value() > last) page_.SetValue(static_cast<short>(last));
  if (container_ != nullptr) container_->NotifySafe(notify::kPlugsChanged, this);
}

void CTabBox::PopulateVisual(CVisualOb* visual) {
  // Rebuilding tells the panel to re-open this box's frame, which would
  // populate it again.
  if (populating_) return;
  populating_ = true;
  RebuildTabs();
  populating_ = false;
  // The hooks come after the rebuild, so they find the current tab names, and after the flag is
  // cleared.
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) hooks->PopulateTabBox(this, visual);
}

// Deleting the box keeps its page objects and hands them back to the panel. Their rectangles count
// from the box's corner, so each is shifted by it: an object at (10, 20) in a box at (100, 50)
// lands at (110, 70).
void CTabBox::Delete() {
  const CRect box = GetRect(kPanelView);
  // Works on a copy, because the notices sent in the loop could change pages_.
  const std::vector<page_object> pages = pages_;
  for (const page_object& p : pages) {
    CRect r = p.object->GetRect(kPanelView);
    r.OffsetRect(box.left, box.top);
    p.object->SetRect(kPanelView, r);
    // Announces the object as a new child, so that the container's observers can show it outside
    // the box.
    if (container_ != nullptr) container_->NotifySafe(notify::kChildAdded, p.object);
  }
  // The listeners go before the base class deletes the box, while the page objects are still
  // known.
  StopObserving();
  CUG::Delete();
}
