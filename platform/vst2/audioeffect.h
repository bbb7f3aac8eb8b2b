// Plug-in side of the VST 2 interface. AudioEffect owns the effect record a
// host sees; the record's C entries recover the object from it and turn
// dispatcher, process and parameter calls into virtual calls. AudioEffectX
// adds the 2.x opcodes and the calls an effect makes to its host.
//
// Threads: dispatcher calls arrive on the host's GUI thread; process,
// processReplacing, processEvents and usually setParameter on its audio
// thread. The base classes keep no state that both threads write.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/vst2/aeffect.h"

class AEffEditor;

// Copies at most maxLen characters of src into dst and always terminates it;
// dst must hold maxLen + 1 bytes. A null src gives an empty text.
void vst_strncpy(char* dst, const char* src, std::size_t maxLen);

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback host, VstInt32 program_count, VstInt32 param_count);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect; }
  // The object behind a record, or null when the record is not a live one of ours.
  static AudioEffect* fromAeffect(AEffect* effect);

  // Maps an opcode to the virtuals below; unknown opcodes answer 0.
  // effClose calls close(); the record's C entry then deletes the object.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt);

  // Audio thread. process adds to the outputs, processReplacing overwrites them
  // (the default writes silence).
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
  // Indices reaching these are within 0..numParams-1 of the record.
  virtual void setParameter(VstInt32 index, float value);
  virtual float getParameter(VstInt32 index);

  virtual void open() {}
  virtual void close() {}
  // Programs reaching setProgram are within 0..numPrograms-1 of the record.
  virtual void setProgram(VstInt32 program) { curProgram = program; }
  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgramName(char* name);
  // Text buffers arrive cleared; write at most the interface's limit with vst_strncpy.
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);
  // Points *data at the chunk (owned by the effect, valid until the next call)
  // and answers its size; isPreset selects the current program instead of the bank.
  virtual VstInt32 getChunk(void** data, bool isPreset);
  // Answers nonzero when the chunk was accepted.
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(VstInt32 size) { blockSize = size; }
  virtual void suspend() {}
  virtual void resume() {}

  // Record fields and flags, set by the constructor of a plug-in.
  void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
  void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
  void setInitialDelay(VstInt32 samples) { cEffect.initialDelay = samples; }
  // Set the counts in the record and in the fields below alike; the record's
  // counts bound every index that reaches the virtuals.
  void setNumPrograms(VstInt32 n);
  void setNumParams(VstInt32 n);
  void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
  void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
  void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
  void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }

  // Takes ownership of the editor (deleting the previous one) and sets or
  // clears effFlagsHasEditor; null removes the editor.
  void setEditor(AEffEditor* newEditor);
  AEffEditor* getEditor() const { return editor.get(); }

  float getSampleRate() const { return sampleRate; }
  VstInt32 getBlockSize() const { return blockSize; }

  // Calls to the host; each answers 0 when the host gave no callback.
  VstIntPtr getMasterVersion();
  // setParameter, then tells the host (audioMasterAutomate).
  virtual void setParameterAutomated(VstInt32 index, float value);

 protected:
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  void setFlag(VstInt32 flag, bool state);

  AEffect cEffect{};
  audioMasterCallback audioMaster;
  float sampleRate = 44100.0f;
  VstInt32 blockSize = 1024;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 curProgram = 0;

 private:
  std::unique_ptr<AEffEditor> editor;
};

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback host, VstInt32 program_count, VstInt32 param_count);

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) override;

  // Audio thread; the list stays valid until the next process call. Answers
  // nonzero when the events were taken.
  virtual VstInt32 processEvents(VstEvents* events);
  virtual bool canParameterBeAutomated(VstInt32 index);
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
  virtual bool copyProgram(VstInt32 destination);
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
  virtual bool getEffectName(char* name);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual VstInt32 getVendorVersion() { return 0; }
  // 1 yes, -1 no, 0 don't know.
  virtual VstInt32 canDo(char* text);
  virtual VstInt32 getVstVersion() { return 2400; }
  virtual VstInt32 fxIdle() { return 0; }
  // effVendorSpecific: a plug-in's own requests; 0 for those it does not know.
  virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/,
                                   float /*opt*/) {
    return 0;
  }
  virtual VstPlugCategory getPlugCategory();
  // Samples of sound after the input stops; 0 lets the host decide.
  virtual VstInt32 getGetTailSize() { return 0; }
  virtual bool setBypass(bool state);

  void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
  void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

  // Calls to the host.
  bool wantEvents(VstInt32 filter = 1);
  bool needIdle();
  bool sendVstEventsToHost(VstEvents* events);
  bool updateDisplay();
  // Null when the host has no time information.
  VstTimeInfo* getTimeInfo(VstInt32 filter);
  // Ask the host and keep a positive answer; answer the value now held.
  float updateSampleRate();
  VstInt32 updateBlockSize();
  bool beginEdit(VstInt32 index);
  bool endEdit(VstInt32 index);
  bool sizeWindow(VstInt32 width, VstInt32 height);
};
