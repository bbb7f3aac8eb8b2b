// Visitors over the document tree: NodeVisitor is handed every object of a
// container's tree; vi_OnFileUpdate is the file-update pass, which lets
// each hosted plug-in module reload its library when the file changed on
// disk.
//
// GUI thread only.
#pragma once

class CDocOb;
class CContainer;

class NodeVisitor {
 public:
  virtual ~NodeVisitor() = default;
  virtual void Visit(CDocOb* /*object*/) {}
};

// Calls a hosted plug-in module's OnFileUpdate; other objects are left
// alone.
class vi_OnFileUpdate : public NodeVisitor {
 public:
  void Visit(CDocOb* object) override;
};

// Visits `root`, then each of its children in list order, descending into
// nested containers (a hosted plug-in inside a nested container is
// reached too).
void VisitTree(CContainer* root, NodeVisitor& visitor);
