// GenProg: test notes, recording, band levels per frame, passes.
#include "modules/control/analysis/ug_genprog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/audio_master.h"
#include "modules/shared/fft_plans.h"

namespace {
constexpr uint32_t kNoteOn = 0x90;
constexpr uint32_t kNoteOff = 0x80;
constexpr uint32_t kReleaseVelocity = 0x41;
constexpr double kLowestBandHz = 40.0;
constexpr float kSilence = 1e-6f;    // a sample above this is sound
constexpr int kSilentSamples = 100;  // silence that starts a new clone pass
constexpr int kRearmCode = 3;        // the panel asks for another clone pass

// The status goes in the low byte, data1 in the second and data2 in the third, each data byte cut
// to 7 bits. Note 38 at velocity 100 packs as 0x90 | 0x2600 | 0x640000 = 0x642690.
uint32_t Pack(uint32_t status, uint32_t data1, uint32_t data2) {
  return status | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
}
}  // namespace

void ug_genprog_trigger::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&original_, 0, "MIDI Out(Original)", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
  list.emplace_back(&clone_, 0, "MIDI Out(Clone)", DR_OUT, DT_MIDI, "", "", 0, "", nullptr);
}

// Keeps the note and synth for NoteOff, which takes no arguments, so one note can be pending at a
// time. GenProg's note of 10000 samples ends well inside its pass of 100 x 512 = 51200, before the
// next PlayNote.
int64_t ug_genprog_trigger::PlayNote(int synth, int note, int velocity, int length) {
  note_ = note;
  synth_ = synth;
  const int64_t now = SampleClock();
  const midi_output& out = OutputOf(synth);
  out.Send(now, Pack(kNoteOn, static_cast<uint32_t>(note), static_cast<uint32_t>(velocity)));
  if (out.plug) out.plug->WakeConnected();
  ScheduleCall(now + length, &ug_genprog_trigger::NoteOff);
  return now;
}

void ug_genprog_trigger::NoteOff() {
  const midi_output& out = OutputOf(synth_);
  out.Send(SampleClock(), Pack(kNoteOff, static_cast<uint32_t>(note_), kReleaseVelocity));
  if (out.plug) out.plug->WakeConnected();
}

ug_genprog::ug_genprog() {
  SetFlag(UGF_NO_PROPAGATION);
  for (int i = 0; i < kFrameSize; ++i) {
    // 0 at i = 0 and 1 at i = 512. Two such windows half a frame apart add up to 1, so
    // half-overlapping frames weight the recording evenly.
    const double s = std::sin(i * std::numbers::pi / kFrameSize);
    window_[static_cast<size_t>(i)] = static_cast<float>(s * s);
  }
}

ug_genprog::~ug_genprog() = default;

void ug_genprog::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Original", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "",
                    &original_);
  list.emplace_back(nullptr, 0, "Clone", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE, "", &clone_);
  list.emplace_back(&mode_, 0, "Mode", DR_PARAMETER, DT_ENUM, "0", "Program,Compare", 0, "",
                    nullptr);
}

int ug_genprog::Open() {
  const int result = ug_base::Open();
  ug_base* trigger = Container() ? Container()->FindLastModule([](const ug_base* m) {
    return dynamic_cast<const ug_genprog_trigger*>(m) != nullptr;
  })
                                 : nullptr;
  trigger_ = static_cast<ug_genprog_trigger*>(trigger);
  if (trigger_ == nullptr) {
    Message("You need a 'GenProg Trigger unit' to trigger the two synths");
    if (AudioMaster()) AudioMaster()->Halt();
    // StartPass is not reached on this path, so trigger_ is not used while null.
    SetProcessRoutine(&ug_base::EmptyRoutine);
    return result;
  }
  if (!fft_) fft_ = std::make_unique<ComplexFft>(kFrameSize);
  // Bands numbered upwards from 40 Hz to half the sample rate; a band may
  // take several bins, or none.
  const double nyquist = SampleRate() / 2;
  const double span = std::log2(nyquist) - std::log2(kLowestBandHz);
  for (int k = 0; k < kFrameSize / 2; ++k) {
    const double f = nyquist * 2 * k / kFrameSize;
    int band = -1;
    if (f > 0.5) {
      // At 48 kHz bin 1 is 46.875 Hz: 256 * 0.2288 / 9.2288 = 6.3, so band 6; bin 2 gives band 34.
      // Rounding is towards zero, so a bin just under 40 Hz can still land in band 0.
      const double b = std::trunc(kBands * (std::log2(f) - std::log2(kLowestBandHz)) / span);
      band = b < 0 ? -1 : static_cast<int>(std::min(b, static_cast<double>(kBands - 1)));
    }
    bands_[static_cast<size_t>(k)] = band;
  }
  hop_ = static_cast<int>(kFrameSize / 2.0);
  first_pass_ = true;
  StartPass(ug_genprog_trigger::SYNTH_ORIGINAL);
  return result;
}

void ug_genprog::StartPass(int synth) {
  done_ = false;
  // Cleared because the first frame is due one hop after the note-on: its older 512 samples are
  // these zeros.
  ring_.fill(0.0f);
  ring_index_ = 0;
  synth_ = synth;
  current_input_ = synth == ug_genprog_trigger::SYNTH_ORIGINAL ? original_ : clone_;
  frame_ = 0;
  const int64_t t = trigger_->PlayNote(synth, kTestNote, kTestVelocity, kNoteLength);
  ScheduleCall(t + hop_, &ug_genprog::AnalyseFrame);
  SetProcessRoutine(&ug_genprog::RecordingRoutine);
}

void ug_genprog::RecordingRoutine(int start, int count) {
  const float* in = current_input_ + start;
  int index = ring_index_;
  for (int i = 0; i < count; ++i) {
    ring_[static_cast<size_t>(index)] = in[i];
    index = (index + 1) % kFrameSize;
  }
  // The next slot to write is also the oldest sample, which is where AnalyseFrame starts reading.
  ring_index_ = index;
}

void ug_genprog::AnalyseFrame() {
  std::complex<float>* x = fft_->Data();
  for (int i = 0; i < kFrameSize; ++i)  // oldest sample first
    x[i] = ring_[static_cast<size_t>((ring_index_ + i) % kFrameSize)] *
           window_[static_cast<size_t>(i)];
  fft_->Execute();
  // Without a panel map the frames are still counted, so the passes run to their end.
  if (working_map_ != nullptr) {
    float* row = working_map_ + static_cast<size_t>(frame_) * kBands;
    std::fill(row, row + kBands, 0.0f);
    int last = -1;
    constexpr float kScale = 1.0f / kFrameSize;
    for (int k = 0; k < kFrameSize / 2; ++k) {
      const int b = bands_[static_cast<size_t>(k)];
      if (b < 0) continue;
      const float p = std::norm(x[k] * kScale);
      // Bands never decrease with k. A bin that skips bands shares its power among them: at 48 kHz
      // bin 1 gives bands 0 to 6 p / 7 each, and bin 2 gives bands 7 to 34 p / 28. Further bins of
      // the same band are added to it.
      if (b > last) {
        for (int j = last + 1; j <= b; ++j) row[j] = p / static_cast<float>(b - last);
        last = b;
      } else {
        row[last] += p;
      }
    }
    for (int j = 0; j < kBands; ++j) {
      // The floor keeps log10 away from zero. Levels from -40 to 0 map to 0 to 1: an amplitude of
      // 1/16 gives 1, an empty band about -98 and so 0. The top is not limited: an amplitude of 1
      // gives about 1.3.
      const float level = 10.0f * std::log10(16.0f * std::max(std::sqrt(row[j]), 1e-11f));
      row[j] = std::max(0.0f, (level + 40.0f) * 0.025f);
    }
  }
  if (++frame_ < kFrames)
    ScheduleCall(SampleClock() + hop_, &ug_genprog::AnalyseFrame);
  else
    EndPass();
}

void ug_genprog::EndPass() {
  RequestGuiUpdate();
  if (first_pass_) {
    // Copied before the clone's pass starts, since that pass writes its rows over the same working
    // map.
    if (working_map_ != nullptr && original_map_ != nullptr)
      std::memcpy(original_map_, working_map_, sizeof(float) * kFrames * kBands);
    first_pass_ = false;
    StartPass(ug_genprog_trigger::SYNTH_CLONE);
    return;
  }
  if (mode_ == MODE_COMPARE) {
    if (AudioMaster()) AudioMaster()->Halt();
    RequestGuiUpdate();
  } else {
    done_ = true;
  }
  SetProcessRoutine(&ug_genprog::SilenceWatcher);
}

// Waits for the clone to fall silent after the panel rearmed the module. It
// never sleeps on the audio thread (the throttle of old is not kept).
void ug_genprog::SilenceWatcher(int start, int count) {
  const float* in = current_input_ + start;
  for (int i = 0; i < count; ++i) {
    --silence_countdown_;
    if (std::fabs(in[i]) > kSilence) silence_countdown_ = kSilentSamples;
  }
  // The count runs across blocks: 100 quiet samples after the last loud one bring it to 0, and it
  // is tested at the end of a block.
  if (!done_ && silence_countdown_ <= 0) StartPass(ug_genprog_trigger::SYNTH_CLONE);
}

void ug_genprog::OnNotify(int code, int value) {
  if (code != kRearmCode) return ug_base::OnNotify(code, value);
  // A full count, so that one already run down cannot start the pass before new silence is heard.
  silence_countdown_ = kSilentSamples;
  done_ = false;
}
