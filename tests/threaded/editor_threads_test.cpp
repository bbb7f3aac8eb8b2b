// The demo patch with its editor open (off-screen): the host's GUI thread
// idles the editor while its audio thread plays notes and automates every
// parameter. The knobs follow the host's values through the refresh queue;
// nothing is drawn on the audio thread. Instances made, shown and closed on
// several threads at once each paint their own panel (this folder also runs
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "platform/gfx/device_context.h"
#include "platform/ui/window.h"
#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "support/inprocess_effect.h"

namespace {

constexpr int kFrames = 256;

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Note(MvVst& e, uint8_t status, uint8_t key) {
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(VstMidiEvent);
  note.midiData[0] = static_cast<char>(status);
  note.midiData[1] = static_cast<char>(key);
  note.midiData[2] = 100;
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&note);
  e.dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
}

// The knob images of the open panel.
void FindKnobs(CVisualOb* visual, std::vector<CMyBmpCtrl2*>& out) {
  if (auto* knob = dynamic_cast<CMyBmpCtrl2*>(visual)) out.push_back(knob);
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) FindKnobs(it->CurrentItem(), out);
}

TEST(ThreadedEditor, IdlingTheOpenEditorWhileTheHostProcessesAndAutomates) {
  const std::vector<uint8_t> doc = DemoDocument();
  ASSERT_FALSE(doc.empty());
  ui::OffscreenWindow* window = nullptr;
  const ui::WindowFactory previous = ui::SetWindowFactory(ui::OffscreenFactory(&window));
  {
    mvtest::InProcessEffect fx(doc);
    ASSERT_NE(fx.effect(), nullptr);
    MvVst& e = *fx.effect();
    AEffect* a = e.getAeffect();
    ASSERT_GE(a->numParams, 1);
    fx.Start(44100.0f, kFrames);
    ASSERT_EQ(e.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
    ASSERT_NE(window, nullptr);
    auto* editor = static_cast<mv_vst_editor*>(e.getEditor());
    std::vector<CMyBmpCtrl2*> knobs;
    FindKnobs(&editor->View(), knobs);
    ASSERT_EQ(knobs.size(), 4u);
    // The knobs' parameters.
    std::vector<int> knob_params;
    for (int p = 0; p < a->numParams; ++p) {
      char name[64] = {};
      e.dispatcher(effGetParamName, p, 0, name, 0.0f);
      for (const char* knob : {"Attack", "Release", "Brightness", "Resonance"})
        if (std::string(name) == knob) knob_params.push_back(p);
    }
    ASSERT_EQ(knob_params.size(), 4u);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
      std::vector<float> l(kFrames), r(kFrames);
      float* outs[2] = {l.data(), r.data()};
      for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
        if (i % 8 == 0) Note(e, 0x90, static_cast<uint8_t>(48 + i / 8 % 24));
        if (i % 8 == 4) Note(e, 0x80, static_cast<uint8_t>(48 + i / 8 % 24));
        a->setParameter(a, i % a->numParams, static_cast<float>(i % 11) / 10.0f);
        a->processReplacing(a, nullptr, outs, kFrames);
        blocks.fetch_add(1, std::memory_order_release);
      }
      // Last, every knob at full scale.
      for (const int p : knob_params) a->setParameter(a, p, 1.0f);
      a->processReplacing(a, nullptr, outs, kFrames);
    });
    for (int idle = 0; idle < 300 || blocks.load(std::memory_order_acquire) < 100; ++idle) {
      e.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
      std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    e.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    // The host's last writes reached the knobs on the GUI thread.
    for (CMyBmpCtrl2* knob : knobs) EXPECT_FLOAT_EQ(knob->GetValue(), 1.0f);
    EXPECT_TRUE(window->PendingRects().empty());
    e.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
  }
  ui::SetWindowFactory(previous);
}

// Four hosts' threads each make an instance of the demo patch, open its
// editor, paint it, close it and delete the instance, all at the same time.
// Every panel shows the same picture as one made alone.
TEST(ThreadedEditor, FourInstancesOpenPaintAndCloseTheirEditorsAtOnce) {
  const std::vector<uint8_t> doc = DemoDocument();
  ASSERT_FALSE(doc.empty());
  const ui::WindowFactory previous = ui::SetWindowFactory(ui::OffscreenFactory(nullptr));
  constexpr int kInstances = 4;
  constexpr int kRounds = 3;
  std::vector<std::vector<COLORREF>> pixels(kInstances);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kInstances) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        mvtest::InProcessEffect fx(doc);
        if (fx.effect() == nullptr) return;
        MvVst& e = *fx.effect();
        fx.Start(44100.0f, kFrames);
        if (e.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f) != 1) return;
        e.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        auto* editor = static_cast<mv_vst_editor*>(e.getEditor());
        auto* window = dynamic_cast<ui::OffscreenWindow*>(editor->View().GetWnd());
        if (window == nullptr) return;
        gfx::CDC& image = window->Image();
        std::vector<COLORREF>& seen = pixels[static_cast<size_t>(i)];
        seen.clear();
        for (int y = 0; y < image.Height(); y += 7)
          for (int x = 0; x < image.Width(); x += 7) seen.push_back(image.GetPixel(x, y));
        e.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ui::SetWindowFactory(previous);

  // The picture of one instance made alone.
  std::vector<COLORREF> alone;
  {
    ui::OffscreenWindow* window = nullptr;
    const ui::WindowFactory offscreen = ui::SetWindowFactory(ui::OffscreenFactory(&window));
    mvtest::InProcessEffect fx(doc);
    ASSERT_NE(fx.effect(), nullptr);
    MvVst& e = *fx.effect();
    ASSERT_EQ(e.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
    e.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    ASSERT_NE(window, nullptr);
    gfx::CDC& image = window->Image();
    for (int y = 0; y < image.Height(); y += 7)
      for (int x = 0; x < image.Width(); x += 7) alone.push_back(image.GetPixel(x, y));
    e.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    ui::SetWindowFactory(offscreen);
  }
  ASSERT_GT(alone.size(), 100u);
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(pixels[static_cast<size_t>(i)], alone) << i;
}

}  // namespace
