// The document's skins block: skins, images and fonts read at every format
// version that changed their records, the registry's look-ups, and damaged
// blocks refused without leaks.
#include <gtest/gtest.h>

#include <climits>

#include <memory>
#include <string>
#include <vector>

#include "engine/document_version.h"
#include "gui/framework/skins/skin_classes.h"
#include "gui/framework/skins/skin_registry.h"
#include "platform/mfc/afx.h"
#include "registry/serializable_classes.h"
#include "tools/docwriter/skin_records.h"

using docwriter::ArchiveWriter;
using docwriter::SkinFontRecord;
using docwriter::SkinImageRecord;
using docwriter::SkinRecord;

namespace {

// Reads a skins block written at `version` into `registry`.
void ReadBlock(SkinRegistry& registry, const std::vector<std::uint8_t>& bytes, int version) {
  DocumentVersionScope scope(version);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  registry.SerializeSkins(ar);
  ar.Close();
}

std::vector<std::uint8_t> WriteBlock(const std::vector<SkinRecord>& skins, int version) {
  ArchiveWriter w(version);
  docwriter::SkinsBlock(w, skins);
  return w.Take();
}

SkinRecord Skin(std::string name) {
  SkinRecord s;
  s.name = std::move(name);
  return s;
}

SkinRecord FullSkin() {
  SkinRecord skin = Skin("Chrome");
  SkinImageRecord knob =
      SkinImageRecord::FromPixels("knob", 2, 2, {0x00FF0000, 0xFF00FF00, 0x800000FF, 0x00123456});
  knob.segment_count = 7;
  knob.mouse_response = 3;
  knob.handle_range_end = 90;
  knob.handle_range_start = 4;
  knob.handle_rect[0] = 1;
  knob.handle_rect[1] = 2;
  knob.handle_rect[2] = 3;
  knob.handle_rect[3] = 4;
  knob.frame_width = 2;
  knob.frame_height = 1;
  knob.last_frame = 1;
  knob.type = 0;
  knob.margins[0] = 3;  // left
  knob.margins[1] = 4;  // right
  knob.margins[2] = 1;  // top
  knob.margins[3] = 2;  // bottom
  skin.images.push_back(knob);
  skin.images.push_back(SkinImageRecord::FromCoverage("mask", 3, 1, {0, 128, 255}));
  skin.fonts.push_back({"normal", "Arial", 14, 0x0000FF, 0x102030, 0x80});
  skin.fonts.push_back({"heading 1", "Verdana", 18, 0x00FF00, -1, 0x208});
  return skin;
}

}  // namespace

// Each version that changed a record: the skin count (59), PNG pixels
// (94961), margins (95061), font background and flags (95130), image mode
// (95163).
TEST(SkinRecords, FullSkinReadsAtEveryRecordVersion) {
  for (int version : {58, 59, 94960, 94961, 95060, 95061, 95129, 95130, 95162, 95163, 95710}) {
    SCOPED_TRACE(version);
    SkinRecord record = FullSkin();
    if (version < 94961) record.images.pop_back();  // a coverage plane needs the PNG form
    SkinRegistry registry;
    ReadBlock(registry, WriteBlock({record}, version), version);
    ASSERT_EQ(registry.SkinCount(), 1);
    const SkinInfo* skin = registry.GetSkinByIndex(0);
    EXPECT_EQ(skin->GetName().str(), "Chrome");
    EXPECT_EQ(skin->GetIndex(), 0);
    EXPECT_EQ(skin->GetRegistry(), &registry);

    CAnimBitmap* knob = skin->FindHeldBitmap("knob.png");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->RefCount(), 1);
    ASSERT_TRUE(knob->HasPixels());
    EXPECT_EQ(knob->Width(), 2);
    EXPECT_EQ(knob->Height(), 2);
    EXPECT_EQ(knob->GetPixel32(0, 0), 0x00FF0000u);
    EXPECT_EQ(knob->GetPixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(knob->GetPixel32(0, 1), 0x800000FFu);
    EXPECT_EQ(knob->GetPixel32(1, 1), 0x00123456u);
    EXPECT_EQ(knob->GetPixel32(2, 0), 0u);
    EXPECT_EQ(knob->SegmentCount(), 7);
    EXPECT_EQ(knob->MouseResponse(), 3);
    EXPECT_EQ(knob->GetHandleRange(), CPoint(4, 90));
    EXPECT_EQ(knob->HandleRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(knob->FrameSize(), CSize(2, 1));
    EXPECT_EQ(knob->LastFrameIndex(), 1);
    EXPECT_EQ(knob->Type(), 0);
    if (version >= 95061) {
      EXPECT_EQ(knob->GetCellSize(), CSize(2 + 3 + 4, 1 + 1 + 2));
      EXPECT_EQ(knob->GetFrameOffset(), CPoint(3, 1));
    } else {
      EXPECT_EQ(knob->GetCellSize(), CSize(2, 1));
      EXPECT_EQ(knob->GetFrameOffset(), CPoint(0, 0));
    }

    const CAnimBitmap* mask = skin->FindHeldBitmap("mask");
    if (version >= 94961) {
      ASSERT_NE(mask, nullptr);
      ASSERT_TRUE(mask->HasPixels());
      // Before the mode is stored the image is read as 32-bit grey.
      if (version >= 95163) {
        EXPECT_TRUE(mask->IsCoverage());
        EXPECT_EQ(mask->GetCoverage(1, 0), 128);
        EXPECT_EQ(mask->GetPixel32(1, 0), 0u);
      } else {
        EXPECT_FALSE(mask->IsCoverage());
        EXPECT_EQ(mask->GetPixel32(1, 0), 0x808080u);
      }
    }

    ASSERT_EQ(skin->FontCount(), 2);
    const SkinFontInfo* normal = skin->GetFontInfo("normal");
    EXPECT_EQ(normal->face.str(), "Arial");
    EXPECT_EQ(normal->size, 14);
    EXPECT_EQ(normal->colour, 0x0000FF);
    EXPECT_EQ(normal->background, version >= 95130 ? 0x102030 : -1);
    EXPECT_EQ(normal->flags, version >= 95130 ? 0x80 : 0);
    EXPECT_EQ(skin->GetFontInfoByIndex(1)->face.str(), "Verdana");
  }
}

TEST(SkinRecords, FontLookUpIsExactAndFallsBackToSystem) {
  SkinRecord record = Skin("a");
  record.fonts.push_back({"heading 1", "First"});
  record.fonts.push_back({"heading 1", "Second"});
  SkinRegistry registry;
  ReadBlock(registry, WriteBlock({record}, 95710), 95710);
  const SkinInfo* skin = registry.FindSkin("a");
  EXPECT_EQ(skin->GetFontInfo("heading 1")->face.str(), "First");
  const SkinFontInfo* fallback = skin->GetFontInfo("Heading 1");
  EXPECT_EQ(fallback, &SkinFontInfo::Fallback());
  EXPECT_EQ(fallback->face.str(), "System");
  EXPECT_EQ(fallback->size, 12);
  EXPECT_EQ(fallback->colour, 0xFFFFFF);
  EXPECT_EQ(fallback->background, -1);
  EXPECT_EQ(fallback->flags, 0);
  EXPECT_EQ(skin->GetFontInfoByIndex(1)->face.str(), "First");
  EXPECT_EQ(skin->GetFontInfoByIndex(0), fallback);   // "normal" is not declared
  EXPECT_EQ(skin->GetFontInfoByIndex(99), fallback);  // any other index asks for "normal"
  EXPECT_STREQ(FontCategoryName(6), "user 3");
  EXPECT_STREQ(GetFontCategoryList(),
               "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3");
}

TEST(SkinRegistryLookUp, NamesIgnoreCaseAndMissingNamesFallBack) {
  SkinRegistry registry;
  EXPECT_EQ(registry.FindSkin("default"), nullptr);
  EXPECT_EQ(registry.GetSkinByIndex(0), nullptr);

  ReadBlock(registry, WriteBlock({Skin("a"), Skin("Default"), Skin("b"), Skin("A")}, 95710), 95710);
  // The second "a" (other case) was dropped; the first one read stays.
  ASSERT_EQ(registry.SkinCount(), 3);
  EXPECT_EQ(registry.GetSkinNameList(), "a,Default,b");
  EXPECT_EQ(registry.FindSkin("B"), registry.GetSkinByIndex(2));
  EXPECT_EQ(registry.FindSkin("nothing")->GetName().str(), "Default");
  EXPECT_EQ(registry.GetSkinByIndex(-1), registry.FindSkin("default"));
  EXPECT_EQ(registry.GetSkinByIndex(3), registry.FindSkin("default"));

  SkinRegistry no_default;
  ReadBlock(no_default, WriteBlock({Skin("a"), Skin("b")}, 95710), 95710);
  EXPECT_EQ(no_default.FindSkin("nothing")->GetName().str(), "a");

  // A later document's skins join the same registry.
  ReadBlock(registry, WriteBlock({Skin("c"), Skin("B")}, 95710), 95710);
  EXPECT_EQ(registry.GetSkinNameList(), "a,Default,b,c");
}

TEST(SkinRecords, CountsBelowOneMeanNoSkins) {
  for (int count : {0, -5}) {
    ArchiveWriter w;
    w.Int32(count);
    SkinRegistry registry;
    ReadBlock(registry, w.Take(), 95710);
    EXPECT_EQ(registry.SkinCount(), 0);
  }
}

// Stored pixels that do not decode, or that do not fit the stored size,
// leave the image without pixels; the rest of the skin reads on.
TEST(SkinRecords, UndecodableImagesAreKeptWithoutPixels) {
  SkinRecord skin = Skin("s");
  SkinImageRecord bad_png = SkinImageRecord::FromPixels("bad", 1, 1, {0});
  bad_png.png = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3};
  skin.images.push_back(bad_png);
  SkinImageRecord empty_png = SkinImageRecord::FromPixels("empty", 1, 1, {0});
  empty_png.png = std::vector<std::uint8_t>{};
  skin.images.push_back(empty_png);
  skin.fonts.push_back({"normal", "Face"});
  SkinRegistry registry;
  ReadBlock(registry, WriteBlock({skin}, 95710), 95710);
  const SkinInfo* read = registry.FindSkin("s");
  ASSERT_EQ(read->BitmapCount(), 2);
  EXPECT_FALSE(read->FindHeldBitmap("bad")->HasPixels());
  EXPECT_FALSE(read->FindHeldBitmap("empty")->HasPixels());
  EXPECT_EQ(read->GetFontInfo("normal")->face.str(), "Face");

  // The stored size of an image that did not decode is kept only when an
  // image could have it; callers compute Width() - 1 from it.
  for (const auto& [width, height] : {std::pair{INT_MIN, 1}, {1, -5}, {1 << 20, 2}, {7, 3}}) {
    SkinRecord sized = Skin("sized");
    SkinImageRecord image = SkinImageRecord::FromPixels("i", 1, 1, {0});
    image.width = width;
    image.height = height;
    image.png = std::vector<std::uint8_t>{1, 2, 3};
    sized.images.push_back(image);
    SkinRegistry sized_registry;
    ReadBlock(sized_registry, WriteBlock({sized}, 95710), 95710);
    const CAnimBitmap* got = sized_registry.FindSkin("sized")->FindHeldBitmap("i");
    const bool possible = width == 7;
    EXPECT_EQ(got->Width(), possible ? width : 0) << width << "x" << height;
    EXPECT_EQ(got->Height(), possible ? height : 0) << width << "x" << height;
  }

  // Pre-PNG pixels whose count is not width x height (no image has them:
  // written by hand).
  {
    ArchiveWriter w(94000);
    w.Int32(1).String("short");
    w.Object("CAnimBitmap", 1, [](ArchiveWriter& o) {
      o.Int32(2).Int32(2).String("short").Int32(3).Int32(0).Int32(1).Int32(2).Int32(3);
      for (int i = 0; i < 12; ++i) o.Int32(i == 0 ? 5 : 0);  // segments .. type
    });
    w.Null().Count(0);
    SkinRegistry short_registry;
    ReadBlock(short_registry, w.Take(), 94000);
    const CAnimBitmap* got = short_registry.FindSkin("short")->FindHeldBitmap("short");
    EXPECT_FALSE(got->HasPixels());
    EXPECT_EQ(got->SegmentCount(), 5);
  }
  SkinRecord old = Skin("old");
  old.images.push_back(SkinImageRecord::FromPixels("short", 2, 2, {1, 2, 3}));
  old.images.push_back(SkinImageRecord::FromPixels("none", 0, 0, {}));
  old.images.push_back(SkinImageRecord::FromPixels("good", 1, 2, {0x00ABCDEF, 0xFF000000}));
  SkinRegistry old_registry;
  ReadBlock(old_registry, WriteBlock({old}, 94000), 94000);
  const SkinInfo* read_old = old_registry.FindSkin("old");
  EXPECT_FALSE(read_old->FindHeldBitmap("short")->HasPixels());
  EXPECT_FALSE(read_old->FindHeldBitmap("none")->HasPixels());
  ASSERT_TRUE(read_old->FindHeldBitmap("good")->HasPixels());
  EXPECT_EQ(read_old->FindHeldBitmap("good")->GetPixel32(0, 1), 0xFF000000u);
}

// Stored skins read back as they were: every record version, images
// that did not decode (kept as their stored bytes) and images made in
// memory store the bytes they were read from, and those bytes read into
// skins that store them again.
TEST(SkinRecords, StoredSkinsAreTheBytesTheyWereReadFrom) {
  SkinRecord odd = Skin("odd");
  SkinImageRecord bad = SkinImageRecord::FromPixels("bad", 3, 2, {0});
  bad.png = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 9, 9};
  odd.images.push_back(bad);
  odd.images.push_back(SkinImageRecord::FromPixels("none", 0, 0, {}));
  const auto store = [](SkinRegistry& registry, int version) {
    DocumentVersionScope scope(version);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    registry.SerializeSkins(ar);
    ar.Close();
    return file.Detach();
  };
  for (int version : {58, 59, 94960, 94961, 95060, 95061, 95129, 95130, 95162, 95163, 95710}) {
    SCOPED_TRACE(version);
    std::vector<SkinRecord> skins{FullSkin()};
    if (version < 94961) skins[0].images.pop_back();
    if (version >= 59) skins.push_back(odd);
    const std::vector<std::uint8_t> written = WriteBlock(skins, version);
    SkinRegistry first;
    ReadBlock(first, written, version);
    // Drawing decodes the images; what is stored stays the same (before
    // the mode was stored a coverage plane reads as grey colours, which is
    // what a decoded image of those versions stores).
    if (version >= 95163) {
      ASSERT_TRUE(first.FindSkin("Chrome")->FindHeldBitmap("mask")->HasPixels());
    }
    const std::vector<std::uint8_t> stored = store(first, version);
    EXPECT_EQ(stored, written);
    SkinRegistry second;
    ReadBlock(second, stored, version);
    EXPECT_EQ(store(second, version), stored);
  }
  // Before the count there is room for one skin only.
  SkinRegistry two;
  ReadBlock(two, WriteBlock({FullSkin(), odd}, 95710), 95710);
  EXPECT_THROW(store(two, 58), CArchiveException);
}

// Damaged blocks end in an archive error; every object read so far is
// freed (the sanitizer build checks for leaks) and no byte past the end is
// read.
TEST(SkinRecords, DamagedBlocksAreRefused) {
  const std::vector<std::uint8_t> full = WriteBlock({FullSkin(), Skin("other")}, 95710);
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    SkinRegistry registry;
    EXPECT_THROW(ReadBlock(registry, cut, 95710), CArchiveException) << n << " bytes";
  }

  std::vector<std::vector<std::uint8_t>> damaged;
  {
    ArchiveWriter w;  // a PNG byte count below zero
    w.Int32(1).String("s");
    w.Object("CAnimBitmap", 1,
             [&](ArchiveWriter&) { w.Int32(1).Int32(1).String("x").Int32(0).Int32(-1); });
    damaged.push_back(w.Take());
  }
  {
    ArchiveWriter w;  // a PNG byte count beyond the bytes left
    w.Int32(1).String("s");
    w.Object("CAnimBitmap", 1,
             [&](ArchiveWriter&) { w.Int32(1).Int32(1).String("x").Int32(0).Int32(1 << 30); });
    damaged.push_back(w.Take());
  }
  {
    ArchiveWriter w;  // the same image twice in one skin
    w.Int32(1).String("s");
    docwriter::ObjectRef image =
        docwriter::AnimBitmapObject(w, SkinImageRecord::FromPixels("x", 1, 1, {0}));
    w.Ref(image).Null().Count(0);
    damaged.push_back(w.Take());
  }
  {
    ArchiveWriter w;  // a font list holding an image
    w.Int32(1).String("s").Null().Count(1);
    docwriter::AnimBitmapObject(w, SkinImageRecord::FromPixels("x", 1, 1, {0}));
    damaged.push_back(w.Take());
  }
  {
    ArchiveWriter w;  // a plain CSkinBitmap where a CAnimBitmap belongs
    w.Int32(1).String("s");
    w.Object("CSkinBitmap", 1,
             [&](ArchiveWriter&) { w.Int32(0).Int32(0).String("x").Int32(0).Int32(0); });
    w.Null().Count(0);
    damaged.push_back(w.Take());
  }
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SkinRegistry registry;
    EXPECT_THROW(ReadBlock(registry, damaged[i], 95710), CArchiveException) << "case " << i;
    EXPECT_EQ(registry.SkinCount(), 0);
  }
  {
    // Pre-PNG pixels: a count beyond the bytes left is refused before
    // anything is allocated.
    ArchiveWriter w(94000);
    w.Int32(1).String("s");
    w.Object("CAnimBitmap", 1, [&](ArchiveWriter&) {
      w.Int32(1 << 14).Int32(1 << 14).String("x").Int32(1 << 28).Int32(0);
    });
    SkinRegistry registry;
    EXPECT_THROW(ReadBlock(registry, w.Take(), 94000), CArchiveException);
  }
}

TEST(SkinImages, ReferencesKeepAnImageAliveUntilTheLastHolderLetsGo) {
  SkinRegistry registry;
  ReadBlock(registry, WriteBlock({FullSkin()}, 95710), 95710);
  CAnimBitmap* knob = registry.FindSkin("chrome")->FindHeldBitmap("knob");
  knob->AddRef();  // a widget takes it
  EXPECT_EQ(knob->RefCount(), 2);
  {
    // Another registry's skin also holds it; dropping that skin leaves the
    // image to the widget.
    auto holder = std::make_unique<SkinInfo>(&registry, "holder", 1);
    holder->AddBitmap(knob);
    EXPECT_EQ(knob->RefCount(), 3);
  }
  EXPECT_EQ(knob->RefCount(), 2);
  knob->Release();
  EXPECT_EQ(knob->RefCount(), 1);
  EXPECT_EQ(SkinImageBaseName("folder.v2/knob"), "folder.v2/knob");
  EXPECT_EQ(SkinImageBaseName("a\\b.c\\knob.bmp"), "a\\b.c\\knob");
}

// The skin classes register from the GUI library (the registry's class
// table sits below it) under the table's names, schemas and bases.
TEST(SkinClasses, RegisterUnderTheirTableNames) {
  EXPECT_EQ(RegisterSkinClasses(), 4);
  for (const char* name : {"CAnimBitmap", "CSkinBitmap", "SkinInfo", "SkinFontInfo"}) {
    SCOPED_TRACE(name);
    const CRuntimeClass* c = CRuntimeClass::FromName(name);
    ASSERT_NE(c, nullptr);
    bool listed = false;
    for (const auto& entry : SerializableClassTable()) {
      if (std::string(entry.name) != name) continue;
      listed = true;
      EXPECT_EQ(c->GetSchemaNumber(), entry.schema);
      EXPECT_EQ(c->IsVersionable(), entry.versionable);
      EXPECT_STREQ(c->m_pBaseClass->m_lpszClassName, entry.base);
    }
    EXPECT_TRUE(listed);
    std::unique_ptr<CObject> object(c->CreateObject());
    EXPECT_EQ(object->GetRuntimeClass(), c);
  }
}
