// The VST 2 effect of a plug-in instance.
#include "shell/mv_vst.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <typeinfo>

#include "document/plug.h"
#include "engine/conversion.h"
#include "params/patch_manager.h"
#include "platform/audio/non_finite.h"
#include "platform/vst2/moduvane_requests.h"
#include "platform/vst2/vst_entry.h"
#include "platform/win/message_sink.h"
#include "platform/win/process_start.h"
#include "registry/module_registry.h"
#include "shell/mv_vst_editor.h"

namespace {

// Counts an audio-side call as inside the engine for its scope; suspend and
// the engine builder wait until no such call remains.
struct InEngine {
  explicit InEngine(std::atomic<int>& count) : count_(count) {
    count_.fetch_add(1, std::memory_order_seq_cst);
  }
  ~InEngine() { count_.fetch_sub(1, std::memory_order_release); }
  InEngine(const InEngine&) = delete;
  InEngine& operator=(const InEngine&) = delete;
  std::atomic<int>& count_;
};

// The rates the engine runs at: below 1 kHz no host has a device, and the
// tables sized by the rate stay bounded (8 x 192 kHz is the most a host asks).
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 1536000.0;
// Larger host block sizes are taken as this one for sizing the engine.
constexpr VstInt32 kMaxBlockSize = 65536;
// Host MIDI kept for one block.
constexpr size_t kHostMidiEvents = 32768;
// The patch's MIDI to the host, per frame of the largest block: a note-on
// and its note-off on every sample.
constexpr int32_t kOutgoingPerFrame = 2;
// Room after the fifo's events for one "all notes off" per channel.
constexpr size_t kMidiChannels = 16;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kAllNotesOff = 123;

// Copies at most `limit` characters (the VST 2 text limits) and the zero.
void CopyText(char* dst, const CString& text, size_t limit) {
  if (dst == nullptr) return;
  vst_strncpy(dst, text.GetString(), limit);
}

void ReportFault(const char* where, const std::exception* e) {
  std::string text = std::string("Internal error in ") + where;
  if (e != nullptr) text += std::string(": ") + e->what();
  ShowUserMessage(text);
}

// Runs `body`; any exception is reported and `fallback` answered instead.
template <class R, class F>
R Guarded(const char* where, R fallback, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    ReportFault(where, &e);
  } catch (...) {
    ReportFault(where, nullptr);
  }
  return fallback;
}

template <class F>
void GuardedVoid(const char* where, F&& body) {
  Guarded<int>(where, 0, [&] {
    body();
    return 0;
  });
}

// The audio plugs of a container that reach the host, of one direction.
int CountHostChannels(CContainer* c, int direction) {
  int n = 0;
  for (CPlug2* p : c->Plugs())
    if (p->GetDataType() == DT_FSAMPLE && p->GetDirection() == direction && !p->IsUnusedSpare())
      ++n;
  return n;
}

bool HasMidiPlug(CContainer* c, int direction) {
  for (CPlug2* p : c->Plugs())
    if (p->GetDataType() == DT_MIDI && p->GetDirection() == direction && !p->IsUnusedSpare())
      return true;
  return false;
}

// The host ports beside the plug-in container, wired to its plugs: host
// channel k is the container's k-th audio plug of that direction.
void ConnectVstPorts(CContainer* top, CContainer* plugin) {
  auto* out = DYNAMIC_DOWNCAST(CUG, GetModuleRegistry().CreateDocObject("VST Output"));
  auto* in = DYNAMIC_DOWNCAST(CUG, GetModuleRegistry().CreateDocObject("VST Input"));
  if (out == nullptr || in == nullptr) {
    delete out;
    delete in;
    return;
  }
  top->AddChildNotify(out);
  top->AddChildNotify(in);
  const std::vector<CPlug2*> plugs = plugin->Plugs();
  for (CPlug2* p : plugs) {
    if (p->IsUnusedSpare()) continue;
    const int type = p->GetDataType();
    const int direction = p->GetDirection();
    if (type == DT_FSAMPLE && direction == DR_OUT) p->ConnectTo(out->Plugs().back());
    if (type == DT_FSAMPLE && direction == DR_IN) in->Plugs().back()->ConnectTo(p);
    if (type == DT_MIDI && direction == DR_OUT) p->ConnectTo(out->FindPlug("MIDI In"));
    if (type == DT_MIDI && direction == DR_IN) in->FindPlug("MIDI Out")->ConnectTo(p);
  }
}

// Instances of this library alive; when the last one closes the host may
// unload the library.
std::atomic<int> g_live_instances{0};

int32_t PackUniqueId(const CString& text) {
  const std::string padded = text.str() + "    ";
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id = (id << 8) | static_cast<uint8_t>(padded[static_cast<size_t>(i)]);
  return static_cast<int32_t>(id);
}

}  // namespace

// ---- application

VstPortHost* MvVstApp::GetVstPortHost() { return effect_; }

const VstTimeInfo* MvVstApp::GetHostTimeInfo(int32_t filter) {
  return effect_->getTimeInfo(filter);
}

void MvVstApp::OnContainerRestoring() { effect_->OnContainerRestoring(); }

void MvVstApp::OnContainerRestored() { effect_->OnContainerRestored(); }

std::string_view MvVstApp::VendorText() {
  const CModuvaneDocVST* doc = GetDocument();
  return doc != nullptr ? std::string_view(doc->GetVendorText().str()) : std::string_view();
}

VstIntPtr MvVstApp::CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float option) {
  return effect_->CallHost(opcode, index, value, ptr, option);
}

// ---- construction

MvVst::MvVst(audioMasterCallback host, const std::string& library_path)
    : AudioEffectX(host, 16, 0), app_(this) {
  g_live_instances.fetch_add(1, std::memory_order_relaxed);
  programsAreChunks(true);
  host_midi_.Reset(kHostMidiEvents);
  // Edits that rebuild the engine hold off the blocks as suspend does.
  engine_.SetHostGate(&running_, &in_process_);
  engine_.on_engine_built = [this](MvAudioMaster& master) { BindHostRoutes(master); };
  engine_.on_host_engine_restarted = [this] {
    midi_read_position_ = 0;
    RequestParkedPass();
  };
  GuardedVoid("start-up", [&] { Construct(library_path); });
}

void MvVst::Construct(const std::string& library_path) {
  (void)GetModuleRegistry();  // the built-in types register with it
  if (!app_.InitInstance(library_path)) return;
  CModuvaneDocVST* doc = app_.GetDocument();
  plugin_ = app_.GetPluginContainer();
  if (doc == nullptr || plugin_ == nullptr) return;
  app_.SetEffect(this);

  plugin_->SetProgram(0);
  // The patch memory stores 128 programs; a document may claim more.
  const int programs = plugin_->ProgramsReachPatchSelect() ? doc->GetProgramCount() : 1;
  setNumPrograms(std::clamp(programs, 1, kProgramCount));
  // The panel's program strip offers the programs the host sees.
  plugin_->SetShownProgramCount(numPrograms);
  curProgram = 0;

  // Program changes made on the panel reach the host through this watch.
  ParamWatcher::SetParameter(plugin_->FindParameter(CString("Program"), false));

  ConnectVstPorts(doc->GetTopContainer(), plugin_);
  CollectParameters();

  setNumInputs(CountHostChannels(plugin_, DR_IN));
  setNumOutputs(CountHostChannels(plugin_, DR_OUT));
  canMono(doc->CanMono());
  canProcessReplacing(true);
  hasVu(false);
  hasClip(false);
  isSynth((doc->GetFlags() & CModuvaneDocVST::kFlagInstrument) != 0);
  // The editor shows the plug-in container's panel; without a panel size
  // there is nothing to show and the host is told there is no editor.
  if (doc->GetPanelWidth() > 0 && doc->GetPanelHeight() > 0)
    setEditor(new mv_vst_editor(this, plugin_, &app_, doc->GetPanelWidth(), doc->GetPanelHeight()));
  else
    setEditor(nullptr);
  needIdle();
  setUniqueID(PackUniqueId(doc->GetUniqueIdText()));
  constructed_ok_ = true;
}

void MvVst::CollectParameters() {
  // Patch parameters, then the container's panel controls; inputs before
  // outputs, each group by name, equal ones in collection order.
  std::vector<vst_parameter*> found;
  plugin_->CreateVstParameters(found);
  for (vst_parameter* p : found)
    if (p != nullptr) parameters_.push_back(p);
  for (size_t i = 0; i < parameters_.size(); ++i)
    parameters_[i]->Bind(getAeffect(), audioMaster, static_cast<int>(i));
  setNumParams(static_cast<VstInt32>(parameters_.size()));
}

void MvVst::OnContainerRestoring() {
  ParamWatcher::SetParameter(nullptr);
  if (auto* panel_editor = static_cast<mv_vst_editor*>(getEditor())) panel_editor->DetachPanel();
  plugin_ = nullptr;
}

void MvVst::OnContainerRestored() {
  CModuvaneDocVST* doc = app_.GetDocument();
  plugin_ = app_.GetPluginContainer();
  if (doc == nullptr || plugin_ == nullptr) return;
  // The engine is rebuilt from the container in force.
  engine_.SetEngineContainer(doc->GetTopContainer());
  plugin_->SetShownProgramCount(numPrograms);
  const int program = plugin_->GetCurrentPatch();
  if (program >= 0 && program < numPrograms) curProgram = program;
  ParamWatcher::SetParameter(plugin_->FindParameter(CString("Program"), false));
  RebindParameters();
  if (auto* panel_editor = static_cast<mv_vst_editor*>(getEditor()))
    panel_editor->AttachPanel(plugin_);
  // The host reads the restored values again.
  updateDisplay();
}

void MvVst::RebindParameters() {
  std::vector<vst_parameter*> found;
  plugin_->CreateVstParameters(found);
  std::erase(found, nullptr);
  // The same list (the usual case: an undo step seldom adds or removes a
  // panel control): each adaptor keeps its host index and takes its new
  // parameter, so the host's view and the audio thread's reads stay valid.
  bool same = found.size() == parameters_.size();
  for (size_t i = 0; same && i < found.size(); ++i)
    same = typeid(*found[i]) == typeid(*parameters_[i]);
  if (same) {
    for (size_t i = 0; i < found.size(); ++i) parameters_[i]->Retarget(*found[i]);
    for (vst_parameter* p : found) delete p;
    return;
  }
  // Another list: the host is told its parameters changed.
  for (auto it = parameters_.rbegin(); it != parameters_.rend(); ++it) delete *it;
  parameters_ = std::move(found);
  for (size_t i = 0; i < parameters_.size(); ++i)
    parameters_[i]->Bind(getAeffect(), audioMaster, static_cast<int>(i));
  setNumParams(static_cast<VstInt32>(parameters_.size()));
  callHost(audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

MvVst::~MvVst() {
  // The watched parameter belongs to the document, which goes first.
  ParamWatcher::SetParameter(nullptr);
  GuardedVoid("close", [&] {
    suspend();
    setEditor(nullptr);
    engine_.DeleteEngine();
  });
  for (auto it = parameters_.rbegin(); it != parameters_.rend(); ++it) delete *it;
  parameters_.clear();
  // Commands the patches started may outlive the library.
  if (g_live_instances.fetch_sub(1, std::memory_order_acq_rel) == 1) HandChildrenToDetachedReaper();
}

// ---- dispatcher and parameters

VstIntPtr MvVst::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                            float opt) {
  return Guarded<VstIntPtr>("dispatcher", 0, [&] {
    // The audio thread's call never waits for the GUI side.
    if (opcode == effProcessEvents) return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    std::lock_guard<std::recursive_mutex> lock(gui_mutex_);
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  });
}

void MvVst::setParameter(VstInt32 index, float value) {
  GuardedVoid("setParameter", [&] {
    if (index < 0 || static_cast<size_t>(index) >= parameters_.size()) return;
    vst_parameter* p = parameters_[static_cast<size_t>(index)];
    if (p->GetValue() == value) return;
    if (!IsGuiThread()) {
      // The engine is only looked at behind the same gate as a block, so a
      // suspend on the GUI thread cannot delete it meanwhile.
      InEngine inside(in_process_);
      if (running_.load(std::memory_order_seq_cst)) {
        if (MvAudioMaster* master = engine_.Master()) {
          p->SetValueDeferred(value, master);
          return;
        }
      }
    }
    p->SetValue(value);
  });
}

float MvVst::getParameter(VstInt32 index) {
  return Guarded<float>("getParameter", 0.0f, [&] {
    if (index < 0 || static_cast<size_t>(index) >= parameters_.size()) return 0.0f;
    return parameters_[static_cast<size_t>(index)]->GetValue();
  });
}

// Host values parked for an engine that has gone wait for the new one.
void MvVst::RequestParkedPass() {
  MvAudioMaster* master = engine_.Master();
  if (master == nullptr) return;
  for (vst_parameter* p : parameters_)
    if (p->HasParkedValue()) {
      master->RequestParkedParameters();
      return;
    }
}

void MvVst::BindHostRoutes(MvAudioMaster& master) {
  // A value parked for an engine that has gone keeps its mark: the new
  // engine's first pass hands it down (RequestParkedPass).
  std::vector<HostRoute> routes;
  routes.reserve(parameters_.size());
  for (size_t i = parameters_.size(); i-- > 0;) routes.push_back(parameters_[i]->RouteIn(master));
  master.SetHostRoutes(std::move(routes));
}

void MvVst::getParameterName(VstInt32 index, char* text) {
  CString s;
  if (index >= 0 && static_cast<size_t>(index) < parameters_.size())
    parameters_[static_cast<size_t>(index)]->GetName(s);
  CopyText(text, s, 31);
}

void MvVst::getParameterDisplay(VstInt32 index, char* text) {
  CString s;
  if (index >= 0 && static_cast<size_t>(index) < parameters_.size())
    parameters_[static_cast<size_t>(index)]->GetDisplay(s);
  CopyText(text, s, 31);
}

void MvVst::getParameterLabel(VstInt32 index, char* label) {
  CString s;
  if (index >= 0 && static_cast<size_t>(index) < parameters_.size())
    parameters_[static_cast<size_t>(index)]->GetLabel(s);
  CopyText(label, s, 31);
}

bool MvVst::canParameterBeAutomated(VstInt32 index) {
  if (index < 0 || static_cast<size_t>(index) >= parameters_.size()) return false;
  return parameters_[static_cast<size_t>(index)]->IsAutomatable();
}

// ---- programs and chunks

void MvVst::setProgram(VstInt32 program) {
  if (program < 0 || program >= numPrograms || plugin_ == nullptr) return;
  curProgram = program;
  plugin_->SetProgram(program);
  // The values the host reads follow the program, also where a parameter's
  // own notification stayed silent.
  for (vst_parameter* p : parameters_) p->RefreshCachedValue();
}

void MvVst::setProgramName(char* name) {
  if (plugin_ != nullptr && name != nullptr) plugin_->SetCurrentProgramName(CString(name));
}

void MvVst::getProgramName(char* name) {
  CopyText(name, plugin_ != nullptr ? plugin_->GetCurrentProgramName() : CString(),
           kVstMaxProgNameLen);
}

bool MvVst::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
  CopyText(text, plugin_ != nullptr ? plugin_->GetProgramName(index) : CString(),
           kVstMaxProgNameLen);
  return true;
}

bool MvVst::copyProgram(VstInt32 destination) {
  // A destination outside the programs changes nothing.
  if (plugin_ == nullptr || destination < 0 || destination >= numPrograms) return false;
  plugin_->CopyProgram(destination, destination);
  return true;
}

void MvVst::OnValueChanged() {
  generic_parameter* p = GetParameter();
  if (p == nullptr) return;
  const int program = StringToInt(p->GetValueText().view());
  if (program == curProgram) return;
  // A bank's own program: the host that loads it re-reads what it needs.
  if (loading_chunk_) {
    curProgram = program;
    return;
  }
  // A program change in the editor: the parameters that move are reported
  // as values (not edits) so that a host that only listens follows them.
  setProgram(program);
  updateDisplay();
}

VstInt32 MvVst::getChunk(void** data, bool isPreset) {
  if (plugin_ == nullptr || data == nullptr) return 0;
  const uint8_t* bytes = nullptr;
  const size_t size = plugin_->GetChunk(&bytes, isPreset);
  *data = const_cast<uint8_t*>(bytes);
  return static_cast<VstInt32>(size);
}

VstInt32 MvVst::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  // Hosts read 1 as taken and 0 as refused; the container has reported why.
  if (plugin_ == nullptr) return 0;
  if (data == nullptr || byteSize <= 0) {
    ShowUserMessage("Program data not loaded (no data); nothing was changed.");
    return 0;
  }
  loading_chunk_ = true;
  const bool taken = plugin_->SetChunk(static_cast<const uint8_t*>(data),
                                       static_cast<size_t>(byteSize), isPreset) == 0;
  loading_chunk_ = false;
  if (taken) {
    const int current = plugin_->GetCurrentPatch();
    if (current >= 0 && current < numPrograms) curProgram = current;
    for (vst_parameter* p : parameters_) p->RefreshCachedValue();
  }
  return taken ? 1 : 0;
}

// ---- engine start and stop

void MvVst::WaitForBlockEnd() {
  while (in_process_.load() != 0) std::this_thread::yield();
}

void MvVst::setSampleRate(float rate) {
  // Some hosts send 0 (or worse) before they know their device's rate: the
  // engine keeps the rate it has.
  if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Sample rate %g Hz refused (the engine runs at %g to %g Hz); staying at %g Hz.",
                  static_cast<double>(rate), kMinSampleRate, kMaxSampleRate,
                  static_cast<double>(sampleRate));
    ShowUserMessage(text);
    return;
  }
  if (rate == sampleRate) return;
  sampleRate = rate;
  if (running_.load(std::memory_order_acquire)) {
    suspend();
    resume();
  }
}

void MvVst::suspend() {
  running_.store(false, std::memory_order_seq_cst);
  WaitForBlockEnd();
  engine_.StopSoundEngineForHost();
  // Hosts that send no idle calls hear of lost MIDI here.
  ReportMidiDrops();
}

void MvVst::resume() {
  running_.store(false, std::memory_order_seq_cst);
  WaitForBlockEnd();
  if (!constructed_ok_) return;
  app_.SetSampleRate(sampleRate);
  forget_host_midi_.store(true, std::memory_order_release);
  if (HasMidiPlug(plugin_, DR_IN)) wantEvents(1);
  const bool started = engine_.StartSoundEngineForHost(app_.GetDocument()->GetTopContainer(),
                                                       HostBlockSize(), sampleRate);
  midi_read_position_ = 0;  // a new engine has a new fifo
  if (started) RequestParkedPass();
  replacing_ = true;
  running_.store(started && engine_.HasEngine(), std::memory_order_seq_cst);
}

// ---- processing

int MvVst::HostBlockSize() const { return std::min(blockSize, kMaxBlockSize); }

void MvVst::SetOutputPort(ug_vst_out* port) {
  output_port_ = port;
  if (port == nullptr) return;
  port->ReserveMidiEvents(std::max(HostBlockSize(), 0) * kOutgoingPerFrame);
  const size_t events = static_cast<size_t>(port->MidiFifo().GetCapacity() - 1) + kMidiChannels;
  outgoing_.Reserve(static_cast<int32_t>(events));
  outgoing_.Clear();
  fifo_drops_seen_ = 0;
}

// Audio thread: the list is the host's only during this call.
VstInt32 MvVst::processEvents(VstEvents* events) {
  if (forget_host_midi_.exchange(false, std::memory_order_acq_rel)) host_midi_.Forget();
  if (events == nullptr) return 1;
  bool dropped = false;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = events->Slots()[i];
    if (e == nullptr || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    if (!host_midi_.Take(m->deltaFrames, PackVstMidi(*m))) dropped = true;
  }
  if (dropped) {
    const HostMidiIntake::Drops& d = host_midi_.Dropped();
    host_notes_dropped_.store(d.notes, std::memory_order_relaxed);
    host_other_dropped_.store(d.other, std::memory_order_relaxed);
    host_note_offs_ended_.store(d.note_offs, std::memory_order_relaxed);
  }
  return 1;
}

void MvVst::DeliverHostMidi() {
  const uint16_t channels = host_midi_.TakeChannelsToEnd();
  if (input_port_ != nullptr && (host_midi_.Count() != 0 || channels != 0)) {
    const HostMidiIntake::Event* events = host_midi_.Events();
    for (size_t i = 0; i < host_midi_.Count(); ++i)
      input_port_->SendHostMidi(events[i].delta_frames, events[i].message);
    // Channels whose note-off found no room: every note ends after the rest.
    for (uint32_t channel = 0; channel < kMidiChannels; ++channel) {
      if ((channels & (1u << channel)) == 0) continue;
      input_port_->SendHostMidi(host_midi_.EndDelta(),
                                (kControlChange | channel) | static_cast<uint32_t>(kAllNotesOff)
                                                                 << 8);
    }
    input_port_->WakeMidiReceivers();
  }
  host_midi_.Clear();
}

void MvVst::process(float** inputs, float** outputs, VstInt32 frames) {
  replacing_ = false;
  GuardedVoid("process", [&] { ProcessBlock(inputs, outputs, frames); });
}

void MvVst::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  replacing_ = true;
  bool ran = false;
  GuardedVoid("processReplacing", [&] {
    ProcessBlock(inputs, outputs, frames);
    ran = true;
  });
  (void)ran;
}

void MvVst::ProcessBlock(float** inputs, float** outputs, VstInt32 frames) {
  InEngine inside(in_process_);
  if (forget_host_midi_.exchange(false, std::memory_order_acq_rel)) host_midi_.Forget();

  const auto silence = [&] {
    if (!replacing_ || outputs == nullptr || frames <= 0) return;
    for (int k = 0; k < cEffect.numOutputs; ++k)
      if (outputs[k] != nullptr) std::fill(outputs[k], outputs[k] + frames, 0.0f);
  };
  // The engine may only be looked at once running is seen set.
  // Host MIDI belongs to the block that follows it, run or not.
  if (!running_.load(std::memory_order_seq_cst) || frames <= 0) {
    host_midi_.Clear();
    silence();
    return;
  }
  MvAudioMaster* master = engine_.Master();
  if (master == nullptr) {
    host_midi_.Clear();
    silence();
    return;
  }
  if (output_port_ != nullptr) output_port_->SetBuffers(outputs, outputs ? cEffect.numOutputs : 0);
  if (input_port_ != nullptr) input_port_->SetBuffers(inputs, inputs ? cEffect.numInputs : 0);
  DeliverHostMidi();
  bool ran = false;
  try {
    ran = master->Process(frames);
  } catch (...) {
    // A module failed part-way through a slice: the graph is not run again
    // until the host resumes the effect (which rebuilds it).
    running_.store(false, std::memory_order_seq_cst);
    silence();
    throw;
  }
  if (!ran) {
    // A GUI-thread handler held the engine: nothing ran this block.
    silence();
    return;
  }
  // The host never gets a NaN or infinity: one would poison its whole mix.
  if (outputs != nullptr) {
    size_t bad = 0;
    for (int k = 0; k < cEffect.numOutputs; ++k)
      if (outputs[k] != nullptr)
        bad += FlushNonFiniteSamples(outputs[k], static_cast<size_t>(frames));
    if (bad != 0)
      bad_output_samples_.fetch_add(static_cast<int64_t>(bad), std::memory_order_relaxed);
  }
  if (output_port_ != nullptr) {
    midi_event_fifo& fifo = output_port_->MidiFifo();
    if (midi_read_position_ != fifo.GetWriteIndex()) {
      SendMidiToHost(fifo, output_port_->SampleClock() - frames, frames);
      if (!outgoing_.IsEmpty()) sendVstEventsToHost(outgoing_.List());
    }
    const int64_t drops = fifo.GetDroppedCount();
    if (drops != fifo_drops_seen_) {
      midi_dropped_.fetch_add(drops - fifo_drops_seen_, std::memory_order_relaxed);
      fifo_drops_seen_ = drops;
    }
  }
}

// Audio thread; fills the list reserved when the engine started. Events
// beyond it stay in the fifo for the next block.
void MvVst::SendMidiToHost(midi_event_fifo& fifo, int64_t block_start, int32_t frames) {
  outgoing_.Clear();
  // Without the room reserved at engine start nothing goes out.
  if (static_cast<size_t>(outgoing_.Capacity()) <= kMidiChannels) return;
  const size_t room = static_cast<size_t>(outgoing_.Capacity()) - kMidiChannels;
  size_t n = 0;
  while (n < room && midi_read_position_ != fifo.GetWriteIndex()) {
    const midi_event e = fifo.Peek(midi_read_position_);
    const int64_t offset = e.time_stamp - block_start;
    if (offset >= frames) break;  // belongs to a later block
    fifo.Pop(midi_read_position_);
    uint32_t packed = static_cast<uint32_t>(e.message);
    // Program change and channel pressure carry one data byte.
    const uint8_t kind = packed & 0xF0;
    if (kind == 0xC0 || kind == 0xD0) packed = (packed & 0xFFFF) | 0xFF0000u;
    outgoing_.Add(MakeVstMidiEvent(static_cast<VstInt32>(std::max<int64_t>(offset, 0)), packed));
    ++n;
  }
  // Note-offs the fifo had to refuse: their channels end every note once
  // everything before them has gone out.
  if (midi_read_position_ == fifo.GetWriteIndex() && output_port_ != nullptr) {
    const uint16_t channels = output_port_->TakeChannelsToSilence();
    for (size_t channel = 0; channel < kMidiChannels; ++channel) {
      if ((channels & (1u << channel)) == 0) continue;
      outgoing_.Add(MakeVstMidiEvent(frames - 1, static_cast<uint32_t>(kControlChange | channel) |
                                                     static_cast<uint32_t>(kAllNotesOff) << 8));
    }
  }
}

// GUI thread: MIDI lost on either side is told once per instance.
void MvVst::ReportMidiDrops() {
  const int64_t out = midi_dropped_.load(std::memory_order_relaxed);
  if (out != 0 && !midi_drops_reported_) {
    midi_drops_reported_ = true;
    ShowUserMessage("MIDI to the host overflowed: " + std::to_string(out) +
                    " messages were dropped (notes cut short were ended with All Notes Off).");
  }
  const int64_t notes = host_notes_dropped_.load(std::memory_order_relaxed);
  const int64_t other = host_other_dropped_.load(std::memory_order_relaxed);
  const int64_t ended = host_note_offs_ended_.load(std::memory_order_relaxed);
  if (notes + other + ended != 0 && !host_midi_drops_reported_) {
    host_midi_drops_reported_ = true;
    std::string text = "MIDI from the host overflowed a block: dropped " + std::to_string(notes) +
                       " notes (note-on and note-off) and " + std::to_string(other) +
                       " other messages";
    if (ended != 0)
      text += "; " + std::to_string(ended) + " note-offs found no room, so their channels' " +
              "notes were ended with All Notes Off";
    ShowUserMessage(text + ". No note that started was left hanging.");
  }
  const int64_t bad = bad_output_samples_.load(std::memory_order_relaxed);
  if (bad != 0 && !bad_output_reported_) {
    bad_output_reported_ = true;
    ShowUserMessage("The patch made samples that are not numbers (NaN or infinity); " +
                    std::to_string(bad) + " of them were sent to the host as silence.");
  }
}

// ---- properties

bool MvVst::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (properties == nullptr || plugin_ == nullptr) return false;
  std::memset(properties, 0, sizeof(VstPinProperties));
  if (index < 0 || index >= cEffect.numOutputs) return false;
  CPlug2* plug = plugin_->GetPlugByType(DR_OUT, DT_FSAMPLE, index);
  if (plug == nullptr) return false;
  const int outputs = cEffect.numOutputs;
  const bool stereo = outputs >= 2 && outputs % 2 == 0 &&
                      (app_.GetDocument()->GetFlags() & CModuvaneDocVST::kFlagStereoOutputs);
  properties->flags = stereo ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
  CopyText(properties->label, plug->GetName(), 63);
  CopyText(properties->shortLabel, plug->GetName(), 7);
  return true;
}

bool MvVst::getEffectName(char* name) {
  CopyText(name, plugin_ != nullptr ? plugin_->GetTitle() : CString(), 31);
  return true;
}

bool MvVst::getVendorString(char* text) {
  CopyText(text, app_.GetDocument() ? app_.GetDocument()->GetVendorText() : CString(),
           kVstMaxVendorStrLen - 1);
  return true;
}

bool MvVst::getProductString(char* text) {
  CopyText(text, app_.GetDocument() ? app_.GetDocument()->GetProductText() : CString(),
           kVstMaxProductStrLen - 1);
  return true;
}

VstInt32 MvVst::canDo(char* text) {
  if (text == nullptr || plugin_ == nullptr) return 0;
  const std::string t(text);
  if (t == "receiveVstMidiEvent") return HasMidiPlug(plugin_, DR_IN) ? 1 : -1;
  if (t == "sendVstMidiEvent") return HasMidiPlug(plugin_, DR_OUT) ? 1 : -1;
  if (t == "sendVstTimeInfo")
    return (app_.GetDocument()->GetFlags() & CModuvaneDocVST::kFlagSendsTimeInfo) ? 1 : -1;
  return 0;
}

VstInt32 MvVst::fxIdle() {
  ReportMidiDrops();
  app_.PumpMessages();
  return 1;
}

VstIntPtr MvVst::vendorSpecific(VstInt32 index, VstIntPtr /*value*/, void* ptr, float /*opt*/) {
  if (index != mvrequest::kSnapshotPng || ptr == nullptr) return 0;
  auto* panel_editor = static_cast<mv_vst_editor*>(getEditor());
  if (panel_editor == nullptr) return 0;
  std::string error;
  if (panel_editor->SnapshotPng(static_cast<const char*>(ptr), error)) return 1;
  ShowUserMessage("The panel snapshot failed: " + error + ".");
  return 0;
}

// ---- entry

AEffect* CreateMvVstEffect(audioMasterCallback host) {
  try {
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
      return nullptr;
    auto* effect = new MvVst(host);
    if (!effect->ConstructedOk()) {
      delete effect;
      return nullptr;
    }
    return effect->getAeffect();
  } catch (...) {
    ShowUserMessage("Internal error in start-up");
    return nullptr;
  }
}
