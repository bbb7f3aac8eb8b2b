// Creator bindings of the module classes that exist. Built-in DSP creators
// ignore the type; document creators pass it to the constructor.
#include "shell/class_catalog.h"

#include <cstddef>

#include "document/container.h"
#include "document/control.h"
#include "document/modules/analysis_displays.h"
#include "document/modules/console_control.h"
#include "document/modules/control_plugs.h"
#include "document/modules/env_edit.h"
#include "document/modules/feedback_delay.h"
#include "document/modules/keyboard_control.h"
#include "document/modules/level_out.h"
#include "document/modules/meter_controls.h"
#include "document/modules/midi_automator.h"
#include "document/modules/panel_controls.h"
#include "document/modules/patch_select.h"
#include "document/modules/pattern_sequencer.h"
#include "document/modules/plugin_module.h"
#include "document/modules/soundfont_control.h"
#include "document/modules/ui_param_modules.h"
#include "document/modules/vst_plugin.h"
#include "document/modules/wave_shape_edit.h"
#include "document/modules/widget_modules.h"
#include "document/panel_layout.h"
#include "engine/ug_container.h"
#include "gui/controls/gui_modules/ui_modules.h"
#include "modules/control/analysis/ug_freq_anal.h"
#include "modules/control/analysis/ug_genprog.h"
#include "modules/control/analysis/ug_level_out.h"
#include "modules/control/analysis/ug_meters.h"
#include "modules/control/analysis/ug_monitor.h"
#include "modules/control/legacy/ug_obsolete.h"
#include "modules/control/legacy/ug_test_modules.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/control/math_logic/ug_logic.h"
#include "modules/control/math_logic/ug_logic_complex.h"
#include "modules/control/math_logic/ug_math.h"
#include "modules/control/math_logic/ug_shapers.h"
#include "modules/control/math_logic/ug_wave_shaper.h"
#include "modules/control/midi/ug_drum_trigger.h"
#include "modules/control/midi/ug_midi_automator.h"
#include "modules/control/midi/ug_midi_conversion.h"
#include "modules/control/midi/ug_midi_device.h"
#include "modules/control/midi/ug_midi_to_cv.h"
#include "modules/control/midi/ug_notesource.h"
#include "modules/control/panel/ug_control_plugs.h"
#include "modules/control/panel/ug_panel_controls.h"
#include "modules/control/panel/ug_param_modules.h"
#include "modules/control/panel/ug_patch_sel.h"
#include "modules/control/sequencers/ug_midi_player.h"
#include "modules/control/sequencers/ug_midi_recorder.h"
#include "modules/control/sequencers/ug_step_sequencer.h"
#include "modules/control/switches/ug_pan.h"
#include "modules/control/switches/ug_switch.h"
#include "modules/control/switches/ug_vca.h"
#include "modules/control/utility/ug_system_command.h"
#include "modules/control/utility/ug_utility.h"
#include "modules/control/utility/ug_value_modules.h"
#include "modules/sources/delays/ug_delay.h"
#include "modules/sources/delays/ug_feedback_delay.h"
#include "modules/sources/envelopes/ug_envelope.h"
#include "modules/sources/envelopes/ug_envelope_ms.h"
#include "modules/sources/filters/ug_filter_1pole.h"
#include "modules/sources/filters/ug_filter_allpass.h"
#include "modules/sources/filters/ug_filter_biquad.h"
#include "modules/sources/filters/ug_filter_eq.h"
#include "modules/sources/filters/ug_filter_sv.h"
#include "modules/sources/io/ug_soundcard.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "modules/sources/io/ug_vst_io.h"
#include "modules/sources/oscillators/ug_oscillator2.h"
#include "modules/sources/oscillators/ug_oscillator_pd.h"
#include "modules/sources/oscillators/ug_test_tone.h"
#include "modules/sources/samples/ug_osc_sf.h"
#include "modules/sources/samples/ug_sample_player2.h"
#include "modules/sources/samples/ug_wave_in.h"
#include "modules/sources/samples/ug_wave_out.h"
#include "registry/addons/ug_plugin.h"
#include "registry/vst_hosting/ug_vst_plugin.h"

namespace {

// Pairs a class name with the function that builds the class. The creator type is a parameter
// because the two tables hold functions with different return types, ug_base* and CDocOb*, yet
// share this row and the helpers below. It has to stay a plain aggregate of constant values, since
// the tables are constexpr and fill their rows with braces.
template <class Creator>
struct class_binding {
  // The lookup key. In the tables it views a string literal, which lives as long as the program,
  // so a row owns no memory and needs no cleanup.
  std::string_view name;
  // Address of a function that makes a new object on each call. It must be a constant expression,
  // or the constexpr table holding it would not compile.
  Creator create;
};

// Looks a name up by walking the table from the front and returns the creator without calling it.
// The array is taken by reference so that N is deduced from it, and the loop's bound follows the
// table when rows are added or removed. A name without a row gives null, so a caller has to test
// the result before calling through it.
template <class Creator, size_t N>
Creator Find(const class_binding<Creator> (&table)[N], std::string_view name) {
  // The cost grows with the number of rows, and the scan does not use the name order. The result
  // would be the same in any order, because the checks below allow each name only once per table.
  for (const auto& entry : table) {
    // The comparison covers length and bytes, so neither a prefix nor another letter case matches:
    // "ug_delay" passes over "ug_delay2", and "ug_logic_and" does not find the row "ug_logic_AND".
    if (entry.name == name) return entry.create;
  }
  // There is no default creator to fall back on. This line also requires Creator to be a type that
  // can be made from nullptr, as a function pointer can.
  return nullptr;
}

// Tells whether the names rise strictly from row to row. Comparing neighbours is enough, because
// if each name is less than the next one, the first is less than the last as well. It is constexpr
// so that the static_asserts after the tables can run it during compilation, at no cost at run
// time.
template <class Creator, size_t N>
constexpr bool IsInNameOrder(const class_binding<Creator> (&table)[N]) {
  // Starts at 1 because each step looks back at row i - 1; a table of one row passes without a
  // comparison. Testing for "not less" instead of "greater" makes two equal names fail too, so a
  // class listed twice is caught along with one in the wrong place.
  for (size_t i = 1; i < N; ++i)
    if (!(table[i - 1].name < table[i].name)) return false;
  // Reached only when each neighbouring pair was in rising order, which also proves that no name
  // occurs twice in the table.
  return true;
}

// Creator for a DSP class with a default constructor. The parameter has no name because it is not
// used, but it must stay: it gives the instantiations the one signature that DspObjectCreator rows
// share. T has to derive from ug_base, otherwise the return does not compile.
template <class T>
ug_base* MakeDsp(Module_Info*) {
  // Each call allocates a fresh object and keeps no pointer to it, so the caller receives the only
  // one and with it the ownership.
  return new T();
}

// Creator for a document class whose constructor takes the module type. T has to derive from
// CDocOb and accept a Module_Info*; a class that needs further steps after construction gets a
// function of its own, as CContainer does.
template <class T>
CDocOb* MakeDoc(Module_Info* type) {
  // The type goes to the constructor just as it came in, with no null test here. What a class does
  // with it is up to its constructor. The new object belongs to the caller.
  return new T(type);
}

// A new sub-patch comes with its I/O module.
CDocOb* MakeContainer(Module_Info* type) {
  // The pointer keeps its concrete type here, because the next call is made on CContainer and not
  // through the CDocOb pointer that the function returns.
  auto* container = new CContainer(type);
  // This step is the reason the container has its own creator. A row with MakeDoc<CContainer>
  // would compile just as well, but the sub-patch would then be handed out without this call
  // having been made.
  container->GetOrCreateIOModule();
  // Converts to CDocOb* on return, so the function has the same signature as the MakeDoc
  // instantiations and fits into the same table. The caller takes ownership of the container.
  return container;
}

}  // namespace

// One line per class, in name order (byte order; checked below).
constexpr class_binding<DspObjectCreator> kDspClasses[] = {
    {"UFreqResp", &MakeDsp<UFreqResp>},
    {"UThrasher", &MakeDsp<UThrasher>},
    {"ug_8_stage", &MakeDsp<ug_8_stage>},
    {"ug_adder", &MakeDsp<ug_adder>},
    {"ug_adder_midi", &MakeDsp<ug_adder_midi>},
    {"ug_adsr", &MakeDsp<ug_adsr>},
    {"ug_clipper", &MakeDsp<ug_clipper>},
    {"ug_combobox", &MakeDsp<ug_combobox>},
    {"ug_comparator", &MakeDsp<ug_comparator>},
    {"ug_container", &MakeDsp<ug_container>},
    {"ug_control_plugs", &MakeDsp<ug_control_plugs>},
    {"ug_cross_fade", &MakeDsp<ug_cross_fade>},
    {"ug_cv_midi", &MakeDsp<ug_cv_midi>},
    {"ug_delay", &MakeDsp<ug_delay>},
    {"ug_delay2", &MakeDsp<ug_delay2>},
    {"ug_denormal_detect", &MakeDsp<ug_denormal_detect>},
    {"ug_denormal_stop", &MakeDsp<ug_denormal_stop>},
    {"ug_drum_trigger", &MakeDsp<ug_drum_trigger>},
    {"ug_envelope_ms", &MakeDsp<ug_envelope_ms>},
    {"ug_feedback_delay", &MakeDsp<ug_feedback_delay>},
    {"ug_filter_1pole", &MakeDsp<ug_filter_1pole>},
    {"ug_filter_1pole_hp", &MakeDsp<ug_filter_1pole_hp>},
    {"ug_filter_allpass", &MakeDsp<ug_filter_allpass>},
    {"ug_filter_biquad", &MakeDsp<ug_filter_biquad>},
    {"ug_filter_eq_parametric", &MakeDsp<ug_filter_eq_parametric>},
    {"ug_filter_sv", &MakeDsp<ug_filter_sv>},
    {"ug_fixed_values", &MakeDsp<ug_fixed_values>},
    {"ug_float_to_volts", &MakeDsp<ug_float_to_volts>},
    {"ug_freq_anal", &MakeDsp<ug_freq_anal>},
    {"ug_genprog", &MakeDsp<ug_genprog>},
    {"ug_genprog_trigger", &MakeDsp<ug_genprog_trigger>},
    {"ug_inverter", &MakeDsp<ug_inverter>},
    {"ug_io_mod", &MakeDsp<ug_io_mod>},
    {"ug_led", &MakeDsp<ug_led>},
    {"ug_logic_AND", &MakeDsp<ug_logic_AND>},
    {"ug_logic_Bin_Count", &MakeDsp<ug_logic_Bin_Count>},
    {"ug_logic_NAND", &MakeDsp<ug_logic_NAND>},
    {"ug_logic_NOR", &MakeDsp<ug_logic_NOR>},
    {"ug_logic_OR", &MakeDsp<ug_logic_OR>},
    {"ug_logic_XOR", &MakeDsp<ug_logic_XOR>},
    {"ug_logic_counter", &MakeDsp<ug_logic_counter>},
    {"ug_logic_counter2", &MakeDsp<ug_logic_counter2>},
    {"ug_logic_decade", &MakeDsp<ug_logic_decade>},
    {"ug_logic_not", &MakeDsp<ug_logic_not>},
    {"ug_logic_shift", &MakeDsp<ug_logic_shift>},
    {"ug_math_ceil", &MakeDsp<ug_math_ceil>},
    {"ug_math_div", &MakeDsp<ug_math_div>},
    {"ug_math_floor", &MakeDsp<ug_math_floor>},
    {"ug_math_mult", &MakeDsp<ug_math_mult>},
    {"ug_math_sub", &MakeDsp<ug_math_sub>},
    {"ug_midi_automator", &MakeDsp<ug_midi_automator>},
    {"ug_midi_automator_out", &MakeDsp<ug_midi_automator_out>},
    {"ug_midi_controllers", &MakeDsp<ug_midi_controllers>},
    {"ug_midi_filter", &MakeDsp<ug_midi_filter>},
    {"ug_midi_in", &MakeDsp<ug_midi_in>},
    {"ug_midi_keyboard", &MakeDsp<ug_midi_keyboard>},
    {"ug_midi_monitor", &MakeDsp<ug_midi_monitor>},
    {"ug_midi_out", &MakeDsp<ug_midi_out>},
    {"ug_midi_player", &MakeDsp<ug_midi_player>},
    {"ug_midi_recorder", &MakeDsp<ug_midi_recorder>},
    {"ug_midi_to_cv", &MakeDsp<ug_midi_to_cv>},
    {"ug_monitor", &MakeDsp<ug_monitor>},
    {"ug_monostable", &MakeDsp<ug_monostable>},
    {"ug_multiplier", &MakeDsp<ug_multiplier>},
    {"ug_notesource", &MakeDsp<ug_notesource>},
    {"ug_obs_UPushButton", &MakeDsp<ug_obs_UPushButton>},
    {"ug_obs_USwitch2_v1", &MakeDsp<ug_obs_USwitch2_v1>},
    {"ug_obs_USwitch_v1", &MakeDsp<ug_obs_USwitch_v1>},
    {"ug_osc_sf", &MakeDsp<ug_osc_sf>},
    {"ug_oscillator2", &MakeDsp<ug_oscillator2>},
    {"ug_oscillator_pd", &MakeDsp<ug_oscillator_pd>},
    {"ug_pan", &MakeDsp<ug_pan>},
    {"ug_param_enum_in2", &MakeDsp<ug_param_enum_in2>},
    {"ug_param_float_in2", &MakeDsp<ug_param_float_in2>},
    {"ug_param_float_out", &MakeDsp<ug_param_float_out>},
    {"ug_param_float_out2", &MakeDsp<ug_param_float_out2>},
    {"ug_param_text_in", &MakeDsp<ug_param_text_in>},
    {"ug_patch_sel", &MakeDsp<ug_patch_sel>},
    {"ug_peak_det", &MakeDsp<ug_peak_det>},
    {"ug_peak_meter", &MakeDsp<ug_peak_meter>},
    // The placeholder "Plugin": a wrapper without a module.
    {"ug_plugin", &CreateUgPlugin},
    {"ug_quantiser", &MakeDsp<ug_quantiser>},
    {"ug_random", &MakeDsp<ug_random>},
    {"ug_rectifier", &MakeDsp<ug_rectifier>},
    {"ug_sample_hold", &MakeDsp<ug_sample_hold>},
    {"ug_sample_player", &MakeDsp<ug_sample_player>},
    {"ug_sample_player2", &MakeDsp<ug_sample_player2>},
    {"ug_slider", &MakeDsp<ug_slider>},
    {"ug_soundcard_in", &MakeDsp<ug_soundcard_in>},
    {"ug_soundcard_out", &MakeDsp<ug_soundcard_out>},
    {"ug_step_sequencer", &MakeDsp<ug_step_sequencer>},
    {"ug_switch", &MakeDsp<ug_switch>},
    {"ug_switch2", &MakeDsp<ug_switch2>},
    {"ug_system_command", &MakeDsp<ug_system_command>},
    {"ug_test_tone", &MakeDsp<ug_test_tone>},
    {"ug_text_entry", &MakeDsp<ug_text_entry>},
    {"ug_vca", &MakeDsp<ug_vca>},
    {"ug_voice_combiner", &MakeDsp<ug_voice_combiner>},
    {"ug_voice_monitor", &MakeDsp<ug_voice_monitor>},
    {"ug_volt_meter", &MakeDsp<ug_volt_meter>},
    {"ug_voltage_to_enum", &MakeDsp<ug_voltage_to_enum>},
    {"ug_volts_to_float", &MakeDsp<ug_volts_to_float>},
    {"ug_vst_in", &MakeDsp<ug_vst_in>},
    {"ug_vst_out", &MakeDsp<ug_vst_out>},
    {"ug_vst_plugin", &MakeDsp<ug_vst_plugin>},
    {"ug_wave_in", &MakeDsp<ug_wave_in>},
    {"ug_wave_out", &MakeDsp<ug_wave_out>},
    {"ug_wave_player", &MakeDsp<ug_wave_player>},
    {"ug_wave_recorder", &MakeDsp<ug_wave_recorder>},
    {"ug_wave_shaper", &MakeDsp<ug_wave_shaper>},
    {"ug_wave_shaper2", &MakeDsp<ug_wave_shaper2>},
};
// Stops the build when a row is out of place or repeated. In byte order digits come before
// capitals, capitals before the underscore and the underscore before small letters. So "UThrasher"
// stands before "ug_8_stage", "ug_logic_XOR" before "ug_logic_counter", and "ug_obs_USwitch2_v1"
// before "ug_obs_USwitch_v1". A name that begins another comes first, as "ug_delay" does before
// "ug_delay2".
static_assert(IsInNameOrder(kDspClasses));

// Gives the creator for a DSP class name, or null when the table has no such row. The document
// classes have a separate table, so a name such as "CUG" gives null here. For "ug_plugin" the
// result is CreateUgPlugin; the other rows lead to MakeDsp. The signature has to match the
// catalog's entry, because class_catalog.cpp stores this function's address there.
DspObjectCreator class_tables::FindDspClass(std::string_view class_name) {
  // The table is a compile-time constant, so it is ready even while static initialisers are still
  // running, which is when the catalog gets installed. The lookup only reads it, so calls on
  // several threads do not disturb each other.
  return Find(kDspClasses, class_name);
}

// One line per class, in name order (byte order; checked below).
constexpr class_binding<DocObjectCreator> kDocClasses[] = {
    {"CContainer", &MakeContainer},
    {"CControl", &MakeDoc<CControl>},
    {"CControlPlugs", &MakeDoc<CControlPlugs>},
    {"CDrumSeq", &MakeDoc<CDrumSeq>},
    {"CFeedbackDelay", &MakeDoc<CFeedbackDelay>},
    {"CMidiAutomator", &MakeDoc<CMidiAutomator>},
    {"CPanelBox2", &MakeDoc<CPanelBox2>},
    {"CPlugin", &MakeDoc<CPlugin>},
    {"CPlugin2", &MakeDoc<CPlugin2>},
    {"CPortal", &MakeDoc<CPortal>},
    {"CStepSeq2", &MakeDoc<CStepSeq2>},
    {"CSwitch", &MakeDoc<CSwitch>},
    {"CTabBox", &MakeDoc<CTabBox>},
    {"CUG", &MakeDoc<CUG>},
    {"CUG2", &MakeDoc<CUG2>},
    {"Cosc_sf", &MakeDoc<Cosc_sf>},
    {"Ctl_Combo", &MakeDoc<Ctl_Combo>},
    {"Ctl_Env_Edit", &MakeDoc<Ctl_Env_Edit>},
    {"Ctl_FreqAn", &MakeDoc<Ctl_FreqAn>},
    {"Ctl_FreqResp", &MakeDoc<Ctl_FreqResp>},
    {"Ctl_GenProg", &MakeDoc<Ctl_GenProg>},
    {"Ctl_Keyboard2", &MakeDoc<Ctl_Keyboard2>},
    {"Ctl_LED", &MakeDoc<Ctl_LED>},
    {"Ctl_PatchSel", &MakeDoc<Ctl_PatchSel>},
    {"Ctl_PeakMeter", &MakeDoc<Ctl_PeakMeter>},
    {"Ctl_PushButton", &MakeDoc<Ctl_PushButton>},
    {"Ctl_SamplePlay2", &MakeDoc<Ctl_SamplePlay2>},
    {"Ctl_Slider", &MakeDoc<Ctl_Slider>},
    {"Ctl_Text", &MakeDoc<Ctl_Text>},
    {"Ctl_VST_Plugin", &MakeDoc<Ctl_VST_Plugin>},
    {"Ctl_VoltMeter", &MakeDoc<Ctl_VoltMeter>},
    {"Ctl_WaveShape", &MakeDoc<Ctl_WaveShape>},
    {"Ctl_WaveShape2", &MakeDoc<Ctl_WaveShape2>},
    {"Ctl_tty", &MakeDoc<Ctl_tty>},
    {"control_group_ob", &MakeDoc<control_group_ob>},
    {"control_ob_bitmap", &MakeDoc<control_ob_bitmap>},
    {"control_ob_bitmap_joystick", &MakeDoc<control_ob_bitmap_joystick>},
    {"control_ob_bitmap_tinted", &MakeDoc<control_ob_bitmap_tinted>},
    {"control_ob_list", &MakeDoc<control_ob_list>},
    {"control_ob_text", &MakeDoc<control_ob_text>},
    {"ui_animation_scaler_db", &MakeDoc<ui_animation_scaler_db>},
    {"ui_bitmap_frame", &MakeDoc<ui_bitmap_frame>},
    {"ui_bool_splitter", &MakeDoc<ui_bool_splitter>},
    {"ui_bools_to_enum", &MakeDoc<ui_bools_to_enum>},
    {"ui_control2", &MakeDoc<ui_control2>},
    {"ui_enum_to_bools", &MakeDoc<ui_enum_to_bools>},
    {"ui_float_scaler", &MakeDoc<ui_float_scaler>},
    {"ui_float_to_bool", &MakeDoc<ui_float_to_bool>},
    {"ui_incrementor", &MakeDoc<ui_incrementor>},
    {"ui_incrementor2", &MakeDoc<ui_incrementor2>},
    {"ui_int_to_list", &MakeDoc<ui_int_to_list>},
    {"ui_param_enum_in2", &MakeDoc<ui_param_enum_in2>},
    {"ui_param_enum_in_B", &MakeDoc<ui_param_enum_in_B>},
    {"ui_param_float_in2", &MakeDoc<ui_param_float_in2>},
    {"ui_param_float_out", &MakeDoc<ui_param_float_out>},
    {"ui_param_float_out2", &MakeDoc<ui_param_float_out2>},
    {"ui_param_float_out_b", &MakeDoc<ui_param_float_out_b>},
    {"ui_param_text_in", &MakeDoc<ui_param_text_in>},
    {"ui_spring", &MakeDoc<ui_spring>},
    {"ui_system_command", &MakeDoc<ui_system_command>},
    {"ui_text_to_float", &MakeDoc<ui_text_to_float>},
};
// The same check for the document table. Capitals sorting before small letters decides several
// places here: "CUG2" stands before "Cosc_sf", "Ctl_VST_Plugin" before "Ctl_VoltMeter" since 'S'
// is less than 'o', and the names starting with 'C' before "control_group_ob". A digit sorts
// before the underscore, which puts "ui_param_enum_in2" ahead of "ui_param_enum_in_B".
static_assert(IsInNameOrder(kDocClasses));

// Gives the creator for a document class name, or null when there is no row for it. "CContainer"
// leads to MakeContainer and the other names to MakeDoc, a difference the caller does not see. DSP
// names such as "ug_adder" are not found here.
DocObjectCreator class_tables::FindDocClass(std::string_view class_name) {
  // Both the creator type and the row count are deduced from the table passed in, so adding a row
  // needs no change here.
  return Find(kDocClasses, class_name);
}
