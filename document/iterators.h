// The iterator interface the document model hands out: First, Next,
// IsDone, CurrentItem. The caller owns the iterator. Walks the children of
// a container, a container tree (depth first, not entering sub-containers
// that keep programs of their own), and the entries of an enum-list text
// ("range lo,hi" or "name[=value],..."), and the parameters of modules and
// containers. GUI thread only.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "params/generic_parameter.h"
#include "platform/mfc/cstring.h"

class CDocOb;
class CContainer;
class CUG;

class Iterator {
 public:
  virtual ~Iterator() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
};

template <class T>
class GenericIterator : public Iterator {
 public:
  virtual T* CurrentItem() = 0;
};

template <class T>
class EmptyIterator : public GenericIterator<T> {
 public:
  void First() override {}
  void Next() override {}
  bool IsDone() override { return true; }
  T* CurrentItem() override { return nullptr; }
};

// The children of one container, in list order.
class it_doc_ob : public GenericIterator<CDocOb> {
 public:
  explicit it_doc_ob(const CContainer* container);
  void First() override;
  void Next() override;
  bool IsDone() override;
  CDocOb* CurrentItem() override;

 private:
  const std::list<CDocOb*>* list_;
  std::list<CDocOb*>::const_iterator pos_;
};

// A container tree, depth first: a sub-container comes before its
// children; sub-containers that ignore program changes are not entered.
class it_imbedded_doc_ob_recursive : public GenericIterator<CDocOb> {
 public:
  explicit it_imbedded_doc_ob_recursive(const CContainer* container) : root_(container) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return stack_.empty(); }
  CDocOb* CurrentItem() override;

 private:
  void PopFinished();
  const CContainer* root_;
  std::vector<std::unique_ptr<it_doc_ob>> stack_;
};

struct enum_entry {
  int index = -1;
  int value = -1;
  CString text;
};

class it_enum_list : public GenericIterator<enum_entry> {
 public:
  explicit it_enum_list(const CString& list);
  void First() override;
  void Next() override;
  bool IsDone() override { return done_; }
  enum_entry* CurrentItem() override { return &entry_; }
  int GetCount() const;
  bool FindValue(int value);
  bool FindIndex(int index);
  bool IsRange() const { return range_; }

 private:
  CString list_;
  bool range_ = false;
  int lo_ = 0;
  int hi_ = 0;
  int position_ = 0;
  bool done_ = true;
  enum_entry entry_;
};

bool EnumListContains(const CString& list, int value);
// The value when the list holds it, else the first entry's value (0 for an
// empty list).
int ValidateEnumValue(const CString& list, int value);

// The plugs of a module seen as parameters, in list order: inputs,
// parameters (direction 3) and outputs with flag 4 (user-named).
void AppendPlugParameters(CUG* module, std::vector<generic_parameter*>& out);

class it_parameter_cug_plugs : public VectorParameterIterator {
 public:
  explicit it_parameter_cug_plugs(CUG* module);
};

// An explicit list of parameters, in list order.
using it_parameter_list = VectorParameterIterator;

// The objects of a container tree that are parameters (the panel
// controls), in the order of it_imbedded_doc_ob_recursive: sub-containers
// that keep programs of their own are not entered.
class it_parameter_container : public ParameterIterator {
 public:
  explicit it_parameter_container(const CContainer* container) : walk_(container) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return walk_.IsDone(); }
  generic_parameter* CurrentItem() override;

 private:
  void SkipOthers();
  it_imbedded_doc_ob_recursive walk_;
};
