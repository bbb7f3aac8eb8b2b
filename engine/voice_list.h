// Voices: a DSP container plays polyphonically by holding its modules in
// voices. At build time voice 0 holds every module; the modules that depend
// on the container's note source are marked polyphonic, cloned into further
// voices, and where a voice's signal leaves the polyphonic part an adder sums
// the voices and a voice monitor watches the voice. While running, the note
// source asks the voice list for a voice per note-on: a new voice while fewer
// than the maximum exist, else the one released longest ago, else the one
// started longest ago. A released voice that went silent is suspended (its
// modules leave the schedule) until it plays again.
// Building: GUI thread, engine stopped. Note handling: audio thread; it
// allocates nothing while every voice exists (AddVoice clones and is not
// real-time safe).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/ug_base.h"

class MvAudioMaster;
class VoiceList;

// What voices need of a note source (the module that owns a container's
// voices and turns MIDI into notes).
class VoiceNoteSource {
 public:
  virtual ~VoiceNoteSource() = default;
  // True: the further voices are copies of voice 0. False (drum trigger):
  // each drum gets a voice of its own (AssignDrumVoices).
  virtual bool ClonesVoices() const = 0;
  // Gives each group of outputs its voice number (PropagateVoiceDown).
  virtual void AssignDrumVoices() {}
};

// What voices need of a voice monitor ("VoiceMonitor"), which the engine
// places wherever a voice's audio leaves the per-voice part.
class VoiceWatch {
 public:
  virtual ~VoiceWatch() = default;
  virtual void SetMonitoredVoice(Voice* voice) = 0;
  // Joins the voice's per-voice modules (cloned, suspended with it).
  virtual void MakePolyphonic() = 0;
};

// A voice-0 module and its clone.
struct two_ugs {
  ug_base* model;
  ug_base* clone;
};

// Filled while a voice is cloned: finds the clone of a polyphonic module.
class CUGLookupList : public CloneLookup {
 public:
  void Add(ug_base* model, ug_base* clone) { pairs_.push_back({model, clone}); }
  // The module itself when it is shared; its clone, or null when not found.
  ug_base* FindClone(ug_base* model) const;
  ug_base* Lookup(ug_base* model) override { return FindClone(model); }

 private:
  std::vector<two_ugs> pairs_;
};

class Voice {
 public:
  // Release time of a voice whose note is held.
  static constexpr int64_t kHeld = std::numeric_limits<int64_t>::max();

  explicit Voice(int index) : index_(index) {}
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  ~Voice();  // deletes the voice's modules, last first

  // Appends a module; the first note source becomes the voice's. A second
  // one is a build error: a message, and the engine is halted.
  void AddUG(ug_base* module);
  void RemoveUG(ug_base* module);

  void NoteOn(int64_t time, int channel, int note, int velocity);
  void NoteOff(int64_t time, int channel, int note, int velocity);
  void NoteOffRetrigger(int64_t time, int channel, int note, int velocity);
  void ReleaseIfHeld(int64_t time, int channel);
  // A released voice's per-voice modules leave the schedule (note sources
  // stay); its release time becomes 0 so that it is reused first.
  void Suspend();
  void Resume();
  // The voice's output has been quiet (no watched output streams) since
  // `time`, or streams again (kNever). Its voice monitor tells it. `wait`:
  // how long it must stay quiet, at least a sub-block (see SuspendDue).
  void SetQuietSince(int64_t time, int64_t wait) {
    quiet_since_ = time;
    quiet_wait_ = wait;
  }
  // Whether the voice is due to be suspended at `now`: released more than
  // kReleaseMargin samples before, and quiet for its wait. The moment is a
  // sample time of its own, not the end of a sub-block: a note that takes
  // the voice at or after it finds the voice suspended (its modules restart)
  // whatever the host's blocks, and one before it finds it sounding. The
  // wait of at least a sub-block means that by then the monitor has told
  // the voice when it went quiet.
  bool SuspendDue(int64_t now) const {
    return !suspended_ && release_time_ != kHeld && quiet_since_ != kNever &&
           now > release_time_ + kReleaseMargin && now >= quiet_since_ + quiet_wait_;
  }
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  // A voice released fewer samples ago than this is not suspended.
  static constexpr int64_t kReleaseMargin = 30;

  void OpenModules(MvAudioMaster* master);
  void CloseModules();
  void PostPatchChange(DspContainer* patch_container, int program);

  ug_base* FindIoModule() const { return FindByFlag(UGF_IO_MOD); }
  ug_base* FindPatchParamSetter() const { return FindByFlag(UGF_PARAM_SETTER); }
  ug_base* FindPatchParamWatcher() const { return FindByFlag(UGF_PARAM_WATCHER); }

  // Clones voice 0's polyphonic modules into this voice, then wires the
  // clones like their models.
  void CloneFrom(Voice& voice0, CUGLookupList& lookup);
  void CopyConnections(Voice& voice0, CUGLookupList& lookup);
  void CloneVoice(Voice& voice0);
  // Ascending sort order (among equal orders the later module comes first);
  // prepares the voices of inner containers.
  void SortBySortOrder();

  const std::vector<ug_base*>& Modules() const { return modules_; }
  ug_base* NoteSource() const { return note_source_; }
  VoiceNoteSource* NoteSourceVoices() const { return note_source_voices_; }
  int64_t ReleaseTime() const { return release_time_; }
  int64_t StartTime() const { return start_time_; }
  int Channel() const { return channel_; }
  int Note() const { return note_; }
  void SetNote(int note) { note_ = static_cast<int16_t>(note); }
  bool IsRetriggered() const { return retriggered_; }
  int Index() const { return index_; }
  bool IsSuspended() const { return suspended_; }
  bool IsOpen() const { return open_; }
  bool IsHeldByPedal() const { return held_by_pedal_; }
  void SetHeldByPedal(bool on) { held_by_pedal_ = on; }
  bool IsHeld() const { return release_time_ == kHeld; }

 private:
  friend class VoiceList;
  ug_base* FindByFlag(uint32_t flag) const;
  void QueueNote(int64_t time, int32_t type, int channel, int note, int velocity);

  std::vector<ug_base*> modules_;
  ug_base* note_source_ = nullptr;
  VoiceNoteSource* note_source_voices_ = nullptr;
  int64_t release_time_ = 0;
  int64_t start_time_ = 0;
  int64_t quiet_since_ = kNever;
  int64_t quiet_wait_ = 0;
  int16_t channel_ = 0;
  int16_t note_ = 0;
  // Set by the first note-on. Kept apart from the note: MIDI note 0 is a
  // note like any other, not "never played".
  bool played_ = false;
  bool retriggered_ = false;
  int index_;
  bool suspended_ = false;
  bool open_ = false;
  bool held_by_pedal_ = false;
};

class VoiceList {
 public:
  static constexpr int kDefaultMaxVoices = 8;
  static constexpr int kMaxVoices = 200;  // the top of the "Polyphony" range
  // A note value with this bit ends every voice (all notes off).
  static constexpr int kAllNotes = 0x8000;

  VoiceList();
  virtual ~VoiceList();
  VoiceList(const VoiceList&) = delete;
  VoiceList& operator=(const VoiceList&) = delete;

  int VoiceCount() const { return static_cast<int>(voices_.size()); }
  Voice* GetVoiceAt(int i) const { return voices_[i].get(); }
  Voice* LastVoice() const { return voices_.empty() ? nullptr : voices_.back().get(); }
  // The "Polyphony" plug's value within its range (a document may store any
  // number there).
  int MaxVoices() const {
    return max_voices_ < 1 ? 1 : max_voices_ > kMaxVoices ? kMaxVoices : max_voices_;
  }
  void SetMaxVoices(int n) {
    max_voices_ = static_cast<int16_t>(n < 1 ? 1 : n > kMaxVoices ? kMaxVoices : n);
  }

  // Appends to the newest voice.
  virtual void AddUG(ug_base* module);

  // Audio thread. Voice -1: let the list choose. Returns the voice used.
  int NoteOn(int64_t time, int channel, int note, int velocity, int voice);
  // Returns the voice released, 0 for all notes, -1 when none held the note.
  int NoteOff(int64_t time, int channel, int note, int velocity);
  int HoldNote(int64_t time, int channel, int note);
  void ReleaseHeldNotes(int64_t time, int channel);
  int FindHeldVoice(int channel, int note) const;
  int GetVoiceIndex(const ug_base* note_source);
  void PostPatchChange(DspContainer* patch_container, int program);

  void OpenAll(MvAudioMaster* master);
  void CloseAll();
  // Appends a clone of voice 0 and opens it (not real-time safe).
  int AddVoice();

  // Build steps: mark, clone, insert adders and monitors.
  void MarkPolyphonicModules();
  void InsertVoiceMonitor(Voice& voice);
  void SetupPolyphony();
  void PrepareVoices();

 protected:
  // The container side of a voice list.
  virtual void AddUGToVoice(Voice& voice, ug_base* module) { voice.AddUG(module); }
  virtual MvAudioMaster* VoicesMaster() const { return nullptr; }
  virtual ug_base* CreateVoiceAdder(int32_t /*data_type*/) { return nullptr; }

  int16_t max_voices_ = kDefaultMaxVoices;  // the "Polyphony" plug's variable

 private:
  void InsertVoiceAdders(ug_base* module);
  Voice& AppendVoice();

  std::vector<std::unique_ptr<Voice>> voices_;
};
