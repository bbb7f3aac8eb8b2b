// VST 2 binary interface: the effect record, events, time info, pin
// properties, opcodes and flags, as hosts and plug-ins exchange them on
// x86-64 Linux. Declared here from the published binary layout; both the
// plug-in side (AudioEffect) and the hosting side (mvhost, hosted plug-ins)
// use these declarations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {
using int32 = std::int32_t;
using intptr = std::intptr_t;
}  // namespace vst2

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// Declared ahead because the function types below take an AEffect pointer, while the record itself
// holds pointers of those types.
struct AEffect;

extern "C" {
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);
}

// Four characters packed with the first in the top byte ('VstP').
constexpr VstInt32 vstFourCC(char a, char b, char c, char d) {
  // Each character goes through unsigned char first: a negative char would otherwise sign-extend
  // and overwrite the bytes above it. Shifting as uint32 keeps a first character of 0x80 or more
  // from overflowing a signed int.
  return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// The bytes 0x56, 0x73, 0x74 and 0x50 give 0x56737450.
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');

// Host and plug-in read the same memory through this record, so the order and width of its fields
// are the contract. A field may not be added, moved or resized; the asserts below hold the
// offsets.
struct AEffect {
  VstInt32 magic;
  // One entry serves all AEffectOpcodes; what index, value, ptr and opt mean depends on the
  // opcode.
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // accumulating
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  // A set of VstAEffectFlags bits. It ends at byte 60, and four bytes of padding follow because
  // resvd1 needs 8-byte alignment.
  VstInt32 flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  // The functions above are plain C pointers that receive just the record, so the plug-in side can
  // reach its own instance through this field.
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  // Overwrites the outputs, where process adds to what they already hold.
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Pads the record from byte 136 to its full 192.
  char future[56];
};

// The 4-byte magic is followed by four bytes of padding, so the first pointer lies at 8. A build
// with 4-byte pointers would put it at 4 and stop here.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(AEffect) == 192);

// Single bits, combined with OR. Bits 6, 7, 10 and 11 have no name here, so the values do not run
// on without gaps.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum AEffectOpcodes : VstInt32 {
  // The entries below take their numbers from their position, and those numbers cross the binary
  // interface. Inserting or removing one would renumber all that follow.
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,
  effEditSleep,
  effIdentify,
  effGetChunk,
  effSetChunk,
  effProcessEvents,
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,
  effGetProgramNameIndexed,
  effCopyProgram,
  effConnectInput,
  effConnectOutput,
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,
  effGetDestinationBuffer,
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,
  effSetBypass,
  effGetEffectName,
  effGetErrorText,
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  effVendorSpecific,
  effCanDo,
  effGetTailSize,
  effIdle,
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
};
// An entry added or lost before effGetChunk shifts all four values and stops the build. Between
// the checked points the order itself must be kept by hand.
static_assert(effGetChunk == 23 && effCanDo == 51 && effGetVstVersion == 58 &&
              effEndSetProgram == 68);

// Host callback opcodes (plug-in to host).
enum AudioMasterOpcodes : VstInt32 {
  // Values are written out because the numbering has a gap: 4 is followed by 6.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterSetTime = 9,
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterGetParameterQuantization = 12,
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetPreviousPlug = 20,
  audioMasterGetNextPlug = 21,
  audioMasterWillReplaceOrAccumulate = 22,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterOfflineStart = 25,
  audioMasterOfflineRead = 26,
  audioMasterOfflineWrite = 27,
  audioMasterOfflineGetCurrentPass = 28,
  audioMasterOfflineGetCurrentMetaPass = 29,
  audioMasterSetOutputSampleRate = 30,
  audioMasterGetOutputSpeakerArrangement = 31,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterSetIcon = 36,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterOpenWindow = 39,
  audioMasterCloseWindow = 40,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
  audioMasterOpenFileSelector = 45,
  audioMasterCloseFileSelector = 46,
  audioMasterEditFile = 47,
  audioMasterGetChunkFile = 48,
  audioMasterGetInputSpeakerArrangement = 49,
};

// String limits in characters, without the terminating zero.
enum VstStringConstants : int {
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  // This and the short length below also size arrays in VstPinProperties, so changing either moves
  // the fields behind them.
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
};

// The type tells which record an event pointer really leads to: VstMidiEvent for 1,
// VstMidiSysexEvent for 6.
enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

enum VstMidiEventFlags : VstInt32 {
  kVstMidiEventIsRealtime = 1,
};

// The common head of the event records: type, byteSize, deltaFrames and flags lie at the same
// offsets in all three, so type can be read before the pointer is cast.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;  // bytes after this field
  VstInt32 deltaFrames;
  VstInt32 flags;
  // Covers the 16 bytes that VstMidiEvent uses from noteLength to reserved2.
  char data[16];
};
static_assert(sizeof(VstEvent) == 32);

struct VstMidiEvent {
  VstInt32 type;
  // Counted as in VstEvent: 32 bytes less the 8 of type and byteSize gives 24.
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // The status byte comes first. Plain char is signed on x86-64 Linux, so a note-on status of 0x90
  // reads as -112; convert to unsigned char before comparing or masking.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);

// At 48 bytes this is larger than VstEvent. Copying one as a VstEvent would stop at byte 32, just
// before sysexDump, so the type must be checked before copying.
struct VstMidiSysexEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  // Points to dumpBytes bytes outside the record. Copying the record copies the address alone, so
  // a copy that must outlive the dump needs its own bytes.
  char* sysexDump;
  VstIntPtr resvd2;
};
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstMidiSysexEvent) == 48);

// Event list: a count, a reserved word, then `numEvents` pointers. The
// declared array of two is the classic layout; real lists are longer.
struct VstEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  // A list of n events needs 16 + 8 * n bytes: five take 56, while sizeof(VstEvents) is 32 and
  // covers two.
  VstEvent* events[2];

  // The pointers as a run of `numEvents`, past the declared two.
  VstEvent** Slots() { return events; }
  // Here the slots cannot be reassigned, but the events they point to can still be changed.
  VstEvent* const* Slots() const { return events; }
};
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);

// Eight doubles fill the first 64 bytes and six 32-bit integers the next 24, which gives 88
// without padding.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  // Counted in quarter notes: at a steady tempo of 120 and 44100 Hz, sample 44100 is one second
  // in, at 2.0.
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  VstInt32 smpteFrameRate;
  VstInt32 samplesToNextClock;
  // Check the matching Valid bit before reading an optional field; without it the field's value
  // means nothing.
  VstInt32 flags;
};
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(sizeof(VstTimeInfo) == 88);

// Bits 0 to 7 describe transport and automation state, bits 8 to 15 say which fields are filled
// in. Playing with a valid position and tempo is 2 + 512 + 1024 = 1538.
enum VstTimeInfoFlags : VstInt32 {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

struct VstPinProperties {
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  // Has meaning when flags contains kVstPinUseSpeaker.
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// Answers to effGetPlugCategory (the first three of the interface's list).
enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
};

// Editor rectangle: top, left, bottom, right.
struct ERect {
  // Vertical comes before horizontal, unlike CRect: {0, 0, 600, 800} is 800 wide and 600 high.
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};
static_assert(sizeof(ERect) == 8);

// Bank and program files (fxb / fxp) tags; the files are big-endian.
constexpr VstInt32 cMagic = vstFourCC('C', 'c', 'n', 'K');
// vstFourCC puts the first letter in the top byte, so a big-endian file shows the tag in reading
// order. On x86-64 a word read straight from the file must be byte-swapped before it is compared.
constexpr VstInt32 fMagic = vstFourCC('F', 'x', 'C', 'k');
constexpr VstInt32 bankMagic = vstFourCC('F', 'x', 'B', 'k');
// The chunk forms hold the plug-in's own opaque data, where the two tags above mark plain
// parameter values.
constexpr VstInt32 chunkPresetMagic = vstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 chunkBankMagic = vstFourCC('F', 'B', 'C', 'h');
