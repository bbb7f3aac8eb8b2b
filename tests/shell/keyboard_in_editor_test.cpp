// The on-screen keyboard in the editor the host opens: the panel shows its
// keys, and a click on a key or a computer key pressed anywhere in the
// panel sends the note out of the plug-in to the host, off-screen and in
// the real window under an X server.
#include <gtest/gtest.h>

#include <vector>

#include "document/modules/keyboard_control.h"
#include "gui/framework/owner_drawn.h"
#include "gui/test_clock.h"
#include "modules/control/midi/ug_midi_conversion.h"
#include "platform/ui/window_factory.h"
#include "shell/mv_vst.h"
#include "shell/mv_vst_editor.h"
#include "shell_test_util.h"
#include "support/inprocess_effect.h"
#include "support/message_capture.h"
#include "support/plugin_document.h"
#include "support/x_display_lock.h"
#include "tools/docwriter/typed_modules.h"

// After the project's headers: Xlib's macros clash with their names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using docwriter::DocTree;

constexpr int kBlock = 256;

std::vector<std::pair<int, int>> g_midi;  // (status, note) the host received

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  if (opcode == audioMasterProcessEvents && ptr != nullptr) {
    const auto* events = static_cast<const VstEvents*>(ptr);
    for (int i = 0; i < events->numEvents; ++i) {
      const auto* m = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
      if (m->type == kVstMidiType)
        g_midi.emplace_back(static_cast<uint8_t>(m->midiData[0]) & 0xF0,
                            static_cast<uint8_t>(m->midiData[1]));
    }
    return 1;
  }
  return opcode == audioMasterVersion ? 2400 : 0;
}

// "Synth" with a "KeyBoard" on its panel whose MIDI leaves the plug-in.
std::vector<uint8_t> KeyboardDocument() {
  testdoc::PluginDocument d;
  DocTree& t = d.t;
  const int synth = d.synth;
  const int out = d.Port("MIDI Out", DR_OUT, DT_MIDI);
  const std::vector<int> plugs =
      docwriter::AddTypedModule(t, synth, "KeyBoard", "Keys", {}, "Ctl_Keyboard2");
  t.AddWire(synth, plugs[static_cast<size_t>(ug_midi_keyboard::PN_MIDI_OUT)], out);
  t.Module(t.Plug(plugs[0]).module).panel = {10, 10, 310, 45};
  d.OnPanel(330, 60);
  return d.Write();
}

// The drawing area in the visual tree, with its top-left in the window.
CVisualOb* FindArea(CVisualOb* visual, CPoint& origin) {
  auto it = visual->CreateChildIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    CVisualOb* child = it->CurrentItem();
    const CPoint scroll = visual->GetScrollOffset();
    CPoint at(origin.x + child->GetRect().left - scroll.x,
              origin.y + child->GetRect().top - scroll.y);
    if (dynamic_cast<CMyOwnerDrawn*>(child) != nullptr) {
      origin = at;
      return child;
    }
    if (CVisualOb* area = FindArea(child, at)) {
      origin = at;
      return area;
    }
  }
  return nullptr;
}

TEST(KeyboardInEditor, ClicksAndComputerKeysSendNotesOutOfThePlugin) {
  g_midi.clear();
  MessageCapture capture;
  shelltest::TempDir dir;
  ui::OffscreenWindow* win = nullptr;
  const ui::WindowFactory previous_factory = ui::SetWindowFactory(ui::OffscreenFactory(&win));
  CVisualOb::SetClock(&guitest::FakeClock);
  guitest::g_now += 10000;
  const std::string library = dir / "lib.so";
  ASSERT_TRUE(
      shelltest::Embed(shelltest::TestLibraryPath(), KeyboardDocument(), library, dir.path()));
  auto effect = std::make_unique<MvVst>(&Host, library);
  ASSERT_TRUE(effect->ConstructedOk());
  AEffect* e = effect->getAeffect();
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  auto block = [&] {
    std::vector<float> a(kBlock), b(kBlock);
    float* outs[2] = {a.data(), b.data()};
    e->processReplacing(e, nullptr, outs, kBlock);
  };
  block();

  ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x400001), 0.0f), 1);
  ASSERT_NE(win, nullptr);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
  auto* editor = static_cast<mv_vst_editor*>(effect->getEditor());
  CPoint origin(0, 0);
  CVisualOb* area = FindArea(&editor->View(), origin);
  ASSERT_NE(area, nullptr);
  const CRect r = area->GetClientRect();
  ASSERT_GE(r.Width(), 60);
  ASSERT_GE(r.Height(), 12);
  EXPECT_EQ(CVisualOb::GetKeyboardTarget(), area);

  // White keys with black lines between them, as wide as the area gives.
  win->Update();
  const int k = r.Width() / 50 + 4;
  const int low = origin.y + r.Height() - 2;
  EXPECT_EQ(win->Image().GetPixel(origin.x + k + k / 2, low), Ctl_Keyboard2::kWhite);
  EXPECT_EQ(win->Image().GetPixel(origin.x + 2 * k, low), Ctl_Keyboard2::kBlack);

  // The third white key (E) in its lower half, held then released.
  const CPoint e_key(origin.x + 2 * k + k / 2, low);
  win->Client()->OnWindowLButtonDown(ui::kMouseLeft, e_key);
  win->Update();
  EXPECT_EQ(win->Image().GetPixel(e_key.x, e_key.y), Ctl_Keyboard2::kSounding);
  block();
  win->Client()->OnWindowLButtonUp(0, e_key);
  block();
  // A computer key with nothing focused plays too.
  win->Client()->OnWindowKeyDown('Q', 0);
  win->Client()->OnWindowKeyUp('Q', 0);
  block();
  EXPECT_EQ(g_midi,
            (std::vector<std::pair<int, int>>{{0x90, 40}, {0x80, 40}, {0x90, 60}, {0x80, 60}}));

  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(CVisualOb::GetKeyboardTarget(), nullptr);
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  effect.reset();
  CVisualOb::SetClock(nullptr);
  ui::SetWindowFactory(previous_factory);
}

void SendX(Display* x, ::Window w, int type, int px, int py, KeySym sym, Time time = 0,
           unsigned state = 0) {
  XEvent ev{};
  ev.type = type;
  if (type == ButtonPress || type == ButtonRelease) {
    ev.xbutton.display = x;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(x);
    ev.xbutton.x = px;
    ev.xbutton.y = py;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
  } else {
    ev.xkey.display = x;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(x);
    ev.xkey.keycode = XKeysymToKeycode(x, sym);
    ev.xkey.time = time;
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
  }
  const long mask = type == ButtonPress     ? ButtonPressMask
                    : type == ButtonRelease ? ButtonReleaseMask
                    : type == KeyPress      ? KeyPressMask
                                            : KeyReleaseMask;
  XSendEvent(x, w, True, mask, &ev);
  XSync(x, False);
}

using Notes = std::vector<std::pair<int, int>>;  // (status, note)

// The keyboard document's editor in a real X11 window; CI runs the tests
// under Xvfb.
class KeyboardOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = XOpenDisplay(nullptr);
    if (x_ == nullptr) GTEST_SKIP() << "no X display";
    host_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 400, 100, 0, 0, 0);
    XMapWindow(x_, host_);
    XSync(x_, False);
    fx_ = std::make_unique<mvtest::InProcessEffect>(KeyboardDocument());
    fx_->Start(44100.0f, kBlock);
    e_ = fx_->effect();
    ASSERT_NE(e_, nullptr);
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(host_));
    ASSERT_EQ(e_->dispatcher(effEditOpen, 0, 0, parent, 0), 1);
    ::Window root = 0, up = 0, *list = nullptr;
    unsigned n = 0;
    XQueryTree(x_, host_, &root, &up, &list, &n);
    ASSERT_EQ(n, 1u);
    editor_ = list[0];
    XFree(list);
    e_->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    area_ = FindArea(&static_cast<mv_vst_editor*>(e_->getEditor())->View(), origin_);
    ASSERT_NE(area_, nullptr);
  }
  void TearDown() override {
    if (e_ != nullptr) e_->dispatcher(effEditClose, 0, 0, nullptr, 0);
    fx_.reset();
    if (x_ == nullptr) return;
    XDestroyWindow(x_, host_);
    XCloseDisplay(x_);
  }

  void Key(int type, Time time, unsigned state = 0) {
    SendX(x_, editor_, type, 0, 0, XK_q, time, state);
  }
  // Lets the editor read the events sent so far, then runs a block; answers
  // every note the host received.
  Notes Played() {
    e_->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    std::vector<float> a(kBlock), b(kBlock);
    float* outs[2] = {a.data(), b.data()};
    e_->processReplacing(nullptr, outs, kBlock);
    Notes sent;
    for (const auto& m : fx_->sent_midi) sent.emplace_back(m.status & 0xF0, m.data1);
    return sent;
  }

  mvtest::XDisplayLock lock_;  // before the connection: held while it is open
  Display* x_ = nullptr;
  ::Window host_ = 0, editor_ = 0;
  std::unique_ptr<mvtest::InProcessEffect> fx_;
  MvVst* e_ = nullptr;
  CVisualOb* area_ = nullptr;
  CPoint origin_{0, 0};
};

TEST_F(KeyboardOnX11, AClickAndAKeySentToTheEditorWindowPlayNotes) {
  const int k = area_->GetClientRect().Width() / 50 + 4;
  const int low = origin_.y + area_->GetClientRect().Height() - 2;
  SendX(x_, editor_, ButtonPress, origin_.x + 2 * k + k / 2, low, 0);  // E
  SendX(x_, editor_, ButtonRelease, origin_.x + 2 * k + k / 2, low, 0);
  Key(KeyPress, 0);
  Key(KeyRelease, 0);
  EXPECT_EQ(Played(), (Notes{{0x90, 40}, {0x80, 40}, {0x90, 60}, {0x80, 60}}));
}

TEST_F(KeyboardOnX11, AHeldKeyPlaysOneNoteAndShiftOrControlSuppressIt) {
  // Held, as a server repeats a key: a release and a press at the same
  // time (a millisecond apart on some servers) for each repeat.
  Key(KeyPress, 1000);
  Key(KeyRelease, 1500);
  Key(KeyPress, 1500);
  Key(KeyRelease, 1530);
  Key(KeyPress, 1531);
  Key(KeyRelease, 2000);
  EXPECT_EQ(Played(), (Notes{{0x90, 60}, {0x80, 60}}));
  // Held with detectable auto-repeat: the repeats come as presses alone.
  Key(KeyPress, 3000);
  Key(KeyPress, 3500);
  Key(KeyPress, 3530);
  Key(KeyRelease, 4000);
  EXPECT_EQ(Played(), (Notes{{0x90, 60}, {0x80, 60}, {0x90, 60}, {0x80, 60}}));
  // With Shift or Control held the key plays nothing.
  Key(KeyPress, 5000, ShiftMask);
  Key(KeyRelease, 5100, ShiftMask);
  Key(KeyPress, 5200, ControlMask);
  Key(KeyRelease, 5300, ControlMask);
  // Pressed twice: the release between the presses is a real one.
  Key(KeyPress, 6000);
  Key(KeyRelease, 6100);
  Key(KeyPress, 6102);
  Key(KeyRelease, 6200);
  EXPECT_EQ(Played(), (Notes{{0x90, 60},
                             {0x80, 60},
                             {0x90, 60},
                             {0x80, 60},
                             {0x90, 60},
                             {0x80, 60},
                             {0x90, 60},
                             {0x80, 60}}));
}

}  // namespace
