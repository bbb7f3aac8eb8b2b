// Fuzzes the archive reader with a few serializable classes that hold
// references, owned lists and arrays, strings and nested objects. Any input
// must end in a loaded tree or an archive error, with no leak or overread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/mfc/afx.h"

class FzNode : public CObject {
  DECLARE_SERIAL(FzNode)
 public:
  ~FzNode() override {
    for (POSITION p = children.GetHeadPosition(); p;) delete children.GetNext(p);
  }
  void Serialize(CArchive& ar) override {
    ar.RequireLoading();
    ar >> name >> value;
    link = ar.ReadRef<FzNode>();
    children.SerializeOwned(ar, this);
  }
  CString name;
  int value = 0;
  FzNode* link = nullptr;
  CObList children;
};

class FzBag : public CObject {
  DECLARE_SERIAL(FzBag)
 public:
  ~FzBag() override {
    for (int i = 0; i < items.GetSize(); ++i) delete items[i];
  }
  void Serialize(CArchive& ar) override {
    UINT schema = ar.GetObjectSchema();
    strings.Serialize(ar);
    words.Serialize(ar);
    dwords.Serialize(ar);
    bytes.Serialize(ar);
    ar >> rect >> number >> flag;
    if (schema >= 2) items.SerializeOwned(ar, this);
  }
  CStringArray strings;
  CWordArray words;
  CDWordArray dwords;
  CByteArray bytes;
  CRect rect;
  double number = 0;
  bool flag = false;
  CObArray items;
};

IMPLEMENT_SERIAL(FzNode, CObject, 1)
IMPLEMENT_SERIAL(FzBag, CObject, VERSIONABLE_SCHEMA | 2)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemFile file(data, static_cast<UINT>(size));
  try {
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> root(ar.ReadOwned<CObject>(nullptr));
    CString tail;
    if (ar.GetBytesLeft() > 0) ar >> tail;
    ar.Close();
  } catch (const CException&) {
  }
  return 0;
}
