// The built-in module table. Ids are stored in documents and kept exactly,
// with their case and blanks; old type numbers resolve the "BI<n>" ids of
// old documents. Each row names the classes its creators make; the
// creators come from class_bindings as the classes get built.
#include "registry/builtin_modules.h"

#include <string>

#include "registry/class_bindings.h"
#include "registry/module_registry.h"

namespace {

// clang-format off
constexpr builtin_module_row kLegacyRows[] = {
    {"", -1, 0x1000, 0, 0, "CUG", nullptr},  // position 0: not registered
    {"Audio Out", 1, 0x1108, 0, 0, "CUG", "ug_wave_out"},
    {"ADSR", 2, 0x1100, 32821, 32820, "CUG", "ug_adsr"},
    {"Container", 3, 0x1103, 0, 0, "CContainer", "ug_container"},
    {"IO Mod", 4, 0x1106, 0, 0, "CUG", "ug_io_mod"},
    {"Slider", 5, 0x1180, 0, 0, "Ctl_Slider", "ug_slider"},
    {"Text Entry", 6, 0x1180, 0, 0, "Ctl_Text", "ug_text_entry"},
    {"List Entry", 7, 0x1180, 0, 0, "Ctl_Combo", "ug_combobox"},
    {"MIDI Player", 8, 0x1100, 0, 0, "CUG", "ug_midi_player"},
    {"Midi to CV", 9, 0x1160, 0, 0, "CUG", "ug_midi_to_cv"},
    {"", 10, 0x1000, 0, 0, "CUG", nullptr},
    {"Level Adj", 11, 0x1100, 0, 0, "CUG", "ug_multiplier"},
    {"SV Filter", 12, 0x1100, 0, 0, "CUG", "ug_filter_sv"},
    {"VCA", 13, 0x1100, 0, 0, "CUG", "ug_vca"},
    {"Drum Trigger", 14, 0x1160, 0, 0, "CUG", "ug_drum_trigger"},
    {"Patch Select", 15, 0x1100, 0, 0, "Ctl_PatchSel", "ug_patch_sel"},
    {"MIDI In", 16, 0x1100, 0, 0, "CUG", "ug_midi_in"},
    {"Delay", 17, 0x1100, 0, 0, "CUG", "ug_delay"},
    {"MIDI Adder(obsolete)", 18, 0x1008, 0, 0, "CUG", "ug_delay"},
    {"Clipper", 19, 0x1100, 0, 0, "CUG", "ug_clipper"},
    {"Monitor", 20, 0x1180, 0, 0, "Ctl_tty", "ug_monitor"},
    {"Filter2 obsolete", 21, 0x1100, 0, 0, "CUG", "ug_filter_biquad"},
    {"Thrasher", 22, 0x1100, 0, 0, "CUG", "UThrasher"},
    {"Switch", 23, 0x1108, 0, 0, "CUG", "ug_obs_USwitch_v1"},
    {"Switch2", 24, 0x1108, 0, 0, "CUG", "ug_obs_USwitch2_v1"},
    {"Filter obs", 25, 0x1108, 0, 0, "CUG", "ug_filter_biquad"},
    {"Inverter", 26, 0x1100, 0, 0, "CUG", "ug_inverter"},
    {"Sample Player obsolete", 27, 0x1168, 0, 0, "CUG", "ug_sample_player"},
    {"Notesource", 28, 0x1008, 0, 0, "CUG", "ug_notesource"},
    {"Audio In", 29, 0x1108, 0, 0, "CUG", "ug_wave_in"},
    {"MIDI Out", 30, 0x1100, 0, 0, "CUG", "ug_midi_out"},
    {"Controllers", 31, 0x1100, 0, 0, "CUG", "ug_midi_controllers"},
    {"VoiceMonitor", 32, 0x1108, 0, 0, "CUG", "ug_voice_monitor"},
    {"Button", 33, 0x1188, 0, 0, "Ctl_PushButton", "ug_obs_UPushButton"},
    {"Z-Filter obsolete", 34, 0x1100, 0, 0, "CUG", "ug_switch"},
    {"Panel Group", 35, 0x1080, 0, 0, "CPanelBox2", nullptr},
    {"X-Mix", 36, 0x1100, 0, 0, "CUG", "ug_cross_fade"},
    {"Pan", 37, 0x1100, 0, 0, "CUG", "ug_pan"},
    {"Switch (1->Many)", 38, 0x1100, 0, 0, "CSwitch", "ug_switch"},
    {"Switch (Many->1)", 39, 0x1100, 0, 0, "CSwitch", "ug_switch2"},
    {"VST Plugin", 40, 0x1108, 0, 0, "Ctl_VST_Plugin", "ug_vst_plugin"},
    {"Peak Follower", 41, 0x1100, 0, 0, "CUG", "ug_peak_det"},
    {"Line", 42, 0x1108, 0, 0, "CUG", nullptr},
    {"Group", 43, 0x1088, 0, 0, "CUG", nullptr},
    {"Step Sequencer", 44, 0x1180, 0, 0, "CStepSeq2", "ug_step_sequencer"},
    {"***", -1, 0, 0, 0, nullptr, nullptr},  // end of the table
};

// Rows carry no position meaning here, unlike the legacy table: the second column alone gives the
// old type number, and -1 marks a row that has none. Those numbers stay clear of the legacy
// positions 1 to 44, as they are 0 (Oscillator) or 46 and up, and a new row has to keep them
// distinct. A null last column, as in "Bool Splitter", means no DSP object. Two rows may name the
// same class: "Ring Modulator" uses ug_multiplier, as the legacy "Level Adj" does.
constexpr builtin_module_row kFullRows[] = {
    {"1 KHz Tone", 80, 0x1100, 480, 32829, "CUG", "ug_test_tone"},
    {"1 Pole HP", 101, 0x1100, 501, 301, "CUG", "ug_filter_1pole_hp"},
    {"1 Pole LP", 58, 0x1100, 458, 301, "CUG", "ug_filter_1pole"},
    {"8 Stage Env", 50, 0x1100, 450, 32829, "CUG", "ug_8_stage"},
    {"All Pass", 67, 0x1100, 467, 301, "CUG", "ug_filter_allpass"},
    {"AND Gate", 52, 0x1100, 452, 325, "CUG", "ug_logic_AND"},
    {"Binary Counter", 82, 0x1100, 482, 325, "CUG", "ug_logic_Bin_Count"},
    {"Bool Splitter", -1, 0x1100, 137, 131, "ui_bool_splitter", nullptr},
    {"Bools to List", -1, 0x1100, 133, 131, "ui_bools_to_enum", nullptr},
    {"Ceil", 112, 0x1100, 512, 312, "CUG", "ug_math_ceil"},
    {"Comparator", 98, 0x1100, 498, 303, "CUG", "ug_comparator"},
    {"Control Group", 120, 0x1088, 520, 32829, "control_group_ob", nullptr},
    {"Control Plugs", 121, 0x1100, 521, 32829, "CControlPlugs", "ug_control_plugs"},
    {"Decade Counter", 83, 0x1100, 483, 32829, "CUG", "ug_logic_decade"},
    {"Delay2", 117, 0x1100, 517, 317, "CUG", "ug_delay2"},
    {"Denormal Cleaner", 104, 0x1100, 504, 324, "CUG", "ug_denormal_stop"},
    {"Denormal Detector", 105, 0x1100, 505, 324, "CUG", "ug_denormal_detect"},
    {"Divide", 107, 0x1100, 507, 312, "CUG", "ug_math_div"},
    {"Drum Sequencer", 46, 0x1180, 446, 292, "CDrumSeq", "ug_step_sequencer"},
    {"Feedback Delay", 124, 0x1100, 524, 324, "CFeedbackDelay", "ug_feedback_delay"},
    {"Fixed Values", 62, 0x1100, 462, 32828, "CUG", "ug_fixed_values"},
    {"Float Adder", 71, 0x1008, 474, 32829, "CUG", "ug_adder"},
    {"Float To Bool", -1, 0x1100, 132, 131, "ui_float_to_bool", nullptr},
    {"Floor", 111, 0x1100, 511, 312, "CUG", "ug_math_floor"},
    {"Freq Analyser", 68, 0x1180, 468, 32828, "Ctl_FreqAn", "ug_freq_anal"},
    {"Freq Response Test", 59, 0x1100, 459, 32829, "Ctl_FreqResp", "UFreqResp"},
    {"GenProg", 78, 0x1100, 478, 32829, "Ctl_GenProg", "ug_genprog"},
    {"GenProg Trigger", 79, 0x1100, 479, 32829, "CUG", "ug_genprog_trigger"},
    {"Image", -1, 0x1180, 32826, 131, "control_ob_bitmap", nullptr},
    {"Image to Frame", -1, 0x1100, 136, 131, "ui_bitmap_frame", nullptr},
    {"Increment", -1, 0x1100, 32837, 32829, "ui_incrementor", nullptr},
    {"Increment2", -1, 0x1100, 191, 131, "ui_incrementor2", nullptr},
    {"Int to List", -1, 0x1100, 135, 131, "ui_int_to_list", nullptr},
    {"Joystick Image", -1, 0x1180, 32834, 131, "control_ob_bitmap_joystick", nullptr},
    {"KeyBoard", 64, 0x1180, 464, 32828, "Ctl_Keyboard2", "ug_midi_keyboard"},
    {"LED Indicator", 49, 0x1180, 449, 32828, "Ctl_LED", "ug_led"},
    {"List Entry2", -1, 0x1180, 32839, 131, "control_ob_list", nullptr},
    {"List To Bools", -1, 0x1100, 130, 131, "ui_enum_to_bools", nullptr},
    {"MIDI Adder2", 74, 0x1008, 474, 32829, "CUG", "ug_adder_midi"},
    {"MIDI Automator", 90, 0x1140, 490, 292, "CMidiAutomator", "ug_midi_automator"},
    {"MIDI Automator Output", 91, 0x1008, 491, 32829, "CUG", "ug_midi_automator_out"},
    {"MIDI Filter", 92, 0x1100, 492, 292, "CUG", "ug_midi_filter"},
    {"MIDI Monitor", 77, 0x1180, 477, 292, "Ctl_tty", "ug_midi_monitor"},
    {"MIDI Recorder", 81, 0x1100, 481, 32829, "CUG", "ug_midi_recorder"},
    {"Monostable", 89, 0x1100, 489, 325, "CUG", "ug_monostable"},
    {"Moog Filter", 48, 0x1100, 448, 301, "CUG", "ug_filter_biquad"},
    {"Multiply", 106, 0x1100, 506, 312, "CUG", "ug_math_mult"},
    {"Multistage Env", 96, 0x1180, 496, 32829, "Ctl_Env_Edit", "ug_envelope_ms"},
    {"NAND Gate", 55, 0x1100, 455, 325, "CUG", "ug_logic_NAND"},
    {"NOR Gate", 57, 0x1100, 357, 325, "CUG", "ug_logic_NOR"},
    {"NOT Gate", 56, 0x1100, 456, 325, "CUG", "ug_logic_not"},
    {"OR Gate", 53, 0x1100, 453, 325, "CUG", "ug_logic_OR"},
    {"OS Command", 110, 0x1100, 510, 324, "CUG", "ug_system_command"},
    {"Oscillator", 0, 0x1100, 32819, 32820, "CUG", "ug_oscillator2"},
    {"Paged Group", -1, 0x1180, 32840, 32829, "CTabBox", nullptr},
    {"Parametric EQ", 109, 0x1100, 509, 32829, "CUG", "ug_filter_eq_parametric"},
    {"Patch Mem - Text in", -1, 0x1100, 138, 131, "ui_param_text_in", "ug_param_text_in"},
    {"Patch Parameter - Level Out", -1, 0x1100, 32833, 32829, "ui_param_float_out", "ug_param_float_out"},
    {"Peak Meter", 60, 0x1180, 460, 32828, "Ctl_PeakMeter", "ug_peak_meter"},
    {"Phase Dist Osc", 87, 0x1100, 32822, 32820, "CUG", "ug_oscillator_pd"},
    {"Plugin", 113, 0x1100, 513, 32829, "CUG", "ug_plugin"},
    {"Quantiser", 103, 0x1100, 503, 303, "CUG", "ug_quantiser"},
    {"random", -1, 0x1100, 148, 324, "CUG", "ug_random"},
    {"Rectifier", 51, 0x1100, 451, 303, "CUG", "ug_rectifier"},
    {"Ring Modulator", 61, 0x1100, 461, 317, "CUG", "ug_multiplier"},
    {"Sample and Hold", 65, 0x1100, 465, 303, "CUG", "ug_sample_hold"},
    {"Shift Register", 85, 0x1100, 485, 325, "CUG", "ug_logic_shift"},
    {"Sound In", 116, 0x1100, 516, 323, "CUG", "ug_soundcard_in"},
    {"Sound Out", 115, 0x1100, 515, 323, "CUG", "ug_soundcard_out"},
    {"Soundfont Oscillator", 114, 0x1180, 514, 32820, "Cosc_sf", "ug_osc_sf"},
    {"Soundfont Player", 86, 0x11E0, 486, 292, "Ctl_SamplePlay2", "ug_sample_player2"},
    {"Spring", -1, 0x1100, 32835, 131, "ui_spring", nullptr},
    {"Step Counter", 93, 0x1100, 493, 32829, "CUG", "ug_logic_counter"},
    {"Step Counter2", 125, 0x1100, 525, 325, "CUG", "ug_logic_counter2"},
    {"Sub Panel", 102, 0x1080, 502, 32828, "CPortal", nullptr},
    {"Subtract", 108, 0x1100, 508, 312, "CUG", "ug_math_sub"},
    {"System Command2", -1, 0x1100, 134, 131, "ui_system_command", nullptr},
    {"Text Entry2", -1, 0x1180, 32838, 131, "control_ob_text", nullptr},
    {"Text To Float", -1, 0x1100, 32841, 131, "ui_text_to_float", nullptr},
    {"Tinted Image", -1, 0x1180, 32827, 131, "control_ob_bitmap_tinted", nullptr},
    {"Trigger to MIDI", 126, 0x1100, 484, 292, "CUG", "ug_cv_midi"},
    {"Voice Combiner", 118, 0x1100, 518, 324, "CUG", "ug_voice_combiner"},
    {"Volt Meter", 100, 0x1180, 500, 32828, "Ctl_VoltMeter", "ug_volt_meter"},
    {"Voltage To List", 99, 0x1100, 499, 299, "CUG", "ug_voltage_to_enum"},
    {"VST Input", 94, 0x1008, 494, 32829, "CUG", "ug_vst_in"},
    {"VST Output", 95, 0x1008, 495, 32829, "CUG", "ug_vst_out"},
    {"Wave Player", 122, 0x1100, 522, 323, "CUG", "ug_wave_player"},
    {"Wave Recorder", 123, 0x1100, 523, 323, "CUG", "ug_wave_recorder"},
    {"WaveShaper", 47, 0x1180, 447, 303, "Ctl_WaveShape", "ug_wave_shaper"},
    {"WaveShaper2", 76, 0x1180, 476, 303, "Ctl_WaveShape2", "ug_wave_shaper2"},
    {"XOR Gate", 54, 0x1100, 454, 325, "CUG", "ug_logic_XOR"},
};

// Each pin row gives name, direction, data type, default text, list text and flags. Counted from
// zero, the "2" of Smoothing picks "Smooth (30ms)" from its list. None of these pins carries
// IO_GUI_PLUG, which fits a row whose document class is the generic CUG and whose work lies in the
// DSP class.
constexpr pin_registration kPins_FloatToVolts[] = {
    {u"Smoothing", DR_IN, DT_ENUM, u"2", u"None,Fast (4 samp),Smooth (30ms)", 0},
    {u"Float In", DR_IN, DT_FLOAT, u"", u"", 0},
    {u"Volts Out", DR_OUT, DT_FSAMPLE, u"", u"", 0},
};

// The IO_GUI_PLUG flag splits the module in two: Name and Value belong to the GUI side, while List
// Out has no flag and is left to the DSP class. IO_PARAMETER on Value marks the one pin that holds
// the patch value.
constexpr pin_registration kPins_PatchMemListIn2[] = {
    {u"Name", DR_IN, DT_TEXT, u"", u"", IO_GUI_PLUG},
    {u"Value", DR_IN, DT_ENUM, u"", u"", IO_PARAMETER | IO_GUI_PLUG},
    {u"List Out", DR_OUT, DT_ENUM, u"", u"", 0},
};

// Same split as in the list version above: five GUI pins, and only Value Out (index 5) without
// IO_GUI_PLUG. Of the three range and position pins, only Max Value is given a default text, "10".
constexpr pin_registration kPins_PatchMemFloatIn[] = {
    {u"Name", DR_IN, DT_TEXT, u"", u"", IO_GUI_PLUG},
    {u"Value", DR_IN, DT_FLOAT, u"", u"", IO_PARAMETER | IO_GUI_PLUG},
    {u"Animation Position", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Min Value", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Max Value", DR_IN, DT_FLOAT, u"10", u"", IO_GUI_PLUG},
    {u"Value Out", DR_OUT, DT_FLOAT, u"", u"", 0},
};

// Volts In is the only pin in these tables flagged IO_NO_VOICE. The two enum pins number their
// lists differently. Response has plain items, so counted from zero its "4" is "Volts DC (Fast)".
// Update Rate writes its values out, so its "10" matches the item "10 Hz=10" by value and not by
// place; the list has just five items.
constexpr pin_registration kPins_VoltsToFloat[] = {
    {u"Volts In", DR_IN, DT_FSAMPLE, u"", u"None,Fast (4 samp),Smooth (30ms)", IO_NO_VOICE},
    {u"Response", DR_IN, DT_ENUM, u"4", u"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0},
    {u"Update Rate", DR_IN, DT_ENUM, u"10", u"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0},
    {u"Float Out", DR_OUT, DT_FLOAT, u"", u"", 0},
};

// Both pins are GUI pins, the output included, which matches the null DSP class in this module's
// record row.
constexpr pin_registration kPins_UiAnimationScaleDb[] = {
    {u"Animation Position", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Db", DR_OUT, DT_FLOAT, u"", u"", IO_GUI_PLUG},
};

// A GUI-only module like the one above: a DSP class could not serve it without at least one pin
// that lacks IO_GUI_PLUG.
constexpr pin_registration kPins_UiFloatScaler[] = {
    {u"Value In", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Multiply by", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Add", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Value Out", DR_OUT, DT_FLOAT, u"", u"", IO_GUI_PLUG},
};

// Has the same three names, directions and types as kPins_PatchMemListIn2, but here List Out is a
// GUI pin too and Value lacks IO_PARAMETER. Its record row accordingly names no DSP class, so the
// two arrays can't be merged.
constexpr pin_registration kPins_PatchMemListIn_B[] = {
    {u"Name", DR_IN, DT_TEXT, u"", u"", IO_GUI_PLUG},
    {u"Value", DR_IN, DT_ENUM, u"", u"", IO_GUI_PLUG},
    {u"List Out", DR_OUT, DT_ENUM, u"", u"", IO_GUI_PLUG},
};

// The patch value takes two pins here, both flagged IO_PARAMETER2: Value on the GUI side and the
// hidden output P on the DSP side. P and Value In are the only pins without IO_GUI_PLUG, and they
// sit at index 2 and 3. The next array keeps them at the same places, and both modules name the
// DSP class ug_param_float_out2, so move these pins in both arrays or in neither.
constexpr pin_registration kPins_PatchMemFloatOut[] = {
    {u"Name", DR_IN, DT_TEXT, u"", u"", IO_GUI_PLUG},
    {u"Value", DR_IN, DT_FLOAT, u"", u"", IO_PARAMETER2 | IO_GUI_PLUG},
    {u"P", DR_OUT, DT_FLOAT, u"", u"", IO_PARAMETER2 | IO_HIDDEN},
    {u"Value In", DR_IN, DT_FLOAT, u"", u"", 0},
    {u"Animation Position", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Min Value", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"Max Value", DR_IN, DT_FLOAT, u"", u"", IO_GUI_PLUG},
};

// The GUI half of the parameter pair is the hidden pin V, placed last, while Value Out offers a
// value to other GUI pins. P and Value In stay at index 2 and 3 as in kPins_PatchMemFloatOut,
// since the same DSP class serves both layouts.
constexpr pin_registration kPins_PatchMemFloatOutB[] = {
    {u"Name", DR_IN, DT_TEXT, u"", u"", IO_GUI_PLUG},
    {u"Value Out", DR_OUT, DT_FLOAT, u"", u"", IO_GUI_PLUG},
    {u"P", DR_OUT, DT_FLOAT, u"", u"", IO_PARAMETER2 | IO_HIDDEN},
    {u"Value In", DR_IN, DT_FLOAT, u"", u"", 0},
    {u"V", DR_IN, DT_FLOAT, u"", u"", IO_PARAMETER2 | IO_GUI_PLUG | IO_HIDDEN},
};

// The last number of each row is the pin count, written by hand. It must follow the array: with 7
// left in place after adding an eighth pin to kPins_PatchMemFloatOut, the new pin would not be
// registered, and a count above the array's size would lead to reads past its end. The flags lack
// the 0x1000 bit that the module rows of the other two tables carry. Old type numbers are all -1,
// because the registration record built from these rows has no place for one.
constexpr builtin_record_row kRecordRows[] = {
    {{"FloatToVolts", -1, 0x100, 141, 299, "CUG", "ug_float_to_volts"}, kPins_FloatToVolts, 3},
    {{"PatchMemListIn2", -1, 0x100, 139, 131, "ui_param_enum_in2", "ug_param_enum_in2"}, kPins_PatchMemListIn2, 3},
    {{"PatchMemFloatIn", -1, 0x100, 140, 131, "ui_param_float_in2", "ug_param_float_in2"}, kPins_PatchMemFloatIn, 6},
    {{"VoltsToFloat", -1, 0x100, 142, 299, "CUG", "ug_volts_to_float"}, kPins_VoltsToFloat, 4},
    {{"UiAnimationScaleDb", -1, 0x100, 147, 131, "ui_animation_scaler_db", nullptr}, kPins_UiAnimationScaleDb, 2},
    {{"UiFloatScaler", -1, 0x100, 145, 131, "ui_float_scaler", nullptr}, kPins_UiFloatScaler, 4},
    {{"PatchMemListIn_B", -1, 0x100, 196, 131, "ui_param_enum_in_B", nullptr}, kPins_PatchMemListIn_B, 3},
    {{"PatchMemFloatOut", -1, 0x100, 143, 131, "ui_param_float_out2", "ug_param_float_out2"}, kPins_PatchMemFloatOut, 7},
    {{"PatchMemFloatOutB", -1, 0x100, 146, 131, "ui_param_float_out_b", "ug_param_float_out2"}, kPins_PatchMemFloatOutB, 5},
};
// clang-format on

// The document creator of a row whose document class is not built yet:
// creating such a module by id answers null rather than a wrong class.
CDocOb* DocClassNotBuiltYet(Module_Info*) { return nullptr; }

// Never answers null, so a row can be registered whether or not its document class is bound. The
// lookup happens at registration and the resulting function pointer is stored, so a class bound
// later is not picked up by rows already registered.
DocObjectCreator DocCreatorOf(const builtin_module_row& row) {
  // The class name must not be null, as a string_view can't be built from a null pointer. Only the
  // end row "***" has a null here, and the registration loop stops before reaching it.
  const std::string_view name = row.doc_class;
  // The generic class is answered directly, without a lookup, so "CUG" rows don't depend on the
  // class bindings.
  if (name == "CUG") return &CreateGenericDocObject;
  const DocObjectCreator creator = FindDocClass(name);
  // With no binding found, the module still gets its registry entry, and only the attempt to
  // create its document object yields null.
  return creator ? creator : &DocClassNotBuiltYet;
}

// Unlike the document side, a missing DSP class has no substitute function: a null creator is a
// normal result for GUI-only and structural rows such as "Panel Group" or "Sub Panel".
DspObjectCreator DspCreatorOf(const builtin_module_row& row) {
  // The null test comes first because such rows have no name to look up; for the others the answer
  // of FindDspClass is passed on unchanged.
  return row.dsp_class ? FindDspClass(row.dsp_class) : nullptr;
}

// The old type number is a parameter of its own because the two tables supply it differently: the
// legacy table by row position, the full table by column.
void RegisterFull(Module_Registry& registry, const builtin_module_row& row, int old_type_number) {
  // These rows hold no pin list, so kAtFirstUse puts off finding the pins until the type is
  // needed, which spares creating objects of every type at start. Nothing here keeps or frees the
  // new Module_Info; it is in the registry's hands after this call.
  registry.RegisterModule(new Module_Info(row.id, std::string(), row.name_string_id,
                                          row.group_string_id, DocCreatorOf(row), DspCreatorOf(row),
                                          row.flags, old_type_number, PinQuery::kAtFirstUse));
}

}  // namespace

// The span covers the whole array, 46 entries, including the unregistered row at position 0 and
// the "***" end row with its null class names. A caller that walks it has to skip both.
std::span<const builtin_module_row> LegacyModuleRows() { return kLegacyRows; }
// This table has no end row, so every entry is a real module and a plain range loop is enough.
std::span<const builtin_module_row> FullModuleRows() { return kFullRows; }
// The rows point at the constant pin arrays above, which live as long as the program, so the span
// and its pin pointers stay valid.
std::span<const builtin_record_row> RecordModuleRows() { return kRecordRows; }

// The table index becomes the old type number, so row order is part of the document format: "ADSR"
// at index 2 is what an old "BI2" refers to. Inserting or removing a row in the middle would shift
// every later number, and old documents would then open with the wrong modules.
void RegisterLegacyModules(Module_Registry& registry) {
  // Starts at 1 to pass over the unused row 0 and ends at index 45, the "***" row, after
  // registering 1 to 44. The id is compared by content through string_view. That row is the only
  // bound of the loop; without it the index would run past the array.
  for (int position = 1; std::string_view(kLegacyRows[position].id) != "***"; ++position)
    RegisterFull(registry, kLegacyRows[position], position);
}

// Handles the two newer tables only; the legacy rows need their own call to RegisterLegacyModules.
void RegisterBuiltinModules(Module_Registry& registry) {
  // Passes the number from the column, -1 included, since the place of a row in this table means
  // nothing.
  for (const auto& row : kFullRows) RegisterFull(registry, row, row.old_type_number);
  for (const auto& rec : kRecordRows) {
    // The fields are filled by position, so their order must match module_registration. The name
    // and group string ids stand side by side as plain numbers, and swapping them would still
    // compile.
    const module_registration record{0,
                                     rec.type.id,
                                     rec.type.name_string_id,
                                     rec.type.group_string_id,
                                     DocCreatorOf(rec.type),
                                     DspCreatorOf(rec.type),
                                     rec.type.flags,
                                     rec.pins,
                                     rec.pin_count};
    // The record lives only for this pass of the loop, so its address is of no use after the call;
    // the id text and pin array it points to are constants and remain. Pins are handed over here,
    // so these types need no later pin query like the one RegisterFull asks for.
    registry.RegisterStatic(record);
  }
}
