// The recorder's writer thread against an audio thread pushing blocks: every
// byte pushed and not counted as dropped reaches the file, in order, and the
// file is finished under its final name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/shared/wave_writer.h"
#include "platform/mfc/file.h"

namespace {

TEST(ThreadedWaveWriter, EveryQueuedBlockReachesTheFileInOrder) {
  const std::string folder = testing::TempDir() + "wave_writer_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string final_path = folder + "/take.wav";
  auto file = std::make_unique<CFile>();
  ASSERT_TRUE(file->Open((final_path + ".part").c_str(), CFile::modeCreate | CFile::modeWrite));
  WaveWriter writer;
  ASSERT_TRUE(writer.Start(std::move(file), final_path, 8));

  // The producer: blocks of varying size whose bytes count up.
  std::vector<uint8_t> expected;
  std::thread audio([&] {
    uint8_t next = 0;
    std::vector<uint8_t> block(WaveWriter::kBlockBytes);
    for (int b = 0; b < 5000; ++b) {
      const std::size_t n = 1 + static_cast<std::size_t>(b * 37) % WaveWriter::kBlockBytes;
      for (std::size_t i = 0; i < n; ++i) block[i] = next++;
      if (writer.Push(block.data(), n)) {
        expected.insert(expected.end(), block.begin(),
                        block.begin() + static_cast<std::ptrdiff_t>(n));
      } else {
        next = static_cast<uint8_t>(next - n);  // dropped: the file never sees these
        std::this_thread::yield();
      }
    }
  });
  audio.join();
  // An 8-byte header, as reserved.
  const std::string problem =
      writer.Finish([](uint64_t bytes) { return "HDR" + std::to_string(bytes % 10) + "...."; });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(writer.DataBytes(), expected.size());

  std::ifstream in(final_path, std::ios::binary);
  std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), 8 + expected.size());
  EXPECT_EQ(std::string(got.begin(), got.begin() + 3), "HDR");
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 8));
  EXPECT_FALSE(std::filesystem::exists(final_path + ".part"));
  std::filesystem::remove_all(folder);
}

}  // namespace
