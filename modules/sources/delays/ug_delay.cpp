// Delay lines: buffer sizing, the read offset from "Modulation", the eight
// process routines and the silence watch.
#include "modules/sources/delays/ug_delay.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// (y + 1e-18) - 1e-18 in single precision: values too small to matter become 0.
inline float Flush(float y) { return (y + 1e-18f) - 1e-18f; }
}  // namespace

// The order here must match the PN_ enum, because the other methods find their plugs by those
// indexes: "Signal In" is 0 and "Feedback" is 5.
void ug_delay::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(nullptr, 0, "Signal In", DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "",
                    &signal_in_);
  list.emplace_back(nullptr, 0, "Modulation", DR_IN, DT_FSAMPLE, "5", "5,-5,5,-5",
                    IO_AUDIO_INPUT_DEFAULT, "Varies the delay time dynamically ( -5V to +5V )",
                    &modulation_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &signal_out_);
  list.emplace_back(&max_delay_, 0, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT, "0.25", "", 0,
                    "Max delay time in Seconds. Limited to maximum 10s.", nullptr);
  list.emplace_back(&interpolate_, 0, "Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Provides smoother modulation of delay time, but increases CPU load", nullptr);
  list.emplace_back(nullptr, 0, "Feedback", DR_IN, DT_FSAMPLE, "0", "10,0,10,0",
                    IO_AUDIO_INPUT_DEFAULT, "", &feedback_in_);
}

// Builds the list of ug_delay, then replaces two entries in place, so the plug indexes stay valid.
// With centre_ at 1.0 the default of 10 V gives (1.0 - 1.0) * n = 0, held to offset 1, the longest
// delay.
void ug_delay2::DescribePlugs(InterfaceObjectArray& list) {
  ug_delay::DescribePlugs(list);
  list[PN_MODULATION] = InterfaceObject(
      nullptr, 0, "Modulation", DR_IN, DT_FSAMPLE, "10", "10,0,10,0", IO_AUDIO_INPUT_DEFAULT,
      "Varies the delay time dynamically ( 0 to 10V )", &modulation_);
  list[PN_DELAY_TIME] =
      InterfaceObject(&max_delay_, 0, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT, "1.0", "", 0,
                      "Max delay time in Seconds. Limited to maximum 10s.", nullptr);
}

int32_t ug_delay::BufferLength(double sample_rate, float seconds) {
  // In single precision, so that 48000 x 0.01 is 480 samples (not 479).
  const float rate = static_cast<float>(sample_rate);
  // 44100 x 0.25 gives 11025 samples. The limit is compared while still in floating point, so a
  // huge or infinite time becomes ten seconds of samples before the conversion to an integer.
  const float n = std::floor(rate * seconds);
  if (!(n >= 1.0f)) return 1;  // not a number, zero or negative
  const float limit = kMaxSeconds * std::floor(rate);
  return static_cast<int32_t>(n > limit ? limit : n);
}

// Sets length_, which the read offset is measured in, so a caller that changes the length must
// call SetDelay afterwards. A shorter time reuses the buffer and leaves capacity_ alone, so a
// later return to the longer time needs no allocation.
void ug_delay::AllocateBuffer(bool may_allocate) {
  int32_t n = BufferLength(SampleRate(), max_delay_);
  if (may_allocate && n > capacity_) {
    // The old buffer goes first, so the two are not in memory together. If the new one cannot be
    // had, a single sample keeps the pointer and the indexes usable.
    buffer_.reset();
    capacity_ = 0;
    buffer_.reset(new (std::nothrow) float[static_cast<size_t>(n)]);
    if (!buffer_) {
      n = 1;
      buffer_.reset(new float[1]);
      Message("not enough memory for the delay buffer");
    }
    capacity_ = n;
  }
  length_ = std::min(n, capacity_);
  std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
  write_index_ = 0;
}

namespace {
// Read offset (1 .. n) and fraction for a "Modulation" sample. Held just
// outside 1 .. n before truncating (converting a value beyond the integer
// range is undefined); not-a-number reads as no delay.
inline void ReadPosition(float centre, float m, int32_t n, int32_t& offset, float& fraction) {
  // With centre 0.5, a sample of 0.25 (2.5 V) and n = 1000, x is 250: reading 250 places ahead of
  // the write position in the ring gives a delay of 750 samples. Offset n lands on the sample just
  // written, offset 1 on the oldest.
  double x = (static_cast<double>(centre) - static_cast<double>(m)) * n;
  if (std::isnan(x)) x = n;
  x = std::clamp(x, -1.0, n + 1.0);
  const double r = std::trunc(x);
  fraction = static_cast<float>(x - r);
  offset = std::clamp(static_cast<int32_t>(r), 1, n);
}
}  // namespace

void ug_delay::SetDelay(float m) { ReadPosition(centre_, m, length_, read_offset_, fraction_); }

int ug_delay::Open() {
  ug_base::Open();
  // A buffer from an earlier Open is kept, with its contents.
  if (!buffer_) AllocateBuffer(true);
  GetPlug(PN_SIGNAL_OUT)->TransmitState(SampleClock(), ST_RUN);
  return 0;
}

void ug_delay::OnPlugStateChange(int64_t time, connector* c, state_type /*state*/) {
  const UPlug* p = c->input;
  if (p == GetPlug(PN_DELAY_TIME)) {
    // The length changes before SetDelay, which scales by it. The routine does not depend on the
    // length, so it is left as it is.
    AllocateBuffer(false);
    SetDelay(GetPlug(PN_MODULATION)->GetSampleAtClock());
    return;
  }
  // A change of "Feedback" also chooses the routine: one that starts
  // streaming must not leave the static value of its first sample in use.
  if (p == GetPlug(PN_FEEDBACK)) feedback_ = GetPlug(PN_FEEDBACK)->GetSampleAtClock();
  if (p == GetPlug(PN_MODULATION)) SetDelay(GetPlug(PN_MODULATION)->GetSampleAtClock());
  // A change of "Interpolate Output" has no branch of its own above; it takes effect here, through
  // the table.
  ChooseRoutine(time, p == GetPlug(PN_SIGNAL_IN));
}

void ug_delay::ChooseRoutine(int64_t time, bool signal_changed) {
  const bool mod = GetPlug(PN_MODULATION)->State() == ST_RUN;
  const bool fb = GetPlug(PN_FEEDBACK)->State() == ST_RUN;
  static constexpr process_func kRoutines[2][2][2] = {
      {{static_cast<process_func>(&ug_delay::Run<false, false, false>),
        static_cast<process_func>(&ug_delay::Run<false, false, true>)},
       {static_cast<process_func>(&ug_delay::Run<false, true, false>),
        static_cast<process_func>(&ug_delay::Run<false, true, true>)}},
      {{static_cast<process_func>(&ug_delay::Run<true, false, false>),
        static_cast<process_func>(&ug_delay::Run<true, false, true>)},
       {static_cast<process_func>(&ug_delay::Run<true, true, false>),
        static_cast<process_func>(&ug_delay::Run<true, true, true>)}},
  };
  // Interpolation on, "Modulation" static and "Feedback" streaming pick kRoutines[1][0][1], which
  // is Run<true, false, true>.
  const process_func routine = kRoutines[interpolate_ ? 1 : 0][mod ? 1 : 0][fb ? 1 : 0];
  // A new input value can stay in the buffer for a whole length, so the countdown to sleep starts
  // again from there.
  if (signal_changed) {
    sleep_countdown_ = length_;
    GetPlug(PN_SIGNAL_OUT)->TransmitState(time, ST_RUN);
  }
  if (GetPlug(PN_SIGNAL_IN)->State() == ST_RUN) {
    SetProcessRoutine(routine);
  } else {
    // With a static input the chosen routine still does the work, but inside SilenceWatchRoutine,
    // which decides when to sleep.
    inner_routine_ = routine;
    SetProcessRoutine(&ug_delay::SilenceWatchRoutine);
  }
}

// For each sample the input plus the previous output times the feedback is written first and the
// delayed sample read second. That order lets offset n return the sample just written. Positions
// and the last output carry over between calls through the members.
template <bool kInterpolate, bool kModStreams, bool kFeedbackStreams>
void ug_delay::Run(int offset, int count) {
  // Everything in locals: the buffer's float stores could otherwise alias
  // the members, which the compiler would then reload every sample.
  const float* in = signal_in_ + offset;
  const float* mod = modulation_ + offset;
  const float* fb_in = feedback_in_ + offset;
  float* out = signal_out_ + offset;
  float* buf = buffer_.get();
  const int32_t n = length_;
  const float centre = centre_;
  const float fb_static = feedback_;
  int32_t r = read_offset_;
  float frac = fraction_;
  int32_t w = write_index_;
  float c = last_output_;
  if constexpr (!kModStreams) {
    // A fixed offset: stretches in which neither position wraps, so the
    // loop has no tests.
    int32_t idx = w + r;
    // w is at most n - 1 and r at most n, so the sum is below 2n and one subtraction brings it
    // back inside.
    if (idx >= n) idx -= n;
    for (int i = 0; i < count;) {
      // With n = 480, w = 400, r = 50 and 64 samples to do, idx is 450: interpolating, the first
      // stretch is 479 - 450 = 29 samples, then one at the seam (index 479 mixed with index 0),
      // then the last 34 in one stretch.
      const int32_t wrap = kInterpolate ? n - 1 : n;  // idx + 1 must stay inside
      int32_t len = std::min<int32_t>(count - i, n - w);
      if (idx < wrap) len = std::min<int32_t>(len, wrap - idx);
      // Without interpolation idx stays below wrap and this branch is not taken. With it, idx = n
      // - 1 comes here, as does each sample of a one-sample buffer.
      if (len <= 0 || idx >= wrap) {
        // One sample at the seam.
        const float f = kFeedbackStreams ? fb_in[i] : fb_static;
        buf[w] = c * f + in[i];
        float y;
        if constexpr (kInterpolate) {
          const int32_t idx2 = idx + 1 >= n ? idx + 1 - n : idx + 1;
          y = (1.0f - frac) * buf[idx] + frac * buf[idx2];
        } else {
          y = buf[idx];
        }
        c = out[i] = Flush(y);
        if (++w >= n) w = 0;
        if (++idx >= n) idx = 0;
        ++i;
        continue;
      }
      float* wp = buf + w;
      const float* rp = buf + idx;
      const float a = 1.0f - frac;
      // wp and rp point into the same buffer, and a short delay reads samples written earlier in
      // this stretch, so the write must stay ahead of the read and the samples in order.
      for (int32_t j = 0; j < len; ++j) {
        const float f = kFeedbackStreams ? fb_in[i + j] : fb_static;
        wp[j] = c * f + in[i + j];
        const float y = kInterpolate ? a * rp[j] + frac * rp[j + 1] : rp[j];
        c = out[i + j] = Flush(y);
      }
      i += len;
      w += len;
      if (w >= n) w -= n;
      idx += len;
      if (idx >= n) idx -= n;
    }
  } else {
    for (int i = 0; i < count; ++i) {
      // The offset is worked out anew for each sample, so the wrap is tested per sample too and no
      // stretches are formed.
      ReadPosition(centre, mod[i], n, r, frac);
      const float f = kFeedbackStreams ? fb_in[i] : fb_static;
      buf[w] = c * f + in[i];
      int32_t idx = w + r;
      if (idx >= n) idx -= n;
      float y;
      if constexpr (kInterpolate) {
        int32_t idx2 = idx + 1;
        if (idx2 >= n) idx2 -= n;
        y = (1.0f - frac) * buf[idx] + frac * buf[idx2];
      } else {
        y = buf[idx];
      }
      c = out[i] = Flush(y);
      if (++w >= n) w = 0;
    }
  }
  write_index_ = w;
  last_output_ = c;
  read_offset_ = r;
  fraction_ = frac;
}

void ug_delay::SilenceWatchRoutine(int offset, int count) {
  (this->*inner_routine_)(offset, count);
  const float* out = signal_out_ + offset;
  // The test for exactly 0 can succeed on a decaying tail because Flush turns tiny values into 0.
  const bool silent = std::all_of(out, out + count, [](float v) { return v == 0.0f; });
  if (!silent) {
    sleep_countdown_ = length_;
    return;
  }
  // With a length of 480 and runs of 96, five silent runs in a row lead to sleep; one non-zero
  // sample starts the count again. The static state is stamped just after this run, whose samples
  // are already written.
  sleep_countdown_ -= count;
  if (sleep_countdown_ <= 0) {
    SetProcessRoutine(&ug_base::SleepRoutine);
    GetPlug(PN_SIGNAL_OUT)->TransmitState(SampleClock() + count, ST_STATIC);
  }
}
