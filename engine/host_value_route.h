// Host parameter routes: how a value the host writes on its audio thread
// reaches the DSP object it drives. When an engine is built, each host
// parameter is bound to its DSP twin (a panel control's DSP half, a patch
// parameter's DSP side) in a route that the scheduler keeps; the host's
// write parks the value in the parameter's own marks, and at the next block
// start the scheduler hands every parked value down its route. Nothing else
// runs on that path: no document object, no lookup, no cast.
//
// Threads: routes are made on the GUI thread while no block runs (the engine
// is built and not yet open, or the host's blocks are held off); the pending
// mark is set by whichever thread the host writes on and cleared, with the
// value read, on the audio thread.
#pragma once

#include <atomic>

// A DSP object that takes host values (normalised 0..1).
class HostValueSink {
 public:
  virtual ~HostValueSink() = default;
  // Audio thread, at a block start; never allocates.
  virtual void SetHostValue(float normalised) = 0;
};

// One host parameter's way to its twin. `pending` and `value` belong to the
// parameter and outlive the engine; `twin` belongs to the engine (null when
// the parameter has no twin in it: the mark is then only cleared).
struct HostRoute {
  std::atomic<bool>* pending = nullptr;
  const std::atomic<float>* value = nullptr;
  HostValueSink* twin = nullptr;
};
