// The patch memory's document record and the records of its patch
// parameters, written by the docwriter at every format version around the
// thresholds where fields were added, read back through the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/document_version.h"
#include "engine/persistent_types.h"
#include "params/patch_manager.h"
#include "platform/mfc/afx.h"
#include "tools/docwriter/patch_records.h"

namespace {

// A document plug as the record refers to it (the module owns plugs; here
// the test does).
class TPatchPlug : public CObject, public PatchPlug {
  // The run-time class lets the archive create the plug from the class name stored in the stream.
  DECLARE_SERIAL(TPatchPlug)
 public:
  // Reads no fields, which matches the records written with a null body. Reading anything here
  // would take bytes belonging to the manager that follows.
  void Serialize(CArchive& ar) override { ar.RequireLoading(); }
  generic_feature* GetBoundVariable() override { return nullptr; }
  int GetDataType() override { return datatype::kFloat; }
  CString GetDefault() override { return "0"; }
  PatchModule* GetPatchModule() override { return nullptr; }
};
// The schema number has to agree with the 1 passed to w.Object("TPatchPlug", 1, nullptr).
IMPLEMENT_SERIAL(TPatchPlug, CObject, 1)

using docwriter::ArchiveWriter;
using docwriter::PatchManagerRecord;

// Members are destroyed in reverse order, so the manager goes before the plug its parameters may
// point to. Keep the plug declared first.
struct Loaded {
  std::unique_ptr<TPatchPlug> plug;
  std::unique_ptr<CPatchManager> manager;
};

// Reads [plug] then the manager from a heap copy of exactly the bytes.
Loaded Load(const std::vector<uint8_t>& bytes, int version, bool with_plug) {
  // Parameter records are created through registered factories, and a type without one makes the
  // load fail, so this must come before reading.
  RegisterGuiPatchParameterTypes();
  // The fields expected in a record depend on the document version, so the scope has to stay open
  // until both objects are read.
  DocumentVersionScope scope(version);
  std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  CMemFile file(copy.get(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  Loaded out;
  // The plug must be read first because it was written first; the manager's record refers back to
  // it by its index in the archive.
  if (with_plug) out.plug.reset(ar.ReadOwned<TPatchPlug>(nullptr));
  out.manager.reset(ar.ReadOwned<CPatchManager>(nullptr));
  ar.Close();
  return out;
}

std::vector<float> Ramp(int n, float step) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = static_cast<float>(k) * step;
  return v;
}

// A bank with one parameter of each type and two names for program 3.
PatchManagerRecord Bank(docwriter::ObjectRef plug) {
  PatchManagerRecord m;
  m.program = 5;
  // Program 3 is named twice to show that the first name wins; the tests expect "Lead".
  m.names = {{3, "Lead"}, {127, "Last"}, {3, "Dropped"}};
  auto f = docwriter::FloatParameter(4, "Cutoff", Ramp(128, 0.5f));
  f.plug = plug;
  f.ignore_program_change = true;
  f.controller_id = 0x2000040;
  f.hidden_from_host = true;
  std::vector<int16_t> e(128, 2);
  // One odd value among equal ones exposes a list read out of step: program 7 must give 9 and
  // program 8 must give 2.
  e[7] = 9;
  std::vector<std::string> t(128, "a.wav");
  t[127] = "z.wav";
  m.parameters = {f, docwriter::EnumParameter(1, "Wave", e),
                  docwriter::TextParameter(2, "Sample", t)};
  return m;
}

TEST(PatchRecords, EveryVersionReadsBackItsFields) {
  // The versions come in pairs around each threshold. For example, 95390 is the last without
  // parameter names and 95391 the first with them; 95320 and 95321 straddle the change in how the
  // list ends.
  for (int version :
       {95000, 95310, 95311, 95320, 95321, 95390, 95391, 95400, 95401, 95600, 95601, 95710}) {
    SCOPED_TRACE(version);
    ArchiveWriter w(version);
    const docwriter::ObjectRef plug = w.Object("TPatchPlug", 1, nullptr);
    docwriter::PatchManager(w, Bank(plug));
    Loaded l = Load(w.Data(), version, true);
    CPatchManager& m = *l.manager;
    EXPECT_EQ(m.GetProgram(), 5);
    EXPECT_EQ(m.GetProgramName(3), "Lead");
    EXPECT_EQ(m.GetProgramName(127), "Last");
    // A program without a stored name gets a made-up one, counted from 1, so index 4 reads as 5.
    EXPECT_EQ(m.GetProgramName(4), "Patch   5");
    // Records older than 95311 carry no parameters, so the lookups below would find nothing.
    if (version < 95311) {
      EXPECT_TRUE(m.Parameters().empty());
      continue;
    }
    ASSERT_EQ(m.Parameters().size(), 3u);
    auto* f = dynamic_cast<FloatPatchParameter*>(m.FindParameter(4));
    auto* e = dynamic_cast<EnumPatchParameter*>(m.FindParameter(1));
    auto* t = dynamic_cast<TextPatchParameter*>(m.FindParameter(2));
    ASSERT_TRUE(f && e && t);
    EXPECT_EQ(f->GetManager(), &m);
    // The pointer must be the very plug read earlier, which shows that the reference was resolved
    // and not turned into a second object.
    EXPECT_EQ(f->GetPlug(), version > 95310 ? l.plug.get() : nullptr);
    for (int k = 0; k < 128; ++k)
      ASSERT_EQ(f->GetProgramValue(k), 0.5f * static_cast<float>(k)) << k;
    EXPECT_EQ(e->GetProgramValue(7), 9);
    EXPECT_EQ(e->GetProgramValue(8), 2);
    EXPECT_EQ(t->GetProgramValue(0), "a.wav");
    EXPECT_EQ(t->GetProgramValue(127), "z.wav");
    // A field that the version does not store keeps its default: an empty name, false, or -1 for
    // the controller. The writer gets the same bank each time, so these differences come from the
    // version alone.
    EXPECT_EQ(f->GetName(), version > 95390 ? "Cutoff" : "");
    EXPECT_EQ(e->GetName(), version > 95390 ? "Wave" : "");
    EXPECT_EQ(f->IgnoreProgramChangeVariable().Value(), version > 95400);
    EXPECT_EQ(f->MidiControllerVariable().Value(), version > 95400 ? 0x2000040 : -1);
    EXPECT_EQ(f->IsHiddenFromHost(), version > 95600);
    EXPECT_FALSE(e->IsHiddenFromHost());
  }
}

// 95311..95320 store a count and also stop at a negative id; later versions
// run to the negative id whatever follows.
TEST(PatchRecords, ParameterListEndsByCountOrByNegativeId) {
  {
    // One record and no negative id after it: the count alone has to end the list.
    ArchiveWriter w(95315);
    w.Object("CPatchManager", 1, [&](ArchiveWriter&) {
      w.Int32(0).Int32(0).Int32(1);  // program, no names, one record
      docwriter::PatchParameterEntry(w, docwriter::FloatParameter(0, "", {1.0f}));
    });
    EXPECT_EQ(Load(w.Data(), 95315, false).manager->Parameters().size(), 1u);
  }
  {
    ArchiveWriter w(95315);
    w.Object("CPatchManager", 1, [&](ArchiveWriter&) {
      // The count promises three records, but the negative id after the first one ends the list
      // early without an error.
      w.Int32(0).Int32(0).Int32(3);
      docwriter::PatchParameterEntry(w, docwriter::FloatParameter(0, "", {1.0f}));
      w.Int32(-1);
    });
    EXPECT_EQ(Load(w.Data(), 95315, false).manager->Parameters().size(), 1u);
  }
  {
    // Equal handles: the first stays; a record with more than 128 values
    // keeps the first 128 and the list stays in step.
    PatchManagerRecord r;
    // Three records give two parameters, since handle 6 appears twice. The 172 surplus values of
    // the first record must still be read past, or the records after it would be misread.
    r.parameters = {docwriter::FloatParameter(6, "first", Ramp(300, 1.0f)),
                    docwriter::FloatParameter(6, "second", {9.0f}),
                    docwriter::TextParameter(7, "t", {"x"})};
    ArchiveWriter w(95710);
    docwriter::PatchManager(w, r);
    Loaded l = Load(w.Data(), 95710, false);
    ASSERT_EQ(l.manager->Parameters().size(), 2u);
    auto* f = dynamic_cast<FloatPatchParameter*>(l.manager->FindParameter(6));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), "first");
    // The ramp stores k at position k, so the last program holds 127.
    EXPECT_EQ(f->GetProgramValue(127), 127.0f);
    EXPECT_EQ(dynamic_cast<TextPatchParameter*>(l.manager->FindParameter(7))->GetProgramValue(0),
              "x");
  }
}

TEST(PatchRecords, DamagedRecordsFailCleanly) {
  ArchiveWriter good(95710);
  const docwriter::ObjectRef plug = good.Object("TPatchPlug", 1, nullptr);
  docwriter::PatchManager(good, Bank(plug));
  // Each prefix is shorter than the full record, so at least one byte is missing. Steps of 7 make
  // the cuts fall at varying places, starting with an empty stream.
  for (std::size_t cut = 0; cut < good.Size(); cut += 7) {
    std::vector<uint8_t> bytes(good.Data().begin(), good.Data().begin() + static_cast<long>(cut));
    EXPECT_THROW(Load(bytes, 95710, true), CArchiveException) << cut;
  }
  // Wraps the body in a manager object with a valid header, so the failure has to come from the
  // body. An exception of another type fails the check too.
  auto fails = [](const ArchiveWriter::Record& body) {
    ArchiveWriter w(95710);
    w.Object("CPatchManager", 1, body);
    EXPECT_THROW(Load(w.Data(), 95710, false), CArchiveException);
  };
  // A type without a factory cannot be skipped: its length is not stored.
  fails([](ArchiveWriter& w) { w.Int32(0).Int32(0).Int32(5).Int32(0); });
  // Negative and oversized counts.
  fails([](ArchiveWriter& w) { w.Int32(0).Int32(-1); });
  // A failed allocation would throw something other than CArchiveException, so the count must be
  // refused as bad data.
  fails([](ArchiveWriter& w) { w.Int32(0).Int32(0x7FFFFFFF); });
  fails([](ArchiveWriter& w) {
    // The fields before the count are well formed, so the reader gets as far as the oversized
    // number.
    w.Int32(0).Int32(0).Int32(6).Int32(0).Null().String("").Bool(false).Int32(-1).Bool(false);
    w.Int32(6).Int32(0x40000000);
  });
  // The plug reference must be a plug (here: the manager itself).
  fails([](ArchiveWriter& w) {
    w.Int32(0).Int32(0);
    auto f = docwriter::FloatParameter(0, "", {});
    // The body runs after the manager has taken its own index, so the one before the next free
    // index is the manager.
    f.plug = docwriter::ObjectRef{w.NextIndex() - 1};
    docwriter::PatchParameterEntry(w, f);
    w.Int32(-1);
  });
}

TEST(PatchRecords, RecordsStoreWhatTheyRead) {
  // This test does not go through Load, so it has to register the types itself.
  RegisterGuiPatchParameterTypes();
  PatchManagerRecord r;
  r.program = 2;
  // Names and handles are unique here on purpose. Loading drops repeats, and the stored bytes
  // would then no longer match.
  r.names = {{0, "Init"}, {3, "Lead"}};
  // The short value lists must be written back at their own length; padding them to 128 values
  // would break the comparison.
  r.parameters = {docwriter::FloatParameter(1, "Cut", {0.5f, 0.25f}),
                  docwriter::EnumParameter(2, "Mode", {1, 2}),
                  docwriter::TextParameter(3, "File", {"a.wav"})};
  ArchiveWriter w;
  // The body alone is written, without the object header, because Serialize is called directly on
  // an existing manager.
  docwriter::PatchManagerBody(w, r);
  const std::vector<uint8_t> written = w.Data();
  CPatchManager m;
  {
    CMemFile in(written.data(), static_cast<UINT>(written.size()));
    CArchive ar(&in, CArchive::load);
    m.Serialize(ar);
  }
  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    m.Serialize(ar);
    // Closing flushes the archive's buffer into `out`, which must happen before the bytes are
    // detached.
    ar.Close();
  }
  EXPECT_EQ(out.Detach(), written);
}

// Seeds of the patch-memory fuzz target: the version index byte, then a
// manager record.
TEST(PatchRecords, FuzzSeedsMatchWhatTheWriterWrites) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/patch_memory/";
  // The variable merely has to exist; its value is not looked at.
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  // The number is an index into kVersions, not a version: 3 selects 95320, 8 selects 95401 and 11
  // selects 95710. The text is used for the file name.
  const std::pair<const char*, int> seeds[] = {{"v95315", 3}, {"v95401", 8}, {"v95710", 11}};
  for (const auto& [name, version_index] : seeds) {
    static constexpr int kVersions[] = {95000, 95310, 95311, 95320, 95321, 95390,
                                        95391, 95400, 95401, 95600, 95601, 95710};
    ArchiveWriter w(kVersions[version_index]);
    w.Byte(static_cast<uint8_t>(version_index));
    // No plug is written to this stream, so the bank gets an empty reference.
    PatchManagerRecord r = Bank({});
    for (auto& p : r.parameters) {  // short records keep the seeds small
      // Taking the smaller size means that resize can shorten a list but never pad it: 128 values
      // become 4, and a list the type does not use stays empty.
      p.floats.resize(std::min<std::size_t>(p.floats.size(), 4));
      p.enum_values.resize(std::min<std::size_t>(p.enum_values.size(), 4));
      p.texts.resize(std::min<std::size_t>(p.texts.size(), 4));
    }
    docwriter::PatchManager(w, r);
    const std::string path = dir + name + ".bin";
    if (update) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(w.Data().data()),
                 static_cast<std::streamsize>(w.Size()));
    }
    // The temporary output stream above is closed at the end of its statement, so an update is
    // complete before it is read back. A missing file reads as empty and fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, w.Data()) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
    // The seed loads (without its version byte).
    const std::vector<uint8_t> body(w.Data().begin() + 1, w.Data().end());
    EXPECT_EQ(Load(body, kVersions[version_index], false).manager->GetProgram(), 5);
  }
}

}  // namespace
