// Patch parameters: a program change of 1000 patch parameters applied on the
// DSP side within one block (the "ppc" messages carried out, the values
// posted and delivered), the same with the GUI side's work included, and a
// 128-program host chunk of 1000 parameters exported and imported.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio_master.h"
#include "engine/dsp_patch_manager.h"
#include "engine/queues/msg_queue.h"
#include "engine/queues/ui_msg_target.h"
#include "engine/ug_container.h"
#include "params/patch_manager.h"
#include "tests/engine/patch_fixture.h"

namespace {

constexpr int kParameters = 1000;
constexpr int kBlock = 128;

// One float parameter plug.
class Knob : public ug_base {
 public:
  ug_base* Create() override { return new Knob(); }
  void DescribePlugs(InterfaceObjectArray& list) override {
    list.emplace_back(&value_, 0, "Value", DR_PARAMETER, DT_FLOAT, "0", "", IO_PARAMETER, "",
                      nullptr);
  }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    return ug_base::Open();
  }
  float value_ = 0;
};

class Host : public EngineHost {
 public:
  void ShowEngineMessage(const std::string&) override {}
  lock_free_fifo* DspToGuiQueue() override { return &gui; }
  lock_free_fifo gui{kDspToGuiQueueSize};
};

using FloatPlug = ptest::Plug<float, MetaData_float>;

// The GUI side's patch memory over 1000 float plugs; programs 0 and 1 differ.
struct GuiBank {
  std::vector<std::unique_ptr<ptest::Module>> modules;
  std::vector<std::unique_ptr<FloatPlug>> plugs;
  ptest::Owner owner;
  CPatchManager manager;
  explicit GuiBank(int programs = 2) {
    manager.SetOwner(&owner);
    for (int i = 0; i < kParameters; ++i) {
      modules.push_back(std::make_unique<ptest::Module>());
      modules.back()->handle = AllocateUiHandle();
      plugs.push_back(std::make_unique<FloatPlug>(datatype::kFloat, "0", modules.back().get()));
      plugs.back()->var.SetRange(0.0f, 10.0f);
      manager.GetOrCreateParameter(plugs.back().get(), 0);
    }
    for (int k = 0; k < programs; ++k) {
      manager.SetProgram(k);
      for (int i = 0; i < kParameters; ++i)
        plugs[static_cast<std::size_t>(i)]->var.SetValue(static_cast<float>((i + k) % 10));
    }
    manager.SetProgram(0);
  }
};

// A running engine: a root container of 1000 knobs with their DSP patch
// memory built from the GUI bank.
struct Engine {
  Host host;
  MvAudioMaster master{&host};
  GuiBank gui;
  std::unique_ptr<ug_container> root = std::make_unique<ug_container>();
  std::vector<Knob*> knobs;
  Engine() {
    master.SetBlockSize(kBlock);
    root->SetAudioMaster(&master);
    for (int i = 0; i < kParameters; ++i) {
      auto* k = new Knob();
      k->SetAudioMaster(&master);
      k->SetPatchContainer(root.get());
      k->CreatePlugsFromDescriptors();
      root->AddUG(k);
      k->SetupPlugs();
      master.RegisterTarget(k, gui.modules[static_cast<std::size_t>(i)]->handle);
      k->GetPlug(0)->SetTextValue("0");
      knobs.push_back(k);
    }
    gui.owner.master = &master;
    gui.manager.CreateDspPatchManager(root.get());
    root->SpliceIoPlugs();
    root->CalcSortOrder();
    root->PrepareVoices();
    master.Open(root.get());
    master.SetRunning(true);
    master.Process(kBlock);
  }
  ~Engine() {
    root->Close();
    root.reset();  // modules before their master
  }
};

// The "ppc" messages of a program change, as the GUI side writes them.
std::vector<std::vector<uint8_t>> ProgramChangeMessages(CPatchManager& manager, int program) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [handle, p] : manager.Parameters()) {
    FloatPatchParameter* f = static_cast<FloatPatchParameter*>(p);
    std::vector<uint8_t> m(5);
    m[0] = 1;
    const float v = f->GetProgramValue(program);
    std::memcpy(m.data() + 1, &v, 4);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

// DSP side only: each "ppc" carried out by its twin (what the block start's
// drain does with each message), then the block that delivers the values.
static void BM_ProgramChange1000_DspSide(benchmark::State& state) {
  Engine e;
  std::vector<uint32_t> handles;
  for (const auto& [h, p] : e.gui.manager.Parameters()) handles.push_back(p->GetHandle());
  const auto to1 = ProgramChangeMessages(e.gui.manager, 1);
  const auto to0 = ProgramChangeMessages(e.gui.manager, 0);
  bool flip = false;
  for (auto _ : state) {
    const auto& messages = flip ? to0 : to1;
    flip = !flip;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      memory_msg_stream s(messages[i].data(), messages[i].size());
      e.master.FindTarget(handles[i])->OnMessage(kMsgPatchParamChange, &s);
    }
    e.master.Process(kBlock);
  }
  if (e.knobs[1]->value_ != (flip ? 2.0f : 1.0f)) state.SkipWithError("values did not arrive");
}
BENCHMARK(BM_ProgramChange1000_DspSide)->Unit(benchmark::kMicrosecond);

// The whole program change: SetProgram on the GUI side (engine running, not
// deferred: each message is carried out as it is written), then the block.
static void BM_ProgramChange1000_GuiAndDsp(benchmark::State& state) {
  Engine e;
  int program = 0;
  for (auto _ : state) {
    program ^= 1;
    e.gui.manager.SetProgram(program);
    e.master.Process(kBlock);
  }
  if (e.knobs[1]->value_ != static_cast<float>((1 + program) % 10))
    state.SkipWithError("values did not arrive");
}
BENCHMARK(BM_ProgramChange1000_GuiAndDsp)->Unit(benchmark::kMicrosecond);

static void BM_ChunkExport128x1000(benchmark::State& state) {
  GuiBank bank(128);
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<uint8_t> chunk = bank.manager.ExportChunk(false);
    size = chunk.size();
    benchmark::DoNotOptimize(chunk.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ChunkExport128x1000)->Unit(benchmark::kMillisecond);

static void BM_ChunkImport128x1000(benchmark::State& state) {
  GuiBank source(128);
  const std::vector<uint8_t> chunk = source.manager.ExportChunk(false);
  GuiBank bank(1);
  for (auto _ : state) {
    if (!bank.manager.ImportChunk(chunk.data(), chunk.size(), false))
      state.SkipWithError("import failed");
  }
}
BENCHMARK(BM_ChunkImport128x1000)->Unit(benchmark::kMillisecond);
