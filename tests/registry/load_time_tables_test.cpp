// The serializable classes and persistent-parameter factories registered at
// load time: their names, schemas and type ids are part of the document and
// chunk formats.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/dsp_patch_manager.h"
#include "engine/persistent_types.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/mfc/object.h"
#include "registry/persistent_types.h"
#include "registry/serializable_classes.h"

namespace {

TEST(SerializableClasses, NamesAndSchemasAreThoseOfTheDocumentFormat) {
  const auto table = SerializableClassTable();
  EXPECT_EQ(table.size(), 91u);
  std::set<std::string> names;
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // insert() returns false in second when the name is already in the set, which is how a
    // duplicate row is caught.
    EXPECT_TRUE(names.insert(c.name).second) << "listed twice";
    const std::string name = c.name;
    if (name == "CContainer") {
      EXPECT_EQ(c.schema, 95u);
      EXPECT_TRUE(c.versionable);
    } else if (name == "CPlug2") {
      EXPECT_EQ(c.schema, 2u);
      EXPECT_TRUE(c.versionable);
    } else {
      EXPECT_EQ(c.schema, 1u);
      EXPECT_FALSE(c.versionable);
    }
  }
  // The set loses the table's order, so the first and last rows are checked on the table itself.
  EXPECT_EQ(std::string(table.front().name), "CAnimBitmap");
  EXPECT_EQ(std::string(table.back().name), "ui_text_to_float");
  for (const char* name : {"CUG", "CDocOb", "CPatchManager", "imbedded_file", "SkinInfo",
                           "SkinFontInfo", "CLine2", "CPlugIO2", "control_ob_bitmap"})
    EXPECT_TRUE(names.count(name)) << name;
}

// Every class of the table is in the archive's class list under its table
// name and schema, and the archive can make one.
TEST(SerializableClasses, BuiltClassesAreCreatedByNameAndTheOthersListed) {
  // Empty means that every class in the table must have a runtime class. One without is collected
  // by name, so the comparison after the loop prints which it was.
  const std::set<std::string> unbound_expected = {};
  std::set<std::string> unbound_found;
  int unbound = 0;
  for (const auto& c : SerializableClassTable()) {
    const CRuntimeClass* built = FindSerializableClass(c.name);
    if (built == nullptr) {
      unbound_found.insert(c.name);
      ++unbound;
      // Without a runtime class there is nothing to check, and the lines below would dereference
      // null.
      continue;
    }
    SCOPED_TRACE(c.name);
    // Pointer equality: the lookup by name and the binding must reach the same CRuntimeClass
    // object, not two that happen to share a name.
    EXPECT_EQ(CRuntimeClass::FromName(c.name), built);
    EXPECT_EQ(built->GetSchemaNumber(), c.schema);
    EXPECT_EQ(built->IsVersionable(), c.versionable);
    // Has to be fatal, since the next line reads the base class's name through this pointer.
    ASSERT_NE(built->m_pBaseClass, nullptr);
    EXPECT_STREQ(built->m_pBaseClass->m_lpszClassName, c.base);
    CObject* object = built->CreateObject();
    ASSERT_NE(object, nullptr);
    // Catches a class that lacks its own runtime class declaration: its object would report the
    // class it derives from instead.
    EXPECT_EQ(object->GetRuntimeClass(), built);
    delete object;
  }
  EXPECT_EQ(unbound_found, unbound_expected);
  // The call returns the number of classes bound, so with no unbound ones it must equal the full
  // table size of 91.
  EXPECT_EQ(RegisterSerializableClasses(),
            static_cast<int>(SerializableClassTable().size()) - unbound);
}

TEST(PersistentTypes, TheSixTypeIdsInRegistrationOrder) {
  std::vector<int> ids;
  for (const auto& t : PersistentTypeTable()) ids.push_back(t.type_id);
  // A vector keeps the table's order, in which 1 comes before 0; a sorted container would hide a
  // change of order.
  EXPECT_EQ(ids, (std::vector<int>{1, 0, 6, 20, 21, 22}));
}

// Both halves of a patch parameter are made from the ids that documents
// (0, 1, 6) and the DSP patch memory (20, 21, 22) store.
TEST(PersistentTypes, EachIdCreatesItsParameterClass) {
  std::set<int> ids;
  for (const auto& [id, factory] : GetPersistanceRegistry()) ids.insert(id);
  EXPECT_EQ(ids, (std::set<int>{0, 1, 6, 20, 21, 22}));

  struct gui_case {
    int id;
    int dsp_id;
  };
  // The pairs do not run in parallel: 0 goes with 21 and 1 with 20, while 6 goes with 22.
  for (const gui_case c : {gui_case{0, 21}, gui_case{1, 20}, gui_case{6, 22}}) {
    SCOPED_TRACE(c.id);
    std::unique_ptr<PatchParameter_base> p(CreatePersistentObject<PatchParameter_base>(c.id));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GuiTypeId(), c.id);
    EXPECT_EQ(p->DspTypeId(), c.dsp_id);
    // Asking for the DSP base with a document id must give null rather than an object of the wrong
    // half. The opposite mix-up is checked with id 20 further down.
    EXPECT_EQ(CreatePersistentObject<dsp_patch_parameter_base>(c.id), nullptr);
  }
  std::unique_ptr<PatchParameter_base> e(CreatePersistentObject<PatchParameter_base>(0));
  std::unique_ptr<PatchParameter_base> t(CreatePersistentObject<PatchParameter_base>(1));
  std::unique_ptr<PatchParameter_base> f(CreatePersistentObject<PatchParameter_base>(6));
  // The ids alone would not reveal two swapped factories, so the casts confirm the concrete class
  // behind each one.
  EXPECT_NE(dynamic_cast<EnumPatchParameter*>(e.get()), nullptr);
  EXPECT_NE(dynamic_cast<TextPatchParameter*>(t.get()), nullptr);
  EXPECT_NE(dynamic_cast<FloatPatchParameter*>(f.get()), nullptr);

  using dsp_base = dsp_patch_parameter_base;
  std::unique_ptr<dsp_base> d20(CreatePersistentObject<dsp_base>(20));
  std::unique_ptr<dsp_base> d21(CreatePersistentObject<dsp_base>(21));
  std::unique_ptr<dsp_base> d22(CreatePersistentObject<dsp_base>(22));
  EXPECT_NE(dynamic_cast<dsp_patch_parameter_text*>(d20.get()), nullptr);
  EXPECT_NE(dynamic_cast<dsp_patch_parameter_enum*>(d21.get()), nullptr);
  EXPECT_NE(dynamic_cast<dsp_patch_parameter_float*>(d22.get()), nullptr);
  EXPECT_EQ(CreatePersistentObject<PatchParameter_base>(20), nullptr);

  // Running the registrations again keeps the factories already there.
  const PersistanceRegister_base* first = GetPersistanceRegistry().at(6).get();
  // The result is still 6 although nothing new is added. The factory for id 6 must remain the same
  // object, because replacing it would leave earlier pointers such as first dangling.
  EXPECT_EQ(RegisterPersistentFactories(), 6);
  EXPECT_EQ(GetPersistanceRegistry().at(6).get(), first);
  EXPECT_EQ(GetPersistanceRegistry().size(), 6u);
}

TEST(PersistentTypes, EveryFactoryIsBound) {
  // Goes through the table rather than the registry, so a row whose factory has no binding is
  // reported with its id and class name.
  for (const auto& t : PersistentTypeTable())
    EXPECT_TRUE(FindPersistentFactoryBinding(t.type_id)) << t.type_id << " " << t.factory_class;
}

}  // namespace
