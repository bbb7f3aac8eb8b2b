// The host ports driven the way the effect drives them (a test double of the
// effect hands over the host's buffers and MIDI before each block and reads
// the output MIDI fifo after it): samples, levels and MIDI times as the host
// would see them, at several host block sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dsp_factory.h"
#include "modules/sources/io/ug_vst_io.h"
#include "registry/class_bindings.h"
#include "support/graph_harness.h"

using namespace mvtest;

namespace {

// Stands in for the effect: the port pointers, the replacing flag, and the
// MIDI it would pass to the host.
class FakeEffect : public VstPortHost {
 public:
  void SetInputPort(ug_vst_in* port) override { in = port; }
  void SetOutputPort(ug_vst_out* port) override { out = port; }
  bool IsReplacing() const override { return replacing; }

  ug_vst_in* in = nullptr;
  ug_vst_out* out = nullptr;
  bool replacing = true;
  int32_t midi_read = 0;
  std::vector<midi_event> to_host;
};

// Holds the effect so that it outlives the modules the harness deletes.
struct EffectHolder {
  FakeEffect effect;
};

class PortHarness : public EffectHolder, public GraphHarness, public VstPortHostProvider {
 public:
  explicit PortHarness(int max_block = 512, double rate = 44100.0)
      : GraphHarness(max_block, rate) {}
  VstPortHost* GetVstPortHost() override { return &effect; }

  // One host process call: buffers and MIDI to the ports, the block, then
  // the fifo emptied towards the host.
  void HostBlock(float* const* inputs, int32_t n_in, float* const* outputs, int32_t n_out,
                 int frames, bool replacing, const VstEvents* events = nullptr) {
    effect.replacing = replacing;
    if (effect.out) effect.out->SetBuffers(outputs, n_out);
    if (effect.in) {
      effect.in->SetBuffers(inputs, n_in);
      effect.in->DeliverHostEvents(events);
    }
    Master().Process(frames);
    if (!effect.out) return;
    midi_event_fifo& fifo = effect.out->MidiFifo();
    while (effect.midi_read != fifo.GetWriteIndex())
      effect.to_host.push_back(fifo.Pop(effect.midi_read));
  }
};

// The host's side of a whole run: one long buffer per channel, handed over
// block by block at the current position.
struct HostChannels {
  HostChannels(int channels, int64_t length, float fill = 0.0f)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length), fill)) {
  }
  std::vector<float*> At(int64_t pos) {
    std::vector<float*> p;
    for (auto& ch : data) p.push_back(ch.data() + pos);
    return p;
  }
  std::vector<std::vector<float>> data;
};

// Records what reaches a MIDI device; it sleeps between messages.
class ug_midi_recorder : public ug_midi_device {
 public:
  ug_base* Create() override { return new ug_midi_recorder(); }
  void OnMidiData(int64_t time, uint32_t message) override { got.push_back({time, message}); }
  std::vector<MidiRecord> got;
};

// A VstEvents list as hosts build it: more entries than the record declares.
struct HostEventList {
  VstInt32 numEvents = 0;
  VstIntPtr reserved = 0;
  VstEvent* events[16] = {};
  std::vector<VstMidiEvent> storage = std::vector<VstMidiEvent>(16);

  void AddMidi(int delta, uint8_t status, uint8_t d1, uint8_t d2) {
    VstMidiEvent& m = storage[static_cast<size_t>(numEvents)];
    m = VstMidiEvent{};
    m.type = kVstMidiType;
    m.byteSize = sizeof(VstMidiEvent);
    m.deltaFrames = delta;
    m.midiData[0] = static_cast<char>(status);
    m.midiData[1] = static_cast<char>(d1);
    m.midiData[2] = static_cast<char>(d2);
    events[numEvents++] = reinterpret_cast<VstEvent*>(&m);
  }
  void AddOther(int delta) {
    VstMidiEvent& m = storage[static_cast<size_t>(numEvents)];
    m = VstMidiEvent{};
    m.type = 6;  // a SysEx record: not for the MIDI plug
    m.deltaFrames = delta;
    events[numEvents++] = reinterpret_cast<VstEvent*>(&m);
  }
  const VstEvents* Get() const { return reinterpret_cast<const VstEvents*>(this); }
};

// Host samples of every kind: exact fractions, full scale, tiny and huge.
std::vector<float> HostSignal(int64_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> s(static_cast<size_t>(length));
  for (size_t i = 0; i < s.size(); ++i) {
    switch (i % 7) {
      case 3:
        s[i] = 1.0f;
        break;
      case 5:
        s[i] = 1e-30f * u(rng);
        break;
      case 6:
        s[i] = 1e30f * u(rng);
        break;
      default:
        s[i] = u(rng);
        break;
    }
  }
  return s;
}

std::vector<int> BlockSizes(const std::string& kind, int64_t total) {
  std::vector<int> sizes;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> any(1, 700);
  for (int64_t done = 0; done < total;) {
    int n = kind == "varying" ? any(rng) : std::stoi(kind);
    n = static_cast<int>(std::min<int64_t>(n, total - done));
    sizes.push_back(n);
    done += n;
  }
  return sizes;
}

}  // namespace

TEST(VstPorts, DescribeTheirPlugsAndGrowOneAudioPlugPerChannel) {
  struct Row {
    const char* name;
    int32_t direction;
    int32_t type;
    const char* def;
    uint32_t flags;
  };
  const Row in_rows[] = {{"MIDI Out", DR_OUT, DT_MIDI, "0", 0},
                         {"Audio", DR_OUT, DT_FSAMPLE, "", 0x8}};
  const Row out_rows[] = {{"MIDI In", DR_IN, DT_MIDI, "0", 0},
                          {"Audio", DR_IN, DT_FSAMPLE, "", 0x248}};
  ug_vst_in in_proto;
  ug_vst_out out_proto;
  for (auto [m, rows] :
       {std::pair<ug_base*, const Row*>{&in_proto, in_rows}, {&out_proto, out_rows}}) {
    InterfaceObjectArray list;
    m->DescribePlugs(list);
    ASSERT_EQ(list.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(rows[i].name);
      EXPECT_EQ(list[i].GetName(), rows[i].name);
      EXPECT_EQ(list[i].GetDirection(), rows[i].direction);
      EXPECT_EQ(list[i].GetDataType(), rows[i].type);
      EXPECT_EQ(list[i].GetDefault(), rows[i].def);
      EXPECT_EQ(list[i].GetFlags(), rows[i].flags);
      EXPECT_EQ(list[i].GetHelpText(), "");
    }
  }

  PortHarness h;
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  // The spare plug itself has no DSP plug: only the MIDI plug until wired.
  EXPECT_EQ(in->PlugCount(), 1);
  EXPECT_EQ(out->PlugCount(), 1);
  EXPECT_EQ(in->AddChannel(), 1);
  EXPECT_EQ(in->AddChannel(), 2);
  EXPECT_EQ(in->AddChannel(), 3);
  EXPECT_EQ(out->AddChannel(), 1);
  EXPECT_EQ(in->ChannelCount(), 3);
  EXPECT_EQ(out->ChannelCount(), 1);
  EXPECT_EQ(in->AudioOutputCount(), 3);
  EXPECT_EQ(out->AudioInputCount(), 1);
  EXPECT_TRUE(in->GetPlug(2)->Flags() & PF_CARRIES_VOICE);
  EXPECT_FALSE(out->GetPlug(1)->Flags() & PF_CARRIES_VOICE);
  EXPECT_TRUE(out->Flags() & UGF_NO_PROPAGATION);  // voice marking stops here
  EXPECT_FALSE(in->Flags() & UGF_NO_PROPAGATION);
}

TEST(VstPorts, AreRegisteredModuleTypesAndReportToTheEffectAtOpenAndClose) {
  const auto is_input = [](ug_base* m) { return dynamic_cast<ug_vst_in*>(m) != nullptr; };
  const auto is_output = [](ug_base* m) { return dynamic_cast<ug_vst_out*>(m) != nullptr; };
  std::unique_ptr<ug_base> by_name_in(CreateDspObjectByName("VST Input"));
  std::unique_ptr<ug_base> by_name_out(CreateDspObjectByName("VST Output"));
  EXPECT_TRUE(is_input(by_name_in.get()));
  EXPECT_TRUE(is_output(by_name_out.get()));
  DspObjectCreator class_in = FindDspClass("ug_vst_in");
  DspObjectCreator class_out = FindDspClass("ug_vst_out");
  ASSERT_NE(class_in, nullptr);
  ASSERT_NE(class_out, nullptr);
  std::unique_ptr<ug_base> bound_in(class_in(nullptr));
  std::unique_ptr<ug_base> bound_out(class_out(nullptr));
  EXPECT_TRUE(is_input(bound_in.get()));
  EXPECT_TRUE(is_output(bound_out.get()));

  PortHarness h;
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  EXPECT_EQ(h.effect.in, nullptr);
  h.Start();
  EXPECT_EQ(h.effect.in, in);
  EXPECT_EQ(h.effect.out, out);
  in->Close();
  out->Close();
  EXPECT_EQ(h.effect.in, nullptr);
  EXPECT_EQ(h.effect.out, nullptr);
}

// Host audio crosses both ports bit for bit, directly and through a module,
// whatever the host's block size, while host MIDI cuts the output port's runs
// at odd samples and the heartbeat cuts the input port's.
class VstPassThrough : public ::testing::TestWithParam<std::string> {};

TEST_P(VstPassThrough, HostAudioComesBackBitExact) {
  const int64_t total = 30000;  // crosses two heartbeats
  const std::vector<int> sizes = BlockSizes(GetParam(), total);
  const int max_block = *std::max_element(sizes.begin(), sizes.end());
  PortHarness h(max_block);
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  auto* pass = h.Add<ug_test_pass>();
  in->AddChannel();
  in->AddChannel();
  out->AddChannel();
  out->AddChannel();
  h.Connect(in, 1, out, 1);
  h.Connect(in, 2, pass, 0);
  h.Connect(pass, 1, out, 2);
  h.Connect(in, 0, out, 0);
  h.Start();

  HostChannels host_in(2, total);
  host_in.data[0] = HostSignal(total, 1);
  host_in.data[1] = HostSignal(total, 2);
  HostChannels host_out(2, total, -7.0f);
  std::vector<midi_event> sent;
  int64_t pos = 0;
  for (int n : sizes) {
    HostEventList events;
    const int delta = static_cast<int>((pos * 31) % n);
    events.AddMidi(delta, 0x90, 60, 100);
    sent.push_back({pos + delta, 0, 0x643C90});
    h.HostBlock(host_in.At(pos).data(), 2, host_out.At(pos).data(), 2, n, true, events.Get());
    pos += n;
  }
  for (int ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    ASSERT_EQ(0, std::memcmp(host_in.data[ch].data(), host_out.data[ch].data(),
                             sizeof(float) * static_cast<size_t>(total)));
  }
  EXPECT_EQ(h.effect.to_host, sent);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, VstPassThrough,
                         ::testing::Values("64", "441", "1024", "varying"),
                         [](const auto& test) { return test.param; });

TEST(VstPorts, SamplesCrossUnscaled) {
  PortHarness h(64);
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  auto* ten_volts = h.Add<ug_test_steps>();
  ten_volts->initial_steps = {{0, 1.0f}};
  in->AddChannel();
  out->AddChannel();
  out->AddChannel();  // left unwired: silence
  h.Connect(ten_volts, 0, out, 1);
  ug_probe* probe = h.Probe(in, 1);
  h.Start();

  HostChannels host_in(1, 512, 0.5f);
  HostChannels host_out(2, 512, 0.25f);
  for (int64_t pos = 0; pos < 512; pos += 64)
    h.HostBlock(host_in.At(pos).data(), 1, host_out.At(pos).data(), 2, 64, true);
  // A host sample of 0.5 is 5 V in the patch; 10 V in the patch is 1.0 to the host.
  EXPECT_EQ(probe->samples, std::vector<float>(512, 0.5f));
  EXPECT_EQ(host_out.data[0], std::vector<float>(512, 1.0f));
  EXPECT_EQ(host_out.data[1], std::vector<float>(512, 0.0f));
  EXPECT_EQ(probe->states.front(), (StateRecord{0, ST_RUN}));  // the host's inputs stream
}

TEST(VstPorts, ProcessAddsAndProcessReplacingOverwritesBlockByBlock) {
  PortHarness h(100);
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  in->AddChannel();
  out->AddChannel();
  h.Connect(in, 1, out, 1);
  h.Start();

  const int64_t total = 1000;
  HostChannels host_in(1, total);
  host_in.data[0] = HostSignal(total, 3);
  for (float& v : host_in.data[0]) v = std::max(-1.0f, std::min(v, 1.0f));
  HostChannels host_out(1, total, 0.25f);  // what the host's buffers held
  const bool replacing[] = {true, false, false, true, false, true, true, false, true, false};
  for (int b = 0; b < 10; ++b)
    h.HostBlock(host_in.At(b * 100).data(), 1, host_out.At(b * 100).data(), 1, 100, replacing[b]);
  for (int64_t i = 0; i < total; ++i) {
    const float x = host_in.data[0][static_cast<size_t>(i)];
    const float expected = replacing[i / 100] ? x : 0.25f + x;
    ASSERT_EQ(host_out.data[0][static_cast<size_t>(i)], expected) << "sample " << i;
  }
}

TEST(VstPorts, HostMidiReachesThePatchAtItsSample) {
  PortHarness h(64);
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  auto* device = h.Add<ug_midi_recorder>();  // asleep until MIDI arrives
  ug_probe* probe = h.Probe(in, 0);
  h.Connect(in, 0, out, 0);
  h.Connect(in, 0, device, 1);
  h.Start();

  HostEventList events;
  events.AddMidi(10, 0x90, 0x3C, 0x64);
  events.AddOther(20);
  events.AddMidi(-5, 0xB0, 0x07, 0x7F);  // early: the first sample of the block
  events.AddMidi(63, 0xE0, 0x7F, 0x7F);  // bytes above 0x7F keep their value
  events.AddMidi(30, 0xF8, 0x00, 0x00);
  for (int b = 0; b < 5; ++b)
    h.HostBlock(nullptr, 0, nullptr, 0, 64, true, b == 3 ? events.Get() : nullptr);
  const std::vector<MidiRecord> expected = {
      {192, 0x7F07B0}, {202, 0x643C90}, {222, 0xF8}, {255, 0x7F7FE0}};
  EXPECT_EQ(probe->midi, expected);
  EXPECT_EQ(device->got, expected);
  // The same messages reach the output port's fifo with their sample times.
  ASSERT_EQ(h.effect.to_host.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(h.effect.to_host[i],
              (midi_event{expected[i].time, 0, static_cast<int32_t>(expected[i].message)}));
  }
}

TEST(VstPorts, PatchMidiLandsInTheFifoWithItsSampleTime) {
  PortHarness h(64);
  h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  auto* src = h.Add<ug_test_midi_source>();
  h.Connect(src, 0, out, 0);
  h.Start();
  EXPECT_EQ(out->MidiFifo().GetCapacity(), 400);
  src->Send(5, 0x403C90);
  src->Send(130, 0x003C80);
  src->Send(700, 0x07C5);
  for (int b = 0; b < 12; ++b) h.HostBlock(nullptr, 0, nullptr, 0, 64, true);
  const std::vector<midi_event> expected = {{5, 0, 0x403C90}, {130, 0, 0x003C80}, {700, 0, 0x07C5}};
  EXPECT_EQ(h.effect.to_host, expected);
}

TEST(VstPorts, AFullFifoKeepsItsUnreadMessagesAndCountsTheRest) {
  PortHarness h(64);
  auto* out = h.Add<ug_vst_out>();
  auto* src = h.Add<ug_test_midi_source>();
  h.Connect(src, 0, out, 0);
  h.Start();
  for (int i = 0; i < 450; ++i) src->Send(10, 0x90 | static_cast<uint32_t>(i % 128) << 8);
  h.Master().Process(64);  // nobody reads the fifo
  midi_event_fifo& fifo = out->MidiFifo();
  EXPECT_EQ(fifo.GetDroppedCount(), 51);
  int32_t read = 0;
  for (int i = 0; i < 399; ++i) {
    ASSERT_EQ(fifo.Pop(read), (midi_event{10, 0, static_cast<int32_t>(0x90 | (i % 128) << 8)}))
        << "message " << i;
  }
  EXPECT_EQ(read, fifo.GetWriteIndex());
}

// The input port switches deferred mode on with the first processed sample
// and again every quarter second (integer rate / 4, rounded down), also after
// something switched it off in between.
TEST(VstPorts, HeartbeatKeepsDeferredModeOnEveryQuarterSecond) {
  for (auto [rate, period] :
       {std::pair{44100.0, int64_t{11025}}, {48000.0, int64_t{12000}}, {22051.0, int64_t{5512}}}) {
    SCOPED_TRACE(rate);
    PortHarness h(256, rate);
    h.Add<ug_vst_in>();
    h.Start();
    MvAudioMaster& m = h.Master();
    EXPECT_FALSE(m.IsDeferredMode());
    m.Process(1);
    EXPECT_TRUE(m.IsDeferredMode());
    for (int beat = 1; beat <= 3; ++beat) {
      m.SetDeferredMode(false);  // as the queue's overflow handler does
      while (m.Clock() < beat * period)
        m.Process(static_cast<int>(std::min<int64_t>(256, beat * period - m.Clock())));
      EXPECT_FALSE(m.IsDeferredMode()) << "beat " << beat;
      m.Process(1);
      EXPECT_TRUE(m.IsDeferredMode()) << "beat " << beat;
    }
  }
}

TEST(VstPorts, AbsentHostBuffersNeverCrash) {
  PortHarness h(64);
  auto* in = h.Add<ug_vst_in>();
  auto* out = h.Add<ug_vst_out>();
  in->AddChannel();
  in->AddChannel();
  out->AddChannel();
  out->AddChannel();
  h.Connect(in, 1, out, 1);
  h.Connect(in, 2, out, 2);
  ug_probe* probe = h.Probe(in, 2);
  h.Start();

  h.Master().Process(64);  // before any buffers were handed over
  std::vector<float> a(64, 0.5f), b(64, 0.75f), o0(64, 3.0f), o1(64, 3.0f);
  float* ins[] = {a.data(), b.data()};
  float* one_missing[] = {a.data(), nullptr};
  float* outs[] = {o0.data(), o1.data()};
  float* out_missing[] = {nullptr, o1.data()};
  h.HostBlock(ins, 2, outs, 2, 64, true);
  EXPECT_EQ(o1, b);
  h.HostBlock(one_missing, 2, out_missing, 2, 64, false);  // a missing channel is silence
  EXPECT_EQ(o1, b);
  h.HostBlock(ins, 1, outs, 1, 64, true);  // the host's arrays are shorter than the ports
  EXPECT_EQ(o0, a);
  EXPECT_EQ(o1, b);
  h.HostBlock(nullptr, 2, nullptr, 2, 64, true);
  h.HostBlock(nullptr, 0, nullptr, 0, 64, false);
  ASSERT_EQ(probe->samples.size(), 6u * 64);
  for (int blk = 0; blk < 6; ++blk) {
    const float expected = blk == 1 ? 0.75f : 0.0f;
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(probe->samples[static_cast<size_t>(blk * 64 + i)], expected) << blk << ":" << i;
  }
}
