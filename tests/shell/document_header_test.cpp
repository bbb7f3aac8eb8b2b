// Documents written by the docwriter at format versions around every
// header threshold load with the header's values, and with the defaults
// where a field is not in the file; newer formats are refused; the format
// version is 95710 again after every load.
#include <gtest/gtest.h>

#include "engine/document_version.h"
#include "gui/framework/skins/skin_registry.h"
#include "shell/moduvane_doc.h"
#include "shell_test_util.h"
#include "tools/docwriter/skin_records.h"

using namespace shelltest;

namespace {

// The skins reader is a plain function with no object behind it, so it reports to the tests
// through these two globals. A test that checks them has to zero them before its load, because
// they keep their values from one test to the next.
int g_skins_version_seen = 0;
int g_skins_calls = 0;

// Stands in for the skin registry: reads the block the header test writes.
void SkinsDouble(CArchive& ar) {
  // Counted before the marker is checked, so a call that ends in the exception still counts. The
  // version is taken here because after the load it reads 95710 again.
  ++g_skins_calls;
  g_skins_version_seen = GetDocumentVersion();
  int32_t marker = 0;
  ar >> marker;
  // The marker matches only if the header fields ahead of the block were read at their exact
  // sizes; a reader that is off by a few bytes finds another value here and throws.
  if (marker != 0x5C1A) AfxThrowArchiveException(CArchiveException::genericException, "bad skins");
}

// Swaps the process-wide skins reader for one scope. The initializer saves the old reader before
// the body installs the new one, and the destructor puts it back even when an ASSERT leaves the
// test early.
class ScopedSkinsReader {
 public:
  explicit ScopedSkinsReader(DocumentSkinsReader r) : previous_(GetDocumentSkinsReader()) {
    SetDocumentSkinsReader(r);
  }
  ~ScopedSkinsReader() { SetDocumentSkinsReader(previous_); }

 private:
  DocumentSkinsReader previous_;
};

// The values checked after a load differ from the defaults, so a skipped field shows up: 32
// programs against 16, can_mono 0 against true, flags 9 against 0.
docwriter::DocHeader FullHeader() {
  docwriter::DocHeader h;
  h.files.push_back({"notes\\read me.txt", {1, 2, 3}});
  h.document_text = "Doc text";
  h.document_flag = 1;
  h.private_plugin_copies = 1;
  h.unique_id = "MvSy";
  h.stand_alone_text_62 = "Text B";
  h.option_flag = 1;
  h.option_text = "Option";
  h.can_mono = 0;
  h.panel_width = 640;
  h.panel_height = 480;
  h.flags = 9;
  h.program_count = 32;
  h.vendor = "Vendor";
  h.stand_alone_text_86 = "Text J";
  h.product = "Product";
  h.skins_word = 1;
  // Must write just what SkinsDouble reads: one 32-bit marker.
  h.skins = [](docwriter::ArchiveWriter& w) { w.Int32(0x5C1A); };
  h.trailing_byte = 7;
  return h;
}

class HeaderVersions : public ::testing::TestWithParam<int> {};

// The parameter is the format version the document is written at. Each expectation compares it
// with the last version that lacks the field: at 63 CanMono is still the default true, at 64 the
// stored 0 makes it false.
TEST_P(HeaderVersions, FieldsAndDefaults) {
  const int v = GetParam();
  ScopedSkinsReader skins(&SkinsDouble);
  g_skins_calls = 0;
  g_skins_version_seen = 0;
  RecordingApp app;
  CModuvaneDocBase doc(&app);
  std::string error;
  ASSERT_TRUE(doc.LoadFromMemory(SampleDocument(v, FullHeader()), &error)) << error;

  EXPECT_EQ(Summary(doc.GetTopContainer()), "[Root Level [Synth Amp wires=0] wires=1]");
  ASSERT_NE(doc.GetPluginContainer(), nullptr);
  EXPECT_EQ(doc.GetPluginContainer()->GetTitle().str(), "Synth");
  EXPECT_EQ(doc.GetTopContainer()->GetDocument(), &doc);

  // An ASSERT, since received[0] is read next: version 82 delivers no file, 83 delivers one.
  ASSERT_EQ(app.received.size(), v > 82 ? 1u : 0u);
  if (v > 82) {
    EXPECT_EQ(app.received[0]->GetName(), "notes\\read me.txt");
    EXPECT_EQ(app.received[0]->GetData(), (std::vector<uint8_t>{1, 2, 3}));
  }
  EXPECT_EQ(doc.GetUniqueIdText().str(), v > 55 ? "MvSy" : "");
  EXPECT_EQ(doc.GetOptionFlag(), v > 57);
  EXPECT_EQ(doc.GetOptionText().str(), v > 57 ? "Option" : "");
  EXPECT_EQ(doc.CanMono(), v <= 63);
  EXPECT_EQ(doc.GetPanelWidth(), v > 56 ? 640 : 0);
  EXPECT_EQ(doc.GetPanelHeight(), v > 56 ? 480 : 0);
  EXPECT_EQ(doc.GetFlags(), v > 68 ? 9u : 0u);
  EXPECT_EQ(doc.GetProgramCount(), v > 68 ? 32 : 16);
  EXPECT_EQ(doc.GetVendorText().str(), v > 70 ? "Vendor" : "");
  EXPECT_EQ(doc.GetSkinsWord(), v > 55 ? 1 : 0);
  EXPECT_EQ(g_skins_calls, v > 55 ? 1 : 0);
  // During the load the reader must see the file's own version, not 95710. Up to version 55 it is
  // not called and the global stays 0.
  if (v > 55) {
    EXPECT_EQ(g_skins_version_seen, v);
  }
  // Read in embedded mode: the stand-alone fields stay as constructed.
  EXPECT_EQ(doc.GetDocumentText().str(), "");
  EXPECT_FALSE(doc.GetDocumentFlag());
  EXPECT_FALSE(doc.GetPrivatePluginCopies());
  EXPECT_EQ(doc.GetStandAloneText62().str(), "");
  EXPECT_EQ(doc.GetStandAloneText86().str(), "");
  EXPECT_EQ(doc.GetProductText().str(), "");

  EXPECT_EQ(doc.GetVersion(), 95710);
  EXPECT_EQ(GetDocumentVersion(), 95710);
}

// Mostly neighbours on both sides of a threshold. At 56, for example, the unique id and skins are
// expected, but the panel size is still 0 and the option text empty until 57 and 58.
INSTANTIATE_TEST_SUITE_P(Thresholds, HeaderVersions,
                         ::testing::Values(8, 9, 10, 11, 15, 16, 19, 20, 21, 44, 45, 47, 48, 49, 55,
                                           56, 57, 58, 60, 61, 62, 63, 64, 68, 69, 70, 71, 82, 83,
                                           85, 86, 94399, 94400, 94959, 94960, 95272, 95273,
                                           95710));

TEST(DocumentHeader, StandAloneModeKeepsEveryText) {
  ScopedSkinsReader skins(&SkinsDouble);
  RecordingApp app;
  CModuvaneDocBase doc(&app);
  // Declared before the file and archive that read from it, so the buffer outlives both.
  const std::vector<uint8_t> bytes = SampleDocument(95710, FullHeader());
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  // False selects stand-alone mode, which keeps the texts that LoadFromMemory leaves empty.
  ASSERT_TRUE(doc.LoadDocument(ar, false));
  EXPECT_EQ(doc.GetDocumentText().str(), "Doc text");
  EXPECT_TRUE(doc.GetDocumentFlag());
  EXPECT_TRUE(doc.GetPrivatePluginCopies());
  EXPECT_EQ(doc.GetStandAloneText62().str(), "Text B");
  EXPECT_EQ(doc.GetStandAloneText86().str(), "Text J");
  EXPECT_EQ(doc.GetProductText().str(), "Product");
}

TEST(DocumentHeader, NewerFormatsAreRefused) {
  // The first pair is spelled out so that the list's element type can be deduced. The message
  // shows the version divided by 100 with two decimals: 95711 becomes V957.11.
  for (auto [v, shown] : {std::pair{95711, "V957.11"}, {95800, "V958.00"}}) {
    MessageCapture messages;
    RecordingApp app;
    CModuvaneDocBase doc(&app);
    EXPECT_FALSE(doc.LoadFromMemory(SampleDocument(v, FullHeader())));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              std::string("Load Cancelled.  File created by a newer version of "
                          "Moduvane (") +
                  shown + "). See Moduvane web site for latest version.");
    EXPECT_EQ(doc.GetTopContainer(), nullptr);
    // The refusal comes before the embedded file is handed to the app.
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(doc.GetVersion(), 95710);
    EXPECT_EQ(GetDocumentVersion(), 95710);
  }
}

TEST(DocumentHeader, SkinsWithoutAReaderFailTheLoad) {
  // The document does hold a skins block, so with no reader the whole load must fail and leave no
  // container tree.
  ScopedSkinsReader none(nullptr);
  RecordingApp app;
  CModuvaneDocBase doc(&app);
  std::string error;
  EXPECT_FALSE(doc.LoadFromMemory(SampleDocument(95710, FullHeader()), &error));
  EXPECT_NE(error.find("skin"), std::string::npos) << error;
  EXPECT_EQ(doc.GetTopContainer(), nullptr);
  EXPECT_EQ(GetDocumentVersion(), 95710);
}

// Every truncation of a valid document, and documents with bytes flipped,
// fail without a crash or a leak and leave the format version at 95710.
TEST(DocumentHeader, DamagedDocumentsFailCleanly) {
  ScopedSkinsReader skins(&SkinsDouble);
  // Two layouts: 60 has the skins block but no embedded files, 95710 has both.
  for (int v : {60, 95710}) {
    const std::vector<uint8_t> whole = SampleDocument(v, FullHeader());
    // Runs from empty input to one byte short; the full length is left out because it loads.
    for (size_t n = 0; n < whole.size(); ++n) {
      RecordingApp app;
      CModuvaneDocBase doc(&app);
      std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(doc.LoadFromMemory(part)) << "version " << v << ", " << n << " bytes";
      EXPECT_EQ(doc.GetTopContainer(), nullptr);
      EXPECT_EQ(GetDocumentVersion(), 95710);
    }
    for (size_t i = 4; i < whole.size(); ++i) {
      std::vector<uint8_t> bad = whole;
      // Inverts all eight bits, so the byte is sure to change, and the fresh copy keeps the damage
      // to one byte per pass.
      bad[i] ^= 0xFF;
      RecordingApp app;
      CModuvaneDocBase doc(&app);
      doc.LoadFromMemory(bad);  // may load or fail; must not crash
      EXPECT_EQ(GetDocumentVersion(), 95710);
    }
  }
}

}  // namespace

namespace {

// Without a replacement the skins block goes to the process-wide skin
// registry.
TEST(DocumentHeader, SkinsGoToTheSkinRegistry) {
  // Relies on the default reader being installed, which is why the guards above must restore it;
  // SkinsDouble would reject this block at its marker.
  docwriter::DocHeader h;
  h.skins_word = 1;
  h.skins = [](docwriter::ArchiveWriter& w) {
    docwriter::SkinRecord skin;
    skin.name = "Loader Test Skin";
    docwriter::SkinsBlock(w, {skin});
  };
  RecordingApp app;
  CModuvaneDocBase doc(&app);
  std::string error;
  ASSERT_TRUE(doc.LoadFromMemory(SampleDocument(95710, h), &error)) << error;
  ASSERT_NE(SkinRegistry::Instance().FindSkin("Loader Test Skin"), nullptr);
  EXPECT_EQ(SkinRegistry::Instance().FindSkin("Loader Test Skin")->GetName().str(),
            "Loader Test Skin");
}

}  // namespace
