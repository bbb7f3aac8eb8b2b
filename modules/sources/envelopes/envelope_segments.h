// The segment tables that the multistage envelope's panel control hands to
// its DSP module: each point is {end level (1.0 = 10 V), rate (level change
// per second), kind (1 sustain, 2 last)}, the last point of kind 2. The
// control keeps a list of tables; the DSP module and each voice copy take
// the newest when told (notification 7), count themselves as holders and
// read it in place. A holder count is written only on the audio thread
// (and at engine teardown); the control frees a table only while its count
// is 0 and two newer ones exist.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct EnvelopeSegmentPoint {
  float level;
  float rate;
  int32_t kind;
};

enum : int32_t { kSegmentOrdinary = 0, kSegmentSustain = 1, kSegmentLast = 2 };

struct EnvelopeSegmentTable {
  std::atomic<int32_t> holders{0};
  std::vector<EnvelopeSegmentPoint> points;  // never empty; the last of kind 2
};

// What the DSP module asks of its document twin.
class EnvelopeSegmentSource {
 public:
  virtual ~EnvelopeSegmentSource() = default;
  // The newest table, or null before the first. Any thread.
  virtual EnvelopeSegmentTable* NewestSegmentTable() = 0;
};
