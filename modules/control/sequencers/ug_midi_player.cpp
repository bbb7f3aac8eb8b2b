// MIDI Player: loading, tempo and the playing steps.
#include "modules/control/sequencers/ug_midi_player.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_master.h"
#include "platform/io/byte_reader.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/smf/smf_reader.h"

namespace {
constexpr uint32_t kClock = 0xF8;
constexpr uint32_t kStart = 0xFA;
constexpr uint32_t kStop = 0xFC;
constexpr double kMinBpm = 10.0;
constexpr double kMaxBpm = 300.0;
}  // namespace

void ug_midi_player::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&file_name_, 0, "File Name", DR_IN, DT_TEXT, "popcorn", "mid", IO_FILE_NAME,
                    "A MIDI filename(*.mid)", nullptr);
  list.emplace_back(nullptr, 0, "Tempo", DR_IN, DT_FSAMPLE, "12", "16,5,16,5", IO_NO_VOICE,
                    "10V = 100 bpm", &tempo_in_);
  list.emplace_back(&midi_out_, 0, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&ignore_tempo_, 0, "Ignore MIDI tempo Changes", DR_PARAMETER, DT_BOOL, "0", "",
                    0, "Tempo is usually set by the MIDI file, this setting overrides it.",
                    nullptr);
  list.emplace_back(&loop_, 0, "Loop Mode", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Entire sequence loops from end, back to beginning", nullptr);
}

void ug_midi_player::Load(const smf::File& file) {
  steps_.clear();
  steps_.reserve(file.events.size());
  for (const auto& e : file.events) {
    if (e.IsTempo()) {
      steps_.push_back({e.tick, 0, e.tempo});
    } else if (!e.IsSysex()) {  // system exclusive is not played
      uint32_t message = e.bytes[0];
      if (e.bytes.size() > 1) message |= static_cast<uint32_t>(e.bytes[1]) << 8;
      if (e.bytes.size() > 2) message |= static_cast<uint32_t>(e.bytes[2]) << 16;
      steps_.push_back({e.tick, message, 0});
    }
  }
  // The song ends where its longest track ends, not at its last message:
  // the rest of its last bar is played as silence (release tails), and a
  // loop keeps the song's length.
  end_tick_ = std::max(file.end_tick, steps_.empty() ? uint64_t{0} : steps_.back().tick);
  smpte_ = file.IsSmpte();
  if (smpte_) {
    // Fixed time: the clock runs as at 120 bpm (48 per second).
    smpte_ticks_per_second_ = file.SmpteTicksPerSecond();
    division_ = 0;
    ticks_per_clock_ =
        static_cast<uint64_t>(std::max(1.0, std::floor(smpte_ticks_per_second_ / 48.0)));
    samples_per_tick_ = SampleRate() / smpte_ticks_per_second_;
  } else {
    division_ = file.division;
    // A division below 24 has no whole tick per clock: one tick then.
    ticks_per_clock_ = static_cast<uint64_t>(std::max(1, division_ / 24));
    SetTempo(120.0);
  }
  loaded_ = true;
  Rewind();
}

bool ug_midi_player::ReadWholeFile(std::vector<uint8_t>& bytes) {
  if (!AudioMaster()) return false;
  try {
    std::unique_ptr<CFile> file = AudioMaster()->OpenDataFile(file_name_, "mid", CFile::modeRead);
    if (!file) return false;
    const ULONGLONG length = file->GetLength();
    if (length > kMaxFileBytes) return false;
    bytes.resize(static_cast<std::size_t>(length));
    const UINT got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    bytes.resize(got);
    return true;
  } catch (const CException&) {
    return false;
  }
}

bool ug_midi_player::LoadFile() {
  loaded_ = false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(bytes)) {
    Message("Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: " +
            file_name_);
    return false;
  }
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
    Message("This is NOT a Standard MIDI File");
    if (AudioMaster()) AudioMaster()->Halt();
    return false;
  }
  try {
    const smf::File file = smf::Read(bytes);
    // Chunks that are not tracks are skipped; the user hears of them once
    // per file, however many there are.
    for (const std::string& note : file.notes)
      if (note.starts_with(smf::kUnknownChunkNote)) {
        Message("We've hit (and skipped over) an UNKNOWN CHUNK\n");
        break;
      }
    Load(file);
  } catch (const io::ReadError& e) {
    Message(file_name_ + ": " + e.what());
    return false;
  }
  return true;
}

void ug_midi_player::Rewind() {
  next_ = 0;
  current_tick_ = 0;
  next_step_tick_ = 0;
  next_clock_tick_ = 0;
  remainder_ = 0.0;
}

double ug_midi_player::InputBpm() const {
  if (!tempo_in_) return 120.0;
  // Volts x 10; a float sample of 12 V is 120.0000048 bpm: whole
  // thousandths of a beat keep the ticks on the samples they name.
  return std::round(static_cast<double>(tempo_in_[BlockPosition()]) * 100000.0) / 1000.0;
}

void ug_midi_player::SetTempo(double bpm) {
  if (smpte_) return;
  if (!(bpm >= kMinBpm)) bpm = kMinBpm;  // NaN too
  if (bpm > kMaxBpm) bpm = kMaxBpm;
  if (division_ > 0) samples_per_tick_ = SampleRate() / (bpm * division_ / 60.0);
}

int ug_midi_player::Open() {
  ug_base::Open();
  SetProcessRoutine(&ug_base::SleepRoutine);
  if (!LoadFile()) return 0;
  SetTempo(InputBpm());
  PlayStep();
  midi_out_.Send(SampleClock(), kStart);
  return 0;
}

void ug_midi_player::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  ug_base::OnPlugStateChange(time, c, state);
  if (SampleClock() <= 10) return;  // the values set at start are read by Open
  if (c->input == GetPlug(PN_TEMPO)) {
    SetTempo(InputBpm());
  } else if (c->input == GetPlug(PN_FILE_NAME)) {
    Message("Filename change will take effect next time you push 'Play'");
  }
}

void ug_midi_player::PlayStep() {
  const int64_t now = SampleClock();
  const bool clock_now = next_clock_tick_ == current_tick_;
  if (clock_now) {
    midi_out_.Send(now, kClock);
    next_clock_tick_ += ticks_per_clock_;
  }
  if (next_step_tick_ == current_tick_) {
    const std::size_t count = steps_.size();
    while (next_ < count && steps_[next_].tick <= current_tick_) {
      const Step& s = steps_[next_++];
      if (s.message != 0) {
        midi_out_.Send(now, s.message);
      } else if (!ignore_tempo_) {
        // The exact tempo, not whole bpm: 500001 us would otherwise play 0.8 % slow.
        SetTempo(60000000.0 / s.tempo);
      }
    }
    if (next_ < count)
      next_step_tick_ = steps_[next_].tick;
    else
      next_step_tick_ = current_tick_ < end_tick_ ? end_tick_ : kNoTick;
    if (next_step_tick_ == kNoTick) {
      // A song without length (no events, or all at tick 0) would restart
      // at this same sample forever: it ends instead of looping.
      if (loop_ && end_tick_ > 0) {
        Rewind();
        // The end is the next round's tick 0: its clock was just sent.
        if (clock_now) next_clock_tick_ = ticks_per_clock_;
      } else {
        midi_out_.Send(now, kStop);
        ScheduleCall(now + static_cast<int64_t>(SampleRate() * 0.5), &ug_midi_player::HaltEngine);
        return;
      }
    }
  }
  next_step_tick_ = std::min(next_clock_tick_, next_step_tick_);
  const double x =
      remainder_ + samples_per_tick_ * static_cast<double>(next_step_tick_ - current_tick_);
  const double whole = std::floor(x);
  remainder_ = x - whole;
  current_tick_ = next_step_tick_;
  ScheduleCall(now + static_cast<int64_t>(whole), &ug_midi_player::PlayStep);
}

void ug_midi_player::HaltEngine() {
  if (AudioMaster()) AudioMaster()->Halt();
}
