/*
 * Fills the global module registry with small test types and loads document trees from memory for
 * the tests. Each registration joins a type name and a pin list to a factory for a plain module, a
 * container or a knob. ReadTree loads the root container at a given document version and turns
 * archive, file and memory exceptions into null and a short reason.
 */
#include "doc_test_util.h"

#include "document/control.h"
#include "engine/document_version.h"
#include "registry/module_registration.h"
#include "registry/module_registry.h"

namespace doctest {

namespace {

template <class T>
CDocOb* Make(Module_Info* type) {
  return new T(type);
}

const pin_registration kOscPins[] = {
    {u"Pitch", 0, 6, u"5", u"", 0},
    {u"Audio Out", 1, 5, u"", u"", 0},
};
const pin_registration kFilterPins[] = {
    {u"Signal", 0, 5, u"0", u"", 0},
    {u"Cutoff", 0, 6, u"5", u"", 0},
    {u"Out", 1, 5, u"", u"", 0},
    {u"Spare In", 0, 5, u"0", u"", 0x8 | 0x4},
};
const pin_registration kEnumPins[] = {
    {u"Mode", 0, 0, u"0", u"Off,On", 0},
    {u"Mode Out", 1, 0, u"", u"", 0},
};
const pin_registration kIoPins[] = {{u"Spare", 2, 5, u"0", u"", 76}};
const pin_registration kKnobPins[] = {
    {u"Ignore Program Change", 3, 4, u"0", u"", 0},
    {u"Value Out", 1, 6, u"", u"", 0},
};

// The value type has to be set on the new control, which the plain Make factory does not do.
CDocOb* MakeKnob(Module_Info* type) {
  auto* knob = new CControl(type);
  knob->SetValueType(ControlValueType::kDouble);
  return knob;
}

}  // namespace

void RegisterTestTypes() {
  // The static initialiser runs once, so tests may call this repeatedly without registering a type
  // twice.
  static const bool done = [] {
    Module_Registry& r = GetModuleRegistry();
    // The last number is the length of the pin array and must change with it.
    r.RegisterStatic({0, "Test Osc", 0, 0, &Make<CUG>, nullptr, 0x1100, kOscPins, 2});
    r.RegisterStatic({0, "Test Filter", 0, 0, &Make<CUG>, nullptr, 0x1100, kFilterPins, 4});
    r.RegisterStatic({0, "Test Enum", 0, 0, &Make<CUG>, nullptr, 0x1100, kEnumPins, 2});
    r.RegisterStatic({0, "Test IO", 0, 0, &Make<CUG>, nullptr, 0x1106, kIoPins, 1});
    r.RegisterStatic({0, "Test Sub", 0, 0, &Make<CContainer>, nullptr, 0x1103, kIoPins, 1});
    r.RegisterStatic({0, "Test Knob", 0, 0, &MakeKnob, nullptr, 0x1180, kKnobPins, 2});
    return true;
  }();
  (void)done;
}

std::unique_ptr<CContainer> ReadTree(const std::vector<uint8_t>& bytes, int version,
                                     std::string* error) {
  // Has to outlive the load below, which runs under this version.
  DocumentVersionScope scoped(version);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    return CContainer::ReadTree(ar);
  } catch (const CArchiveException& e) {
    if (error) *error = "archive: " + e.m_strDetail;
  } catch (const CFileException&) {
    if (error) *error = "file";
  } catch (const CMemoryException&) {
    if (error) *error = "memory";
  }
  return nullptr;
}

}  // namespace doctest
