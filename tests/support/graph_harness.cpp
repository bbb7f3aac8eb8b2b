// Graph harness and its test modules.
#include "graph_harness.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "engine/conversion.h"
#include "engine/dsp_factory.h"
#include "engine/sort_order.h"
#include "modules/control/math_logic/ug_adder.h"
#include "platform/io/paths.h"
#include "registry/module_registry.h"

namespace mvtest {

namespace {
// Copies the bit pattern, so that a float can travel in an event's 32-bit integer field and come
// back exactly through BitsFloat.
int32_t FloatBits(float v) {
  int32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
float BitsFloat(int32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}
}  // namespace

// ---- ug_probe

void ug_probe::DescribePlugs(InterfaceObjectArray& list) {
  // The order fixes the plug numbers: Probe() connects signals to plug 0 and MIDI to plug 1, and
  // OnPlugStateChange compares with plug 0.
  list.emplace_back(nullptr, 0, "Signal", DR_IN, DT_FSAMPLE, "0", "", 0, "", &in_);
  list.emplace_back(&midi_in_, 0, "MIDI", DR_IN, DT_MIDI, "", "", 0, "", nullptr);
}

int ug_probe::Open() {
  SetProcessRoutine(&ug_probe::RecordRoutine);
  samples.reserve(1 << 16);
  return ug_base::Open();
}

// Stores samples by absolute time, not by order of arrival, so samples[t] is the input at clock t.
// A first run of 32 samples at clock 100 makes the size 132, with the data starting at index 100.
// Each run is logged too, which lets tests see how the engine split the time.
void ug_probe::RecordRoutine(int offset, int count) {
  runs.push_back({SampleClock(), count});
  const auto t = static_cast<size_t>(SampleClock());
  if (samples.size() < t + count) samples.resize(t + count);
  std::memcpy(samples.data() + t, in_ + offset, sizeof(float) * count);
}

// Only changes on the signal input are kept.
void ug_probe::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  if (c->input == GetPlug(0)) states.push_back({time, state});
}

void ug_probe::HandleEvent(ug_event* e) {
  if (e->event_type == UET_MIDI)
    midi.push_back({e->time_stamp, static_cast<uint32_t>(e->parm1)});
  else
    ug_base::HandleEvent(e);
}

// ---- ug_test_signal

float ug_test_signal::At(int64_t t) {
  // Deterministic and non-periodic over short spans: exact in float.
  return static_cast<float>((t * 7919) % 2001 - 1000) / 1024.0f;
}

void ug_test_signal::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_);
}

int ug_test_signal::Open() {
  SetProcessRoutine(&ug_test_signal::Generate);
  ug_base::Open();
  // Announces from the opening time on that the output is running, after the base class has
  // opened.
  GetPlug(0)->TransmitState(SampleClock(), ST_RUN);
  return 0;
}

// Each value depends only on its clock time, so the output is the same however the time is cut
// into blocks.
void ug_test_signal::Generate(int offset, int count) {
  const int64_t t0 = SampleClock();
  for (int i = 0; i < count; ++i) out_[offset + i] = At(t0 + i);
}

// ---- ug_test_steps

void ug_test_steps::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Out", DR_OUT, DT_FSAMPLE, "0", "", 0, "", &out_buffer_);
}

int ug_test_steps::Open() {
  SetProcessRoutine(&ug_test_steps::Run);
  ug_base::Open();
  // The output must be tied to its plug before any step is handled. The initial steps then go
  // through the event queue like later ones, each with a ramp of 1.
  out_.SetPlug(GetPlug(0));
  for (auto [t, v] : initial_steps) Step(t, v, 1);
  return 0;
}

// The value travels as its bit pattern and the ramp length as an integer inside the pointer
// argument; that pointer is never dereferenced. HandleEvent undoes both conversions.
void ug_test_steps::Step(int64_t time, float value, int ramp) {
  PostEvent(time, UET_UI_NOTIFY, kStepCode, FloatBits(value),
            reinterpret_cast<void*>(static_cast<intptr_t>(ramp)), nullptr, true);
}

void ug_test_steps::HandleEvent(ug_event* e) {
  // The code is checked as well as the type, so other notifications still reach the base class.
  if (e->event_type == UET_UI_NOTIFY && e->parm1 == kStepCode) {
    out_.SetValue(e->time_stamp, BitsFloat(e->parm2),
                  static_cast<int>(reinterpret_cast<intptr_t>(e->ptr)));
    return;
  }
  ug_base::HandleEvent(e);
}

// Sleeping is allowed unless out_ clears the flag while it processes this stretch.
void ug_test_steps::Run(int offset, int count) {
  bool can_sleep = true;
  out_.Process(offset, count, can_sleep);
  if (can_sleep) SleepRoutine(offset, count);
}

// ---- ug_test_midi_source

void ug_test_midi_source::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
}

int ug_test_midi_source::Open() {
  SetProcessRoutine(&ug_base::SleepRoutine);
  return ug_base::Open();
}

// Borrows the run-function event to carry the packed message in parm1. HandleEvent takes every
// event of that type as MIDI and keeps it from the base class.
void ug_test_midi_source::Send(int64_t time, uint32_t message) {
  PostEvent(time, UET_RUN_FUNCTION, static_cast<int32_t>(message), 0, nullptr, nullptr, true);
}

void ug_test_midi_source::HandleEvent(ug_event* e) {
  if (e->event_type == UET_RUN_FUNCTION) {
    out_.Send(e->time_stamp, static_cast<uint32_t>(e->parm1));
    return;
  }
  ug_base::HandleEvent(e);
}

// ---- ug_test_pass

void ug_test_pass::ProcessSignal(int start, int count) {
  for (int i = start; i < start + count; ++i) out_buffer[i] = in_buffer[i];
}

// ---- ug_hidden_sources

int ug_hidden_sources::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  PostEvent(SampleClock(), UET_UI_NOTIFY, 1, 0, nullptr, nullptr, false);
  return 0;
}

// ---- GraphHarness

class GraphHarness::Root : public ug_base {
 public:
  // Stands at the top of the graph: Start() hands it to the master, and its Open opens the modules
  // in the order they were adopted.
  explicit Root(GraphHarness* h) : harness_(h) {}
  ug_base* Create() override { return nullptr; }
  int Open() override {
    SetProcessRoutine(&ug_base::SleepRoutine);
    ug_base::Open();
    // Opening a module must not adopt another, because growing modules_ would invalidate this
    // loop's iterators. Modules placed by AdoptInto are not in this list.
    for (ug_base* m : harness_->modules_) {
      m->Open();
    }
    return 0;
  }

 private:
  GraphHarness* harness_;
};

GraphHarness::GraphHarness(int max_host_block, double sample_rate)
    : master_(std::make_unique<MvAudioMaster>(this)), root_(std::make_unique<Root>(this)) {
  // The engine creates the modules it inserts (adders, voice monitors) by
  // type id, through the hook the module registry installs at load time;
  // naming the registry here links it into every program that uses the
  // harness.
  GetModuleRegistry();
  master_->SetBlockSize(max_host_block);
  master_->SetSampleRate(sample_rate);
}

GraphHarness::~GraphHarness() {
  // Modules go before their master (their events return to its pool).
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) delete *it;
  // Released here by hand so that it too goes while the master still exists.
  root_.reset();
}

// Searches from the newest module back. Adders made by CreateAdder are found as well, since they
// are adopted like the rest.
ug_base* GraphHarness::FindLastModule(bool (*match)(const ug_base*)) {
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
    if (match(*it)) return *it;
  return nullptr;
}

// Takes ownership: the destructor deletes what is in modules_. The master and containers are set
// before the plugs are set up, and plugs are created only for a module that has none, so existing
// ones are not doubled.
ug_base* GraphHarness::Adopt(ug_base* m) {
  m->SetAudioMaster(master_.get());
  m->SetContainer(this);
  m->SetPatchContainer(this);
  if (m->PlugCount() == 0) m->CreatePlugsFromDescriptors();
  m->SetupPlugs();
  modules_.push_back(m);
  return m;
}

connector* GraphHarness::Connect(ug_base* from, int out_plug, ug_base* to, int in_plug) {
  return from->Connect(from->GetPlug(out_plug), to->GetPlug(in_plug));
}

ug_probe* GraphHarness::Probe(ug_base* from, int out_plug) {
  auto* p = Add<ug_probe>();
  UPlug* out = from->GetPlug(out_plug);
  Connect(from, out_plug, p, out->DataType() == DT_MIDI ? 1 : 0);
  return p;
}

void GraphHarness::SetInput(ug_base* m, int plug, const char* text) {
  m->GetPlug(plug)->SetTextValue(text);
}

ug_container* GraphHarness::AddContainer(int max_voices) {
  auto* c = Add<ug_container>();
  c->SetMaxVoices(max_voices);
  return c;
}

// Unlike Adopt, this gives the module to the container and leaves it out of modules_, so the
// harness does not delete it itself. Build() reaches it through CollectModules.
ug_base* GraphHarness::AdoptInto(ug_container* c, ug_base* m) {
  m->SetAudioMaster(master_.get());
  m->SetPatchContainer(c);
  if (m->PlugCount() == 0) m->CreatePlugsFromDescriptors();
  c->AddUG(m);
  m->SetupPlugs();
  return m;
}

// Makes a pair of linked plugs, one on the container and one on its inner I/O module, with
// opposite directions: a container input appears inside as an output that inner modules can
// connect from. Returns the index of the outer plug.
int GraphHarness::AddContainerPlug(ug_container* c, int32_t direction, int32_t data_type) {
  auto* outer = new UPlug(c, direction, data_type);
  c->AddPlug(outer);
  outer->AllocateValue();
  ug_base* io = c->GetIoModule();
  auto* inner = new UPlug(io, direction == DR_OUT ? DR_IN : DR_OUT, data_type);
  io->AddPlug(inner);
  inner->AllocateValue();
  outer->SetIoPlug(inner);
  inner->SetIoPlug(outer);
  return c->PlugCount() - 1;
}

// Gives the plug number to use on the container's I/O module when wiring from the inside.
int GraphHarness::IoPlugIndex(ug_container* c, int container_plug) {
  return c->GetPlug(container_plug)->GetIoPlug()->GetIndex();
}

// Order matters: all containers are spliced before modules are collected, the full list is sorted
// in one go, and voices are prepared last, on a sorted graph. A container's contents enter the
// list ahead of the container itself.
void GraphHarness::Build() {
  std::vector<ug_container*> containers;
  for (size_t i = 0; i < modules_.size(); ++i)
    if (auto* c = dynamic_cast<ug_container*>(modules_[i])) containers.push_back(c);
  for (ug_container* c : containers) c->SpliceIoPlugs();
  std::vector<ug_base*> all;
  for (size_t i = 0; i < modules_.size(); ++i) {
    if (auto* c = dynamic_cast<ug_container*>(modules_[i])) c->CollectModules(all);
    all.push_back(modules_[i]);
  }
  CalcSortOrder(all);
  for (ug_container* c : containers) c->PrepareVoices();
}

// Modules and connections belong before this call, since the sort order is worked out here once.
void GraphHarness::Start() {
  Build();
  master_->Open(root_.get());
  master_->SetRunning(true);
}

// The last block is cut to what is left: 1000 samples in blocks of 256 run as 256, 256, 256 and
// 232. A size of zero or less would never bring the count down.
void GraphHarness::Run(int64_t samples, int block) {
  if (block <= 0) throw std::invalid_argument("block size");
  while (samples > 0) {
    const int n = static_cast<int>(std::min<int64_t>(samples, block));
    master_->Process(n);
    samples -= n;
  }
}

// Goes round the list as often as needed: 100 samples with sizes 64 and 10 run as 64, 10 and 26.
// The list must hold at least one size.
void GraphHarness::Run(int64_t samples, const std::vector<int>& blocks) {
  size_t i = 0;
  while (samples > 0) {
    const int n = static_cast<int>(std::min<int64_t>(samples, blocks[i++ % blocks.size()]));
    master_->Process(n);
    samples -= n;
  }
}

// Sizes are drawn from lo to hi, both included, and a fixed seed repeats the same sequence, so a
// failing run can be reproduced.
void GraphHarness::RunRandom(int64_t samples, uint32_t seed, int lo, int hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(lo, hi);
  while (samples > 0) {
    const int n = static_cast<int>(std::min<int64_t>(samples, size(rng)));
    master_->Process(n);
    samples -= n;
  }
}

std::vector<EventProcessor*> GraphHarness::ActiveList() const {
  std::vector<EventProcessor*> out;
  for (EventProcessor* m = master_->ActiveHead(); m; m = m->next_active()) out.push_back(m);
  return out;
}

// Called for signal and MIDI inputs that need merging; other data types get null. The counter
// rises only when a module was really made, and adopting it puts it in the list that Build() and
// the destructor use.
ug_base* GraphHarness::CreateAdder(int32_t data_type) {
  if (data_type != DT_FSAMPLE && data_type != DT_MIDI) return nullptr;
  ug_base* a = CreateDspObjectByName(data_type == DT_MIDI ? "MIDI Adder2" : ug_adder::kTypeName);
  if (!a) return nullptr;
  ++adders_created;
  return Adopt(a);
}

// Made on first use and then shared. It is owned through modules_, so io_module_ is only a
// shortcut to it.
ug_base* GraphHarness::GetIoModule() {
  if (!io_module_) io_module_ = Add<ug_hidden_sources>();
  return io_module_;
}

ug_base* GraphHarness::GetPatchParamSetter() {
  if (!setter_) setter_ = Add<ug_hidden_sources>();
  return setter_;
}

// Only a relative result is moved under data_folder. An absolute path, an empty path, or any path
// while data_folder is empty comes back as the base class resolved it.
std::string GraphHarness::ResolveDataPath(const std::string& name, const std::string& extension) {
  std::string path = EngineHost::ResolveDataPath(name, extension);
  if (!data_folder.empty() && !path.empty() && path[0] != '/')
    path = CombinePath(data_folder, path);
  return path;
}

}  // namespace mvtest
