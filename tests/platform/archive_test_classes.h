// Serializable classes for the archive tests: a node with a name, a value,
// a link it does not own and children it owns; a versionable class; a class
// that reads an object and drops it. A live counter shows leaks.
#pragma once

#include <vector>

#include "platform/mfc/afx.h"

namespace archive_test {
inline int g_live = 0;
}

class TNode : public CObject {
  DECLARE_SERIAL(TNode)
 public:
  TNode() { ++archive_test::g_live; }
  ~TNode() override {
    for (POSITION p = children.GetHeadPosition(); p;) delete children.GetNext(p);
    --archive_test::g_live;
  }
  void Serialize(CArchive& ar) override {
    ar.RequireLoading();
    ar >> name >> value;
    link = ar.ReadRef<TNode>();
    children.SerializeOwned(ar, this, RUNTIME_CLASS(TNode));
  }
  CString name;
  int value = 0;
  TNode* link = nullptr;
  CObList children;
};

class TDerived : public TNode {
  DECLARE_SERIAL(TDerived)
};

class TOther : public CObject {
  DECLARE_SERIAL(TOther)
 public:
  TOther() { ++archive_test::g_live; }
  ~TOther() override { --archive_test::g_live; }
};

class TVersioned : public CObject {
  DECLARE_SERIAL(TVersioned)
 public:
  TVersioned() { ++archive_test::g_live; }
  ~TVersioned() override { --archive_test::g_live; }
  void Serialize(CArchive& ar) override {
    schema = ar.GetObjectSchema();
    if (schema >= 2) ar >> extra;
  }
  UINT schema = 0;
  int extra = 0;
};

// Reads one object and deletes it again (a record read and dropped).
class TDropper : public CObject {
  DECLARE_SERIAL(TDropper)
 public:
  TDropper() { ++archive_test::g_live; }
  ~TDropper() override { --archive_test::g_live; }
  void Serialize(CArchive& ar) override { delete ar.ReadObject(nullptr); }
};

// A node whose one record both loads and stores: name, value, a link it
// does not own, owned children.
class TBoth : public CObject {
  DECLARE_SERIAL(TBoth)
 public:
  TBoth() { ++archive_test::g_live; }
  ~TBoth() override {
    for (TBoth* c : children) delete c;
    --archive_test::g_live;
  }
  void Serialize(CArchive& ar) override {
    ar.Transfer(name).Transfer(value);
    link = ar.TransferRef<TBoth>(link);
    ar.TransferOwned(children, this);
  }
  CString name;
  int value = 0;
  TBoth* link = nullptr;
  std::vector<TBoth*> children;
};

class TBothDerived : public TBoth {
  DECLARE_SERIAL(TBothDerived)
};

// A versionable class that stores nothing.
class TBothVersioned : public CObject {
  DECLARE_SERIAL(TBothVersioned)
};

// A class without an archive form.
class TPlain : public CObject {
  DECLARE_DYNAMIC(TPlain)
};
