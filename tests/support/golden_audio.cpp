/*
 * Compares a rendered mono channel with a stored WAVE file, or rewrites that file when the
 * environment asks for it. The format and length are checked first, and only then are the samples
 * compared one by one for the largest and the RMS difference. On a mismatch the render is saved
 * through the same encoder that writes goldens, so the saved file can serve as the next golden.
 * Exceptions from reading, decoding or writing end as failed assertions, not as errors thrown into
 * the test.
 */
#include "support/golden_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tools/mvhost/wav_file.h"

namespace testsupport {

namespace {

std::vector<std::uint8_t> EncodeMono(std::span<const float> mono, int sample_rate) {
  mvhost::AudioBuffer audio;
  audio.sampleRate = sample_rate;
  audio.channels = 1;
  audio.samples.assign(mono.begin(), mono.end());
  return mvhost::encodeWav(audio, mvhost::SampleFormat::Pcm16);
}

}  // namespace

::testing::AssertionResult MatchesGoldenAudio(std::span<const float> mono, int sample_rate,
                                              const std::string& name, AudioLimits limits) {
  const std::string golden_path = std::string(MV_SOURCE_DIR) + "/tests/golden/" + name + ".wav";
  try {
    // Only the exact value "1" switches to writing; any other value, or none, compares.
    const char* update = std::getenv("MV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      mvhost::writeFileBytes(golden_path, EncodeMono(mono, sample_rate));
      return ::testing::AssertionSuccess();
    }
    const mvhost::AudioBuffer golden =
        mvhost::readWav(mvhost::readFileBytes(golden_path, std::size_t{1} << 26));
    std::ostringstream why;
    bool bad = false;
    // Equal sizes are what allow the loop below to index both sample arrays with the same i.
    if (golden.channels != 1 || golden.sampleRate != sample_rate ||
        golden.samples.size() != mono.size()) {
      why << "render " << mono.size() << " samples at " << sample_rate << " Hz, golden "
          << golden.frames() << " frames of " << golden.channels << " channels at "
          << golden.sampleRate << " Hz";
      bad = true;
    } else {
      double peak = 0.0, sum = 0.0;
      std::size_t worst_at = 0;
      for (std::size_t i = 0; i < mono.size(); ++i) {
        const double d = std::fabs(static_cast<double>(mono[i]) - golden.samples[i]);
        // A NaN difference is stored as infinity, because a NaN peak would make each later
        // comparison false and so lose the maximum.
        if (!(d <= peak)) {  // also catches NaN
          peak = std::isnan(d) ? INFINITY : d;
          worst_at = i;
        }
        sum += d * d;
      }
      // An empty render would otherwise divide zero by zero.
      const double rms = mono.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(mono.size()));
      // Written as negated passes so that a NaN RMS counts as bad; rms > limit would be false for
      // it. A difference equal to its limit still passes.
      bad = !(peak <= limits.peak) || !(rms <= limits.rms);
      why << "largest difference " << peak << " (limit " << limits.peak << ") at sample "
          << worst_at << ", RMS " << rms << " (limit " << limits.rms << ")";
    }
    if (!bad) return ::testing::AssertionSuccess();
    const std::filesystem::path out_dir = std::filesystem::path(MV_BINARY_DIR) / "golden_failures";
    // With an error code, a directory that cannot be created does not throw here.
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    const std::string actual = (out_dir / (name + ".actual.wav")).string();
    mvhost::writeFileBytes(actual, EncodeMono(mono, sample_rate));
    return ::testing::AssertionFailure()
           << name << ": " << why.str() << "; the render is in " << actual
           << " (MV_UPDATE_GOLDEN=1 takes it as the golden)";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure()
           << golden_path << ": " << e.what() << " (MV_UPDATE_GOLDEN=1 writes it)";
  }
}

}  // namespace testsupport
