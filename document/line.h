// CLine2: a wire from an output plug to an input plug inside a container,
// which owns it. A new wire orders its ends (the output side is "from")
// and tells both plugs. A loaded wire only remembers the plug references of
// its record until the tree is linked; until then it touches neither plug,
// so a failed load can free it in any order. CLine and CGraphicObject are
// the wires of very old documents, read only to be turned into CLine2.
// GUI thread only.
#pragma once

#include "document/doc_ob.h"
#include "platform/mfc/wnd.h"

class CPlug2;

class CLine2 : public CDocOb {
  DECLARE_SERIAL(CLine2)
 public:
  CLine2() = default;
  // A new wire between two plugs, in either order.
  CLine2(CPlug2* a, CPlug2* b);
  // A wire with the two plugs of a legacy wire (not yet linked).
  explicit CLine2(class CLine* legacy);
  ~CLine2() override;

  void Serialize(CArchive& ar) override;
  CRect GetRect(int view) override;
  // The wire's visual in the structure view; none elsewhere.
  CVisualOb* CreateVisual(int view) override;
  void SetRect(int view, const CRect& rect) override;
  CString GetTitle() override { return CString("Line"); }
  bool IsInSelection() override;

  CPlug2* GetFrom() const { return from_; }
  CPlug2* GetTo() const { return to_; }
  // The other end of the wire seen from `plug`.
  CPlug2* OtherEnd(const CPlug2* plug) const { return plug == from_ ? to_ : from_; }
  void DetachPlug(CPlug2* plug);
  void MarkFeedback();
  bool IsFeedback() const { return feedback_ != 0; }

  // Loading: the plug references of the record, unchecked until linked.
  CPlug2* LoadedFrom() const { return loaded_from_; }
  CPlug2* LoadedTo() const { return loaded_to_; }
  // Makes the loaded ends the wire's ends (the caller checked them).
  void LinkLoadedEnds();

 private:
  CPlug2* from_ = nullptr;
  CPlug2* to_ = nullptr;
  CPlug2* loaded_from_ = nullptr;
  CPlug2* loaded_to_ = nullptr;
  int feedback_ = 0;
  CRect structure_rect_{0, 0, 0, 0};
};

// A window-based object of the oldest documents (old wires and panel
// boxes derive from it), read to be converted. Loading only: from format
// version 8 an int32 (-1 before), a reference to its owner (not kept) and
// its rectangle.
class CGraphicObject : public CWnd {
  DECLARE_SERIAL(CGraphicObject)
 public:
  void Serialize(CArchive& ar) override;
  int GetStoredInt() const { return stored_int_; }
  const CRect& GetStoredRect() const { return rect_; }

 private:
  int stored_int_ = -1;
  CRect rect_{0, 0, 0, 0};
};

class CLine : public CGraphicObject {
  DECLARE_SERIAL(CLine)
 public:
  void Serialize(CArchive& ar) override;
  CPlug2* from = nullptr;
  CPlug2* to = nullptr;
};
