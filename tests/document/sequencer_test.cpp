// The pattern sequencers' documents: the bars of MIDI a pattern gives, the
// editing operations and their limits, the settings as parameters, and the
// records read back from a document the docwriter wrote.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/container.h"
#include "document/modules/pattern_sequencer.h"
#include "document/modules/sequencer_parameters.h"
#include "modules/control/sequencers/ug_step_sequencer.h"
#include "params/notifier.h"
#include "registry/module_registry.h"
#include "support/graph_harness.h"
#include "tests/document/doc_test_util.h"
#include "tools/docwriter/document_records.h"

namespace {

constexpr int kVersion = 95710;

// (absolute tick, message) of a bar, and its length.
struct Bar {
  std::vector<std::pair<int, uint32_t>> events;
  int length = 0;
};

// A MidiBar holds the ticks since the previous event, and this sums them to absolute ticks: gaps
// of 0, 1 and 5 become 0, 1 and 6. The length is copied separately because a bar can go on after
// its last event.
Bar Play(CPattSeq& seq, int pattern) {
  MidiBar bar;
  seq.FillBar(pattern, bar);
  Bar out;
  int tick = 0;
  for (int i = 0; i < bar.Count(); ++i) {
    tick += bar.At(i).ticks;
    out.events.push_back({tick, bar.At(i).message});
  }
  out.length = bar.Length();
  return out;
}

// Packs a short MIDI message with the status in the lowest byte, then the two data bytes.
// Msg(0x90, 35, 90) gives 0x5A2390.
uint32_t Msg(int status, int d1, int d2) {
  return static_cast<uint32_t>(status | d1 << 8 | d2 << 16);
}

// Creates the document object through the registry, as a type id would. The result is null if the
// id is unknown or the object is not a T. EXPECT is used because ASSERT cannot return from a
// function with a result.
template <class T>
std::unique_ptr<T> Make(const char* type_id) {
  Module_Info* type = GetModuleRegistry().FindModule(type_id);
  EXPECT_NE(type, nullptr) << type_id;
  return std::unique_ptr<T>(dynamic_cast<T*>(type ? type->CreateDocObject() : nullptr));
}

// Counts the notifications a parameter sends.
class Listener : public Notifiable {
 public:
  void OnNotify(Notifier*, int code, void*) override { codes.push_back(code); }
  std::vector<int> codes;
};

TEST(DrumSequencer, DefaultPatternPlaysKickSnareAndOpenHat) {
  auto drums = Make<CDrumSeq>("Drum Sequencer");
  ASSERT_NE(drums, nullptr);
  EXPECT_EQ(drums->CurrentPattern(), 1);
  const Bar bar = Play(*drums, 1);
  std::vector<std::pair<int, uint32_t>> want;
  // A step lasts 6 ticks, so 16 steps make the 96 of the bar. Step 4 has kick and snare: both
  // start at tick 24 and both end at 25. All starts of a step come before its ends, hence the two
  // loops.
  for (int step = 0; step < 16; ++step) {
    std::vector<int> notes;
    if (step % 4 == 0) notes.push_back(35);
    if (step == 4 || step == 12) notes.push_back(38);
    if (step % 4 == 2) notes.push_back(46);
    for (int n : notes) want.push_back({6 * step, Msg(0x90, n, 90)});
    for (int n : notes) want.push_back({6 * step + 1, Msg(0x80, n, 90)});
  }
  EXPECT_EQ(bar.events, want);
  EXPECT_EQ(bar.length, 96);
}

TEST(DrumSequencer, AccentCellsAndTheReloadOfTheDspHalf) {
  auto drums = Make<CDrumSeq>("Drum Sequencer");
  // Bit 0 is the accent and bit 1 the kick. The accent raises the velocity from 90 to 110 for its
  // step and makes no sound alone, so step 1 gives no event.
  drums->SetMask(1, 0, 0x3);  // accent and kick
  drums->SetMask(1, 1, 0x1);  // accent alone
  for (int s = 2; s < 16; ++s) drums->SetMask(1, s, 0);
  EXPECT_EQ(Play(*drums, 1).events, (std::vector<std::pair<int, uint32_t>>{
                                        {0, Msg(0x90, 35, 110)}, {1, Msg(0x80, 35, 110)}}));
  // With no pattern selected the bar is still one step of 6 ticks long, not zero.
  EXPECT_EQ(Play(*drums, -1).length, 6);

  std::unique_ptr<ug_base> dsp(drums->BuildDSP());
  auto* twin = dynamic_cast<ug_step_sequencer*>(dsp.get());
  ASSERT_NE(twin, nullptr);
  // 120 beats a minute at 24 ticks a beat are 48 ticks a second.
  EXPECT_DOUBLE_EQ(twin->SamplesPerTick(), 44100.0 / 48.0);  // 120 bpm
  // SetCell has no instrument argument and works on the selected one. Instrument 12 therefore sets
  // bit 12, which is 0x1000.
  drums->SelectInstrument(12);
  drums->SetCell(3, true);
  EXPECT_EQ(drums->Mask(1, 3), 0x1000u);
  EXPECT_TRUE(drums->GetCell(3));
  // Editing the current pattern must reach the running half, which shows as a pending reload.
  EXPECT_TRUE(twin->Reloading());
  drums->SetBPM(100.0f);
  // 100 * 24 / 60 gives 40 ticks a second; the tempo change arrives without a rebuild.
  EXPECT_DOUBLE_EQ(twin->SamplesPerTick(), 44100.0 / 40.0);
  // The local dsp is destroyed before drums, so the document has to let go of it first.
  drums->DetachDSP();
}

TEST(StepSequencer2, SlidesHoldNotesIntoTheNextStep) {
  auto seq = Make<CStepSeq2>("Step Sequencer");
  ASSERT_NE(seq, nullptr);
  using Step = CStepSeq2::Step;
  // SetStepCount acts on the current pattern, so pattern 2 has to be selected before the count is
  // set.
  auto set = [&](std::vector<Step> steps) {
    seq->SetPattern(2);
    seq->SetStepCount(static_cast<int>(steps.size()));
    for (size_t i = 0; i < steps.size(); ++i) seq->SetStep(2, static_cast<int>(i), steps[i]);
  };
  // A note of -1 marks a rest.
  const Step rest{-1, 100, 1, 0, false};
  set({{60, 100, 1, 0, true}, {62, 90, 1, 0, false}, rest});
  Bar bar = Play(*seq, 2);
  // The first note slides, so its end moves to tick 6 and follows the start of 62, making the
  // notes overlap. The second does not slide and ends 5 ticks into its step, at 11. The controller
  // is sent once because its value stays 0.
  EXPECT_EQ(bar.events, (std::vector<std::pair<int, uint32_t>>{{0, Msg(0xB0, 1, 0)},
                                                               {0, Msg(0x90, 60, 100)},
                                                               {6, Msg(0x90, 62, 90)},
                                                               {6, Msg(0x80, 60, 100)},
                                                               {11, Msg(0x80, 62, 90)}}));
  EXPECT_EQ(bar.length, 18);

  set({{60, 100, 1, 0, true}, {60, 80, 1, 0, false}, {64, 70, 1, 5, false}});
  bar = Play(*seq, 2);
  // A slide into the same note does not strike it again: 60 sounds on until tick 11 and ends with
  // the velocity of the second step, 80. The changed modulation is sent at 12, ahead of the note
  // it applies to.
  EXPECT_EQ(bar.events, (std::vector<std::pair<int, uint32_t>>{{0, Msg(0xB0, 1, 0)},
                                                               {0, Msg(0x90, 60, 100)},
                                                               {11, Msg(0x80, 60, 80)},
                                                               {12, Msg(0xB0, 1, 5)},
                                                               {12, Msg(0x90, 64, 70)},
                                                               {17, Msg(0x80, 64, 70)}}));

  set({{60, 100, 1, 0, false}, {67, 100, 1, 0, true}});  // the last step slides
  bar = Play(*seq, 2);
  // There is no following step to take over the note, so it ends one tick after the 12 ticks of
  // the bar, and the length grows to 13 to hold that event.
  EXPECT_EQ(bar.events.back(), (std::pair<int, uint32_t>{13, Msg(0x80, 67, 100)}));
  EXPECT_EQ(bar.length, 13);

  seq->SetStepCount(0);
  // A pattern without steps gives an empty bar of length 0, unlike the missing pattern in the drum
  // test.
  EXPECT_EQ(Play(*seq, 2).length, 0);
  EXPECT_TRUE(Play(*seq, 2).events.empty());
}

TEST(PatternSequencer, SelectionLimitsAndSongEditing) {
  auto seq = Make<CStepSeq2>("Step Sequencer");
  generic_parameter* step_count = seq->Parameter("StepCount");
  ASSERT_NE(step_count, nullptr);
  Listener listener;
  step_count->AddListener(&listener);

  // Patterns run from 0 to 31 and higher numbers are limited to 31. -1 is kept as it is and means
  // that none is selected.
  seq->SetPattern(40);
  EXPECT_EQ(seq->CurrentPattern(), 31);
  seq->SetPattern(-1);
  EXPECT_EQ(seq->CurrentPattern(), -1);
  EXPECT_NE(std::find(listener.codes.begin(), listener.codes.end(), notify::kEditableChanged),
            listener.codes.end());
  // Without a pattern there is nothing whose steps could be counted, so the parameter is locked
  // and its listeners are told.
  EXPECT_FALSE(step_count->IsEditable());
  // The listener is destroyed before seq, so the parameter must not keep a pointer to it.
  step_count->RemoveListener(&listener);

  seq->SetPattern(3);
  seq->SetStepNum(10);
  seq->SetStepCount(4);
  // Step 10 no longer exists in a pattern of 4 steps, so the selection moves to the last one, 3.
  EXPECT_EQ(seq->CurrentStep(), 3);

  seq->SetStepCount(7);
  // The arguments are the source and the first and last target. First 5 lies after last 4, so
  // pattern 5 keeps its 16 steps.
  seq->CopyPattern(3, 5, 4);  // an empty range: nothing
  EXPECT_EQ(seq->StepCount(5), 16);
  seq->CopyPattern(3, 30, 40);  // limited to the patterns that exist
  EXPECT_EQ(seq->StepCount(31), 7);

  // Song mode: choosing a pattern writes it into the song at the bar.
  seq->SetMode(true);
  // The song has bars 0 to 99, and a bar outside is moved to the nearer end.
  seq->SetBar(150);
  EXPECT_EQ(seq->Bar(), 99);
  seq->SetPattern(4);
  EXPECT_EQ(seq->SongEntry(99), 4);
  seq->SetBar(-3);
  EXPECT_EQ(seq->Bar(), 0);
  EXPECT_EQ(seq->CurrentPattern(), 1);  // the song's first entry

  // Pattern mode: a new pattern goes to the DSP half instead.
  std::unique_ptr<ug_base> dsp(seq->BuildDSP());
  auto* twin = dynamic_cast<ug_step_sequencer*>(dsp.get());
  ASSERT_NE(twin, nullptr);
  seq->SetMode(false);
  twin->SetTempo(1.0f);  // a mark that only SendToDSP overwrites
  seq->SetPattern(6);
  // The song still has its old first entry, so the choice of pattern 6 was not written into it.
  EXPECT_EQ(seq->SongEntry(0), 1);
  EXPECT_TRUE(twin->Reloading());
  // The mark of 1.0 is gone and the default 120 beats a minute are back, which proves that the
  // settings were sent again.
  EXPECT_DOUBLE_EQ(twin->SamplesPerTick(), 44100.0 / 48.0);
  seq->DetachDSP();
}

TEST(PatternSequencer, BuildingInSongModeStartsAtTheFirstBar) {
  auto seq = Make<CDrumSeq>("Drum Sequencer");
  seq->SetMode(true);
  // Different patterns at bars 0 and 7 make the rewind visible: the selection goes from 9 to 5
  // when the DSP half is built.
  seq->SetSongEntry(0, 5);
  seq->SetSongEntry(7, 9);
  seq->SetBar(7);
  EXPECT_EQ(seq->CurrentPattern(), 9);
  std::unique_ptr<ug_base> dsp(seq->BuildDSP());
  EXPECT_EQ(seq->Bar(), 0);
  EXPECT_EQ(seq->CurrentPattern(), 5);
  seq->DetachDSP();
}

TEST(SequencerParameters, TextsAndValues) {
  auto seq = Make<CStepSeq2>("Step Sequencer");
  parameter_sequencer note(seq.get(), parameter_sequencer::kNote);
  // A note is 12 times the octave plus the semitone, so d#4 is 4 * 12 + 3 = 51. Case and outer
  // blanks do not count. G11 would be 139 and is limited to 127. Texts that are no note give -1;
  // each follows a valid note, so a value left over from before would be noticed.
  const std::pair<const char*, int> notes[] = {{"d#4", 51},  {"  D#4 ", 51}, {"D4", 50}, {"H4", -1},
                                               {"G11", 127}, {"C0", 0},      {"C-1", -1}};
  for (auto [text, want] : notes) {
    note.SetValueText(CString(text));
    EXPECT_EQ(seq->CurrentStepRecord().note, want) << text;
  }
  EXPECT_EQ(parameter_sequencer::NoteName(-1).str(), "***");
  EXPECT_EQ(parameter_sequencer::NoteName(0).str(), "C0");
  EXPECT_EQ(parameter_sequencer::NoteName(60).str(), "C5");
  EXPECT_EQ(parameter_sequencer::NoteName(63).str(), "D#5");

  generic_parameter* mode = seq->Parameter("Mode");
  generic_parameter* bar = seq->Parameter("Bar");
  generic_parameter* bpm = seq->Parameter("BPM");
  ASSERT_TRUE(mode && bar && bpm);
  // The bar can be edited only in song mode, so this is checked before and after the mode is
  // switched by text.
  EXPECT_FALSE(bar->IsEditable());
  mode->SetValueText(CString("1"));
  EXPECT_TRUE(seq->IsSongMode());
  EXPECT_TRUE(bar->IsEditable());
  // Despite the name, the normalised value of the tempo is in beats a minute, not 0 to 1.
  EXPECT_FLOAT_EQ(bpm->GetNormalised(), 120.0f);
  EXPECT_EQ(bpm->GetValueText().str(), "120.0");
  bpm->SetValueText(CString("97.5"));
  EXPECT_FLOAT_EQ(seq->Tempo(), 97.5f);

  auto drums = Make<CDrumSeq>("Drum Sequencer");
  parameter_sequencer cell(drums.get(), parameter_sequencer::kDrumStep, 0);  // kick on step 0
  EXPECT_EQ(cell.GetName().str(), "DB");
  // The default pattern has a kick on step 0, so the cell starts as set.
  EXPECT_FLOAT_EQ(cell.GetNormalised(), 1.0f);
  // The switch needs more than one half: 0.5 clears the cell and 0.6 sets it.
  cell.SetNormalised(0.5f);
  EXPECT_FLOAT_EQ(cell.GetNormalised(), 0.0f);
  cell.SetNormalised(0.6f);
  EXPECT_FLOAT_EQ(cell.GetNormalised(), 1.0f);
  parameter_sequencer button(drums.get(), parameter_sequencer::kDrumInstrument, 12);
  // Pressing the button changes the selection in the document, not a cell.
  button.SetNormalised(1.0f);
  EXPECT_EQ(drums->SelectedInstrument(), 12);
  EXPECT_EQ(CDrumSeq::GetInstrumentCode(12), "OH");
}

TEST(DrumSequencer, ItsEnginePlaysTheDocumentsBarsAtTheirTicks) {
  auto drums = Make<CDrumSeq>("Drum Sequencer");
  drums->SetBPM(150.0f);  // 60 ticks a second
  mvtest::GraphHarness h(512, 48000.0);
  // The harness adopts the DSP half, so a plain pointer is kept here.
  ug_base* twin = drums->BuildDSP();
  h.Adopt(twin);
  auto* probe = h.Probe(twin, ug_step_sequencer::PN_MIDI_OUT);
  h.Start();
  // 48000 / 60 gives 800 samples. Had the rate of 44100 been kept, it would be 735 and each later
  // kick would be early.
  constexpr int kSamplesPerTick = 800;  // at the engine's rate, not the one before it was built
  // 100 ticks run just past the bar of 96, so the first kick of the repeat is caught as well.
  h.Run(kSamplesPerTick * 100, 256);
  std::vector<std::pair<int64_t, uint32_t>> got;
  for (const auto& m : probe->midi)
    if ((m.message & 0xF0) == 0x90) got.push_back({m.time, m.message});
  // Kick on steps 0, 4, 8, 12 of the default pattern, then again from tick 96.
  std::vector<std::pair<int64_t, uint32_t>> kicks;
  // The second byte of the message is the note; 35 picks the kicks out of the snare and hat
  // starts.
  for (auto g : got)
    if (((g.second >> 8) & 0x7F) == 35) kicks.push_back(g);
  const std::vector<std::pair<int64_t, uint32_t>> want = {
      {0, Msg(0x90, 35, 90)},
      {24 * kSamplesPerTick, Msg(0x90, 35, 90)},
      {48 * kSamplesPerTick, Msg(0x90, 35, 90)},
      {72 * kSamplesPerTick, Msg(0x90, 35, 90)},
      {96 * kSamplesPerTick, Msg(0x90, 35, 90)}};
  EXPECT_EQ(kicks, want);
  // The harness is destroyed before drums, so the document must drop its pointer first.
  drums->DetachDSP();
}

// A root with both sequencers written by the docwriter.
docwriter::DocTree BothSequencers() {
  docwriter::DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  for (const char* type : {"Drum Sequencer", "Step Sequencer"}) {
    const bool drum = std::string(type) == "Drum Sequencer";
    const int m = t.AddModule(root, type, type, drum ? "CDrumSeq" : "CStepSeq2");
    // The current plug count serves as the index, which numbers the plugs from 0 to 4.
    for (const char* value : {"-1", "0", "0", "", "0"})
      t.AddPlug(m, t.Module(m).plugs.size(), value);
    docwriter::SequencerRecord& r = t.Module(m).sequencer;
    r.tempo = 133.0f;
    r.song_mode = true;
    r.song = {2, 3, 2};
    r.current_pattern = 3;
    if (drum) {
      r.masks[2] = {0x3, 0, 0x1000};
      r.masks[3] = std::vector<uint32_t>(40, 0x4);  // more than 32 steps: the rest is dropped
    } else {
      // The stored fields are in another order than in CStepSeq2::Step: here the third is the
      // modulation, which is read back as 7.
      r.steps[3] = {{60, 100, 7, 1, true}, {-1, 0, 0, 1, false}};
    }
    t.Module(m).value_type = DT_DOUBLE;
  }
  return t;
}

TEST(SequencerRecords, BothSequencersReadBackFromADocument) {
  // 24 lies between two changes: slides are stored from 23, the current pattern only from 25.
  for (int version : {kVersion, 24}) {
    docwriter::DocTree t = BothSequencers();
    std::string error;
    std::unique_ptr<CContainer> root = doctest::ReadTree(t.Write(0, version), version, &error);
    ASSERT_NE(root, nullptr) << version << ": " << error;
    CDrumSeq* drums = nullptr;
    CStepSeq2* steps = nullptr;
    for (CUG* m : root->Modules()) {
      if (!drums) drums = dynamic_cast<CDrumSeq*>(m);
      if (!steps) steps = dynamic_cast<CStepSeq2*>(m);
    }
    ASSERT_TRUE(drums && steps) << version;
    for (CPattSeq* s : {static_cast<CPattSeq*>(drums), static_cast<CPattSeq*>(steps)}) {
      EXPECT_FLOAT_EQ(s->Tempo(), 133.0f);
      EXPECT_TRUE(s->IsSongMode());
      EXPECT_EQ(s->SongEntry(0), 2);
      EXPECT_EQ(s->SongEntry(2), 2);
      // Three song entries were stored, so bar 3 is empty and gives -1.
      EXPECT_EQ(s->SongEntry(3), -1);
      // Before format 25 the current pattern is not stored: pattern 1 stays.
      EXPECT_EQ(s->CurrentPattern(), version >= 25 ? 3 : 1);
    }
    EXPECT_EQ(drums->StepCount(2), 3);
    EXPECT_EQ(drums->Mask(2, 2), 0x1000u);
    EXPECT_EQ(drums->StepCount(3), 32);
    // No masks were given for pattern 0, so it reads back with no steps instead of the default
    // pattern.
    EXPECT_EQ(drums->StepCount(0), 0);
    EXPECT_EQ(steps->StepCount(3), 2);
    const CStepSeq2::Step first = steps->GetStep(3, 0);
    EXPECT_EQ(first.note, 60);
    EXPECT_EQ(first.modulation, 7);
    EXPECT_EQ(first.slide, version >= 23);
    EXPECT_EQ(steps->GetStep(3, 1).note, -1);
    EXPECT_EQ(steps->GetStep(3, 2).note, 48);  // beyond the stored count: as constructed
  }
}

TEST(SequencerRecords, CutRecordsAreRefused) {
  docwriter::DocTree t = BothSequencers();
  std::vector<uint8_t> bytes = t.Write(0, kVersion);
  // Cut short anywhere inside the records: refused, never overread.
  for (size_t n = bytes.size() - 1; n > bytes.size() - 400; n -= 7) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    EXPECT_EQ(doctest::ReadTree(cut, kVersion, &error), nullptr) << n;
  }
}

}  // namespace
