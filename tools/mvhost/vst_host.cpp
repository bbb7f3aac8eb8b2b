// PluginHost: loading, the host callback and rendering; see vst_host.h.
#include "tools/mvhost/vst_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "tools/mvhost/errors.h"

namespace mvhost {
namespace {

// Runs one VST 2 plug-in through its life: load or attach, then open, any number of renders, and
// close. A render resumes the plug-in, processes the blocks on a thread of its own while the
// calling thread sends idle calls, and suspends it again. The plug-in calls back from either
// thread, so the position and the audio thread's id are atomic, and the recorded MIDI, automation
// and reports are guarded by recordMutex_. Callbacks date what they record by the position, which
// renderBlocks moves on at each block.
constexpr std::size_t kStringBuffer = 1024;
// Limits on what one call of the plug-in can record: events past the first 65536 are ignored, and
// a system-exclusive dump above 1048576 bytes is skipped whole.
constexpr VstInt32 kMaxEventsFromPlugin = 1 << 16;
constexpr VstInt32 kMaxSysexBytes = 1 << 20;

// Event lists are longer than their declared two pointers: the pointers
// are read and written by address, past the nominal array.
VstEvent* eventAt(const VstEvents* list, VstInt32 i) {
  VstEvent* e;
  // The index is not checked here; the caller keeps it below numEvents. Copying the pointer out by
  // address avoids indexing beyond the declared array, which the language does not allow.
  std::memcpy(&e,
              reinterpret_cast<const char*>(list) + offsetof(VstEvents, events) +
                  sizeof(VstEvent*) * static_cast<std::size_t>(i),
              sizeof e);
  return e;
}

}  // namespace

// Length in bytes including the status: 0x93 masks to 0x90 and gives 3, 0xC5 gives 2. A first byte
// below 0x80 is no status and counts as 1. The result stays within 1..3, so a caller can copy that
// many bytes from the four of a VstMidiEvent.
int midiMessageLength(std::uint8_t status) {
  if (status < 0x80) return 1;
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      if (status == 0xF1 || status == 0xF3) return 2;
      if (status == 0xF2) return 3;
      return 1;
    default:
      return 3;
  }
}

PluginHost::PluginHost() : VstHostBase(kHostProduct) {}

// Closing here, and not in the base class, lets the plug-in be suspended while the mutex and the
// lists its callbacks use still exist.
PluginHost::~PluginHost() { close(); }

void PluginHost::load(const std::string& path) {
  if (effect()) throw Error("a plug-in is already loaded");
  // Kept mapped after it is closed: libraries a plug-in pulls in (pixman
  // under cairo) allocate in load-time constructors and keep it for the
  // process.
  const VstLoadResult result = Load(path, kLibraryKeepMapped);
  // A library without an entry point and one whose effect has the wrong magic number get the same
  // message, as neither is a VST 2 plug-in.
  switch (result.error) {
    case VstLoadError::kNone:
      return;
    case VstLoadError::kLibrary:
      throw Error("cannot load plug-in '" + path + "': " + result.detail);
    case VstLoadError::kNoEntry:
    case VstLoadError::kBadMagic:
      throw Error("'" + path + "' is not a VST 2 plug-in: " + result.detail);
    default:
      throw Error("'" + path + "': " + result.detail);
  }
}

// The counterpart of load for an entry point that is already in the process; `name` takes the
// place of the path in the messages.
void PluginHost::attach(VstPluginMainProc entry, const std::string& name) {
  if (effect()) throw Error("a plug-in is already loaded");
  const VstLoadResult result = Attach(entry, name);
  if (result.error == VstLoadError::kBadMagic)
    throw Error("'" + name + "' is not a VST 2 plug-in: " + result.detail);
  if (!result.ok()) throw Error("'" + name + "': " + result.detail);
}

void PluginHost::open(double sampleRate, int maxBlockSize) {
  if (!effect()) throw Error("no plug-in loaded");
  const std::string name = PluginPath();
  // Stored before Open(), because a plug-in may ask for the rate and block size while it is
  // opening, and OnSampleRate and OnBlockSize answer from these members.
  sampleRate_ = sampleRate;
  maxBlock_ = maxBlockSize;
  const VstLoadResult result = Open();
  if (!result.ok()) throw Error("'" + name + "': the plug-in " + result.detail);
  opened_ = true;
  // The rate travels in the float argument and the block size in the integer one. The size
  // announced is a maximum that render holds every job to.
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  dispatch(effSetBlockSize, 0, maxBlockSize);
}

// The suspend has to come before Release(), while there is still an effect to call. resumed_ can
// still be true here if a render ended early, for example because its thread could not be started.
void PluginHost::close() {
  if (effect() && resumed_) dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
  opened_ = false;
  Release();
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
  return Dispatch(opcode, index, value, ptr, opt);
}

std::string PluginHost::dispatchString(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
  // Plug-ins often write past the nominal limits; the buffer is generous
  // and the text is cut at its end whatever the plug-in wrote.
  char buffer[kStringBuffer] = {};
  // The buffer starts as zeros, so a plug-in that ignores the opcode yields an empty string.
  dispatch(opcode, index, value, buffer);
  buffer[kStringBuffer - 1] = 0;
  return std::string(buffer, strnlen(buffer, kStringBuffer));
}

// Outside a render audioThread_ holds the default id, which equals no running thread, so the
// answer is then false for every caller.
bool PluginHost::onAudioThread() const {
  return audioThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// Recorded twice: automation_ keeps the position and is cleared by each render, while reports_
// keeps the order among changes and begin and end of edits and is not cleared there. During a
// render the position is the start of the current block, not the exact sample.
void PluginHost::OnAutomate(int index, float value) {
  std::lock_guard<std::mutex> lock(recordMutex_);
  automation_.push_back({position_.load(std::memory_order_acquire), index, value});
  reports_.push_back({ParameterReport::kAutomate, index, value});
}

void PluginHost::OnBeginEdit(int index) {
  std::lock_guard<std::mutex> lock(recordMutex_);
  reports_.push_back({ParameterReport::kBeginEdit, index, 0.0f});
}

void PluginHost::OnEndEdit(int index) {
  std::lock_guard<std::mutex> lock(recordMutex_);
  reports_.push_back({ParameterReport::kEndEdit, index, 0.0f});
}

VstTimeInfo* PluginHost::OnGetTime(VstIntPtr /*filter*/) {
  // One record per thread, valid until that thread's next call; every field
  // is filled, whatever was asked for.
  thread_local VstTimeInfo info;
  fillTimeInfo(info);
  return &info;
}

// The cast drops any fraction: 44100.5 is answered as 44100.
VstIntPtr PluginHost::OnSampleRate() { return static_cast<VstIntPtr>(sampleRate_); }
VstIntPtr PluginHost::OnBlockSize() { return maxBlock_; }
VstIntPtr PluginHost::OnProcessLevel() {
  return onAudioThread() ? kVstProcessLevelRealtime : kVstProcessLevelUser;
}

void PluginHost::fillTimeInfo(VstTimeInfo& info) {
  info = {};
  double samplePos = static_cast<double>(position_.load(std::memory_order_acquire));
  info.samplePos = samplePos;
  info.sampleRate = sampleRate_;
  info.nanoSeconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
  info.tempo = tempo_;
  // Frame 110250 at 44100 Hz and tempo 120 is 2.5 seconds, or 5 quarters; the bar then starts at
  // floor(5 / 4) * 4 = 4.
  info.ppqPos = samplePos / sampleRate_ * tempo_ / 60.0;
  info.barStartPos = std::floor(info.ppqPos / 4.0) * 4.0;  // 4/4: a bar is four quarters
  info.timeSigNumerator = 4;
  info.timeSigDenominator = 4;
  info.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
               kVstBarsValid | kVstTimeSigValid;
  // The thread test comes first, so a query from the GUI thread does not use up the flag. The
  // exchange clears it, and only the first query on the audio thread in each render sees the
  // change.
  if (onAudioThread() && transportChanged_.exchange(false)) info.flags |= kVstTransportChanged;
}

void PluginHost::OnProcessEvents(const VstEvents* list) {
  if (!list || list->numEvents <= 0) return;
  VstInt32 count = std::min(list->numEvents, kMaxEventsFromPlugin);
  // During a process call the plug-in's deltaFrames count from the block
  // start; elsewhere they count from where the render stands.
  std::int64_t base = position_.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> lock(recordMutex_);
  for (VstInt32 i = 0; i < count; ++i) {
    const VstEvent* e = eventAt(list, i);
    if (!e) continue;
    ScheduledMidi m;
    // In a block that starts at frame 1024, a deltaFrames of 10 is recorded as frame 1034.
    m.frame = base + e->deltaFrames;
    if (e->type == kVstMidiType) {
      const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
      auto status = static_cast<std::uint8_t>(midi->midiData[0]);
      int length = midiMessageLength(status);
      for (int b = 0; b < length; ++b)
        m.bytes.push_back(static_cast<std::uint8_t>(midi->midiData[b]));
    } else if (e->type == kVstSysExType) {
      const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
      // A dump with no data or a size outside 1..kMaxSysexBytes is dropped before its bytes are
      // read; the rest of the list is still recorded.
      if (!sysex->sysexDump || sysex->dumpBytes <= 0 || sysex->dumpBytes > kMaxSysexBytes) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(sysex->sysexDump);
      // Copied, because the plug-in owns the dump and may reuse its memory after this call.
      m.bytes.assign(bytes, bytes + sysex->dumpBytes);
    } else {
      continue;
    }
    midiOut_.push_back(std::move(m));
  }
}

// Returns a copy made under the lock, so a caller can go through it while callbacks add more.
std::vector<ScheduledMidi> PluginHost::midiFromPlugin() const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  return midiOut_;
}

std::vector<RecordedAutomation> PluginHost::automation() const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  return automation_;
}

std::vector<ParameterReport> PluginHost::reports(std::size_t first) const {
  std::lock_guard<std::mutex> lock(recordMutex_);
  // With 5 reports stored, first = 3 returns the last two. A caller can poll by passing the number
  // it has already seen; when nothing is new, this test returns an empty list and keeps the
  // iterators within range.
  if (first >= reports_.size()) return {};
  return std::vector<ParameterReport>(reports_.begin() + static_cast<std::ptrdiff_t>(first),
                                      reports_.end());
}

std::string describeReport(const ParameterReport& report) {
  const std::string param = "param " + std::to_string(report.index);
  switch (report.kind) {
    case ParameterReport::kBeginEdit:
      return "begin edit " + param;
    case ParameterReport::kEndEdit:
      return "end edit " + param;
    case ParameterReport::kAutomate:
    default: {
      // 0.5 for parameter 3 reads "param 3 = 0.500000". snprintf cuts a value too long for the
      // buffer rather than writing past it.
      char value[32];
      std::snprintf(value, sizeof value, "%.6f", static_cast<double>(report.value));
      return param + " = " + value;
    }
  }
}

// Needs a successful open. All checks on the job and the plug-in come before the old records are
// cleared and the plug-in is resumed, so a refused job leaves both as they were.
AudioBuffer PluginHost::render(const RenderJob& job) {
  AEffect* const fx = effect();
  if (!fx || !opened_) throw Error("no plug-in open");
  if (job.blockSizes.empty()) throw Error("no block size");
  for (int n : job.blockSizes) {
    if (n < 1 || n > maxBlock_)
      throw Error("block size " + std::to_string(n) + " outside 1.." + std::to_string(maxBlock_));
  }
  if (job.frames < 0) throw Error("negative length");
  // Checked at loading too; a plug-in may change them since (audioMasterIOChanged).
  if (fx->numInputs < 0 || fx->numOutputs < 0 || fx->numInputs > kMaxChannels ||
      fx->numOutputs > kMaxChannels) {
    throw Error("the plug-in declares " + std::to_string(fx->numInputs) + " inputs and " +
                std::to_string(fx->numOutputs) + " outputs");
  }
  // Both the flag and the pointer are required; renderBlocks repeats this test, and the two must
  // agree or it could call a null routine.
  bool replacing = (fx->flags & effFlagsCanReplacing) && fx->processReplacing;
  if (!replacing && !fx->process) throw Error("the plug-in has no process routine");

  AudioBuffer out;
  out.sampleRate = static_cast<int>(std::lround(sampleRate_));
  out.channels = fx->numOutputs;
  out.samples.reserve(static_cast<std::size_t>(job.frames) *
                      static_cast<std::size_t>(out.channels));

  {
    // Cleared before the resume below, so anything the plug-in sends while resuming belongs to
    // this render, and is dated frame 0.
    std::lock_guard<std::mutex> lock(recordMutex_);
    midiOut_.clear();
    automation_.clear();
  }
  position_.store(0, std::memory_order_release);
  transportChanged_.store(true);
  dispatch(effMainsChanged, 0, 1);
  resumed_ = true;

  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr failure;
  std::thread audio([&] {
    // Set before the first block, so that the plug-in's queries during processing are answered as
    // coming from the real-time thread.
    audioThread_.store(std::this_thread::get_id(), std::memory_order_release);
    try {
      renderBlocks(job, out);
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is kept and
      // thrown again on the calling thread.
      failure = std::current_exception();
    }
    audioThread_.store(std::thread::id(), std::memory_order_release);
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneSignal.notify_all();
  });
  // The main thread stays the plug-in's GUI thread meanwhile: idle calls
  // every few milliseconds, as a host's message loop would send.
  {
    std::unique_lock<std::mutex> lock(doneMutex);
    while (!done) {
      // Unlocked during the idle call, which may take long, so the audio thread can report its end
      // meanwhile. If it does, the predicate is already true when the wait begins, and no signal
      // is lost.
      lock.unlock();
      dispatch(effIdle);
      lock.lock();
      doneSignal.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; });
    }
  }
  // The join comes before the suspend, so no process call is running when the plug-in is switched
  // off, and it makes `failure` and `out` ready to read here.
  audio.join();
  dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
  // Thrown only now, so the plug-in is suspended after a failed render too.
  if (failure) std::rethrow_exception(failure);
  return out;
}

// Audio thread: one block after the other, each with the events that fall
// inside it, delivered with their offsets from the block start.
void PluginHost::renderBlocks(const RenderJob& job, AudioBuffer& out) {
  AEffect* const fx = effect();
  const int ins = fx->numInputs;
  const int outs = fx->numOutputs;
  // Every buffer has room for the largest block announced; render has checked that no size in the
  // job exceeds it.
  const std::size_t block = static_cast<std::size_t>(maxBlock_);
  // At least two buffers each way: some plug-ins touch a stereo pair
  // whatever they declare.
  std::vector<std::vector<float>> inBuffers(static_cast<std::size_t>(std::max(ins, 2)),
                                            std::vector<float>(block));
  std::vector<std::vector<float>> outBuffers(static_cast<std::size_t>(std::max(outs, 2)),
                                             std::vector<float>(block));
  std::vector<float*> inPointers, outPointers;
  for (auto& b : inBuffers) inPointers.push_back(b.data());
  for (auto& b : outBuffers) outPointers.push_back(b.data());

  // Events live in storage that never moves while the plug-in may hold
  // pointers to them (until the end of the process call).
  std::vector<VstMidiEvent> midi;
  std::vector<VstMidiSysexEvent> sysex;
  std::vector<std::vector<std::uint8_t>> sysexBytes;
  struct Slot {
    std::int64_t frame;
    bool isSysex;
    std::size_t index;
  };
  // Slots refer to events by index, since midi and sysex may move their elements while they are
  // being filled.
  std::vector<Slot> slots;
  for (const auto& e : job.events) {
    // An event at or after the end of the job is dropped, while one before the start is moved to
    // frame 0.
    if (e.bytes.empty() || e.frame >= job.frames) continue;
    std::int64_t frame = std::max<std::int64_t>(e.frame, 0);
    if (e.bytes[0] == 0xF0) {
      slots.push_back({frame, true, sysex.size()});
      VstMidiSysexEvent s{};
      s.type = kVstSysExType;
      // byteSize leaves out the record's first two fields, type and byteSize itself, of 4 bytes
      // each.
      s.byteSize = static_cast<VstInt32>(sizeof(VstMidiSysexEvent) - 8);
      s.dumpBytes = static_cast<VstInt32>(e.bytes.size());
      sysex.push_back(s);
      sysexBytes.push_back(e.bytes);
    } else {
      slots.push_back({frame, false, midi.size()});
      VstMidiEvent m{};
      m.type = kVstMidiType;
      m.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 8);
      // Bytes after the third are ignored, and a shorter message keeps the zeros of m{}.
      for (std::size_t b = 0; b < std::min<std::size_t>(3, e.bytes.size()); ++b) {
        m.midiData[b] = static_cast<char>(e.bytes[b]);
      }
      midi.push_back(m);
    }
  }
  // Done once sysexBytes has stopped growing, so the pointers refer to storage in its final place.
  for (std::size_t i = 0; i < sysex.size(); ++i) {
    sysex[i].sysexDump = reinterpret_cast<char*>(sysexBytes[i].data());
  }
  // Stable, so events on the same frame keep the job's order; a note-off placed before a note-on
  // of the same key must stay there.
  std::stable_sort(slots.begin(), slots.end(),
                   [](const Slot& a, const Slot& b) { return a.frame < b.frame; });
  // Sized for all events of the job at once, so one list serves each block, however many fall into
  // it. Words of pointer size also give the list its alignment.
  std::vector<VstIntPtr> listWords(
      offsetof(VstEvents, events) / sizeof(VstIntPtr) + slots.size() + 1, 0);
  auto* list = reinterpret_cast<VstEvents*>(listWords.data());
  char* listPointers = reinterpret_cast<char*>(listWords.data()) + offsetof(VstEvents, events);

  const bool replacing = (fx->flags & effFlagsCanReplacing) && fx->processReplacing;
  const std::size_t inChannels = job.input ? static_cast<std::size_t>(job.input->channels) : 0;
  const std::size_t inFrames = job.input ? job.input->frames() : 0;

  std::int64_t pos = 0;
  std::size_t blockIndex = 0;
  std::size_t next = 0;
  while (pos < job.frames) {
    // Sizes 64 and 128 over 300 frames give blocks of 64, 128, 64 and 44: the cycle repeats and
    // the last block is cut to what is left.
    int n = static_cast<int>(std::min<std::int64_t>(
        job.blockSizes[blockIndex % job.blockSizes.size()], job.frames - pos));
    ++blockIndex;
    // Moved before the events are delivered, so whatever the plug-in reports or asks during this
    // block refers to its start.
    position_.store(pos, std::memory_order_release);

    VstInt32 count = 0;
    // The slots are sorted, so `next` only moves forward. An event at frame 70 falls into the
    // block of 128 starting at 64 and gets deltaFrames 6.
    while (next < slots.size() && slots[next].frame < pos + n) {
      const Slot& s = slots[next++];
      VstEvent* e = s.isSysex ? reinterpret_cast<VstEvent*>(&sysex[s.index])
                              : reinterpret_cast<VstEvent*>(&midi[s.index]);
      e->deltaFrames = static_cast<VstInt32>(s.frame - pos);
      std::memcpy(listPointers + sizeof(VstEvent*) * static_cast<std::size_t>(count), &e, sizeof e);
      ++count;
    }
    if (count > 0) {
      list->numEvents = count;
      dispatch(effProcessEvents, 0, 0, list);
    }

    for (int c = 0; c < ins; ++c) {
      float* dst = inBuffers[static_cast<std::size_t>(c)].data();
      // A mono input feeds every plug-in input. Otherwise channels match one to one, and inputs
      // beyond the file's channels, frames past its end and jobs without input get silence.
      std::size_t source = inChannels == 1 ? 0 : static_cast<std::size_t>(c);
      for (int i = 0; i < n; ++i) {
        std::size_t frame = static_cast<std::size_t>(pos) + static_cast<std::size_t>(i);
        dst[i] = (source < inChannels && frame < inFrames)
                     ? job.input->samples[frame * inChannels + source]
                     : 0.0f;
      }
    }
    // The older process routine adds to its output buffers, so the last block would be heard again
    // if they were not cleared.
    for (auto& b : outBuffers) std::fill(b.begin(), b.begin() + n, 0.0f);
    if (replacing) {
      fx->processReplacing(fx, inPointers.data(), outPointers.data(), n);
    } else {
      fx->process(fx, inPointers.data(), outPointers.data(), n);
    }
    // Interleaves the declared outputs frame by frame; the spare buffers of a plug-in with fewer
    // than two are left out.
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < outs; ++c)
        out.samples.push_back(outBuffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
    }
    pos += n;
  }
  // Left at the end of the job, so what the plug-in sends after the last block is dated there and
  // not at that block's start.
  position_.store(job.frames, std::memory_order_release);
}

}  // namespace mvhost
