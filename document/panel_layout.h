// Panel layout objects of a container's panel (document halves; their
// visuals come with the panel framework):
//   CPanelBox         the group box of old documents (a legacy graphic
//                     object with a title);
//   CPanelBox2        "Panel Group": a titled frame around controls;
//   CPortal           "Sub Panel": shows the panel of a sibling container
//                     (or hosted plug-in) found by its title;
//   control_ob_base   panel-only modules with their own panel rectangle;
//   control_group_ob  "Control Group": owns a list of panel-only objects;
//   CTabBox           "Paged Group": pages of panel objects, one shown.
// Object references read from documents that these objects do not own are
// observed only after the whole tree loaded (Init), so a failed load never
// touches them. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "document/line.h"
#include "document/ug.h"

class CPanelBox : public CGraphicObject {
  DECLARE_SERIAL(CPanelBox)
 public:
  void Serialize(CArchive& ar) override;
  const CString& GetTitle() const { return title_; }

 private:
  CString title_;
};

class CPanelBox2 : public CDocOb {
  DECLARE_SERIAL(CPanelBox2)
 public:
  CPanelBox2();
  explicit CPanelBox2(Module_Info* type);
  ~CPanelBox2() override;

  void Serialize(CArchive& ar) override;
  bool HasPanelView() override { return true; }
  // The framed group on the panel; nothing in other views.
  CVisualOb* CreateVisual(int view) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  CString GetTitle() override { return title_; }
  void SetTitle(const CString& title) override;
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;

 private:
  CString title_{"Group"};
  CRect panel_rect_{0, 0, 200, 150};
  std::unique_ptr<generic_parameter> title_parameter_;
};

class CPortal : public CDocOb {
  DECLARE_SERIAL(CPortal)
 public:
  static constexpr int kScrollAuto = 0;
  static constexpr int kScrollOldDocument = 3;

  CPortal();
  explicit CPortal(Module_Info* type);
  ~CPortal() override;

  void Serialize(CArchive& ar) override;
  bool HasPanelView() override { return true; }
  // The window onto the target's panel; nothing in other views.
  CVisualOb* CreateVisual(int view) override;
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  CString GetTitle() override { return target_name_; }
  std::unique_ptr<ParameterIterator> CreateParameterIterator() override;

  // "<none>" and the titles of the sibling containers and hosted plug-ins
  // (kept as the list that value and setter work on).
  CString BuildTargetList();
  int GetTargetValue();
  void SetTargetValue(int value);
  int GetScrollBarsMode() const { return scroll_bars_; }
  void SetScrollBarsMode(int mode);
  // The first sibling container or hosted plug-in titled as the target.
  CDocOb* FindTarget();
  const CString& TargetName() const { return target_name_; }

 private:
  void NotifyChanged();

  CString target_name_;
  CRect panel_rect_{0, 0, 200, 150};
  int scroll_bars_ = kScrollAuto;
  CString target_list_;
  std::vector<std::unique_ptr<generic_parameter>> parameters_;
};

class control_ob_base : public CUG {
  DECLARE_SERIAL(control_ob_base)
 public:
  control_ob_base() = default;
  explicit control_ob_base(Module_Info* type) : CUG(type) {}

  void Serialize(CArchive& ar) override;
  bool HasPanelView() override { return true; }
  CRect GetRect(int view) override;
  void SetRect(int view, const CRect& rect) override;
  // A frame on the panel; other views as CUG.
  CVisualOb* CreateVisual(int view) override;
  CDocOb* GetLinkedObject() const { return linked_; }

 protected:
  CRect panel_rect_{0, 0, 20, 20};
  CDocOb* linked_ = nullptr;  // read and kept, not owned, not used
};

class control_group_ob : public control_ob_base {
  DECLARE_SERIAL(control_group_ob)
 public:
  control_group_ob() = default;
  explicit control_group_ob(Module_Info* type) : control_ob_base(type) {}
  ~control_group_ob() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void InitVisual(CVisualOb* visual) override { PopulateVisual(visual); }
  void PopulateVisual(CVisualOb* /*visual*/) override {}
  void SetContainer(CContainer* container) override;
  const std::vector<control_ob_base*>& Children() const { return children_; }

 private:
  std::vector<control_ob_base*> children_;
};

class CTabBox : public control_ob_base, public Notifiable {
  DECLARE_SERIAL(CTabBox)
 public:
  struct page_object {
    CDocOb* object;
    int page;
  };

  CTabBox();
  explicit CTabBox(Module_Info* type);
  ~CTabBox() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void Delete() override;
  // Rebuilds the tabs, then adds the tab box's view to `visual`.
  void PopulateVisual(CVisualOb* visual) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChange(generic_variable* variable) override;
  void OnNotify(Notifier* from, int code, void* data) override;

  void AddPageObject(CDocOb* object, int page);
  // Takes the object off its page (it stays in the container).
  void RemovePageObject(CDocOb* object);
  void RebuildTabs();
  const std::vector<CString>& TabNames() const { return tab_names_; }
  const std::vector<page_object>& PageObjects() const { return pages_; }
  variable_addin<short, MetaData_enum>& Page() { return page_; }
  variable_addin<CString, MetaData_filename>& PageNames() { return page_names_; }

 private:
  void StopObserving();

  std::vector<CString> tab_names_;
  variable_addin<short, MetaData_enum> page_{this, 0};
  variable_addin<CString, MetaData_filename> page_names_{this, CString("Page 1,Page 2")};
  std::vector<page_object> pages_;
  bool observing_ = false;
  bool populating_ = false;
};
