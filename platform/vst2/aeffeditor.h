// The editor half of a VST 2 effect. The effect forwards the host's editor
// opcodes (get rectangle, open, close, idle) to the editor it was given with
// AudioEffect::setEditor. On Linux the parent handed to open() is the host's
// X11 window id as a pointer-sized integer; the editor makes its own child
// window inside it. Every call arrives on the host's GUI thread.
#pragma once

#include "platform/vst2/aeffect.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* owner = nullptr) : effect(owner) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // Points *rect at the editor's size; the rectangle stays owned by the editor.
  virtual bool getRect(ERect** rect) {
    *rect = nullptr;
    return false;
  }
  // Subclasses make their window, then call this to record the parent.
  virtual bool open(void* parent) {
    systemWindow = parent;
    return true;
  }
  // Subclasses destroy their window, then call this.
  virtual void close() { systemWindow = nullptr; }
  virtual void idle() {}

  bool isOpen() const { return systemWindow != nullptr; }
  AudioEffect* getEffect() const { return effect; }

 protected:
  AudioEffect* effect;
  void* systemWindow = nullptr;
};
