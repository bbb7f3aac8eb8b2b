// Step sequencer engine: bars, ticks, clock sync and transposition.
#include "modules/control/sequencers/ug_step_sequencer.h"

#include <algorithm>
#include <cmath>

namespace {
// Plays bars of timed events from a pattern source and sends them with MIDI clock. Tick is the
// heart: it sends a clock, lets both players send what is due, and calls NextBar when the bar is
// full. With internal sync each Tick schedules the next one; with MIDI In sync OnMidiIn calls it
// for each clock received while running. Two bars and two players let the tail of one bar finish
// while the next begins. Notes pass through SendEvent, which records their transposition in
// sounding_ so that they can be ended at the pitch they started on.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr uint32_t kClock = 0xF8, kStart = 0xFA, kContinue = 0xFB, kStop = 0xFC;
constexpr int kTicksPerBeatIndicator = 48;  // the beat lamp lights every 48 ticks ...
constexpr int kBeatLampTicks = 12;          // ... for 12 ticks
constexpr int kLampOn = 100;

// Replaces bits 8 to 15 and keeps status and velocity: 0x403C90 with d1 64 gives 0x404090.
// Out-of-range notes stop at 0 or 127.
uint32_t WithData1(uint32_t message, int d1) {
  return (message & ~0xFF00u) | static_cast<uint32_t>(std::clamp(d1, 0, 127)) << 8;
}
}  // namespace

void ug_step_sequencer::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, 3, "MIDI Channel",
                    nullptr);
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                    "Used to Sync tempo to an external MIDI clock source.", nullptr);
  list.emplace_back(&ignore_program_change_, 0, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0",
                    "", 0, "Prevents this responding to patch changes from 'Patch Select' module",
                    nullptr);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                    "Connect this to a Synth.  Also outputs MIDI time sync info.", nullptr);
  list.emplace_back(&clock_sync_, 0, "Clock Sync", DR_PARAMETER, DT_ENUM, "0", "Internal,MIDI In",
                    0, "Synchronise Timing to MIDI Input, or Self-Generate Timing", nullptr);
}

void ug_step_sequencer::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  if (c->input && c->input->Value() == &channel_) midi_in_.channel = channel_;
  ug_control::OnPlugStateChange(time, c, state);
}

uint32_t ug_step_sequencer::Channel() const {
  return channel_ < 0 ? 0u : static_cast<uint32_t>(channel_ & 0x0F);
}

int ug_step_sequencer::Open() {
  ug_control::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);  // the work is done in scheduled calls and events
  midi_in_.channel = channel_;
  std::fill(std::begin(sounding_), std::end(sounding_), kNotSounding);
  // NextBar compares the wanted pattern with current_, so this must be set before it is called.
  current_ = &bars_[0];
  song_ended_ = 0;
  song_position_.store(0, std::memory_order_relaxed);
  running_ = 0;
  transpose_ = 0;
  remainder_ = 0.0;
  NextBar();
  if (clock_sync_ == SYNC_INTERNAL) {
    ScheduleCall(SampleClock(), &ug_step_sequencer::Tick);
    Send(kStart);
  }
  return 0;
}

// A tempo of zero or less falls back to 48 ticks a second, the rate of 120 bpm.
double ug_step_sequencer::SamplesPerTick() const {
  const double bpm = tempo_.load(std::memory_order_acquire);
  // 24 ticks a beat: bpm x 0.4 ticks a second.
  return bpm > 0.0 ? SampleRate() / (bpm * 0.4) : SampleRate() / 48.0;
}

void ug_step_sequencer::Send(uint32_t message) { midi_out_.Send(SampleClock(), message); }

void ug_step_sequencer::NextBar() {
  tick_in_bar_ = 0;
  int pattern = source_ ? source_->CurrentPattern() : -1;
  if (source_ && source_->IsSongMode() && !song_ended_) {
    const int position = song_position_.load(std::memory_order_relaxed) + 1;
    const int entry = position < PatternSource::kSongBars ? source_->SongEntry(position) : -1;
    if (entry < 0) {
      song_ended_ = 1;
      pattern = -1;  // an empty bar
      reload_.store(0, std::memory_order_relaxed);
    } else {
      song_position_.store(position, std::memory_order_relaxed);
      pattern = entry;
    }
  }
  // A player with next below 0 is idle. The first is used when idle, otherwise the second, so a
  // first player still in the last bar's tail is left alone.
  Player* player = players_[0].next < 0 ? &players_[0] : &players_[1];
  last_player_ = player;
  const bool reload = reload_.load(std::memory_order_acquire) != 0;
  // The new pattern goes into the other bar, because a player may still be reading the current
  // one. If that bar already holds it, as when a song alternates 3, 5, 3, 5, it is not filled
  // again. A reload forces both the switch and the refill.
  if (pattern != current_->Pattern() || reload) {
    current_ = current_ == &bars_[0] ? &bars_[1] : &bars_[0];
    if (current_->Pattern() != pattern || reload) {
      current_->Clear();
      if (source_) source_->FillBar(pattern, *current_);
      current_->SetPattern(pattern);
      reload_.store(0, std::memory_order_release);
    }
  }
  player->bar = current_;
  // An empty bar leaves the player idle, though its length is still counted out by Tick.
  player->next = current_->Count() > 0 ? 0 : -1;
  player->waited = 0;
  RequestGuiUpdate();
}

void ug_step_sequencer::SendEvent(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  if (status >= 0xF0) {
    Send(message);
    return;
  }
  const int kind = status & 0xF0;
  const int n = static_cast<int>((message >> 8) & 0x7F);
  uint32_t out = (message & ~0xFFu) | static_cast<uint32_t>(kind) | Channel();
  const bool note_off = kind == 0x80 || (kind == 0x90 && ((message >> 16) & 0x7F) == 0);
  if (kind == 0x90 && !note_off) {
    // Indexed by the note as written in the pattern. With transposition 4, note 48 sounds as 52;
    // if the transposition becomes 7 meanwhile, its note-off still goes to 52.
    sounding_[n] = transpose_;
    out = WithData1(out, n + transpose_);
  } else if (note_off) {
    // Ends with the transposition it started with (unchanged when not sounding).
    const int started = sounding_[n] == kNotSounding ? transpose_ : sounding_[n];
    out = WithData1(out, n + started);
    sounding_[n] = kNotSounding;
  }
  Send(out);
}

void ug_step_sequencer::Tick() {
  Send(kClock);
  for (int p = 1; p >= 0; --p) {
    Player& player = players_[p];
    while (player.next >= 0) {
      const MidiEvent& e = player.bar->At(player.next);
      // Event ticks count from the event before. With ticks 3 the wait starts in the tick that
      // sent the previous event, and this one goes out three ticks later; with ticks 0 it follows
      // in the same tick.
      if (player.waited < e.ticks) {
        ++player.waited;
        break;
      }
      // Becomes -1 after the last event, which frees the player for a later bar.
      player.next = player.next + 1 < player.bar->Count() ? player.next + 1 : -1;
      player.waited = 0;
      if (e.message == 0) break;
      SendEvent(e.message);
    }
  }
  const int32_t old_beat = beat_.load(std::memory_order_relaxed);
  if (tick_in_bar_ % kTicksPerBeatIndicator == 0) beat_.store(kLampOn, std::memory_order_relaxed);
  if (tick_in_bar_ % kTicksPerBeatIndicator == kBeatLampTicks)
    beat_.store(0, std::memory_order_relaxed);
  if (beat_.load(std::memory_order_relaxed) != old_beat) RequestGuiUpdate();
  if (++tick_in_bar_ >= current_->Length()) NextBar();
  if (clock_sync_ == SYNC_INTERNAL) {
    // The fraction is carried over to keep the tempo exact on average: 130 bpm at 48000 Hz is
    // 923.08 samples a tick, so most ticks take 923 and about every 13th takes 924.
    const double x = SamplesPerTick() + remainder_;
    const double whole = std::max(1.0, std::floor(x));  // a tick takes at least one sample
    remainder_ = std::max(0.0, x - whole);
    ScheduleCall(SampleClock() + static_cast<int64_t>(whole), &ug_step_sequencer::Tick);
  }
}

void ug_step_sequencer::AllNotesOff() {
  const uint32_t c = Channel();
  for (int n = 0; n < 128; ++n) {
    if (sounding_[n] == kNotSounding) continue;
    // Clamped just as WithData1 does for the note-on, so that the pitch matches at the ends of the
    // range too.
    Send((0x80 | c) | static_cast<uint32_t>(std::clamp(n + sounding_[n], 0, 127)) << 8);
    sounding_[n] = kNotSounding;
  }
}

void ug_step_sequencer::Restart() {
  // Must come before the rewind, which can jump over the note-offs still waiting in the bar.
  AllNotesOff();
  tick_in_bar_ = 0;
  if (last_player_ && last_player_->bar) {
    last_player_->next = last_player_->bar->Count() > 0 ? 0 : -1;
    last_player_->waited = 0;
  }
}

void ug_step_sequencer::OnMidiIn(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  if ((status & 0xF0) == 0x90) {
    // Middle C (60) means no shift and 64 means four semitones up. This is handled before the sync
    // test, so a keyboard transposes in both clock modes, and notes already sounding keep their
    // own shift.
    transpose_ = static_cast<int>((message >> 8) & 0x7F) - 60;
    return;
  }
  if (clock_sync_ != SYNC_MIDI_IN) return;
  switch (message) {
    case kClock:
      // Tick sends the clock on itself; clocks received while stopped are not passed on.
      if (running_) Tick();
      break;
    case kStart:
      running_ = 1;
      Restart();
      Send(kStart);
      break;
    case kContinue:
      // No Restart here: the players kept their places at the stop and go on from there.
      running_ = 1;
      Send(kContinue);
      break;
    case kStop:
      running_ = 0;
      Send(kStop);
      AllNotesOff();
      break;
    default:
      break;
  }
}

void ug_step_sequencer::HandleEvent(ug_event* e) {
  if (e->event_type == UET_MIDI) {
    OnMidiIn(static_cast<uint32_t>(e->parm1));
    return;
  }
  ug_control::HandleEvent(e);
}
