// Renders a Standard MIDI File through the FluidSynth command line (an
// independent reference for the SoundFont modules). Test support only.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace mvtest {

inline bool HasFluidSynth() { return std::system("command -v fluidsynth >/dev/null 2>&1") == 0; }

// A format-0 Standard MIDI File at 2000 ticks per second (division 1000,
// 500000 us per quarter note): events (sample time at 44.1 kHz, packed
// message, status in the low byte).
inline std::vector<uint8_t> MidiFileAt44k(const std::vector<std::pair<int64_t, uint32_t>>& events) {
  std::vector<uint8_t> track;
  auto vlq = [&track](uint32_t n) {
    uint8_t b[5];
    int k = 0;
    b[k++] = n & 0x7F;
    while (n >>= 7) b[k++] = static_cast<uint8_t>((n & 0x7F) | 0x80);
    while (k > 0) track.push_back(b[--k]);
  };
  vlq(0);
  track.insert(track.end(), {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
  uint32_t last = 0;
  for (const auto& [time, message] : events) {
    const uint32_t tick = static_cast<uint32_t>(time * 2000 / 44100);
    vlq(tick - last);
    last = tick;
    const int bytes = (message & 0xE0) == 0xC0 ? 2 : 3;
    for (int i = 0; i < bytes; ++i) track.push_back(static_cast<uint8_t>(message >> (8 * i)));
  }
  vlq(0);
  track.insert(track.end(), {0xFF, 0x2F, 0});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                               0,   0,   1,   0x03, 0xE8, 'M', 'T', 'r', 'k'};
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<uint8_t>(track.size() >> (8 * i)));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// FluidSynth's left channel at 44.1 kHz for the MIDI file and the bank file
// (no reverb, no chorus, gain 1); empty when it could not run.
inline std::vector<float> RenderWithFluidSynth(const std::vector<uint8_t>& midi,
                                               const std::string& bank) {
  const std::string base = ::testing::TempDir() + "mv_fluid_" + std::to_string(getpid());
  const std::string mid = base + ".mid", raw = base + ".raw";
  FILE* f = std::fopen(mid.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(midi.data(), 1, midi.size(), f);
  std::fclose(f);
  const std::string cmd = "fluidsynth -ni -q -F " + raw +
                          " -T raw -O float -r 44100 -g 1 -R 0 -C 0 " + bank + " " + mid +
                          " >/dev/null 2>&1";
  std::vector<float> left;
  if (std::system(cmd.c_str()) == 0) {
    if (FILE* r = std::fopen(raw.c_str(), "rb")) {
      float frame[2];
      while (std::fread(frame, sizeof frame, 1, r) == 1) left.push_back(frame[0]);
      std::fclose(r);
    }
  }
  std::remove(mid.c_str());
  std::remove(raw.c_str());
  return left;
}

}  // namespace mvtest
