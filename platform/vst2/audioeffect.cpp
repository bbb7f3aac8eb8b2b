// The record's C entries and the dispatcher of AudioEffect and AudioEffectX.
// Each entry first recovers the object from the record and checks it, so a
// stray or foreign record is answered with 0 instead of a crash; opcode
// arguments the host gets wrong are caught here, once, before any virtual.
#include "platform/vst2/audioeffect.h"

#include <cstdint>
#include <cstring>

#include "platform/vst2/aeffeditor.h"

// The copy length comes from strnlen, so src is never read past maxLen bytes and needs no
// terminator within them. With maxLen 8, "Oscillator" becomes "Oscillat" and the terminator lands
// in dst[8], the ninth byte. A null src gives n = 0, which also skips the memcpy.
void vst_strncpy(char* dst, const char* src, std::size_t maxLen) {
  if (dst == nullptr) return;
  const std::size_t n = src != nullptr ? strnlen(src, maxLen) : 0;
  if (n > 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

extern "C" {

// The object is recovered first, so a record that fails the check gets 0 for each opcode, effClose
// included.
static VstIntPtr dispatcherEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                 void* ptr, float opt) {
  AudioEffect* fx = AudioEffect::fromAeffect(effect);
  if (fx == nullptr) return 0;
  // The dispatcher runs close() while the whole derived object still exists, and only then is the
  // object deleted. The record is a member of that object, so the host's pointer is dead once this
  // returns. The 1 is fixed, whatever an overriding dispatcher answers.
  if (opcode == effClose) {
    fx->dispatcher(opcode, index, value, ptr, opt);
    delete fx;
    return 1;
  }
  return fx->dispatcher(opcode, index, value, ptr, opt);
}

static void processEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
  AudioEffect* fx = AudioEffect::fromAeffect(effect);
  // A negative count must stop here: processReplacing casts it to size_t, where -1 would become an
  // enormous byte count for memset.
  if (fx == nullptr || frames < 0) return;
  fx->process(inputs, outputs, frames);
}

static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                  VstInt32 frames) {
  AudioEffect* fx = AudioEffect::fromAeffect(effect);
  if (fx == nullptr || frames < 0) return;
  fx->processReplacing(inputs, outputs, frames);
}

static void setParameterEntry(AEffect* effect, VstInt32 index, float value) {
  AudioEffect* fx = AudioEffect::fromAeffect(effect);
  // The bound is the record's own count, the one the host sees, which setNumParams keeps equal to
  // the numParams member. With 8 parameters, indices 0 to 7 pass and 8 is dropped.
  if (fx == nullptr || index < 0 || index >= effect->numParams) return;
  fx->setParameter(index, value);
}

static float getParameterEntry(AEffect* effect, VstInt32 index) {
  AudioEffect* fx = AudioEffect::fromAeffect(effect);
  if (fx == nullptr || index < 0 || index >= effect->numParams) return 0.0f;
  return fx->getParameter(index);
}

}  // extern "C"

// Fills the record with the static C entries, which reach a plug-in's overrides through virtual
// calls. One input, two outputs and version 1 are starting values; a derived constructor can
// change the channel counts and flags through the setters before the host gets the record.
AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 program_count, VstInt32 param_count)
    : audioMaster(host), numPrograms(program_count), numParams(param_count) {
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatcherEntry;
  cEffect.process = processEntry;
  cEffect.setParameter = setParameterEntry;
  cEffect.getParameter = getParameterEntry;
  cEffect.processReplacing = processReplacingEntry;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // Stored as an AudioEffect pointer, the same type fromAeffect casts the void pointer back to.
  // The cast is exact only while both sides name that type, even for plug-ins with several base
  // classes.
  cEffect.object = this;
  cEffect.version = 1;
}

// By now the derived parts are already destroyed, so a virtual call the editor makes on the effect
// while closing reaches the AudioEffect version, not the plug-in's override.
AudioEffect::~AudioEffect() {
  // A host may close the effect with the editor still open.
  if (editor && editor->isOpen()) editor->close();
  editor.reset();
  cEffect.magic = 0;
  cEffect.object = nullptr;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* effect) {
  // The null test must come first, since the others read through the pointer.
  if (effect == nullptr || effect->magic != kEffectMagic || effect->object == nullptr)
    return nullptr;
  auto* fx = static_cast<AudioEffect*>(effect->object);
  // A copied record carries the right magic and object pointer but sits at another address than
  // the object's own cEffect, so it is rejected here.
  return fx->getAeffect() == effect ? fx : nullptr;
}

// process accumulates into the outputs, so doing nothing is the same as adding silence.
void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processReplacing(float**, float** outputs, VstInt32 sampleFrames) {
  if (outputs == nullptr) return;
  for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
    if (outputs[c] != nullptr)
      std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(sampleFrames));
}

void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }
void AudioEffect::setProgramName(char*) {}
void AudioEffect::getProgramName(char*) {}
void AudioEffect::getParameterLabel(VstInt32, char*) {}
void AudioEffect::getParameterDisplay(VstInt32, char*) {}
void AudioEffect::getParameterName(VstInt32, char*) {}
// Answering 0 leaves the data pointer as the dispatcher set it, which is null, so the host sees no
// chunk.
VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

// The old editor is closed before reset deletes it, so its window goes while the object can still
// act. Passing the current editor again must skip the reset, because unique_ptr would delete the
// very object it goes on holding. In that case only the flag is refreshed.
void AudioEffect::setEditor(AEffEditor* newEditor) {
  if (editor && editor.get() != newEditor && editor->isOpen()) editor->close();
  if (editor.get() != newEditor) editor.reset(newEditor);
  setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::setNumPrograms(VstInt32 n) {
  numPrograms = n;
  cEffect.numPrograms = n;
}

void AudioEffect::setNumParams(VstInt32 n) {
  numParams = n;
  cEffect.numParams = n;
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
  if (state)
    cEffect.flags |= flag;
  else
    cEffect.flags &= ~flag;
}

// Hands the host the address of this effect's record, by which it can tell which effect is
// calling. Without a callback the answer is 0, which the wrappers below turn into false, null or
// an unchanged stored value.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
  if (audioMaster == nullptr) return 0;
  return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstIntPtr AudioEffect::getMasterVersion() { return callHost(audioMasterVersion); }

// The value is stored before the host is told, so a host that reads the parameter back during the
// notification gets the new one. This path bypasses setParameterEntry and its range check, so the
// caller must pass a valid index.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// A count of 0 rejects every index.
static bool validParam(VstInt32 index, VstInt32 count) { return index >= 0 && index < count; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 1;
    // The range test uses the full-width value, before the cast. On a 64-bit build 4294967297 is
    // therefore refused instead of being narrowed to program 1.
    case effSetProgram:
      // Hosts restoring a session may name a program that no longer exists.
      if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (text != nullptr) setProgramName(text);
      return 0;
    case effGetProgramName:
      if (text == nullptr) return 0;
      text[0] = '\0';
      getProgramName(text);
      return 0;
    // The three text requests share their checks. The buffer is cleared before the index is
    // tested, so a bad index, or an override that writes nothing, leaves an empty text rather than
    // the buffer's old contents.
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
      if (text == nullptr) return 0;
      text[0] = '\0';
      if (!validParam(index, cEffect.numParams)) return 0;
      if (opcode == effGetParamLabel)
        getParameterLabel(index, text);
      else if (opcode == effGetParamDisplay)
        getParameterDisplay(index, text);
      else
        getParameterName(index, text);
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value != 0)
        resume();
      else
        suspend();
      return 0;
    // The answer follows the pointer, not getRect's bool: without an editor, or with one that
    // leaves the rectangle null, the host receives a null pointer and 0.
    case effEditGetRect: {
      if (ptr == nullptr) return 0;  // some hosts ask without a place for the answer
      ERect* rect = nullptr;
      if (editor) editor->getRect(&rect);
      *static_cast<ERect**>(ptr) = rect;
      return rect != nullptr ? 1 : 0;
    }
    case effEditOpen:
      if (!editor) return 0;
      // Some hosts open the editor again without closing it first.
      if (editor->isOpen()) editor->close();
      return editor->open(ptr) ? 1 : 0;
    // The answer tells whether an editor exists, not whether this call closed it, so closing twice
    // still gives 1.
    case effEditClose:
      if (editor && editor->isOpen()) editor->close();
      return editor ? 1 : 0;
    case effEditIdle:
      // Some hosts keep sending idle after the editor closed.
      if (editor && editor->isOpen()) editor->idle();
      return editor ? 1 : 0;
    case effGetChunk:
      if (ptr == nullptr) return 0;
      *static_cast<void**>(ptr) = nullptr;
      return getChunk(static_cast<void**>(ptr), index != 0);
    // The size arrives pointer-wide but setChunk takes 32 bits; bounding it first keeps the cast
    // exact. A nonzero index selects the single program instead of the bank.
    case effSetChunk:
      if (ptr == nullptr || value < 0 || value > INT32_MAX) return 0;
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
      return 0;
  }
}

AudioEffectX::AudioEffectX(audioMasterCallback host, VstInt32 program_count, VstInt32 param_count)
    : AudioEffect(host, program_count, param_count) {}

// Handles the 2.x opcodes and passes the rest to the base dispatcher. An override in a plug-in
// should end the same way, or it loses open, close, programs and editor handling.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents:
      return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
      return validParam(index, cEffect.numParams) && canParameterBeAutomated(index) ? 1 : 0;
    // Here index is the program and value the category, the reverse of the order in which
    // getProgramNameIndexed takes them.
    case effGetProgramNameIndexed:
      if (text == nullptr) return 0;
      text[0] = '\0';
      if (index < 0 || index >= cEffect.numPrograms) return 0;
      return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effCopyProgram:
      return index >= 0 && index < cEffect.numPrograms && copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
    case effGetOutputProperties: {
      if (ptr == nullptr) return 0;
      auto* props = static_cast<VstPinProperties*>(ptr);
      return (opcode == effGetInputProperties ? getInputProperties(index, props)
                                              : getOutputProperties(index, props))
                 ? 1
                 : 0;
    }
    case effGetPlugCategory:
      return getPlugCategory();
    // Goes through the same two virtuals as the separate opcodes, block size from value and rate
    // from opt, so an override sees both routes.
    case effSetBlockSizeAndSampleRate:
      setBlockSize(static_cast<VstInt32>(value));
      setSampleRate(opt);
      return 0;
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: {
      if (text == nullptr) return 0;
      text[0] = '\0';
      bool ok = opcode == effGetEffectName     ? getEffectName(text)
                : opcode == effGetVendorString ? getVendorString(text)
                                               : getProductString(text);
      return ok ? 1 : 0;
    }
    case effGetVendorVersion:
      return getVendorVersion();
    case effCanDo:
      return text != nullptr ? canDo(text) : 0;
    case effGetTailSize:
      return getGetTailSize();
    case effIdle:
      return fxIdle();
    case effGetVstVersion:
      return getVstVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

VstInt32 AudioEffectX::processEvents(VstEvents*) { return 0; }
bool AudioEffectX::canParameterBeAutomated(VstInt32) { return true; }
bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
bool AudioEffectX::copyProgram(VstInt32) { return false; }
bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) { return false; }
bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) { return false; }
bool AudioEffectX::getEffectName(char*) { return false; }
bool AudioEffectX::getVendorString(char*) { return false; }
bool AudioEffectX::getProductString(char*) { return false; }
VstInt32 AudioEffectX::canDo(char*) { return 0; }
bool AudioEffectX::setBypass(bool) { return false; }

// Depends on isSynth having been called; other kinds of effect override this.
VstPlugCategory AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::wantEvents(VstInt32 filter) {
  return callHost(audioMasterWantMidi, 0, filter) != 0;
}

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  if (events == nullptr) return false;
  // Only an answer of exactly 1 counts as accepted, unlike the nonzero tests of the other calls.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

// Writes the field directly, so an overridden setSampleRate is not run. With no host callback the
// answer is 0 and the held rate stays, 44100 if nothing has set it.
float AudioEffectX::updateSampleRate() {
  const VstIntPtr rate = callHost(audioMasterGetSampleRate);
  if (rate > 0) sampleRate = static_cast<float>(rate);
  return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
  const VstIntPtr size = callHost(audioMasterGetBlockSize);
  // The upper bound keeps the narrowing cast from changing the size.
  if (size > 0 && size <= INT32_MAX) blockSize = static_cast<VstInt32>(size);
  return blockSize;
}

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  // The width travels in the index argument and the height in value.
  return callHost(audioMasterSizeWindow, width, height) != 0;
}
