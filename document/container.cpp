// CContainer: children, records at every format version, linking of a
// loaded tree, views, options and programs.
#include "document/container.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "document/control.h"
#include "document/document_services.h"
#include "document/extra_parameters.h"
#include "document/iterators.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "document/visual_hooks.h"
#include "engine/conversion.h"
#include "engine/document_version.h"
#include "engine/ug_container.h"
#include "params/feature_rows.h"
#include "params/patch_manager.h"
#include "params/vst_parameter.h"
#include "platform/win/message_sink.h"
#include "registry/module_registry.h"

// The class list registers containers as kinds of CUG (the stored class
// table says so); CUG_with_patches is a C++ base only.
IMPLEMENT_SERIAL(CContainer, CUG, VERSIONABLE_SCHEMA | 95)

CContainer::CContainer() { AddExtraParameters(); }

CContainer::CContainer(Module_Info* type) : CUG_with_patches(type) { AddExtraParameters(); }

// Both constructors come here. The list owns the three parameters; the two raw pointers are
// shortcuts into it and are valid while the list keeps them.
void CContainer::AddExtraParameters() {
  AppendExtraParameter(std::make_unique<parameter_cug_xtra>(this, parameter_cug_xtra::kSkin));
  auto program = std::make_unique<parameter_cug_xtra>(this, parameter_cug_xtra::kProgram);
  program_parameter_ = program.get();
  AppendExtraParameter(std::move(program));
  auto name = std::make_unique<parameter_cug_xtra>(this, parameter_cug_xtra::kProgramName);
  program_name_parameter_ = name.get();
  AppendExtraParameter(std::move(name));
}

// Takes ownership and replaces any earlier memory. Passing null makes GetProgramMemory fall back
// to the outer container's.
void CContainer::SetOwnProgramMemory(std::unique_ptr<ProgramMemory> memory) {
  programs_ = std::move(memory);
  if (programs_ && programs_->GetPatchManager()) programs_->GetPatchManager()->SetOwner(this);
}

// Works on the nearest memory outwards, so a container without its own returns the manager of an
// enclosing one.
CPatchManager* CContainer::GetPatchManager() {
  ProgramMemory* memory = GetProgramMemory();
  return memory ? memory->GetPatchManager() : nullptr;
}

CContainer::~CContainer() {
  // Teardown follows the dependencies: wires, then the other children, then unused loaded objects,
  // then patch memory, and last the extra parameters and features.
  tearing_down_ = true;
  DetachAll(16);
  // Wires first, so that no wire outlives the plugs it joins.
  for (auto it = children_.begin(); it != children_.end();) {
    if (CLine2* wire = DYNAMIC_DOWNCAST(CLine2, *it)) {
      // The wire leaves the list before it is deleted, so the list holds no dangling pointer while
      // its destructor runs.
      it = children_.erase(it);
      wire->SetContainer(nullptr);
      delete wire;
    } else {
      ++it;
    }
  }
  while (!children_.empty()) {
    CDocOb* child = children_.back();
    children_.pop_back();
    child->SetContainer(nullptr);
    delete child;
  }
  for (CObject* o : dropped_) delete o;
  dropped_.clear();
  // The patch memory's parameters go before the features they watch.
  programs_.reset();
  // Both point into extra_parameters_, so they are cleared before that list is.
  program_parameter_ = program_name_parameter_ = nullptr;
  extra_parameters_.clear();
  ignore_program_change_.DetachAll();
  controls_on_module_.DetachAll();
  controls_on_parent_.DetachAll();
}

// Loading.

void CContainer::Serialize(CArchive& ar) {
  // One routine both stores and loads, so the order of the fields is the format. Each version test
  // has to give the same answer in both directions, or the fields after it would be read from the
  // wrong position.
  CUG::Serialize(ar);
  const int version = GetDocumentVersion();
  const bool loading = ar.IsLoading();
  // The oldest layout is a counted list of children with no patch manager ahead of it.
  if (version <= 9) {
    if (loading)
      ReadLegacyObjectList(ar);
    else
      StoreChildren(ar, true);
  } else {
    if (version > 95269) {
      if (!loading) {
        ar.WriteObject(programs_ ? programs_->GetPatchManager() : nullptr);
      } else if (CPatchManager* manager = ar.ReadOwned<CPatchManager>(this)) {
        try {
          SetOwnProgramMemory(std::make_unique<PatchManagerMemory>(manager));
        } catch (...) {
          delete manager;
          throw;
        }
      }
    }
    // Versions below 95321 put a count in front of the children; from 95321 on, a null object ends
    // the list instead.
    const bool counted = version < 95321;
    if (!loading) {
      if (counted) ar << static_cast<int>(children_.size());
      StoreChildren(ar, false);
      if (!counted) ar.WriteObject(nullptr);
    } else {
      int count = 0;
      if (counted) ar >> count;
      // Without a count the loop runs until the null object. In a counted list a null object ends
      // the reading early too.
      for (int read = 0; !counted || read < count; ++read) {
        CObject* object = ar.ReadObject(nullptr);
        if (object == nullptr) break;
        // Files below version 45 may hold wires of the older CLine class, which are converted on
        // the way in.
        AdoptLoadedChild(ar, object, version < 45);
      }
    }
  }
  if (version > 94950) ar.Transfer(panel_rect_);
  ar.Transfer(panel_window_rect_);
  ar.Transfer(structure_window_rect_);
  if (version > 27) ar.Transfer(panel_offset_).Transfer(structure_offset_);
  if (version > 8) ar.Transfer(open_views_);
  // Set first because files up to version 47 carry no skin name; later ones overwrite it on the
  // next line.
  if (loading) skin_name_ = "default";
  if (version > 47) ar.Transfer(skin_name_);
  if (loading) NotifySafe(notify::kSkinChanged);
  // Versions 50 to 95269 keep program names here, and 95270 onwards store the patch manager above,
  // so no version writes both.
  if (version > 49 && version < 95270) {
    CStringArray names;
    int current = 0;
    if (!loading && programs_) {
      int named = 0;
      // Finds one past the last named program. With names at 0 and 4, named is 5 and the blanks
      // between are stored too, which keeps each name at its index.
      for (int i = 0; i < kProgramCount; ++i)
        if (!programs_->GetProgramName(i).IsEmpty()) named = i + 1;
      for (int i = 0; i < named; ++i) names.Add(programs_->GetProgramName(i));
      current = programs_->GetProgram();
    }
    names.Serialize(ar);
    ar.Transfer(current);
    if (loading) {
      if (!programs_) SetOwnProgramMemory(std::make_unique<PatchManagerMemory>());
      for (int i = 0; i < names.GetSize() && i < kProgramCount; ++i)
        programs_->SetProgramName(i, names[i]);
      programs_->SetProgram(current);  // refused when outside 0..127
    }
  }
  if (version > 94950) ar.Transfer(spare_pins_hidden_);
  // Files below 94811 get the registry's "Container" type in place of the one they loaded,
  // provided the registry has it.
  if (loading && version < 94811) {
    if (Module_Info* type = GetModuleRegistry().FindModule("Container")) module_type_ = type;
  }
}

void CContainer::StoreChildren(CArchive& ar, bool counted) {
  // Loading puts every child but a wire in front, so those are stored last
  // to first: the list reads back in the order it has now.
  if (counted) ar.WriteCount(static_cast<DWORD>(children_.size()));
  // For children A, B, w1, w2 the file gets B, A, w1, w2. Loading puts B in front, then A before
  // it, and appends the wires, which restores A, B, w1, w2.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (DYNAMIC_DOWNCAST(CLine2, *it) == nullptr) ar.WriteObject(*it);
  for (CDocOb* child : children_)
    if (DYNAMIC_DOWNCAST(CLine2, child) != nullptr) ar.WriteObject(child);
}

void CContainer::ReadLegacyObjectList(CArchive& ar) {
  const DWORD count = ar.ReadCount();
  for (DWORD i = 0; i < count; ++i) {
    CObject* object = ar.ReadObject(nullptr);
    // A null entry is skipped here, since the count alone ends this list.
    if (object == nullptr) continue;
    AdoptLoadedChild(ar, object, true);
  }
}

// Takes over one loaded object. An old wire is replaced by a CLine2 built from it, a document
// object becomes a child, and anything else waits in dropped_ until LinkLoadedTree or the
// destructor deletes it.
void CContainer::AdoptLoadedChild(CArchive& ar, CObject* object, bool convert_legacy_wires) {
  ar.ClaimObject(object, this);
  if (CLine* legacy = DYNAMIC_DOWNCAST(CLine, object); legacy != nullptr && convert_legacy_wires) {
    auto* wire = new CLine2(legacy);
    delete legacy;
    AddChild(wire);
  } else if (CDocOb* child = DYNAMIC_DOWNCAST(CDocOb, object)) {
    AddChild(child);
  } else {
    dropped_.push_back(object);
  }
}

namespace {

// Walks the tree depth first. A sub-container's own plugs are added by the recursive call, so its
// branch must not add them as well.
void CollectPlugs(CContainer* c, std::vector<CPlug2*>& out) {
  for (CPlug2* p : c->Plugs()) out.push_back(p);
  for (CDocOb* child : c->Children()) {
    if (CContainer* sub = DYNAMIC_DOWNCAST(CContainer, child)) {
      CollectPlugs(sub, out);
    } else if (CUG* m = DYNAMIC_DOWNCAST(CUG, child)) {
      for (CPlug2* p : m->Plugs()) out.push_back(p);
    }
  }
}

// Throwing abandons the load: ReadTree holds the root in a unique_ptr, so the partly linked tree
// is destroyed on the way out.
[[noreturn]] void Refuse(const char* what) {
  throw CArchiveException(CArchiveException::badIndex, what);
}

// Compared by address only: a plug that no module took may be gone.
void CheckPatchParameterPlugs(CContainer* c, const std::set<const PatchPlug*>& in_tree) {
  // Asks for the container's own memory, not the inherited one, so a manager is checked at the
  // container that holds it.
  ProgramMemory* memory = c->GetOwnProgramMemory();
  if (CPatchManager* manager = memory ? memory->GetPatchManager() : nullptr) {
    for (auto& [handle, parameter] : manager->Parameters()) {
      const PatchPlug* plug = parameter->GetPlug();
      if (plug != nullptr && in_tree.count(plug) == 0)
        Refuse("a patch parameter names a plug outside the document");
    }
  }
  for (CDocOb* child : c->Children())
    if (CContainer* sub = DYNAMIC_DOWNCAST(CContainer, child))
      CheckPatchParameterPlugs(sub, in_tree);
}

}  // namespace

// Joins the wires of this level to their plugs, then recurses. It checks the loaded ends, indexes
// the wires by plug, notes which plugs already hold which wire, and lets every plug adopt what is
// missing. The sorted index spares a scan of all wires for each plug.
void CContainer::LinkWires(std::vector<CPlug2*>& all_plugs) {
  std::unordered_set<CPlug2*> own;  // plugs of the modules of this level
  std::vector<CUG*> modules = Modules();
  for (CUG* m : modules)
    for (CPlug2* p : m->Plugs()) own.insert(p);
  std::vector<CLine2*> wires;
  for (CDocOb* child : children_) {
    CLine2* wire = DYNAMIC_DOWNCAST(CLine2, child);
    if (wire == nullptr) continue;
    // A null from plug means the wire still has just the ends read from the file. Both must be
    // different plugs of modules at this level before they are linked.
    if (wire->GetFrom() == nullptr) {
      CPlug2* from = wire->LoadedFrom();
      CPlug2* to = wire->LoadedTo();
      if (from == nullptr || to == nullptr || from == to || own.count(from) == 0 ||
          own.count(to) == 0)
        Refuse("a wire joins a plug that is not in its container");
      wire->LinkLoadedEnds();
    }
    wires.push_back(wire);
  }
  // The wires by index, and (plug, wire index) for each end, sorted: a
  // plug's wires in the container's order, found without visiting the rest.
  std::unordered_map<CLine2*, size_t> index;
  index.reserve(wires.size());
  std::vector<std::pair<CPlug2*, size_t>> ends;
  ends.reserve(2 * wires.size());
  for (size_t i = 0; i < wires.size(); ++i) {
    CLine2* w = wires[i];
    // emplace leaves the first index in place and reports false for a repeat, so a wire adds its
    // ends once.
    if (!index.emplace(w, i).second) continue;  // listed twice: the first counts
    ends.emplace_back(w->GetFrom(), i);
    if (w->GetTo() != w->GetFrom()) ends.emplace_back(w->GetTo(), i);
  }
  auto by_plug = [](const std::pair<CPlug2*, size_t>& a, const std::pair<CPlug2*, size_t>& b) {
    // std::less gives a total order over unrelated pointers, which the built-in comparison does
    // not promise and the sort needs.
    if (a.first != b.first) return std::less<CPlug2*>()(a.first, b.first);
    return a.second < b.second;
  };
  std::sort(ends.begin(), ends.end(), by_plug);
  // Which ends already hold each wire: 1 its from plug, 2 its to plug.
  std::vector<uint8_t> held(wires.size(), 0);
  auto end_bits = [](const CLine2* w, const CPlug2* p) {
    // A wire leaving p gives 1, one arriving gives 2, and one with both ends on p gives 3.
    return static_cast<uint8_t>((w->GetFrom() == p ? 1 : 0) | (w->GetTo() == p ? 2 : 0));
  };
  // Plugs may already list some wires, and recording those first keeps adopt from adding them
  // again.
  for (CUG* m : modules)
    for (CPlug2* p : m->Plugs())
      for (CLine2* w : p->Wires()) {
        auto it = index.find(w);
        if (it != index.end()) held[it->second] |= end_bits(w, p);
      }
  // Adopts a wire of this container that joins p, once.
  auto adopt = [&](CPlug2* p, size_t i) {
    const uint8_t bits = end_bits(wires[i], p);
    // Skips when every end at p is already held. If held is 2 and p is the from plug, bits is 1,
    // so p adopts the wire and held becomes 3.
    if ((held[i] & bits) == bits) return;
    held[i] |= bits;
    p->AdoptLinkedWire(wires[i]);
  };
  for (CUG* m : modules) {
    for (CPlug2* p : m->Plugs()) {
      // Wires the plug itself listed are adopted first, in its stored order; wires it did not list
      // follow in the container's order. The list is copied because the original is cleared before
      // the loop.
      std::vector<CLine2*> listed = p->LoadedWires();
      p->ClearLoadedWires();
      for (CLine2* w : listed) {
        // The address is looked up before w is dereferenced: a pointer that is no wire of this
        // level fails the first test, and the rest of the condition is not evaluated.
        auto it = index.find(w);
        if (it == index.end() || (w->GetFrom() != p && w->GetTo() != p))
          Refuse("a plug lists a wire that does not join it");
        adopt(p, it->second);
      }
      // Index 0 is the lowest possible second value, so the search lands on p's first entry, and
      // the loop stops at the next plug's.
      auto first =
          std::lower_bound(ends.begin(), ends.end(), std::pair<CPlug2*, size_t>(p, 0), by_plug);
      for (auto it = first; it != ends.end() && it->first == p; ++it) adopt(p, it->second);
    }
  }
  for (CUG* m : modules)
    if (CContainer* sub = DYNAMIC_DOWNCAST(CContainer, m)) sub->LinkWires(all_plugs);
}

// Turns the pointers read from the file into a checked tree. Wires are linked first, then
// container-plug partners, then the patch parameters' plugs are verified; objects that found no
// place are deleted last.
void CContainer::LinkLoadedTree() {
  std::vector<CPlug2*> all;
  CollectPlugs(this, all);
  // The root's own plugs have no level above to be wired on.
  for (CPlug2* p : Plugs()) {
    if (container_ == nullptr && !p->LoadedWires().empty())
      Refuse("a plug of the top container lists wires");
  }
  LinkWires(all);
  // Container-plug partners: kept only when both plugs are in the tree and
  // name each other.
  const std::set<CPlug2*> in_tree(all.begin(), all.end());
  std::vector<std::pair<CPlugIO2*, CPlugIO2*>> pairs;
  for (CPlug2* p : all) {
    CPlugIO2* io = DYNAMIC_DOWNCAST(CPlugIO2, p);
    if (io == nullptr || io->LoadedPartner() == nullptr) continue;
    CPlugIO2* partner = io->LoadedPartner();
    // The partner's address must be found in the tree before the pointer is followed below.
    if (in_tree.count(partner) == 0)
      Refuse("a container plug names a partner outside the document");
    // A one-sided claim is ignored without refusing the file. A mutual pair is collected twice, as
    // (a, b) and (b, a), and setting it twice gives the same result.
    if (partner != io && partner->LoadedPartner() == io) pairs.emplace_back(io, partner);
  }
  // Partners are set after the collecting loop, so that every comparison there sees the links as
  // loaded.
  for (auto& [a, b] : pairs) {
    a->SetPartner(b);
    b->SetPartner(a);
  }
  for (CPlug2* p : all)
    if (CPlugIO2* io = DYNAMIC_DOWNCAST(CPlugIO2, p)) io->ClearLoadedPartner();
  // Patch parameters keep programs for plugs of this tree only.
  const std::set<const PatchPlug*> patch_plugs(all.begin(), all.end());
  // Verifies that each patch manager's parameters name plugs of this tree, or none.
  CheckPatchParameterPlugs(this, patch_plugs);
  for (CObject* o : dropped_) delete o;
  dropped_.clear();
}

// Reads, links and initialises a whole document, in that order: Init runs once containers, wires
// and partners are in place. It returns a complete tree or throws.
std::unique_ptr<CContainer> CContainer::ReadTree(CArchive& ar) {
  std::unique_ptr<CContainer> root(ar.ReadOwned<CContainer>(nullptr));
  if (!root) throw CArchiveException(CArchiveException::badClass, "no top container");
  ar.Close();
  root->AttachToContainer(nullptr);
  root->LinkLoadedTree();
  root->Init(true);
  return root;
}

// Tree.

void CContainer::AttachToContainer(CContainer* outer) {
  // The container is set before the children are visited, so a child that looks outwards from its
  // own AttachToContainer finds the chain above it complete.
  SetContainer(outer);
  if (CPatchManager* own = programs_ ? programs_->GetPatchManager() : nullptr) own->SetOwner(this);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->AttachToContainer(this);
}

void CContainer::Init(bool loaded) {
  // The top container and one holding a Patch Select module get their own program memory. Others
  // keep none and use the nearest enclosing one.
  if ((container_ == nullptr || HasPatchSelect()) && !programs_)
    SetOwnProgramMemory(std::make_unique<PatchManagerMemory>());
  // Keeps OnFeatureChange from sending title notifications to the outer container while CUG::Init
  // runs.
  initialising_ = true;
  CUG::Init(loaded);
  initialising_ = false;
  // A new container needs its feature plugs and stops here; the children are initialised on the
  // loaded path.
  if (!loaded) {
    CreateFeaturePlugs();
    return;
  }
  if (CPlug2* spare = FindPlug("Spare")) spare->SetHidden(spare_pins_hidden_);
  // A copy, so a child whose Init adds to or removes from children_ does not disturb the loop.
  const std::vector<CDocOb*> children(children_.begin(), children_.end());
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->Init(true);
}

void CContainer::Broadcast(int code) {
  // Iterates a copy, so a child's handler may change the list.
  for (CDocOb* child : std::vector<CDocOb*>(children_.begin(), children_.end()))
    child->Broadcast(code);
}

DocumentServices* CContainer::GetDocument() {
  // A pointer set on this container wins; otherwise the search goes outwards and ends in null at a
  // top container without one.
  if (document_ != nullptr) return document_;
  return container_ != nullptr ? container_->GetDocument() : nullptr;
}

void CContainer::AddChild(CDocOb* object) {
  // Wires go to the back and everything else to the front. StoreChildren depends on this when it
  // picks its storing order.
  if (DYNAMIC_DOWNCAST(CLine2, object) != nullptr)
    children_.push_back(object);
  else
    children_.push_front(object);
}

// The interactive way in: it notes the edit, sets the container and notifies observers. AddChild
// does none of these, which is why loading uses it.
void CContainer::AddChildNotify(CDocOb* object) {
  NoteEdit(CString("Add"));
  AddChild(object);
  object->SetContainer(this);
  NotifySafe(notify::kChildAdded, object);
}

CLine2* CContainer::CreateWire(CPlug2* from, CPlug2* to) {
  auto* wire = new CLine2(from, to);
  AddChildNotify(wire);
  return wire;
}

// Unlinks without deleting, so the object remains the caller's to keep or delete. An object that
// is not in the list is detached and nothing else happens.
void CContainer::RemoveChild(CDocOb* object) {
  object->DetachAll(16);
  auto it = std::find(children_.begin(), children_.end(), object);
  if (it != children_.end()) children_.erase(it);
}

std::vector<CUG*> CContainer::Modules() const {
  std::vector<CUG*> out;
  for (CDocOb* child : children_)
    if (CUG* m = DYNAMIC_DOWNCAST(CUG, child)) out.push_back(m);
  return out;
}

// Returns the first module with type flag 4, so repeated calls give the same one. If there is
// none, it creates one, placed in the tree before Init so that it can reach its container, and
// moved 20 units right and down. Null means the type could not be created.
CUG* CContainer::GetOrCreateIOModule() {
  for (CUG* m : Modules())
    if (m->GetTypeFlags() & 4) return m;
  CUG* io = DYNAMIC_DOWNCAST(CUG, CreateChildByTypeId("IO Mod"));
  if (io == nullptr) return nullptr;
  AddChild(io);
  io->SetContainer(this);
  NotifySafe(notify::kChildAdded, io);
  io->Init(false);
  CRect r = io->GetRect(kStructureView);
  io->SetRect(kStructureView, CRect(r.left + 20, r.top + 20, r.right + 20, r.bottom + 20));
  return io;
}

bool CContainer::HasPatchSelect() {
  Module_Info* patch_select = GetModuleRegistry().FindModule("Patch Select");
  // Without this test, a child whose type is null would compare equal to a type that is not
  // registered.
  if (patch_select == nullptr) return false;
  for (CDocOb* child : children_)
    if (child->GetModuleType() == patch_select) return true;
  return false;
}

bool CContainer::ProgramsReachPatchSelect() {
  // Walks outwards. Patch Select is tested before the ignore option, so a container that ignores
  // outer changes still counts when it holds a Patch Select itself.
  for (CContainer* c = this; c != nullptr; c = c->GetContainer()) {
    if (c->HasPatchSelect()) return true;
    if (c->IgnoresProgramChange()) return false;
  }
  return false;
}

bool CContainer::FollowsOuterPrograms() { return container_ != nullptr && !IgnoresProgramChange(); }

// Views and options.

CRect CContainer::GetViewWindowRect(int view) {
  if (view == kPanelView) return panel_window_rect_;
  if (view == kStructureView) return structure_window_rect_;
  return CRect(0, 0, 0, 0);
}

void CContainer::SetViewWindowRect(int view, const CRect& rect) {
  // A view other than the panel falls to the structure rectangle here, while the getter returns an
  // empty one for unknown views.
  if (view == kPanelView)
    panel_window_rect_ = rect;
  else
    structure_window_rect_ = rect;
  SetModifiedFlag();
}

void CContainer::DecoratePanel(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) hooks->DecorateContainer(this, visual);
}

CVisualOb* CContainer::CreateVisual(int view) {
  if (view != kPanelView) return CUG::CreateVisual(view);
  // A container shows a frame on its parent's panel when "Controls on Parent" is on and panel
  // hooks are installed; otherwise the result is null.
  if (!ControlsOnParent()) return nullptr;
  PanelVisualHooks* hooks = GetPanelVisualHooks();
  return hooks != nullptr ? hooks->CreateFrame(this) : nullptr;
}

void CContainer::PopulateVisual(CVisualOb* visual) {
  if (PanelVisualHooks* hooks = GetPanelVisualHooks()) hooks->PopulateContainerGroup(this, visual);
}

CPoint CContainer::GetViewOffset(int view) {
  if (view == kPanelView) return panel_offset_;
  if (view == kStructureView) return structure_offset_;
  return CPoint(0, 0);
}

void CContainer::SetViewOffset(int view, int x, int y) {
  if (view == kPanelView)
    panel_offset_ = CPoint(x, y);
  else
    structure_offset_ = CPoint(x, y);
}

CRect CContainer::GetRect(int view) {
  return view == kPanelView ? panel_rect_ : CUG::GetRect(view);
}

void CContainer::SetRect(int view, const CRect& rect) {
  if (view != kPanelView) {
    CUG::SetRect(view, rect);
    return;
  }
  // An unchanged rectangle sends no notification, so observers that set the same value again cause
  // no further round.
  if (rect == panel_rect_) return;
  panel_rect_ = rect;
  NotifySafe(notify::kRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(kPanelView)));
}

void CContainer::OpenStructure() {
  if (DocumentServices* doc = GetDocument()) doc->OpenView(this, kStructureView, GetTitle(), -1);
}

void CContainer::DeselectOthers(bool selected, CDocOb* keep) {
  for (CDocOb* child : std::vector<CDocOb*>(children_.begin(), children_.end()))
    if (child != keep) child->SetSelected(selected, false);
}

bool CContainer::IsInSelection() {
  return container_ != nullptr ? container_->IsInSelection() : selected_;
}

void CContainer::SetSkinName(const CString& name) {
  skin_name_ = name;
  NotifySafe(notify::kSkinChanged);
}

bool CContainer::GetFeatureInfo(int index, feature_info& info) {
  // In index order: kFeatureControlsOnParent, kFeatureControlsOnModule,
  // kFeatureIgnoreProgramChange.
  static const feature_row kRows[] = {
      {"Controls on Parent", datatype::kBool, "", FeatureVariable<&CContainer::controls_on_parent_>,
       0, 0x1000},
      {"Controls on Module", datatype::kBool, "", FeatureVariable<&CContainer::controls_on_module_>,
       0, 0x2000},
      {"Ignore Program Change", datatype::kBool, "",
       FeatureVariable<&CContainer::ignore_program_change_>, 0, 0x2000},
  };
  return FeatureFromRows(kRows, *this, index, info);
}

void CContainer::OnFeatureChange(generic_variable* variable) {
  if (variable == &controls_on_parent_ || variable == &controls_on_module_) {
    // These two options affect how the outer container shows this one, so the notification goes
    // there, and not during Init.
    if (!initialising_ && container_ != nullptr)
      container_->NotifySafe(notify::kChildTitleChanged, this);
  } else if (variable == &ignore_program_change_) {
    DocumentServices* doc = GetDocument();
    // Starts a running engine again so that it picks up the changed option; a stopped one is left
    // alone.
    if (doc != nullptr && doc->IsSoundEngineRunning()) doc->StartSoundEngine();
  } else {
    CUG_with_patches::OnFeatureChange(variable);
  }
}

// Gathers the parameters up front: plug parameters, then the extra ones, then those found inside.
// The iterator walks that fixed list, so its order does not shift, but it holds plain pointers
// that must outlive its use.
std::unique_ptr<ParameterIterator> CContainer::CreateParameterIterator() {
  std::vector<generic_parameter*> items;
  AppendPlugParameters(this, items);
  for (auto& p : ExtraParameters()) items.push_back(p.get());
  it_parameter_container inside(this);
  for (inside.First(); !inside.IsDone(); inside.Next()) items.push_back(inside.CurrentItem());
  return std::make_unique<VectorParameterIterator>(std::move(items));
}

// Programs.

ProgramMemory* CContainer::GetProgramMemory() {
  // Own memory first, then the nearest enclosing container's. Null at the top means no programs,
  // which the callers below test for.
  if (programs_) return programs_.get();
  return container_ != nullptr ? container_->GetProgramMemory() : nullptr;
}

int CContainer::GetCurrentPatch() {
  ProgramMemory* memory = GetProgramMemory();
  return memory ? memory->GetProgram() : 0;
}

CString CContainer::GetProgramName(int index) {
  ProgramMemory* memory = GetProgramMemory();
  return memory ? memory->GetProgramName(index) : CString();
}

// Changes the program of the nearest memory, then tells its users: the program parameter, the
// name, the modules and finally the engine. The memory comes first so that they read the new
// program. An invalid number changes nothing.
void CContainer::SetProgram(int program) {
  if (!ProgramMemory::IsValidProgram(program)) return;
  if (ProgramMemory* memory = GetProgramMemory()) memory->SetProgram(program);
  if (program_parameter_) program_parameter_->NotifyValueChanged();
  OnProgramsChanged();
  // A sub-container reaches SetProgram again through its own OnProgramChange, unless it ignores
  // program changes, and so the change travels down the tree.
  for (CUG* m : Modules()) m->OnProgramChange(program);
  NotifyProgramChange();
  // One message to the DSP container that serves the programs: its panel
  // controls recall their own stored values on the audio thread.
  if (dsp_ != nullptr)
    if (auto* owner = dynamic_cast<ug_container*>(dsp_->PatchContainer()))
      owner->SendNotify(ug_container::kNotifyProgramChange, program);
}

void CContainer::OnCommand(int command) {
  if (command < kCmdProgramFirst || command > kCmdProgramLast) return;
  const int program = command - kCmdProgramFirst;
  // Programs past the shown count are refused even when the command is in range. Command
  // kCmdProgramFirst + 5 sets the parameter to "5" when more than five programs are shown.
  if (program >= shown_programs_ || program_parameter_ == nullptr) return;
  CString number;
  number.Format("%d", program);
  program_parameter_->SetValueText(number);
}

void CContainer::SetShownProgramCount(int count) {
  // At least one program stays shown: 0 becomes 1, and a count above kProgramCount becomes
  // kProgramCount.
  shown_programs_ = std::clamp(count, 1, kProgramCount);
}

void CContainer::OnProgramChange(int program) {
  if (FollowsOuterPrograms()) SetProgram(program);
}

void CContainer::OnProgramsChanged() {
  NotifyProgramChange();
  if (program_name_parameter_) program_name_parameter_->NotifyValueChanged();
}

// Index -1 stands for the current program, as it does in SetCurrentProgramName.
CString CContainer::GetCurrentProgramName() { return GetProgramName(-1); }

void CContainer::SetCurrentProgramName(const CString& name) {
  if (ProgramMemory* memory = GetProgramMemory()) memory->SetProgramName(-1, name);
  NotifyProgramChange();
}

void CContainer::SetProgramNameAt(int index, const CString& name) {
  ProgramMemory* memory = GetProgramMemory();
  if (memory == nullptr || !memory->SetProgramName(index, name)) return;
  // Renaming another program leaves the current name as it was, so the two parameters are told
  // just for the current one.
  if (index == memory->GetProgram()) {
    if (program_parameter_) program_parameter_->NotifyValueChanged();
    if (program_name_parameter_) program_name_parameter_->NotifyValueChanged();
  }
}

void CContainer::CopyProgram(int first, int last) {
  // The range is trimmed to the existing programs: -2 to 3 becomes 0 to 3, and a range that ends
  // up empty does nothing.
  first = std::max(first, 0);
  last = std::min(last, kProgramCount - 1);
  if (first > last) return;
  // Read before the loop, which may rename the current program when it lies in the range. With the
  // name "Pad", copying to 3 and 4 gives "(Copy 1) Pad" and "(Copy 2) Pad".
  const CString name = GetCurrentProgramName();
  for (int i = first, k = 1; i <= last; ++i, ++k) {
    CString copy;
    copy.Format("(Copy %d) %s", k, name.GetString());
    SetProgramNameAt(i, copy);
  }
  // Values live in two places: controls at every depth copy their own, and the program memory
  // copies its parameters' values last.
  const int current = GetCurrentPatch();
  it_imbedded_doc_ob_recursive it(this);
  for (it.First(); !it.IsDone(); it.Next()) {
    if (CControl* control = DYNAMIC_DOWNCAST(CControl, it.CurrentItem()))
      control->CopyPatchValue(current, first, last);
  }
  if (ProgramMemory* memory = GetProgramMemory()) memory->CopyProgram(first, last);
}

int32_t CContainer::GetUniqueID() {
  DocumentServices* doc = GetDocument();
  return doc ? StringToFourCC(doc->GetIdText().view()) : 0;
}

// Patch memory owner, host chunk and host parameters.

MvAudioMaster* CContainer::GetRunningAudioMaster() {
  return dsp_ != nullptr ? dsp_->AudioMaster() : nullptr;
}

// Inserts each parameter into a list kept in order, inputs before outputs and by name within each
// kind. The list passed in must already have this order.
void CContainer::InsertParametersSorted(std::vector<generic_parameter*>& list) {
  it_parameter_container it(this);
  for (it.First(); !it.IsDone(); it.Next()) {
    generic_parameter* p = it.CurrentItem();
    const bool output = p->IsOutput();
    const std::string name = p->GetName().str();
    // Before the first entry of its kind with a greater name.
    auto pos = std::find_if(list.begin(), list.end(), [&](generic_parameter* q) {
      const bool q_output = q->IsOutput();
      // A new input stops at the first output; a new output passes over the inputs. Equal names do
      // not stop the search, so a second "Gain" lands after the first.
      if (q_output != output) return q_output;  // outputs come after inputs
      return q->GetName().str() > name;
    });
    list.insert(pos, p);
  }
}

std::vector<generic_parameter*> CContainer::GetSortedParameters() {
  std::vector<generic_parameter*> list;
  InsertParametersSorted(list);
  return list;
}

void CContainer::ShowMessage(const CString& text) { ShowUserMessage(text.view()); }

// The returned pointer leads into chunk_buffer_, which this object owns, so it holds until the
// next call or the container's end. Without a patch manager the size is 0 and the pointer null.
size_t CContainer::GetChunk(const uint8_t** data, bool program) {
  chunk_buffer_.clear();
  if (data != nullptr) *data = nullptr;
  CPatchManager* manager = GetPatchManager();
  if (manager == nullptr) return 0;
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    manager->ExportBank(ar, program);
    // Closing flushes the archive's buffer into the file, which must happen before Detach takes
    // the bytes.
    ar.Close();
  }
  chunk_buffer_ = file.Detach();
  if (data != nullptr) *data = chunk_buffer_.data();
  return chunk_buffer_.size();
}

// Returns 0 on success and -1 when there is no patch manager or the import is refused, in which
// case the user gets the reason.
int CContainer::SetChunk(const uint8_t* data, size_t size, bool program) {
  CPatchManager* manager = GetPatchManager();
  if (manager == nullptr) return -1;
  std::string problem;
  // Stays -1 when the data names no program, and then the current one is kept.
  int stored_program = -1;
  if (!manager->ImportChunk(data, size, program, &problem, &stored_program)) {
    ShowMessage(CString("Program data not loaded (" + problem + "); nothing was changed."));
    return -1;
  }
  OnProgramsChanged();
  // A bank brings back the program it was saved on, when its users see that
  // program; else it loads as a bank without the field does.
  if (stored_program >= 0 && stored_program < shown_programs_) SetProgram(stored_program);
  return 0;
}

void CContainer::AppendHostParameters(std::vector<vst_parameter*>& list) {
  it_parameter_container it(this);
  // The entries are made with new and handed over as raw pointers, so whoever receives the list
  // must delete them.
  for (it.First(); !it.IsDone(); it.Next()) list.push_back(new param_info(it.CurrentItem()));
}

// Collects the patch manager's parameters and then those of this container, sorts the two
// together, and appends them to the caller's list without moving what it already holds.
void CContainer::CreateVstParameters(std::vector<vst_parameter*>& list) {
  std::vector<vst_parameter*> collected;
  if (CPatchManager* manager = GetPatchManager()) manager->CreateVstParameters(collected);
  AppendHostParameters(collected);
  // Insertion keeps equal entries in collection order.
  std::vector<std::pair<bool, std::string>> keys;
  std::vector<vst_parameter*> sorted;
  for (vst_parameter* v : collected) {
    if (v == nullptr) continue;
    CString name;
    v->GetName(name);
    // false sorts before true, so inputs precede outputs, and names decide within each kind.
    std::pair<bool, std::string> key{v->IsOutput(), name.str()};
    // The position after equal keys keeps duplicates in collection order. keys and sorted stay
    // parallel: a key going in at 2 puts its parameter at 2.
    const auto at = std::upper_bound(keys.begin(), keys.end(), key);
    // Goes before keys.insert, which may invalidate the iterator this offset is computed from.
    sorted.insert(sorted.begin() + (at - keys.begin()), v);
    keys.insert(at, std::move(key));
  }
  list.insert(list.end(), sorted.begin(), sorted.end());
}
