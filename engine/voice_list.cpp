// Voices, voice choice and the build steps that make a container polyphonic.
#include "engine/voice_list.h"

#include "engine/audio_master.h"
#include "engine/dsp_factory.h"

namespace {
constexpr const char* kVoiceMonitorType = "VoiceMonitor";
constexpr const char* kSecondNoteSource =
    "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put "
    "each in it's own container.";

bool IsPoly(const ug_base* m) { return (m->Flags() & UGF_POLYPHONIC) != 0; }
}  // namespace

// ---- CUGLookupList

ug_base* CUGLookupList::FindClone(ug_base* model) const {
  // A module that is not polyphonic is shared by all voices, so it stands for itself. Null means a
  // polyphonic model that has no clone yet.
  if (!IsPoly(model)) return model;
  for (const two_ugs& p : pairs_)
    if (p.model == model) return p.clone;
  return nullptr;
}

// ---- Voice

Voice::~Voice() {
  // The voice owns its modules. Each leaves the list before it is deleted, so the list holds no
  // dying module while a destructor runs.
  while (!modules_.empty()) {
    ug_base* m = modules_.back();
    modules_.pop_back();
    delete m;
  }
}

void Voice::AddUG(ug_base* module) {
  modules_.push_back(module);
  auto* ns = dynamic_cast<VoiceNoteSource*>(module);
  if (!ns) return;
  if (!note_source_) {
    // Two views of one module, set and cleared together. A voice keeps the first note source it is
    // given.
    note_source_ = module;
    note_source_voices_ = ns;
    return;
  }
  if (note_source_ == module) return;
  // Cloned voices repeat the pair: the first report halts the engine, and a
  // halted engine has said why already.
  MvAudioMaster* master = module->AudioMaster();
  if (master && master->IsHalted()) return;
  module->Message(kSecondNoteSource);
  if (master) master->Halt();
}

void Voice::RemoveUG(ug_base* module) {
  for (auto it = modules_.begin(); it != modules_.end(); ++it) {
    if (*it == module) {
      modules_.erase(it);
      break;
    }
  }
  if (note_source_ == module) {
    note_source_ = nullptr;
    note_source_voices_ = nullptr;
  }
}

// A voice without a note source takes notes silently: its times and flags change, but no event is
// posted.
void Voice::QueueNote(int64_t time, int32_t type, int channel, int note, int velocity) {
  if (!note_source_) return;
  // Velocity travels in the pointer word.
  note_source_->PostEvent(time, type, channel, note,
                          reinterpret_cast<void*>(static_cast<intptr_t>(velocity)), nullptr, true);
}

void Voice::NoteOn(int64_t time, int channel, int note, int velocity) {
  channel_ = static_cast<int16_t>(channel);
  note_ = static_cast<int16_t>(note);
  played_ = true;
  release_time_ = kHeld;
  // Stays 0 in a voice without a note source, which makes it the oldest start when NoteOn in the
  // list looks for a voice to take over.
  start_time_ = 0;
  retriggered_ = false;
  held_by_pedal_ = false;
  // Modules are resumed and told of the waking before the note is queued, so the note finds them
  // running.
  if (suspended_) {
    Resume();
    for (ug_base* m : modules_)
      if (IsPoly(m) && !(m->Flags() & UGF_NO_VOICE_SUSPEND)) m->OnVoiceWoken(time);
  }
  if (note_source_) {
    start_time_ = time;
    QueueNote(time, UET_NOTE_ON, channel, note, velocity);
  }
}

void Voice::NoteOff(int64_t time, int channel, int note, int /*velocity*/) {
  held_by_pedal_ = false;
  // Any time below kHeld marks the voice as released: it can then be suspended, and it is taken
  // for a new note ahead of the held ones.
  release_time_ = time;
  QueueNote(time, UET_NOTE_OFF, channel, note, 0);
}

void Voice::NoteOffRetrigger(int64_t time, int channel, int note, int velocity) {
  held_by_pedal_ = false;
  // Keeps the list's NoteOn from retriggering this voice again before it gets a new note.
  retriggered_ = true;
  release_time_ = time;
  QueueNote(time, UET_NOTE_RETRIGGER, channel, note, velocity);
}

void Voice::ReleaseIfHeld(int64_t time, int channel) {
  if (held_by_pedal_ && channel_ == channel) NoteOff(time, channel, note_, 64);
}

void Voice::Suspend() {
  // A voice whose note is still held cannot be suspended.
  if (release_time_ == kHeld || suspended_) return;
  for (ug_base* m : modules_)
    if (IsPoly(m) && !(m->Flags() & UGF_NO_VOICE_SUSPEND)) m->Suspend();
  suspended_ = true;
  // The earliest possible release, so a sleeping voice is reused before one still fading: 0 wins
  // over a release at sample 48000.
  release_time_ = 0;
}

void Voice::Resume() {
  for (ug_base* m : modules_)
    if (IsPoly(m) && !(m->Flags() & UGF_NO_VOICE_SUSPEND)) m->Resume();
  suspended_ = false;
}

void Voice::OpenModules(MvAudioMaster* master) {
  for (ug_base* m : modules_) {
    // The master and voice number are in place before Open runs, so a module can read them there.
    m->SetAudioMaster(master);
    m->SetVoiceNumber(index_);
    m->Open();
  }
  suspended_ = false;
  open_ = true;
}

void Voice::CloseModules() {
  if (!open_) return;
  for (ug_base* m : modules_) m->Close();
  open_ = false;
}

void Voice::PostPatchChange(DspContainer* patch_container, int program) {
  if (!open_ || modules_.empty()) return;
  MvAudioMaster* master = modules_.front()->AudioMaster();
  // The change is timed for the end of the current slice, or for 0 when there is no master.
  // Modules served by another patch container are passed over.
  const int64_t when = master ? master->SliceEnd() : 0;
  for (ug_base* m : modules_)
    if (m->PatchContainer() == patch_container) m->PostPatchChange(when, program);
}

ug_base* Voice::FindByFlag(uint32_t flag) const {
  for (ug_base* m : modules_)
    if (m->Flags() & flag) return m;
  return nullptr;
}

void Voice::CloneFrom(Voice& voice0, CUGLookupList& lookup) {
  // Cloning a monitor or a container may append to voice 0; walk a snapshot.
  const std::vector<ug_base*> models = voice0.modules_;
  for (ug_base* m : models) {
    if (!IsPoly(m)) continue;
    ug_base* clone = m->Clone(lookup);
    // Marked before AddUG and the lookup, so the clone counts as polyphonic in every later pass
    // over this voice.
    clone->SetPolyphonic(true);
    AddUG(clone);
    lookup.Add(m, clone);
  }
}

void Voice::CopyConnections(Voice& voice0, CUGLookupList& lookup) {
  const std::vector<ug_base*> models = voice0.modules_;
  for (ug_base* m : models) {
    if (!IsPoly(m)) continue;
    // Each clone copies its own model's wiring, and the lookup turns the model's neighbours into
    // this voice's clones or the shared module.
    if (ug_base* clone = lookup.FindClone(m)) clone->CopyConnections(m, lookup);
  }
}

// Two passes, because a module may be wired to one that stands later in the list. Every clone must
// be in the lookup before any connection is copied.
void Voice::CloneVoice(Voice& voice0) {
  CUGLookupList lookup;
  CloneFrom(voice0, lookup);
  CopyConnections(voice0, lookup);
}

// An insertion sort in which a module goes before others of equal order: A2, B1, C2 becomes B1,
// C2, A2. Containers found in the voice then prepare their own voices, so the whole tree is done
// from the outermost call.
void Voice::SortBySortOrder() {
  std::vector<ug_base*> sorted;
  sorted.reserve(modules_.size());
  for (ug_base* m : modules_) {
    auto pos = sorted.begin();
    while (pos != sorted.end() && (*pos)->SortOrder() < m->SortOrder()) ++pos;
    sorted.insert(pos, m);
  }
  modules_.swap(sorted);
  for (ug_base* m : modules_) {
    auto* c = dynamic_cast<DspContainer*>(m);
    if (VoiceList* inner = c ? c->Voices() : nullptr) inner->PrepareVoices();
  }
}

// ---- VoiceList

VoiceList::VoiceList() { voices_.push_back(std::make_unique<Voice>(0)); }

VoiceList::~VoiceList() {
  while (!voices_.empty()) voices_.pop_back();  // last voice first
}

Voice& VoiceList::AppendVoice() {
  // The count is read before the append, so a voice's index_ is its position in the list; NoteOn
  // relies on this when it picks by index_.
  voices_.push_back(std::make_unique<Voice>(VoiceCount()));
  return *voices_.back();
}

void VoiceList::AddUG(ug_base* module) { voices_.back()->AddUG(module); }

// Picks the voice for a note and returns its index. A voice asked for by number wins, then voice 0
// if it has never played, then a new voice below the limit, then the earliest released one, and
// last the one that started first.
int VoiceList::NoteOn(int64_t time, int channel, int note, int velocity, int voice) {
  // Voices due to be suspended by now are, before one is chosen: whether the
  // monitor's suspension already ran depends on where the sub-blocks end.
  for (auto& v : voices_)
    if (v->SuspendDue(time)) v->Suspend();
  int chosen;
  if (voice >= 0) {
    chosen = voice;
  } else if (!voices_[0]->played_) {
    chosen = 0;
  } else {
    Voice* earliest_start = nullptr;
    Voice* earliest_release = nullptr;
    // The walk also retriggers voices on the same note, which counts as a release. With two voices
    // at the limit holding 60 and 64, a new 60 at sample 1000 gives the first a release time of
    // 1000, so that voice is taken and 64 sounds on. Ties go to the higher index, as the
    // comparisons are strict.
    for (int i = VoiceCount() - 1; i >= 0; --i) {
      Voice& v = *voices_[i];
      if (v.channel_ == channel && v.note_ == note && !v.retriggered_)
        v.NoteOffRetrigger(time, channel, note, 64);
      if (!earliest_start || v.start_time_ < earliest_start->start_time_) earliest_start = &v;
      if (!earliest_release || v.release_time_ < earliest_release->release_time_)
        earliest_release = &v;
    }
    // Cloning here allocates. A container that PrepareVoices has already filled to MaxVoices does
    // not come this way.
    if (VoiceCount() < MaxVoices())
      chosen = AddVoice();
    else if (earliest_release->release_time_ < Voice::kHeld)
      chosen = earliest_release->index_;
    else
      chosen = earliest_start->index_;
  }
  // A voice number beyond the list falls back to voice 0.
  if (chosen >= VoiceCount()) chosen = 0;
  voices_[chosen]->NoteOn(time, channel, note, velocity);
  return chosen;
}

int VoiceList::NoteOff(int64_t time, int channel, int note, int velocity) {
  // The flag bit releases every voice whatever its note, and the result is then 0 rather than a
  // voice found.
  if (note & kAllNotes) {
    for (int i = VoiceCount() - 1; i >= 0; --i) voices_[i]->NoteOff(time, channel, note, velocity);
    return 0;
  }
  const int i = FindHeldVoice(channel, note);
  if (i >= 0) voices_[i]->NoteOff(time, channel, note, velocity);
  return i;
}

int VoiceList::HoldNote(int64_t /*time*/, int channel, int note) {
  const int i = FindHeldVoice(channel, note);
  // The voice keeps sounding but no longer matches FindHeldVoice, so a second note-off for the
  // same note goes to another voice. ReleaseHeldNotes sends the delayed note-off.
  if (i >= 0) voices_[i]->held_by_pedal_ = true;
  return i;
}

void VoiceList::ReleaseHeldNotes(int64_t time, int channel) {
  for (int i = VoiceCount() - 1; i >= 0; --i) voices_[i]->ReleaseIfHeld(time, channel);
}

int VoiceList::FindHeldVoice(int channel, int note) const {
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    const Voice& v = *voices_[i];
    if (v.channel_ == channel && v.note_ == note && v.release_time_ == Voice::kHeld &&
        !v.held_by_pedal_)
      return i;
  }
  return -1;
}

// Not a plain lookup: the voice found has its note number set to 0, so it no longer matches its
// old note.
int VoiceList::GetVoiceIndex(const ug_base* note_source) {
  for (int i = VoiceCount() - 1; i >= 0; --i) {
    if (voices_[i]->note_source_ == note_source) {
      voices_[i]->note_ = 0;
      return i;
    }
  }
  return -1;
}

void VoiceList::PostPatchChange(DspContainer* patch_container, int program) {
  for (int i = VoiceCount() - 1; i >= 0; --i) voices_[i]->PostPatchChange(patch_container, program);
}

void VoiceList::OpenAll(MvAudioMaster* master) {
  for (auto& v : voices_) v->OpenModules(master);
}

void VoiceList::CloseAll() {
  for (auto& v : voices_) v->CloseModules();
}

int VoiceList::AddVoice() {
  // The reference outlives growth of the list, which holds pointers to voices. Modules are opened
  // after cloning, when their connections are complete.
  Voice& v = AppendVoice();
  v.CloneVoice(*voices_[0]);
  v.OpenModules(VoicesMaster());
  return v.index_;
}

// ---- build steps

void VoiceList::InsertVoiceAdders(ug_base* module) {
  for (int i = module->PlugCount() - 1; i >= 0; --i) {
    UPlug* out = module->GetPlug(i);
    if (out->Direction() != DR_OUT) continue;
    // A copy, because wires are deleted and added on this output during the walk.
    const std::vector<connector*> conns = out->Connections();
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      connector* c = *it;
      if (c->output != out || !c->input) continue;
      UPlug* in = c->input;
      ug_base* target = in->UG();
      // Wires inside the voice need no sum, and an input array takes each voice as a separate
      // source.
      if (IsPoly(target) || in->IsInputArray()) continue;
      ug_base* adder = CreateVoiceAdder(out->DataType());
      if (!adder) continue;  // no adder for this type: the voices share the wire
      delete c;
      module->Connect(out, adder->GetPlug(1));
      // The input has no proxy while the adder is wired to it; afterwards its proxy is the adder's
      // own input, plug 1.
      in->SetProxy(nullptr);
      module->Connect(adder->GetPlug(0), in);
      in->SetProxy(adder->GetPlug(1));
      adder->SetFlag(UGF_NO_PROPAGATION);
      // InsertVoiceMonitor ignores wires to display modules. The adder now stands between, so
      // without the flag a wire that only feeds a display would count as sound leaving the voice.
      if (target->Flags() & UGF_DISPLAY) adder->SetFlag(UGF_DISPLAY);
    }
  }
}

void VoiceList::MarkPolyphonicModules() {
  Voice& v0 = *voices_[0];
  ug_base* ns = v0.note_source_;
  // Without a note source the container stays at one voice and nothing in it is marked.
  if (!ns) return;
  ns->MarkDownstream();
  if (!v0.note_source_voices_->ClonesVoices()) {
    // Drum trigger: a voice per drum, numbered from 1.
    ns->SetVoiceNumber(0);
    v0.note_source_voices_->AssignDrumVoices();
    const std::vector<ug_base*> mods = v0.modules_;
    for (ug_base* m : mods) {
      const int v = m->VoiceNumber();
      if (v > 0) {
        m->SetVoiceNumber(-1);
        m->PropagateVoiceUp(v);
      }
    }
    // Modules left at 0 or below serve all drums and stay in voice 0.
    for (ug_base* m : mods)
      if (m->VoiceNumber() > 0) m->SetPolyphonic(true);
    return;
  }
  const std::vector<ug_base*> mods = v0.modules_;
  // The passes depend on their order. Marking upstream is finished before the flags are settled,
  // flags are settled before adders go in because both ends of a wire are tested, and the monitor
  // comes last so that it sees the adders.
  for (ug_base* m : mods)
    if (m->HasPolyphonicInput()) m->MarkUpstream();
  for (ug_base* m : mods) m->UpdatePolyphonicFlag();
  for (ug_base* m : mods)
    if (IsPoly(m)) InsertVoiceAdders(m);
  InsertVoiceMonitor(v0);
}

void VoiceList::InsertVoiceMonitor(Voice& voice) {
  ug_base* monitor = nullptr;
  VoiceWatch* watch = nullptr;
  const std::vector<ug_base*> mods = voice.modules_;
  for (ug_base* m : mods) {
    if (!IsPoly(m) || m == monitor) continue;
    for (int i = m->PlugCount() - 1; i >= 0; --i) {
      UPlug* out = m->GetPlug(i);
      if (out->Direction() != DR_OUT || out->DataType() != DT_FSAMPLE) continue;
      // An output leaves the voice when at least one wire reaches a module that is neither
      // polyphonic nor a display. Several such wires still give the monitor just one.
      bool leaves = false;
      const std::vector<connector*>& conns = out->Connections();
      for (auto it = conns.rbegin(); it != conns.rend() && !leaves; ++it) {
        const connector* c = *it;
        if (c->output != out || !c->input) continue;
        const ug_base* target = c->input->UG();
        leaves = !IsPoly(target) && !(target->Flags() & UGF_DISPLAY);
      }
      if (!leaves) continue;
      // Made at the first output that leaves, so a voice whose audio goes nowhere gets no monitor.
      // All later outputs are wired to the same input, plug 1.
      if (!monitor) {
        monitor = CreateDspObjectByName(kVoiceMonitorType);
        if (!monitor) return;  // no monitor type: the voice is never suspended
        watch = dynamic_cast<VoiceWatch*>(monitor);
        if (!watch) {
          delete monitor;
          return;
        }
        monitor->SetAudioMaster(m->AudioMaster());
        monitor->CreatePlugsFromDescriptors();
        monitor->SetupPlugs();
        watch->SetMonitoredVoice(&voice);
        AddUGToVoice(voice, monitor);
        // CloneFrom copies polyphonic modules only, so this is what gives each cloned voice a
        // monitor as well.
        watch->MakePolyphonic();
      }
      UPlug* proxy = out->Proxy();
      // The output's proxy is set aside while the monitor is wired up and then put back unchanged.
      out->SetProxy(nullptr);
      m->Connect(out, monitor->GetPlug(1));
      out->SetProxy(proxy);
    }
  }
}

void VoiceList::SetupPolyphony() {
  MarkPolyphonicModules();
  Voice& v0 = *voices_[0];
  // Cloned voices are made later, by PrepareVoices; the rest deals modules out to drum voices.
  if (!v0.note_source_ || v0.note_source_voices_->ClonesVoices()) return;
  const std::vector<ug_base*> mods = v0.modules_;
  for (ug_base* m : mods) {
    const int v = m->VoiceNumber();
    if (v <= 0) continue;
    // Fills gaps too: if the first module found has number 3, voices 1, 2 and 3 are appended. They
    // share voice 0's note source, so a note sent to any of them reaches it.
    while (VoiceCount() <= v) {
      Voice& nv = AppendVoice();
      nv.note_source_ = v0.note_source_;
      nv.note_source_voices_ = v0.note_source_voices_;
      nv.note_ = static_cast<int16_t>(nv.index_);
    }
    // Ownership moves here, since RemoveUG does not delete. A module must be in one voice only, as
    // each voice deletes what it lists.
    v0.RemoveUG(m);
    voices_[v]->modules_.push_back(m);
  }
  // Voice 0 gets no monitor here, for its modules serve every drum.
  for (int i = VoiceCount() - 1; i >= 1; --i) InsertVoiceMonitor(*voices_[i]);
}

void VoiceList::PrepareVoices() {
  // Sorting comes before cloning: clones are appended in voice 0's order and need no sort of their
  // own. With MaxVoices at 8 and one voice present, seven are cloned now, ahead of the first note.
  for (int i = VoiceCount() - 1; i >= 0; --i) voices_[i]->SortBySortOrder();
  Voice& v0 = *voices_[0];
  if (!v0.note_source_ || !v0.note_source_voices_->ClonesVoices()) return;
  voices_.reserve(static_cast<size_t>(MaxVoices()));
  while (VoiceCount() < MaxVoices()) AppendVoice().CloneVoice(v0);
}
