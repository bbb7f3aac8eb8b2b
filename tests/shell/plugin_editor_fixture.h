// A copy of the test plug-in carrying a test document, started at 44.1 kHz,
// whose editor opens in an off-screen window on the visual objects' fake
// clock: the fixture of the tests that play a panel through the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/visual_ob.h"
#include "gui/test_clock.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell_test_util.h"
#include "support/message_capture.h"

class PluginEditorTest : public ::testing::Test {
 protected:
  // Embeds `document` and starts the plug-in with `host` and `block`.
  void StartPlugin(const std::vector<uint8_t>& document, audioMasterCallback host, int block) {
    previous_factory = ui::SetWindowFactory(ui::OffscreenFactory(&win));
    CVisualOb::SetClock(&guitest::FakeClock);
    guitest::g_now += 10000;
    const std::string library = dir / "lib.so";
    ASSERT_TRUE(shelltest::Embed(shelltest::TestLibraryPath(), document, library, dir.path()));
    effect = std::make_unique<MvVst>(host, library);
    ASSERT_TRUE(effect->ConstructedOk());
    e = effect->getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  }
  void TearDown() override {
    if (e != nullptr) {
      e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
      e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    }
    effect.reset();
    CVisualOb::SetClock(nullptr);
    ui::SetWindowFactory(previous_factory);
  }
  static void TearDownTestSuite() { gfx::ReleaseFontCaches(); }

  // The first widget of type W below `visual` (depth first) and its origin
  // in the window (`origin` starts as the visual's).
  template <class W>
  static W* FindIn(CVisualOb* visual, CPoint& origin) {
    auto it = visual->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
      CVisualOb* child = it->CurrentItem();
      const CPoint at(origin.x + child->GetRect().left, origin.y + child->GetRect().top);
      if (auto* w = dynamic_cast<W*>(child)) {
        origin = at;
        return w;
      }
      CPoint inner = at;
      if (auto* w = FindIn<W>(child, inner)) {
        origin = inner;
        return w;
      }
    }
    return nullptr;
  }

  MessageCapture capture;
  shelltest::TempDir dir;
  std::unique_ptr<MvVst> effect;
  AEffect* e = nullptr;
  ui::OffscreenWindow* win = nullptr;
  ui::WindowFactory previous_factory;
};
