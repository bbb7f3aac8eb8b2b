// Creator bindings of the module classes that exist. Built-in DSP creators
// ignore the type; document creators pass it to the constructor.
#include "registry/class_bindings.h"

#include <initializer_list>

#include "document/container.h"
#include "document/control.h"
#include "document/env_edit.h"
#include "document/feedback_delay.h"
#include "document/midi_automator.h"
#include "document/patch_select.h"
#include "document/ui_param_modules.h"
#include "document/vst_plugin.h"
#include "engine/ug_container.h"
#include "modules/control/ug_adder.h"
#include "modules/control/ug_midi_automator.h"
#include "modules/control/ug_midi_device.h"
#include "modules/control/ug_midi_to_cv.h"
#include "modules/control/ug_notesource.h"
#include "modules/control/ug_pan.h"
#include "modules/control/ug_patch_sel.h"
#include "modules/control/ug_param_modules.h"
#include "modules/control/ug_value_modules.h"
#include "modules/control/ug_vca.h"
#include "modules/sources/ug_delay.h"
#include "modules/sources/ug_envelope.h"
#include "modules/sources/ug_envelope_ms.h"
#include "modules/sources/ug_feedback_delay.h"
#include "modules/sources/ug_filter_1pole.h"
#include "modules/sources/ug_filter_allpass.h"
#include "modules/sources/ug_filter_biquad.h"
#include "modules/sources/ug_filter_eq.h"
#include "modules/sources/ug_filter_sv.h"
#include "modules/sources/ug_oscillator2.h"
#include "modules/sources/ug_oscillator_pd.h"
#include "modules/sources/ug_test_tone.h"
#include "modules/sources/ug_voice_combiner.h"
#include "modules/sources/ug_vst_io.h"
#include "registry/ug_vst_plugin.h"

namespace {

// One row of a lookup table: a class name and the function that makes an instance. The name is a
// view without text of its own, so it needs a string that outlives the row, as the literals below
// do.
template <class Creator>
struct class_binding {
  std::string_view name;
  Creator create;
};

// Scans the rows in order and returns the creator of the first exact, case-sensitive match; with
// distinct names the row order has no effect. Callers spell out the template argument because the
// nested braces of a table give the compiler nothing to deduce Creator from.
template <class Creator>
Creator Find(std::initializer_list<class_binding<Creator>> table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.create;
  }
  return nullptr;
}

// Gives each DSP class a plain function of one shared signature, so its address fits a
// DspObjectCreator. T needs a default constructor and ug_base as a base. The caller owns the
// object: Module_Info::QueryPins deletes its prototype after reading the plugs, so the constructor
// must also work with no scheduler, container or sample rate.
template <class T>
ug_base* MakeDsp(Module_Info*) {
  return new T();
}

// T needs a constructor taking the type, and CDocOb as a base. Work that must follow construction
// has no place here, hence the separate creator for CContainer.
template <class T>
CDocOb* MakeDoc(Module_Info* type) {
  return new T(type);
}

// A new sub-patch comes with its I/O module.
CDocOb* MakeContainer(Module_Info* type) {
  auto* container = new CContainer(type);
  // Needs the finished object, so it follows the constructor. Binding MakeDoc<CContainer> instead
  // would compile but skip this step.
  container->GetOrCreateIOModule();
  return container;
}

}  // namespace

// "ug_vca" gives &MakeDsp<ug_vca>. An unlisted name, a misspelt one included, gives null without a
// message, and a type built with that null makes no DSP object. Callers must test a row's
// dsp_class for null first, since a string_view cannot be made from a null pointer.
DspObjectCreator FindDspClass(std::string_view class_name) {
  return Find<DspObjectCreator>(
      {
          // One line per class, in name order.
          {"ug_8_stage", &MakeDsp<ug_8_stage>},
          {"ug_adder", &MakeDsp<ug_adder>},
          {"ug_adder_midi", &MakeDsp<ug_adder_midi>},
          {"ug_adsr", &MakeDsp<ug_adsr>},
          {"ug_container", &MakeDsp<ug_container>},
          {"ug_cross_fade", &MakeDsp<ug_cross_fade>},
          {"ug_delay", &MakeDsp<ug_delay>},
          {"ug_delay2", &MakeDsp<ug_delay2>},
          {"ug_feedback_delay", &MakeDsp<ug_feedback_delay>},
          {"ug_filter_1pole", &MakeDsp<ug_filter_1pole>},
          {"ug_filter_1pole_hp", &MakeDsp<ug_filter_1pole_hp>},
          {"ug_filter_allpass", &MakeDsp<ug_filter_allpass>},
          {"ug_filter_biquad", &MakeDsp<ug_filter_biquad>},
          {"ug_filter_eq_parametric", &MakeDsp<ug_filter_eq_parametric>},
          {"ug_filter_sv", &MakeDsp<ug_filter_sv>},
          {"ug_envelope_ms", &MakeDsp<ug_envelope_ms>},
          {"ug_fixed_values", &MakeDsp<ug_fixed_values>},
          {"ug_float_to_volts", &MakeDsp<ug_float_to_volts>},
          {"ug_io_mod", &MakeDsp<ug_io_mod>},
          {"ug_midi_automator", &MakeDsp<ug_midi_automator>},
          {"ug_midi_automator_out", &MakeDsp<ug_midi_automator_out>},
          {"ug_midi_filter", &MakeDsp<ug_midi_filter>},
          {"ug_midi_in", &MakeDsp<ug_midi_in>},
          {"ug_midi_out", &MakeDsp<ug_midi_out>},
          {"ug_midi_to_cv", &MakeDsp<ug_midi_to_cv>},
          {"ug_notesource", &MakeDsp<ug_notesource>},
          {"ug_oscillator2", &MakeDsp<ug_oscillator2>},
          {"ug_oscillator_pd", &MakeDsp<ug_oscillator_pd>},
          {"ug_pan", &MakeDsp<ug_pan>},
          {"ug_patch_sel", &MakeDsp<ug_patch_sel>},
          {"ug_param_enum_in2", &MakeDsp<ug_param_enum_in2>},
          {"ug_param_float_in2", &MakeDsp<ug_param_float_in2>},
          {"ug_param_float_out2", &MakeDsp<ug_param_float_out2>},
          {"ug_param_text_in", &MakeDsp<ug_param_text_in>},
          {"ug_test_tone", &MakeDsp<ug_test_tone>},
          {"ug_vca", &MakeDsp<ug_vca>},
          {"ug_voice_combiner", &MakeDsp<ug_voice_combiner>},
          {"ug_voice_monitor", &MakeDsp<ug_voice_monitor>},
          {"ug_voltage_to_enum", &MakeDsp<ug_voltage_to_enum>},
          {"ug_vst_in", &MakeDsp<ug_vst_in>},
          {"ug_vst_out", &MakeDsp<ug_vst_out>},
          {"ug_vst_plugin", &MakeDsp<ug_vst_plugin>},
      },
      class_name);
}

// The "CUG" row serves more than the rows that name it: CreateGenericDocObject looks it up for
// types whose full constructor was given a null creator. Without it those types would make no
// document object.
DocObjectCreator FindDocClass(std::string_view class_name) {
  return Find<DocObjectCreator>(
      {
          // One line per class, in name order.
          {"CContainer", &MakeContainer},
          {"CControl", &MakeDoc<CControl>},
          {"CFeedbackDelay", &MakeDoc<CFeedbackDelay>},
          {"CMidiAutomator", &MakeDoc<CMidiAutomator>},
          {"CUG", &MakeDoc<CUG>},
          {"CUG2", &MakeDoc<CUG2>},
          {"Ctl_Env_Edit", &MakeDoc<Ctl_Env_Edit>},
          {"Ctl_PatchSel", &MakeDoc<Ctl_PatchSel>},
          {"Ctl_VST_Plugin", &MakeDoc<Ctl_VST_Plugin>},
          {"ui_param_enum_in2", &MakeDoc<ui_param_enum_in2>},
          {"ui_param_enum_in_B", &MakeDoc<ui_param_enum_in_B>},
          {"ui_param_float_in2", &MakeDoc<ui_param_float_in2>},
          {"ui_param_float_out2", &MakeDoc<ui_param_float_out2>},
          {"ui_param_float_out_b", &MakeDoc<ui_param_float_out_b>},
          {"ui_param_text_in", &MakeDoc<ui_param_text_in>},
      },
      class_name);
}
