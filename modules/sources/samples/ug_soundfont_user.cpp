// ug_soundfont_user: zone choice, pitch and the shared playback step.
#include "modules/sources/samples/ug_soundfont_user.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/lookup_tables.h"

namespace {
constexpr int kTaps = 8;
constexpr int kTapsBefore = 3;   // taps before the current sample
constexpr int kPhaseShift = 19;  // 32 table phases in the 24-bit fraction
constexpr uint32_t kPhaseMask = (1u << kPhaseShift) - 1;
constexpr uint32_t kFractionMask = 0xFFFFFF;
constexpr float kPhaseWeight = 1.0f / (1u << kPhaseShift);
// Full-scale 16-bit sample to 0.25: 2^-17.
constexpr float kSampleScale = 1.0f / 131072.0f;

// Four floats (or four 16-bit samples) in one vector register.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
using SampleQuad = int16_t __attribute__((vector_size(4 * sizeof(int16_t))));
static_assert(kTaps == 8, "two vectors of four taps");

// Copies through memcpy because the address need not be aligned to the vector size.
Lanes LoadLanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Lanes SampleLanes(const int16_t* p) {
  SampleQuad v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, Lanes);
}
}  // namespace

ug_soundfont_user::~ug_soundfont_user() { HoldBank(nullptr); }

// Takes the new reference before letting go of the old one. The chosen zone belongs to the old
// bank and is dropped; when the bank is the same, the zone stays.
void ug_soundfont_user::HoldBank(SoundfontBank* bank) {
  if (bank == bank_) return;
  has_zone_ = false;
  if (bank != nullptr) bank->AddRef();
  if (bank_ != nullptr) bank_->Release();
  bank_ = bank;
}

void ug_soundfont_user::HoldBankOf(SoundfontBankSource* source) {
  HoldBank(source != nullptr ? source->SharedBank() : nullptr);
  if (bank_ != nullptr) bank_->SetBank(9, 128);
}

ug_soundfont_user::Zone ug_soundfont_user::SelectZone(int channel, int key, int velocity) {
  // Cleared first, so each failure below, a ROM sample included, leaves the voice without a zone.
  has_zone_ = false;
  if (bank_ == nullptr) return Zone::kNone;
  const Jzone* zone = bank_->FindZone(channel, key, velocity);
  if (zone == nullptr) return Zone::kNone;
  SampleSpan span;
  if (!bank_->ResolveSample(*zone, span)) return Zone::kNone;
  if (span.rom) return Zone::kRom;
  zone_ = *zone;
  span_ = span;
  has_zone_ = true;
  position_ = span_.start;
  boundary_ = std::min(span_.loop_end, span_.end);
  return Zone::kRam;
}

double ug_soundfont_user::SemitonesFor(int key) const {
  return (key - span_.root_key) * span_.scale_tuning + span_.tune_semitones;
}

// Works in 8.24 fixed point, where 16777216 is one sample per output sample. A 44100 Hz sample at
// its root pitch on a 48000 Hz engine gives 0.91875 x 2^24 = 15414067. The negated test also turns
// a NaN into 0.
uint32_t ug_soundfont_user::IncrementFor(double semitones, double sample_rate, double engine_rate) {
  const double step = std::exp2(semitones / 12.0) * sample_rate / engine_rate * 16777216.0;
  if (!(step > 0.0)) return 0;
  return step >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(step);  // truncates
}

// Reads the samples from index - 3 to index + 4. The top five fraction bits pick the phase, so
// 0x800000 gives phase 16 with weight 0. Phase 31 blends with the row after it, so the table must
// hold 33 rows of 8.
float ug_soundfont_user::Interpolate(int64_t index, uint32_t fraction) const {
  const int16_t* s = bank_->Samples() + index - kTapsBefore;
  const uint32_t phase = fraction >> kPhaseShift;
  // Blend of the two neighbouring phases; float keeps 24 bits, more than
  // the 16-bit samples carry. Four taps per vector operation.
  const float w = static_cast<float>(fraction & kPhaseMask) * kPhaseWeight;
  const float* t0 = table_->data() + kTaps * phase;
  const float* t1 = t0 + kTaps;
  const Lanes low = (LoadLanes(t0) + (LoadLanes(t1) - LoadLanes(t0)) * w) * SampleLanes(s);
  const Lanes high =
      (LoadLanes(t0 + 4) + (LoadLanes(t1 + 4) - LoadLanes(t0 + 4)) * w) * SampleLanes(s + 4);
  const Lanes sum = low + high;
  return ((sum[0] + sum[2]) + (sum[1] + sum[3])) * kSampleScale;
}

bool ug_soundfont_user::Step(bool released, float& main_out, float& partner_out) {
  fraction_ += increment_;
  if (fraction_ > kFractionMask) {
    // The bits above the fraction are whole samples: from fraction 0x800000, an increment of
    // 0x1800000 moves two samples and leaves fraction 0.
    position_ += fraction_ >> 24;
    fraction_ &= kFractionMask;
    if (position_ >= boundary_) {
      const uint8_t mode = span_.loop_mode;
      if (mode == 0 || mode == 2 || (mode == 3 && released)) {
        // Playback runs on past the loop. Moving the boundary to the end keeps a released mode 3
        // note from being tested against the loop end again.
        boundary_ = span_.end;
        if (position_ >= span_.end) {
          has_zone_ = false;
          return false;
        }
      } else {
        // Keeps the overshoot so the loop length stays exact: with a loop from 100 to 150,
        // position 153 becomes 103. The remainder also covers a step longer than the loop.
        position_ =
            span_.loop_start + (position_ - span_.loop_end) % (span_.loop_end - span_.loop_start);
      }
    }
  }
  main_out = Interpolate(position_, fraction_);
  // The partner is read with the same position and fraction, so the two channels cannot drift
  // apart.
  partner_out = span_.stereo ? Interpolate(position_ + span_.partner_offset, fraction_) : main_out;
  return true;
}
