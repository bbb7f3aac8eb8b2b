// The serializable class table. The names and schemas are part of the
// document format.
#include "shell/class_catalog.h"

#include <cstring>

#include "document/container.h"
#include "document/control.h"
#include "document/imbedded_file.h"
#include "document/line.h"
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
#include "document/plug_family.h"
#include "gui/controls/gui_modules/ui_modules.h"
#include "gui/framework/skins/skin_bitmap.h"
#include "gui/framework/skins/skin_font_info.h"
#include "gui/framework/skins/skin_info.h"
#include "params/patch_manager.h"
#include "platform/mfc/object.h"

namespace {

// clang-format off
constexpr serializable_class_entry kClasses[] = {
    {"CAnimBitmap", 1, false, "CSkinBitmap"},
    {"CContainer", 95, true, "CUG"},
    {"CControlPlugs", 1, false, "CUG"},
    {"CFeedbackDelay", 1, false, "CUG"},
    {"CLine", 1, false, "CGraphicObject"},
    {"CLine2", 1, false, "CDocOb"},
    {"CMidiAutomator", 1, false, "CUG"},
    {"CControl", 1, false, "CUG"},
    {"control_group_ob", 1, false, "control_ob_base"},
    {"control_ob", 1, false, "control_ob_base"},
    {"control_ob_base", 1, false, "CUG"},
    {"control_ob_bitmap", 1, false, "control_ob"},
    {"control_ob_bitmap_joystick", 1, false, "control_ob"},
    {"control_ob_bitmap_tinted", 1, false, "control_ob"},
    {"control_ob_list", 1, false, "control_ob"},
    {"control_ob_text", 1, false, "control_ob"},
    {"Cosc_sf", 1, false, "Ctl_Soundfont_base"},
    {"CPlugFeature", 1, false, "CPlug2"},
    {"CPlugFeature2", 1, false, "CPlugFeature"},
    {"CPlugin", 1, false, "CUG"},
    {"CPlugIO2", 1, false, "CPlugNameable"},
    {"CPlugNameable", 1, false, "CPlug2"},
    {"CSwitch", 1, false, "CUG"},
    {"Ctl_Combo", 1, false, "CControl"},
    {"Ctl_Env_Edit", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_FreqAn", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_FreqResp", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_GenProg", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_Keyboard", 1, false, "CControl"},
    {"Ctl_Keyboard2", 1, false, "CUG"},
    {"Ctl_LED", 1, false, "CControl"},
    {"CPanelBox", 1, false, "CGraphicObject"},
    {"Ctl_PatchSel", 1, false, "CUG"},
    {"Ctl_PeakMeter", 1, false, "CControl"},
    {"Ctl_PushButton", 1, false, "CControl"},
    {"Ctl_SamplePlay2", 1, false, "Ctl_Soundfont_base"},
    {"Ctl_SelfDrawing", 1, false, "CControl"},
    {"Ctl_SelfDrawing2", 1, false, "CUG"},
    {"Ctl_Slider", 1, false, "CControl"},
    {"Ctl_Soundfont_base", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_Text", 1, false, "CControl"},
    {"Ctl_tty", 1, false, "Ctl_SelfDrawing"},
    {"Ctl_VoltMeter", 1, false, "CControl"},
    {"Ctl_VST_Plugin", 1, false, "CUG_with_patches"},
    {"Ctl_WaveShape", 1, false, "Ctl_SelfDrawing2"},
    {"Ctl_WaveShape2", 1, false, "Ctl_WaveShape"},
    {"CUG", 1, false, "CDocOb"},
    {"CUG_with_patches", 1, false, "CUG"},
    {"CDocOb", 1, false, "CObject"},
    {"CDrumSeq", 1, false, "CPattSeq"},
    {"CGraphicObject", 1, false, "CWnd"},
    {"imbedded_file", 1, false, "CObject"},
    {"CPanelBox2", 1, false, "CDocOb"},
    {"CPatchManager", 1, false, "CObject"},
    {"CPattSeq", 1, false, "CControl"},
    {"CPlug2", 2, true, "CObject"},
    {"CPlugControled", 1, false, "CPlugNameable"},
    {"CPlugFeature3", 1, false, "CPlugFeature"},
    {"CPlugFeature4", 1, false, "CPlugFeature"},
    {"CPlugGui", 1, false, "CPlug2"},
    {"CPlugin2", 1, false, "CPlugin"},
    {"CPortal", 1, false, "CDocOb"},
    {"CSkinBitmap", 1, false, "CObject"},
    {"SkinInfo", 1, false, "CObject"},
    {"SkinFontInfo", 1, false, "CObject"},
    {"CStepSeq", 1, false, "CUG"},
    {"CStepSeq2", 1, false, "CPattSeq"},
    {"CTabBox", 1, false, "control_ob_base"},
    {"CUG2", 1, false, "CUG"},
    {"CUG_ui", 1, false, "CUG"},
    {"ui_animation_scaler_db", 1, false, "CUG"},
    {"ui_bitmap_frame", 1, false, "CUG_ui"},
    {"ui_bool_splitter", 1, false, "CUG_ui"},
    {"ui_bools_to_enum", 1, false, "CUG_ui"},
    {"ui_control2", 1, false, "CControl"},
    {"ui_enum_to_bools", 1, false, "CUG_ui"},
    {"ui_float_scaler", 1, false, "CUG"},
    {"ui_float_to_bool", 1, false, "CUG_ui"},
    {"ui_incrementor", 1, false, "CUG_ui"},
    {"ui_incrementor2", 1, false, "CUG_ui"},
    {"ui_int_to_list", 1, false, "CUG_ui"},
    {"ui_param_enum_in2", 1, false, "CUG"},
    {"ui_param_enum_in_B", 1, false, "CUG"},
    {"ui_param_float_in2", 1, false, "CUG"},
    {"ui_param_float_out", 1, false, "ui_control2"},
    {"ui_param_float_out2", 1, false, "CUG"},
    {"ui_param_float_out_b", 1, false, "CUG"},
    {"ui_param_text_in", 1, false, "CUG"},
    {"ui_spring", 1, false, "CUG_ui"},
    {"ui_system_command", 1, false, "CUG_ui"},
    {"ui_text_to_float", 1, false, "CUG_ui"},
};
// clang-format on

}  // namespace

// Hands out a read-only view of the table, not a copy. The array has static storage, so the span
// stays valid as long as this library is loaded and the caller has nothing to free. Rows name
// their base class as text, and a base may come after the class that uses it: CAnimBitmap is the
// first row, while its base CSkinBitmap stands much further down. Code that follows bases
// therefore has to search by name and cannot count on a base having been seen already.
std::span<const serializable_class_entry> class_tables::SerializableClassTable() {
  // The span takes its length from the array type, so a new row needs no count changed here.
  // Following the base names gives a class's whole ancestry: Ctl_WaveShape2 leads to
  // Ctl_WaveShape, then Ctl_SelfDrawing2, CUG, CDocOb and last CObject. CObject has no row of its
  // own, and neither has CWnd, the base of CGraphicObject, so a walk up the chain ends at a name
  // that the table does not contain.
  return kClasses;
}

// The document classes built so far. Naming a runtime class here also links
// its object file, whose own registration would otherwise be left out of a
// static library.
const CRuntimeClass* class_tables::FindSerializableClass(const char* name) {
  // Being static, the array is filled once, on the first call, and later calls only read it; the
  // language makes that first fill safe even when two threads arrive together. It holds pointers
  // to the class records, which it does not own. This list and the table above are kept by hand
  // and nothing here compares them: a class with a row in the table but no line here is still
  // described by the table, yet a lookup by its name returns null. A new line also needs the
  // header that declares the class included above.
  const CRuntimeClass* const built[] = {
      // One line per class.
      RUNTIME_CLASS(CContainer),
      RUNTIME_CLASS(CControl),
      RUNTIME_CLASS(CControlPlugs),
      RUNTIME_CLASS(CDocOb),
      RUNTIME_CLASS(CFeedbackDelay),
      RUNTIME_CLASS(CLine),
      RUNTIME_CLASS(CLine2),
      RUNTIME_CLASS(CMidiAutomator),
      RUNTIME_CLASS(control_group_ob),
      RUNTIME_CLASS(control_ob),
      RUNTIME_CLASS(control_ob_base),
      RUNTIME_CLASS(control_ob_bitmap),
      RUNTIME_CLASS(control_ob_bitmap_joystick),
      RUNTIME_CLASS(control_ob_bitmap_tinted),
      RUNTIME_CLASS(control_ob_list),
      RUNTIME_CLASS(control_ob_text),
      RUNTIME_CLASS(Cosc_sf),
      RUNTIME_CLASS(CPanelBox),
      RUNTIME_CLASS(CPanelBox2),
      RUNTIME_CLASS(CPatchManager),
      RUNTIME_CLASS(CPlug2),
      RUNTIME_CLASS(CPlugControled),
      RUNTIME_CLASS(CPlugFeature),
      RUNTIME_CLASS(CPlugFeature2),
      RUNTIME_CLASS(CPlugFeature3),
      RUNTIME_CLASS(CPlugFeature4),
      RUNTIME_CLASS(CPlugGui),
      RUNTIME_CLASS(CPlugin),
      RUNTIME_CLASS(CPlugin2),
      RUNTIME_CLASS(CPlugIO2),
      RUNTIME_CLASS(CPlugNameable),
      RUNTIME_CLASS(CDrumSeq),
      RUNTIME_CLASS(CPattSeq),
      RUNTIME_CLASS(CStepSeq),
      RUNTIME_CLASS(CStepSeq2),
      RUNTIME_CLASS(CPortal),
      RUNTIME_CLASS(CSwitch),
      RUNTIME_CLASS(CTabBox),
      RUNTIME_CLASS(Ctl_Combo),
      RUNTIME_CLASS(Ctl_FreqAn),
      RUNTIME_CLASS(Ctl_FreqResp),
      RUNTIME_CLASS(Ctl_GenProg),
      RUNTIME_CLASS(Ctl_LED),
      RUNTIME_CLASS(Ctl_PatchSel),
      RUNTIME_CLASS(Ctl_PeakMeter),
      RUNTIME_CLASS(Ctl_PushButton),
      RUNTIME_CLASS(Ctl_SamplePlay2),
      RUNTIME_CLASS(Ctl_SelfDrawing),
      RUNTIME_CLASS(Ctl_SelfDrawing2),
      RUNTIME_CLASS(Ctl_Slider),
      RUNTIME_CLASS(Ctl_Soundfont_base),
      RUNTIME_CLASS(Ctl_Text),
      RUNTIME_CLASS(Ctl_VoltMeter),
      RUNTIME_CLASS(Ctl_WaveShape),
      RUNTIME_CLASS(Ctl_WaveShape2),
      RUNTIME_CLASS(CUG),
      RUNTIME_CLASS(CUG2),
      RUNTIME_CLASS(CUG_ui),
      RUNTIME_CLASS(CUG_with_patches),
      RUNTIME_CLASS(Ctl_Env_Edit),
      RUNTIME_CLASS(Ctl_Keyboard),
      RUNTIME_CLASS(Ctl_Keyboard2),
      RUNTIME_CLASS(Ctl_tty),
      RUNTIME_CLASS(Ctl_VST_Plugin),
      RUNTIME_CLASS(imbedded_file),
      RUNTIME_CLASS(ui_animation_scaler_db),
      RUNTIME_CLASS(ui_bitmap_frame),
      RUNTIME_CLASS(ui_bool_splitter),
      RUNTIME_CLASS(ui_bools_to_enum),
      RUNTIME_CLASS(ui_enum_to_bools),
      RUNTIME_CLASS(ui_float_scaler),
      RUNTIME_CLASS(ui_float_to_bool),
      RUNTIME_CLASS(ui_incrementor),
      RUNTIME_CLASS(ui_incrementor2),
      RUNTIME_CLASS(ui_int_to_list),
      RUNTIME_CLASS(ui_param_enum_in2),
      RUNTIME_CLASS(ui_param_enum_in_B),
      RUNTIME_CLASS(ui_param_float_in2),
      RUNTIME_CLASS(ui_control2),
      RUNTIME_CLASS(ui_param_float_out),
      RUNTIME_CLASS(ui_param_float_out2),
      RUNTIME_CLASS(ui_param_float_out_b),
      RUNTIME_CLASS(ui_param_text_in),
      RUNTIME_CLASS(ui_spring),
      RUNTIME_CLASS(ui_system_command),
      RUNTIME_CLASS(ui_text_to_float),
      // Skins and the legacy window-based records.
      RUNTIME_CLASS(CAnimBitmap),
      RUNTIME_CLASS(CGraphicObject),
      RUNTIME_CLASS(CSkinBitmap),
      RUNTIME_CLASS(SkinFontInfo),
      RUNTIME_CLASS(SkinInfo),
  };
  // A plain linear search in list order. The order of the lines carries no meaning as long as no
  // two records share a name; if two did, the earlier one would win. The cost grows with the
  // length of the list, and a name that is not found costs a full pass.
  for (const CRuntimeClass* c : built) {
    // An empty entry is skipped before its name is read. The comparison covers the whole string
    // and is case-sensitive, so names that share a beginning stay apart: a search for
    // "ui_incrementor2" passes over ui_incrementor and stops at the next line, and "cug" does not
    // find CUG. The caller must pass a terminated string, since strcmp accepts no null pointer.
    if (c != nullptr && std::strcmp(c->m_lpszClassName, name) == 0) return c;
  }
  // An unknown name is an ordinary result and not an error here: nothing is reported or thrown, so
  // the caller has to test for null before using the record. The base names CObject and CWnd from
  // the table end here too, because neither class is in the list.
  return nullptr;
}
