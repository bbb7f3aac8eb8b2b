// Runs a container tree as an engine, the way the plug-in does for a host:
// the tree (format version picked by the first byte, as the document fuzz
// target does) becomes the engine container of a SoundEngine whose host is
// an application that writes nothing to disk; the engine is started at a
// small block size and a few blocks run. A module throwing mid-block stops
// the run, as the shell stops the effect. Shared by the engine-build fuzz
// target and the regression tests of what it found.
//
// Limits: 6 blocks of 64 samples at 44.1 kHz; input longer than 64 KiB is
// not read (scripts/fuzz.sh caps it there too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/container.h"
#include "engine/document_version.h"
#include "platform/win/message_sink.h"
#include "shell/moduvane_app.h"
#include "shell/sound_engine.h"
#include "tests/support/message_capture.h"

namespace enginerun {

inline constexpr int kVersions[] = {95710, 95320, 95269, 94961, 94950, 94810, 83,
                                    60,    50,    44,    36,    30,    9,     7};
inline constexpr int kBlock = 64;
inline constexpr int kBlocks = 6;

// Keeps embedded files in memory only: nothing is written to disk.
class QuietApp : public CModuvaneAppBase {
 public:
  void LoadEmbeddedModules(std::vector<std::unique_ptr<imbedded_file>>) override {}
};

enum class Outcome { kUnread, kRefused, kRan, kStopped };

struct Result {
  Outcome outcome = Outcome::kUnread;
  std::vector<std::string> messages;  // user messages shown meanwhile
};

// `data` is a version byte followed by a tree record stream. `started`, when
// given, looks at the tree of a started engine before the blocks run.
inline Result Run(const uint8_t* data, size_t size,
                  const std::function<void(CContainer*)>& started = {}) {
  Result r;
  if (size < 1 || size > 65536) return r;
  MessageCapture capture(&r.messages);
  std::unique_ptr<CContainer> tree;
  {
    DocumentVersionScope version(kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    try {
      CArchive ar(&file, CArchive::load);
      tree = CContainer::ReadTree(ar);
    } catch (const CException&) {
      return r;
    }
  }
  if (!tree) return r;
  QuietApp app;
  {
    SoundEngine engine(&app);
    if (!engine.StartSoundEngineForHost(tree.get(), kBlock, 44100.0) || !engine.HasEngine()) {
      r.outcome = Outcome::kRefused;
    } else {
      r.outcome = Outcome::kRan;
      if (started) started(tree.get());
      for (int b = 0; b < kBlocks; ++b) {
        try {
          engine.Master()->Process(kBlock);
        } catch (const std::exception& e) {
          r.messages.emplace_back(std::string("process: ") + e.what());
          r.outcome = Outcome::kStopped;
          break;
        } catch (...) {
          r.outcome = Outcome::kStopped;
          break;
        }
      }
    }
    engine.StopSoundEngineForHost();
    app.PumpMessages();
  }
  return r;
}

inline Result Run(const std::vector<uint8_t>& bytes,
                  const std::function<void(CContainer*)>& started = {}) {
  return Run(bytes.data(), bytes.size(), started);
}

}  // namespace enginerun
