// Hosted VST 2 plug-in, DSP side.
#include "registry/vst_hosting/ug_vst_plugin.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/audio_master.h"
#include "platform/audio/non_finite.h"
#include "registry/vst_hosting/vst_wrapper.h"

namespace {

// Runs a hosted VST 2 effect inside the engine's process calls. Open collects the audio plug
// buffers, sizes the working storage and resumes the effect; ChooseRoutine then picks one of three
// process routines. Incoming MIDI waits in a ring until BuildEvents moves what is due into
// events_, which PassEvents sends just before RunPlugin processes the same samples. Controllers
// can also set parameters as they arrive, through lists that RebuildAutomationMap derives from the
// bindings.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr uint32_t kChannelPlugFlags = 3;
constexpr uint32_t kSignalInFlags = 0x41;   // default audio input, repeated per plug-in input
constexpr uint32_t kSignalOutFlags = 0x40;  // repeated per plug-in output
constexpr int kControllerCount = 128;
constexpr int kDataEntry = 6;
constexpr int kNrpnLow = 98, kNrpnHigh = 99, kRpnLow = 100, kRpnHigh = 101;
constexpr float kFull14Bit = 16256.0f;  // 127 << 7: controller 127 alone is full scale

bool IsSystemMessage(uint32_t message) { return (message & 0xF0) == 0xF0; }

}  // namespace

ug_vst_plugin::~ug_vst_plugin() = default;

void ug_vst_plugin::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug",
                    nullptr);
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", kSignalInFlags, "",
                    nullptr);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", kSignalOutFlags, "",
                    nullptr);
  // Open locates the fix switches by counting back from the last plug, whatever number of audio
  // plugs comes before, so these three parameters must stay last and in this order.
  list.emplace_back(
      &replacing_fix_, 0, "ProcessReplacing Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
      "Some Plugins malfunction in 'ProcessReplacing' mode. This works around the 'bug'", nullptr);
  list.emplace_back(
      &alignment_fix_, 0, "Data Alignment Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
      "Some Plugins expect audio aligned in memory. This fixes the problem (with some performance "
      "overhead)",
      nullptr);
  list.emplace_back(&midi_automation_, 0, "MIDI Automation", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Enables Automation of incoming MIDI to plugin's paramters", nullptr);
}

// A rebuild puts a binding into any one list at most once, so room for bindings_.size() entries
// per list is enough for every possible assignment.
void ug_vst_plugin::SetParameterBindings(std::vector<hosted_parameter_binding*> bindings) {
  bindings_ = std::move(bindings);
  // Each binding joins at most five lists; rebuilding on the audio thread
  // then never allocates.
  for (auto& list : controller_lists_) list.reserve(bindings_.size());
}

int ug_vst_plugin::Open() {
  ug_midi_device::Open();
  input_plugs_.clear();
  output_plugs_.clear();
  const USampBlock* silence = audio_master_ ? audio_master_->SilentBlock() : nullptr;
  for (int i = 0; i < PlugCount(); ++i) {
    UPlug* p = GetPlug(i);
    if (p->DataType() != DT_FSAMPLE) continue;
    float* data = p->GetSamplePtr();
    if (p->Direction() == DR_OUT) {
      output_plugs_.push_back(data);
    } else {
      // An unwired input reads silence.
      if (data == nullptr && silence != nullptr) data = const_cast<float*>(silence->GetBlock());
      input_plugs_.push_back(data);
    }
  }
  // A plug-in with more channels than the module has plugs (its library
  // replaced on disk since the plugs were shaped) reads silence on the
  // channels beyond them and writes into scratch.
  size_t plugin_in = input_plugs_.size(), plugin_out = output_plugs_.size();
  if (wrapper_ != nullptr && wrapper_->IsLoaded()) {
    plugin_in = std::max(plugin_in, static_cast<size_t>(std::max(wrapper_->GetNumInputs(), 0)));
    plugin_out = std::max(plugin_out, static_cast<size_t>(std::max(wrapper_->GetNumOutputs(), 0)));
  }
  // Must hold the longest run a routine hands over: a sub-block in the direct modes, 32 samples in
  // the aligned one. A sub-block of 16 still gets 64.
  const size_t scratch = static_cast<size_t>(std::max(SubBlockSize(), 2 * kAlignedFrames));
  scratch_in_.assign(scratch, 0.0f);
  scratch_out_.assign(scratch, 0.0f);
  // Every channel starts on the shared scratch buffer; later only the leading entries, those with
  // a plug, are pointed elsewhere.
  plugin_inputs_.assign(plugin_in, scratch_in_.data());
  plugin_outputs_.assign(plugin_out, scratch_out_.data());
  aligned_in_.assign(input_plugs_.size(), {});
  aligned_out_.assign(output_plugs_.size(), {});
  replacing_fix_plug_ = PlugCount() - 3;
  alignment_fix_plug_ = PlugCount() - 2;
  gathered_ = 0;
  read_position_ = kAlignedFrames;
  queue_.assign(static_cast<size_t>(kMidiQueueEvents), QueuedMidi{});
  queue_head_ = queue_count_ = 0;
  events_.Reserve(kMidiQueueEvents);
  events_.Clear();
  rpn_ = nrpn_ = -1;

  // Stays in force when no effect is loaded, which is why the process routines use wrapper_
  // without testing it.
  SetProcessRoutine(&ug_base::EmptyRoutine);
  if (wrapper_ != nullptr && wrapper_->IsLoaded()) {
    const float rate = static_cast<float>(SampleRate());
    const int block = SubBlockSize();
    wrapper_->SetSampleRate(rate);
    wrapper_->SetBlockSize(block);
    wrapper_->Resume();
    // Some plug-ins only take the rate and block size while resumed.
    wrapper_->SetSampleRate(rate);
    wrapper_->SetBlockSize(block);
    for (int i = 0; i < PlugCount(); ++i) {
      UPlug* p = GetPlug(i);
      if (p->Direction() == DR_OUT && p->DataType() == DT_FSAMPLE)
        p->TransmitState(SampleClock(), ST_RUN);
    }
    ChooseRoutine();
  }
  RebuildAutomationMap();
  return 0;
}

int ug_vst_plugin::Close() {
  if (wrapper_ != nullptr && wrapper_->IsLoaded()) wrapper_->Suspend();
  return ug_midi_device::Close();
}

void ug_vst_plugin::ChooseRoutine() {
  if (wrapper_ == nullptr || !wrapper_->IsLoaded()) return;
  replacing_ = wrapper_->CanReplacing() && !replacing_fix_;
  if (!alignment_fix_) {
    if (replacing_)
      SetProcessRoutine(&ug_vst_plugin::DirectReplacingRoutine);
    else
      SetProcessRoutine(&ug_vst_plugin::DirectAccumulatingRoutine);
    return;
  }
  // AlignedRoutine relies on these pointers, and the direct routines overwrite them on each call,
  // so they are set anew whenever this mode is chosen.
  for (size_t i = 0; i < aligned_in_.size(); ++i) plugin_inputs_[i] = aligned_in_[i].data();
  for (size_t i = 0; i < aligned_out_.size(); ++i) {
    plugin_outputs_[i] = aligned_out_[i].data() + kAlignedFrames;
    std::fill(plugin_outputs_[i], plugin_outputs_[i] + kAlignedFrames, 0.0f);
  }
  SetProcessRoutine(&ug_vst_plugin::AlignedRoutine);
}

void ug_vst_plugin::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  ug_midi_device::OnPlugStateChange(time, c, state);
  if (c->input && (c->input->Value() == &replacing_fix_ || c->input->Value() == &alignment_fix_)) {
    // The aligned buffers start over when the mode changes.
    gathered_ = 0;
    read_position_ = kAlignedFrames;
    ChooseRoutine();
  }
}

void ug_vst_plugin::OnMidiData(int64_t time, uint32_t message) {
  // The aligned mode hands audio over one 32-sample block late; MIDI follows.
  if (alignment_fix_) time += kAlignedFrames;
  // Only a status byte of exactly 0xB0 passes, so the channel nibble must be 0. The message is
  // still queued for the effect afterwards.
  if (midi_automation_ && (message & 0xFF) == 0xB0) {
    const int controller = static_cast<int>((message >> 8) & 0x7F);
    // The (N)RPN selectors 98 to 101 pass this test only while a binding uses them:
    // RebuildAutomationMap lists a binding on 99 under 98 too.
    if (!controller_lists_[static_cast<size_t>(controller)].empty())
      ApplyController(controller, static_cast<int>((message >> 16) & 0x7F));
  }
  // Before Open the ring has no slots and 0 equals 0, so the message is dropped here and the
  // modulo below never divides by zero.
  if (queue_count_ == queue_.size()) {
    ++dropped_midi_;
    return;
  }
  queue_[(queue_head_ + queue_count_) % queue_.size()] = {time, message};
  ++queue_count_;
}

VstTimeInfo* ug_vst_plugin::HostTimeInfo(int32_t filter) {
  return audio_master_ ? const_cast<VstTimeInfo*>(audio_master_->GetTimeInfo(filter)) : nullptr;
}

VstIntPtr ug_vst_plugin::CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float option) {
  return audio_master_ ? audio_master_->CallHost(opcode, index, value, ptr, option) : 0;
}

void ug_vst_plugin::OnNotify(int code, int value) {
  if (code == kNotifyControllerMapChanged) {
    RebuildAutomationMap();
    return;
  }
  ug_midi_device::OnNotify(code, value);
}

void ug_vst_plugin::BuildEvents(int64_t start, int count) {
  events_.Clear();
  while (queue_count_ > 0) {
    const QueuedMidi& q = queue_[queue_head_];
    // Messages leave in arrival order and the first one not yet due ends the pass. With start 1000
    // and count 64, time 1063 goes out at offset 63, 1064 waits, and 990 is late and goes out at
    // offset 0.
    if (q.time - start >= count) break;
    queue_head_ = (queue_head_ + 1) % queue_.size();
    --queue_count_;
    if (IsSystemMessage(q.message)) continue;
    uint32_t message = q.message;
    // A module listening on one channel hands the plug-in channel 1.
    if (channel_ != -1) message &= ~0x0Fu;
    const uint32_t kind = message & 0xF0;
    // Program change and channel pressure carry one data byte.
    if (kind == 0xC0 || kind == 0xD0) message = (message & 0xFFFF) | 0xFF0000u;
    VstMidiEvent m =
        MakeVstMidiEvent(static_cast<int32_t>(std::max<int64_t>(q.time - start, 0)), message);
    events_.Add(m);
  }
}

void ug_vst_plugin::PassEvents() {
  // events_ is left alone until the next BuildEvents, so the effect can still read the list during
  // the process call that follows.
  if (!events_.IsEmpty()) wrapper_->Dispatch(effProcessEvents, 0, 0, events_.List());
}

void ug_vst_plugin::RunPlugin(float** inputs, float** outputs, int count, bool replacing) {
  AEffect* e = wrapper_->Effect();
  if (replacing) {
    e->processReplacing(e, inputs, outputs, count);
  } else {
    // process adds to what the buffers hold, so they must start at zero. The loop covers all of
    // plugin_outputs_, including channels that point at scratch.
    for (size_t i = 0; i < plugin_outputs_.size(); ++i)
      std::fill(outputs[i], outputs[i] + count, 0.0f);
    e->process(e, inputs, outputs, count);
  }
  // A NaN or infinity would poison everything after the module.
  size_t bad = 0;
  for (size_t i = 0; i < plugin_outputs_.size(); ++i)
    bad += FlushNonFiniteSamples(outputs[i], static_cast<size_t>(count));
  if (bad != 0 && !bad_output_reported_) {
    bad_output_reported_ = true;
    Message(std::filesystem::path(wrapper_->DllPath()).filename().string() +
            " output samples that are not numbers (NaN or infinity); they were replaced by "
            "silence.");
  }
}

void ug_vst_plugin::DirectReplacingRoutine(int start, int count) {
  BuildEvents(SampleClock(), count);
  // Plug buffers are entered at start, which may change from call to call; entries beyond the
  // plugs keep pointing at scratch.
  for (size_t i = 0; i < input_plugs_.size(); ++i) plugin_inputs_[i] = input_plugs_[i] + start;
  for (size_t i = 0; i < output_plugs_.size(); ++i) plugin_outputs_[i] = output_plugs_[i] + start;
  PassEvents();
  RunPlugin(plugin_inputs_.data(), plugin_outputs_.data(), count, true);
}

void ug_vst_plugin::DirectAccumulatingRoutine(int start, int count) {
  BuildEvents(SampleClock(), count);
  for (size_t i = 0; i < input_plugs_.size(); ++i) plugin_inputs_[i] = input_plugs_[i] + start;
  for (size_t i = 0; i < output_plugs_.size(); ++i) plugin_outputs_[i] = output_plugs_[i] + start;
  PassEvents();
  RunPlugin(plugin_inputs_.data(), plugin_outputs_.data(), count, false);
}

void ug_vst_plugin::AlignedRoutine(int start, int count) {
  // Clock of the first sample in the block being filled, which may have come in an earlier call:
  // with 20 samples gathered at clock 1000 it is 980.
  int64_t block_start = SampleClock() - gathered_;
  int consumed = 0, produced = 0;
  while (consumed < count) {
    // Never runs past the block's end: with 20 gathered and 20 offered, 12 are taken, the effect
    // runs, and the last 8 open the next block.
    const int k = std::min(kAlignedFrames - gathered_, count - consumed);
    for (size_t i = 0; i < input_plugs_.size(); ++i)
      std::memcpy(aligned_in_[i].data() + gathered_, input_plugs_[i] + start + consumed,
                  sizeof(float) * static_cast<size_t>(k));
    gathered_ += k;
    consumed += k;
    int end = kAlignedFrames;
    if (gathered_ == kAlignedFrames) {
      BuildEvents(block_start, kAlignedFrames);
      PassEvents();
      RunPlugin(plugin_inputs_.data(), plugin_outputs_.data(), kAlignedFrames, replacing_);
      gathered_ = 0;
      // Fresh output lies at 32 to 63, right behind the rest kept below 32, so both can be read as
      // one stretch.
      end = 2 * kAlignedFrames;
      block_start += kAlignedFrames;
    }
    // Read from position 32 after a run, 20 wanted samples give m = 20 and rest = 12: samples 52
    // to 63 move to 20 to 31 and reading resumes at 20.
    const int m = std::min(count - produced, end - read_position_);
    const int rest = end - read_position_ - m;
    for (size_t i = 0; i < output_plugs_.size(); ++i) {
      float* buffer = aligned_out_[i].data();
      std::memcpy(output_plugs_[i] + start + produced, buffer + read_position_,
                  sizeof(float) * static_cast<size_t>(m));
      // What is left is moved to end at sample 31, before the next block's half.
      std::memmove(buffer + kAlignedFrames - rest, buffer + read_position_ + m,
                   sizeof(float) * static_cast<size_t>(rest));
    }
    read_position_ = kAlignedFrames - rest;
    produced += m;
  }
}

void ug_vst_plugin::ProcessEvents(const VstEvents* events) {
  if (events == nullptr) return;
  bool sent = false;
  VstEvent* const* list = events->events;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = list[i];
    if (e == nullptr || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    // The cast to uint8_t comes first, since a signed char of 0x90 would widen to 0xFFFFFF90 and
    // spoil the upper bytes.
    const uint32_t message = static_cast<uint8_t>(m->midiData[0]) |
                             static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[1])) << 8 |
                             static_cast<uint32_t>(static_cast<uint8_t>(m->midiData[2])) << 16;
    midi_out_.Send(SampleClock() + std::max(m->deltaFrames, 0), message);
    sent = true;
  }
  if (sent && midi_out_.plug) midi_out_.plug->WakeConnected();
}

void ug_vst_plugin::RebuildAutomationMap() {
  for (auto& list : controller_lists_) list.clear();
  const auto add = [&](int c, hosted_parameter_binding* p) {
    if (c >= 0 && c < kControllerCount) controller_lists_[static_cast<size_t>(c)].push_back(p);
  };
  // Walking backwards makes the last binding the first in its lists, and so the first to be set
  // when several share a controller.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    hosted_parameter_binding* p = *it;
    const int b = p->controller.load(std::memory_order_relaxed);
    if (b < 0) continue;
    add(b, p);
    if (b < 32) add(b + 32, p);
    // A binding on 99 also needs 98 for the number's low half, and 6 and 38 for the value itself.
    if (b == kNrpnHigh || b == kRpnHigh) {
      add(b - 1, p);
      add(kDataEntry, p);
      add(kDataEntry + 32, p);
    }
  }
}

void ug_vst_plugin::ApplyController(int c, int v) {
  switch (c) {
    case kNrpnLow:
      // Replaces the low 7 bits and keeps the high ones: 99 with 2, then 98 with 5, selects 2 *
      // 128 + 5 = 261. Selecting an NRPN cancels the RPN, and the reverse.
      nrpn_ = (nrpn_ < 0 ? 0 : nrpn_ & 0x3F80) | v;
      rpn_ = -1;
      return;
    case kNrpnHigh:
      nrpn_ = (nrpn_ < 0 ? 0 : nrpn_ & 0x7F) | v << 7;
      rpn_ = -1;
      return;
    case kRpnLow:
      rpn_ = (rpn_ < 0 ? 0 : rpn_ & 0x3F80) | v;
      nrpn_ = -1;
      return;
    case kRpnHigh:
      rpn_ = (rpn_ < 0 ? 0 : rpn_ & 0x7F) | v << 7;
      nrpn_ = -1;
      return;
    default:
      break;
  }
  if (wrapper_ == nullptr || !wrapper_->IsLoaded()) return;
  AEffect* e = wrapper_->Effect();
  for (hosted_parameter_binding* p : controller_lists_[static_cast<size_t>(c)]) {
    int b = p->controller.load(std::memory_order_relaxed);
    const int nrpn = p->nrpn.load(std::memory_order_relaxed);
    // When its number is the selected one, the binding acts as if assigned to data entry:
    // controller 6 sets its high bits and 38 its low ones. Otherwise b stays 99 or 101 and the
    // loop skips it.
    if ((b == kNrpnHigh && nrpn == nrpn_) || (b == kRpnHigh && nrpn == rpn_)) b = kDataEntry;
    const int old = p->value14.load(std::memory_order_relaxed);
    // Each half replaces its 7 bits and keeps the other: 64 on the main controller with low bits 0
    // gives 8192, sent as 8192 / 16256, about 0.504.
    int value14 = 0;
    if (c == b)
      value14 = (old & 0x7F) | v << 7;
    else if (b < 32 && c == b + 32)
      value14 = (old & 0x3F80) | v;
    else
      continue;
    p->value14.store(value14, std::memory_order_relaxed);
    // The low 7 bits can carry a full-scale value past 1: held to the range.
    e->setParameter(e, p->index, std::min(static_cast<float>(value14) / kFull14Bit, 1.0f));
    // Stored last with release order, so a reader that sees the mark with acquire order also sees
    // the new value14.
    p->changed.store(true, std::memory_order_release);
    RequestGuiUpdate();
  }
}
