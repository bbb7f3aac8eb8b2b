// Hostile and damaged records end the load cleanly and free everything once
// (the sanitizer build checks the freeing); fuzz seeds come from here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "doc_test_util.h"
#include "document/control.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "document/ug_with_patches.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/vst_plugin_record.h"

using docwriter::DocTree;

namespace {

// Root: Amp -> Sub (container plug paired with its I/O module) -> Inner,
// and a control with two stored values.
struct Small {
  DocTree t;
  int root, amp, sub, io, inner, knob, amp_out, sub_in, io_out, inner_in, inner_wire;
  Small() {
    root = t.AddContainer(-1, "Container", "Root");
    amp = t.AddModule(root, "VCA", "Amp");
    sub = t.AddContainer(root, "Container", "Sub");
    io = t.AddModule(sub, "IO Mod", "IO");
    inner = t.AddModule(sub, "VCA", "Inner");
    knob = t.AddModule(root, "VCA", "Knob", "CControl");
    for (int m : {root, sub}) t.Module(m).old_number = 3;
    t.Module(io).old_number = 4;
    for (int m : {amp, inner, knob}) t.Module(m).old_number = 13;
    t.Module(knob).doubles = {1.0, 2.0};
    t.Module(root).program_names = {"One", "Two"};
    t.Module(root).patch_memory = true;
    amp_out = t.AddPlug(amp, 1, "");
    sub_in = t.AddIOPlug(sub, "In", 0, 5);
    io_out = t.AddIOPlug(io, "In", 1, 5);
    t.Pair(sub_in, io_out);
    inner_in = t.AddPlug(inner, 0, "2");
    inner_wire = t.AddWire(sub, io_out, inner_in);
    t.AddWire(root, amp_out, sub_in);
  }
  std::vector<uint8_t> Write(int version) const { return t.Write(root, version); }
};

const int kSeedVersions[] = {95710, 95320, 95269, 94961, 94950, 94810, 83,
                             60,    50,    44,    36,    30,    9,     7};

std::string Refusal(const std::vector<uint8_t>& bytes, int version) {
  std::string error;
  auto tree = doctest::ReadTree(bytes, version, &error);
  return tree ? std::string("loaded") : error;
}

TEST(HostileRecords, EveryCutOfAValidArchiveIsRefused) {
  for (int v : {95710, 95320, 50, 30, 7}) {
    const auto bytes = Small().Write(v);
    ASSERT_EQ(Refusal(bytes, v), "loaded") << v;
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      EXPECT_NE(Refusal(cut, v), "loaded") << v << " cut at " << n;
    }
  }
}

TEST(HostileRecords, WiresAndPlugsThatDoNotBelongAreRefused) {
  {
    Small s;  // a wire of the root that ends on a plug inside the sub-container
    s.t.AddWire(s.root, s.amp_out, s.inner_in);
    EXPECT_EQ(Refusal(s.Write(95710), 95710),
              "archive: a wire joins a plug that is not in its container");
  }
  {
    Small s;  // a plug of the root listing a wire of the sub-container
    s.t.Plug(s.amp_out).wires.push_back(s.inner_wire);
    EXPECT_EQ(Refusal(s.Write(95710), 95710), "archive: a plug lists a wire that does not join it");
  }
  {
    Small s;  // one plug claimed by two modules
    s.t.Module(s.knob).plugs.push_back(s.amp_out);
    EXPECT_NE(Refusal(s.Write(95710), 95710), "loaded");
  }
  {
    Small s;  // a wire from a plug to itself
    s.t.AddWire(s.root, s.amp_out, s.amp_out);
    EXPECT_NE(Refusal(s.Write(95710), 95710), "loaded");
  }
}

TEST(HostileRecords, CountsPastTheEndAreRefused) {
  {
    // A child count far beyond the children present.
    DocTree t;
    int root = t.AddContainer(-1, "Container", "Root");
    auto small = t.Write(root, 95320);
    ASSERT_EQ(Refusal(small, 95320), "loaded");
    // After the count: three rectangles, two offsets, the open views, the
    // skin name "default" and the spare-pins byte.
    const size_t count_at = small.size() - (16 * 3 + 8 * 2 + 4 + 8 + 1) - 4;
    ASSERT_EQ(small[count_at], 0);
    small[count_at + 2] = 0x10;  // a million children
    EXPECT_NE(Refusal(small, 95320), "loaded");
  }
  {
    // A control with more stored values than bytes, and with a negative count.
    for (int32_t count : {0x7FFFFFFF, -1}) {
      docwriter::ArchiveWriter w(95710);
      w.Object("CContainer", 95, [&](docwriter::ArchiveWriter&) {
        w.String("Container").Count(0).String("Root").Int16(0).Rect(0, 0, 0, 0);
        w.Null();
        w.Object("CControl", 1, [&](docwriter::ArchiveWriter&) {
          w.String("VCA").Count(0).String("K").Int16(0).Rect(0, 0, 0, 0);
          w.Int32(0).Int32(count).Double(1.0);
        });
      });
      EXPECT_NE(Refusal(w.Take(), 95710), "loaded") << count;
    }
  }
}

TEST(HostileRecords, OutOfRangeIndexesAreHarmless) {
  Small s;
  const int odd = s.t.AddPlug(s.amp, 9999, "x");
  const int negative = s.t.AddPlug(s.amp, -5, "y");
  s.t.Module(s.root).current_program = 500;  // legacy current program
  s.t.Pair(s.sub_in, s.inner_in);            // partner that is not a container plug
  (void)odd;
  (void)negative;
  // The partner record of a container plug must name a container plug.
  EXPECT_NE(Refusal(s.Write(95000), 95000), "loaded");

  Small t;
  t.t.AddPlug(t.amp, 9999, "x");
  t.t.AddPlug(t.amp, -5, "y");
  t.t.Module(t.root).current_program = 500;
  t.t.Plug(t.sub_in).partner = -1;  // one-sided partner: dropped
  auto tree = doctest::ReadTree(t.Write(95000), 95000);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetCurrentPatch(), 0);
  EXPECT_EQ(tree->GetProgramName(1), "Two");
  auto* amp = DYNAMIC_DOWNCAST(CUG, tree->Children().front()->GetTitle() == "Amp"
                                        ? tree->Children().front()
                                        : *std::next(tree->Children().begin(), 2));
  ASSERT_TRUE(amp);
  ASSERT_EQ(amp->PlugCount(), 3);
  // The two plugs whose pin index is outside the type's pin list read an
  // empty description; the wired one keeps its pin's.
  int described = 0;
  for (CPlug2* p : amp->Plugs()) {
    if (p->GetName().IsEmpty()) {
      EXPECT_EQ(p->GetFlags(), 0);
    } else {
      ++described;
    }
  }
  EXPECT_LE(described, 1);
  auto* sub = DYNAMIC_DOWNCAST(CContainer, *std::next(tree->Children().begin()));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->GetPlug(0)->GetPartner(), nullptr);
  // Removing a module's plugs and the tree still frees once.
  amp->Delete();
}

// The fuzz seeds: the first byte picks the format version (its index into
// the fuzz target's version table), the rest is the archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DocumentSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  for (size_t i = 0; i < std::size(kSeedVersions); ++i) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(i)};
    const auto archive = Small().Write(kSeedVersions[i]);
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    seeds.emplace_back("tree_" + std::to_string(kSeedVersions[i]), bytes);
  }
  // An add-on module record (its id names no registered type).
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int addon = t.AddModule(root, "an add-on id", "Addon", "CPlugin");
  t.Module(addon).module_id = "an add-on id";
  t.AddPlug(addon, 0, "1");
  std::vector<uint8_t> bytes{0};  // 95710
  const auto archive = t.Write(root, 95710);
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  seeds.emplace_back("addon_95710", bytes);
  // A hosted plug-in record: a bank chunk, program names and controllers.
  DocTree v;
  const int vroot = v.AddContainer(-1, "Container", "Root");
  const int vst = v.AddModule(vroot, "VST Plugin", "Hosted", "Ctl_VST_Plugin");
  docwriter::VstPluginRecord record;
  record.plugin_name = "hosted.so";
  record.chunks = true;
  record.param_count = 2;
  record.bank_chunk = {'b', 'a', 'n', 'k'};
  record.programs = {{"One", {}, {}}, {"Two", {}, {}}};
  record.controller_words = {docwriter::VstControllerWord(7, 0),
                             docwriter::VstControllerWord(99, 300)};
  v.Module(vst).tail = docwriter::VstPluginRecordWriter(record);
  std::vector<uint8_t> vst_bytes{0};  // 95710
  const auto vst_archive = v.Write(vroot, 95710);
  vst_bytes.insert(vst_bytes.end(), vst_archive.begin(), vst_archive.end());
  seeds.emplace_back("vst_plugin_95710", vst_bytes);
  return seeds;
}

// Seeds of the add-on record target: the first byte picks the version
// (0: 95710, 3: 83 in that target's table), the rest is a tree holding a
// CPlugin and a CPlugin2 whose ids name no registered type, one wired.
std::vector<std::pair<std::string, std::vector<uint8_t>>> AddonRecordSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  for (const auto& [index, version] : {std::pair<uint8_t, int>{0, 95710}, {3, 83}}) {
    DocTree t;
    const int root = t.AddContainer(-1, "Container", "Root");
    const int first = t.AddModule(root, "an add-on id", "Addon", "CPlugin");
    t.Module(first).module_id = "an add-on id";
    const int out = t.AddPlug(first, 0, "1");
    const int second = t.AddModule(root, "newer add-on id", "Newer", "CPlugin2");
    t.Module(second).module_id = "newer add-on id";
    t.Module(second).panel = {10, 20, 130, 60};
    const int in = t.AddPlug(second, 0, "0");
    t.AddPlug(second, 1, "text");
    t.AddWire(root, out, in);
    std::vector<uint8_t> bytes{index};
    const auto archive = t.Write(root, version);
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    seeds.emplace_back("addons_" + std::to_string(version), bytes);
  }
  return seeds;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FxSeeds() {
  const std::vector<uint8_t> chunk{1, 2, 3, 4, 5};
  // The first byte: 0 program file, 1 bank file.
  auto with_kind = [](uint8_t kind, std::vector<uint8_t> file) {
    file.insert(file.begin(), kind);
    return file;
  };
  // 2 and 3: the parameter kind.
  const fx_parameter_program values{"Lead", {0.25f, 0.5f, 1.0f}};
  return {
      {"parameter_program", with_kind(2, BuildFxParameterFile(true, kSystemEffectId, 1, {values}))},
      {"parameter_bank",
       with_kind(3, BuildFxParameterFile(false, kSystemEffectId, 1, {values, values}))},
      {"program", with_kind(0, BuildFxChunkFile(true, kSystemEffectId, 1, 1, "Pad", chunk.data(),
                                                chunk.size()))},
      {"bank", with_kind(1, BuildFxChunkFile(false, kSystemEffectId, 1, 128, "", chunk.data(),
                                             chunk.size()))},
  };
}

void CheckSeeds(const std::string& folder,
                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/" + folder + "/";
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : seeds) {
    const std::string path = dir + name + ".bin";
    if (update) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
  }
}

TEST(FuzzSeeds, MatchWhatTheDocwriterWrites) {
  CheckSeeds("document", DocumentSeeds());
  CheckSeeds("fxb", FxSeeds());
  CheckSeeds("addon_records", AddonRecordSeeds());
}

}  // namespace
