// The demo plug-in in the real window (under an X server; CI runs the tests
// under Xvfb), as a host runs it: an instance made by the test's host
// double, opened at 44.1 kHz with 64-sample blocks and resumed, and a host
// window of the editor's size. The fixture of the tests that drive the
// demo's editor through X events. Skips without a display.
// Include after the test framework: Xlib's macros clash with it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/vst_host_double.h"

// Xlib last: its macros (None, Bool) clash with the test framework.
#include "gui/x11_test_support.h"

class DemoOnX11Test : public ::testing::Test {
 protected:
  // The demo's editor size.
  static constexpr int kWidth = 568;
  static constexpr int kHeight = 176;

  void SetUp() override {
    if (!x) GTEST_SKIP() << "no X display";
    const std::string library = std::string(MV_BINARY_DIR) + "/mv_vst_demo.so";
    // The library's process-wide registries live until the process ends.
    dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE);
    host = std::make_unique<mvtest::VstHostDouble>(library);
    ASSERT_TRUE(host->loaded()) << host->error();
    e = host->create();
    ASSERT_NE(e, nullptr);
    host->dispatch(e, effOpen);
    host->dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host->dispatch(e, effSetBlockSize, 0, 64);
    host->dispatch(e, effMainsChanged, 0, 1);
    window = x.Host(kWidth, kHeight);
  }
  void TearDown() override {
    if (e != nullptr && open) host->dispatch(e, effEditClose);
  }
  // True when SetUp ran to its end (not skipped, nothing failed).
  bool Started() const { return !IsSkipped() && !HasFatalFailure(); }

  // The index of the parameter called `name`, or -1.
  int ParameterIndex(const std::string& name) {
    for (int i = 0; i < e->numParams; ++i)
      if (host->text(e, effGetParamName, i) == name) return i;
    return -1;
  }
  // The editor opened in the host window, after the first idle calls.
  void Open() {
    ASSERT_EQ(host->dispatch(e, effEditOpen, 0, 0,
                             reinterpret_cast<void*>(static_cast<std::uintptr_t>(window))),
              1);
    open = true;
    Idle();
    editor = x.Children(window).at(0);
  }
  // The host's idle call: the editor reads its events and paints.
  void Idle() {
    for (int i = 0; i < 2; ++i) {
      XSync(x.get(), False);
      host->dispatch(e, effEditIdle);
    }
  }

  x11test::Connection x;
  std::unique_ptr<mvtest::VstHostDouble> host;
  AEffect* e = nullptr;
  ::Window window = 0, editor = 0;
  bool open = false;
};
