// Splitting a block of a gate signal at its edges, for modules that start
// something on a rising gate (the SoundFont oscillator, the wave player):
// the samples between edges run with the level unchanged, and each edge
// comes at its own sample. A gate is high above 0. Audio thread.
#pragma once

// Over `count` samples of `gate`: run(i, n) for each stretch of n samples
// from i with the level of `gate_high`, and edge(j) at each sample j where
// the level flips (`gate_high` then holds the new level).
template <typename Run, typename Edge>
void SplitAtGateEdges(const float* gate, int count, bool& gate_high, Run&& run, Edge&& edge) {
  int i = 0;
  while (i < count) {
    int j = i;
    if (gate_high) {
      while (j < count && gate[j] > 0.0f) ++j;
    } else {
      while (j < count && !(gate[j] > 0.0f)) ++j;
    }
    if (j > i) run(i, j - i);
    if (j < count) {
      gate_high = !gate_high;
      edge(j);
    }
    i = j;
  }
}
