// Band-limited wavetables and the pitch table of the wavetable oscillators.
//
// A family holds one waveform at several bandwidths, richest first: element
// 0 has the most harmonics and serves the lowest pitches, the last holds only
// the fundamental. Each table knows the range of phase increments (2^32 per
// cycle) it may play. The families do not depend on the sample rate, so they
// are built once per process on first use (thread-safe) and never change
// afterwards; every engine instance reads them without a lock.
//
// The pitch table converts 1 V per octave to phase increments and does
// depend on the rate: one immutable table per rate, kept for the process.
// These two getters are the seam through which the oscillators reach tables
// that the application's shared-table registry will own later.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/lookup_tables.h"

// One cycle of the oscillators' 32-bit phase accumulator: 2^32 steps.
inline constexpr double kPhaseCycle = 4294967296.0;
inline constexpr float kPhaseCycleF = 4294967296.0f;

// One band-limited table: 514 entries (one cycle of 512 plus two guards).
class Uwavetable : public ULookup {
 public:
  // The table stays in use while the increment is not below this.
  uint32_t lower_bound = 0xFFFFFFFFu;
  // The largest increment at which the highest harmonic stays two semitones
  // below the Nyquist frequency.
  uint32_t upper_bound = 0xFFFFFFFFu;
  // Below this increment the next richer table of the family can play.
  uint32_t step_down = 0;
};

using WavetableFamily = std::vector<Uwavetable>;

// Waveform types of the table builder.
enum : int {
  WT_SINE = 0,
  WT_COSINE = 1,
  WT_SAW = 2,
  WT_TRIANGLE = 5,
};

inline constexpr int kWavetableSize = 514;
// Entries per cycle: the top 9 bits of the phase index a table.
inline constexpr int kWavetableCycle = 512;

// Fills `family` with the band-limited tables of a waveform type (any other
// type gives silent tables). Smoothing rolls off the upper harmonics of each
// table with a raised-cosine weight. Not real-time safe (allocates).
void BuildBandLimitedWavetables(WavetableFamily& family, int type, bool smoothing);

struct OscillatorTables {
  WavetableFamily sine_tables;        // one table
  WavetableFamily saw_tables_smooth;  // 15 tables
  WavetableFamily saw_tables;
  WavetableFamily triangle_tables;  // 14 tables
  // Zeros; used above the highest playable increment.
  Uwavetable silent_table;
};

// The process-wide families, built by the first caller; later callers (on
// any thread) wait for that build and then share the result.
const OscillatorTables& GetOscillatorTables();

// Entry k is the increment of 3520 * 2^(k/512) Hz: one octave in 512 steps
// plus two guard entries. Entries that exceed 32 bits (rates below about
// 7 kHz) hold 2^32 - 1.
using PitchTable = std::array<uint32_t, kWavetableSize>;

// The pitch table for a sample rate (truncated to whole hertz). Built once
// per rate under a lock; the reference stays valid for the process. Not for
// the audio thread (may allocate).
const PitchTable& GetOscPitchTable(int32_t sample_rate);
