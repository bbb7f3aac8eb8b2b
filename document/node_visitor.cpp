#include "document/node_visitor.h"

#include "document/container.h"
#include "document/modules/vst_plugin.h"

void vi_OnFileUpdate::Visit(CDocOb* object) {
  if (auto* plugin = dynamic_cast<Ctl_VST_Plugin*>(object)) plugin->OnFileUpdate();
}

void VisitTree(CContainer* root, NodeVisitor& visitor) {
  if (root == nullptr) return;
  visitor.Visit(root);
  // A copy, so that a visit that changes the list does not upset the walk.
  const std::list<CDocOb*> children = root->Children();
  for (CDocOb* child : children) {
    if (auto* inner = dynamic_cast<CContainer*>(child))
      VisitTree(inner, visitor);
    else
      visitor.Visit(child);
  }
}
