// meter_display: what a meter's DSP half publishes for its panel control.
// The audio thread stores the latest display value (one 32-bit float, a
// relaxed atomic) and asks for a GUI refresh; the control reads it on the
// GUI thread during that refresh. No lock on either side.
#pragma once

class MeterDisplaySource {
 public:
  virtual ~MeterDisplaySource() = default;
  // The latest value; GUI thread.
  virtual float GetDisplayValue() const = 0;
};
