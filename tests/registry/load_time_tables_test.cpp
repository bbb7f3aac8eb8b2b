// The serializable classes and persistent-parameter factories registered at
// load time: their names, schemas and type ids are part of the document and
// chunk formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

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
  EXPECT_EQ(std::string(table.front().name), "CAnimBitmap");
  EXPECT_EQ(std::string(table.back().name), "ui_text_to_float");
  for (const char* name : {"CUG", "CDocOb", "CPatchManager", "imbedded_file", "SkinInfo",
                           "SkinFontInfo", "CLine2", "CPlugIO2", "control_ob_bitmap"})
    EXPECT_TRUE(names.count(name)) << name;
}

// Each class built so far is in the archive's class list under its table
// name and schema, and the archive can make one; the rest are listed.
TEST(SerializableClasses, BuiltClassesAreCreatedByNameAndTheOthersListed) {
  int unbound = 0;
  for (const auto& c : SerializableClassTable()) {
    const CRuntimeClass* built = FindSerializableClass(c.name);
    if (built == nullptr) {
      std::printf("  unbound %s (schema %u)\n", c.name, c.schema);
      ++unbound;
      continue;
    }
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CRuntimeClass::FromName(c.name), built);
    EXPECT_EQ(built->GetSchemaNumber(), c.schema);
    EXPECT_EQ(built->IsVersionable(), c.versionable);
    ASSERT_NE(built->m_pBaseClass, nullptr);
    EXPECT_STREQ(built->m_pBaseClass->m_lpszClassName, c.base);
    CObject* object = built->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), built);
    delete object;
  }
  std::printf("%d of %zu serializable classes unbound\n", unbound, SerializableClassTable().size());
  EXPECT_EQ(RegisterSerializableClasses(),
            static_cast<int>(SerializableClassTable().size()) - unbound);
}

TEST(PersistentTypes, TheSixTypeIdsInRegistrationOrder) {
  std::vector<int> ids;
  for (const auto& t : PersistentTypeTable()) ids.push_back(t.type_id);
  EXPECT_EQ(ids, (std::vector<int>{1, 0, 6, 20, 21, 22}));
}

// Not a check: shows which factories still wait for their parameter class.
TEST(PersistentTypes, ListsTheFactoriesNotBoundYet) {
  int unbound = 0;
  for (const auto& t : PersistentTypeTable()) {
    if (!FindPersistentFactoryBinding(t.type_id)) {
      std::printf("  unbound %2d %s\n", t.type_id, t.factory_class);
      ++unbound;
    }
  }
  std::printf("%d of 6 persistent-parameter factories unbound\n", unbound);
}

}  // namespace
