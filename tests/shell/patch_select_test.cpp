// "Patch Select" in the plug-in container, seen by the host: the document's
// programs become the effect's programs, and a program the host selects
// leaves the plug-in as a MIDI program change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vst_test_util.h"

namespace {

using docwriter::DocHeader;
using docwriter::DocTree;
using shelltest::Plugin;
using shelltest::Start;

// "Synth" holds a "Patch Select" whose "MIDI Out" leaves the plug-in; with
// `patch_select` false the module is left out.
std::vector<uint8_t> PatchSelectDocument(bool patch_select, int programs) {
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  const int out_inner = t.AddPort(synth, io, "MIDI Out", 1, 2);
  if (patch_select) {
    const int select = t.AddModule(synth, "Patch Select", "Programs", "Ctl_PatchSel");
    t.AddPlug(select, 0, "-1");  // "Channel": all
    t.AddPlug(select, 1, "");    // "MIDI In"
    const int select_out = t.AddPlug(select, 2, "");
    t.AddWire(synth, select_out, out_inner);
  }
  DocHeader header;
  header.program_count = programs;
  return docwriter::WriteDocument(t, root, header, 95710);
}

void Block(AEffect* e, int frames) {
  std::vector<float> in(static_cast<size_t>(frames), 0.0f), out(static_cast<size_t>(frames));
  float* ip = in.data();
  float* op = out.data();
  e->processReplacing(e, &ip, &op, frames);
}

}  // namespace

TEST(PatchSelectInPlugin, TheHostSeesTheDocumentsProgramsOnlyWithAPatchSelect) {
  for (bool with : {false, true}) {
    SCOPED_TRACE(with);
    Plugin p(PatchSelectDocument(with, 40));
    AEffect* e = p.Create();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->numPrograms, with ? 40 : 1);
    p.host->close(e);
  }
}

// The patch memory stores 128 programs: a document that claims more gives
// the host 128, and a program past them is not selected.
TEST(PatchSelectInPlugin, AProgramCountPastThePatchMemoryIsHeldTo128) {
  Plugin p(PatchSelectDocument(true, 500));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->numPrograms, 128);
  p.host->dispatch(e, effSetProgram, 0, 127);
  p.host->dispatch(e, effSetProgram, 0, 500);
  EXPECT_EQ(p.host->dispatch(e, effGetProgram), 127);
  std::string name = "Last";
  p.host->dispatch(e, effSetProgramName, 0, 0, name.data());
  EXPECT_EQ(p.host->text(e, effGetProgramNameIndexed, 127), "Last");
  p.host->close(e);
}

TEST(PatchSelectInPlugin, AProgramTheHostSelectsLeavesAsAMidiProgramChange) {
  Plugin p(PatchSelectDocument(true, 40));
  AEffect* e = p.Create();
  ASSERT_NE(e, nullptr);
  Start(*p.host, e, 44100.0f, 256);
  Block(e, 256);
  p.host->midiFromPlugin.clear();

  p.host->dispatch(e, effSetProgram, 0, 5);
  Block(e, 256);
  ASSERT_EQ(p.host->midiFromPlugin.size(), 1u);
  ASSERT_EQ(p.host->midiFromPlugin[0].size(), 1u);
  const VstMidiEvent& m = p.host->midiFromPlugin[0][0];
  EXPECT_EQ(m.deltaFrames, 0);
  EXPECT_EQ(static_cast<uint8_t>(m.midiData[0]), 0xC0);
  EXPECT_EQ(static_cast<uint8_t>(m.midiData[1]), 5);
  EXPECT_EQ(p.host->dispatch(e, effGetProgram), 5);

  // Selecting the program it already has sends nothing.
  p.host->dispatch(e, effSetProgram, 0, 5);
  Block(e, 256);
  EXPECT_EQ(p.host->midiFromPlugin.size(), 1u);
  p.host->close(e);
}
