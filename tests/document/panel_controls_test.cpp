// Panel controls as the host and the panel see them: the slider's
// normalised mapping over its range, two-state snapping and range taken
// from a wired plug; the list entry's list; the text entry as the program
// name editor; meters copying what their DSP half publishes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "doc_test_util.h"
#include "document/modules/level_out.h"
#include "document/modules/meter_controls.h"
#include "document/modules/panel_controls.h"
#include "document/plug.h"
#include "modules/control/analysis/meter_display.h"
#include "params/param_msg_map.h"
#include "registry/module_registration.h"
#include "registry/module_registry.h"

namespace {

// A small document tree for one test. Add looks a module up by its registered id, puts it under
// top and only then initialises it; tests use the returned pointer without owning it.
struct Controls {
  Controls() : top(GetModuleRegistry().FindModule("Container")) { top.Init(false); }
  template <class T>
  T* Add(const char* id) {
    auto* m = DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
    EXPECT_NE(m, nullptr) << id;
    top.AddChildNotify(m);
    m->Init(false);
    return m;
  }
  CContainer top;
};

// Sets a plug by name through its text, the form in which plugs take values. A failed ASSERT_NE
// leaves only this helper, so the calling test carries on after a misspelt name.
void SetPlug(CUG* m, const char* name, const char* value) {
  CPlug2* p = m->FindPlug(CString(name));
  ASSERT_NE(p, nullptr) << name;
  p->SetValueText(CString(value));
}

TEST(SliderControl, MapsItsRangeToTheHostsNormalisedValue) {
  Controls c;
  auto* slider = c.Add<Ctl_Slider>("Slider");
  SetPlug(slider, "Lo Value", "2");
  SetPlug(slider, "Hi Value", "12");
  // With the range 2 to 12, 0.25 gives 2 + 0.25 * 10 = 4.5. The patch index -1 means the current
  // program.
  slider->SetNormalised(0.25f);
  EXPECT_DOUBLE_EQ(slider->GetPatchValue(-1), 4.5);
  EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.25f);
  EXPECT_EQ(slider->GetTextForNormalised(0.5f), "7.000");
  // Lo above Hi turns the mapping round.
  SetPlug(slider, "Lo Value", "10");
  SetPlug(slider, "Hi Value", "0");
  // The result is (2 - 10) / (0 - 10) = 0.8: the sign of the width cancels out, so a reversed
  // range needs no swapping of its ends.
  slider->SetPatchValue(-1, 2.0);
  EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.8f);
  // A range of zero width reads as the bottom; values outside are held.
  SetPlug(slider, "Lo Value", "3");
  SetPlug(slider, "Hi Value", "3");
  // The width is 0 here, so the usual division by Hi minus Lo has no answer and the mapping must
  // give a fixed one.
  EXPECT_FLOAT_EQ(slider->GetNormalised(), 0.0f);
}

// Appearances 4, 5, 6, 8 and 9 have two states; 3 and 7 pass the value through. A tie goes up:
// over 0 to 1, 0.5 reads as 1 while 0.49 reads as 0.
TEST(SliderControl, TwoStateAppearancesSnapToTheNearerEnd) {
  struct Case {
    const char* appearance;
    double stored, read;
  } cases[] = {
      {"5", 0.4, 0.0}, {"5", 0.5, 1.0}, {"4", 0.9, 1.0}, {"8", 0.2, 0.0},
      {"7", 0.4, 0.4}, {"3", 0.5, 0.5}, {"6", 0.6, 1.0}, {"9", 0.49, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("appearance ") + k.appearance + " value " + std::to_string(k.stored));
    // A fresh tree for each case keeps the appearance and value of one from affecting the next.
    Controls c;
    auto* slider = c.Add<Ctl_Slider>("Slider");
    SetPlug(slider, "Lo Value", "0");
    SetPlug(slider, "Hi Value", "1");
    SetPlug(slider, "Appearance", k.appearance);
    slider->SetPatchValue(-1, k.stored);
    EXPECT_DOUBLE_EQ(slider->GetPatchValue(-1), k.read);
  }
}

TEST(SliderControl, TakesTheRangeOfThePlugItIsWiredTo) {
  Controls c;
  auto* slider = c.Add<Ctl_Slider>("Slider");
  // Highs stand at the even indexes and lows at the odd ones. Both pairs are equal, so the test
  // fixes the order within a pair, not which pair is used. No wire is made: the range goes
  // straight to AdoptPlugRange, which writes it to the slider's own plugs as text.
  const double range[4] = {5000, 10, 5000, 10};
  slider->AdoptPlugRange(range);
  EXPECT_EQ(slider->FindPlug(CString("Hi Value"))->GetValueText(), "5000.000");
  EXPECT_EQ(slider->FindPlug(CString("Lo Value"))->GetValueText(), "10.000");
}

TEST(ListEntryControl, OffersTheListOfItsChoicePlug) {
  Controls c;
  auto* list = c.Add<Ctl_Combo>("List Entry");
  EXPECT_EQ(list->GetEnumList(), "<none>");  // nothing wired
  // Must come before Add, which finds "Test Enum" in the registry.
  doctest::RegisterTestTypes();
  auto* target = c.Add<CUG>("Test Enum");
  ASSERT_NE(list->FindPlug(CString("Choice"))->ConnectTo(target->FindPlug(CString("Mode"))),
            nullptr);
  EXPECT_EQ(list->GetEnumList(), "Off,On");
  // The host steps through the entries.
  list->SetNormalised(0.9f);
  EXPECT_EQ(list->GetPatchValueInt(-1), 1);
  list->SetNormalised(0.1f);
  EXPECT_EQ(list->GetPatchValueInt(-1), 0);
}

TEST(TextEntryControl, TitledProgramNameListsTheProgramNames) {
  Controls c;
  auto* text = c.Add<Ctl_Text>("Text Entry");
  EXPECT_TRUE(text->GetEnumList().IsEmpty());
  text->SetTitle(CString("Program Name"));
  text->SetPatchValueText(0, CString("Init"));
  text->SetPatchValueText(1, CString("Lead"));
  const int n = text->GetEffectivePatchCount();
  EXPECT_EQ(text->GetMax(), n - 1);
  const std::string list = text->GetEnumList().str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // names of later programs are not compared.
  EXPECT_EQ(list.rfind("=0,Init,Lead,", 0), 0u) << list.substr(0, 40);
}

// The cells of a control's row in a parameter table edit its name, MIDI
// controller and NRPN; a cell outlives its control safely.
TEST(ParameterTableCells, EditAControlsNameControllerAndNrpn) {
  Controls c;
  auto* slider = c.Add<Ctl_Slider>("Slider");
  slider->SetPatchValue(-1, 2.5);
  ParamMsgMap name(slider, ParamMsgMap::kName);
  ParamMsgMap readout(slider, ParamMsgMap::kReadout);
  ParamMsgMap controller(slider, ParamMsgMap::kController);
  ParamMsgMap nrpn(slider, ParamMsgMap::kNrpn);
  name.SetValueText(CString("Cutoff"));
  EXPECT_EQ(slider->GetTitle(), "Cutoff");
  EXPECT_EQ(readout.GetValueText(), slider->GetDisplayText());
  EXPECT_FALSE(readout.IsEditable());
  controller.SetValueText(CString("99"));
  nrpn.SetValueText(CString("300"));
  EXPECT_EQ(slider->GetMidiControllerId(), 99);
  EXPECT_EQ(slider->GetMidiNrpn(), 300);
  nrpn.SetValueText(CString("20000"));  // outside the NRPN range
  // An out-of-range number is refused, not clamped: the NRPN stays 300 instead of becoming 16383.
  EXPECT_EQ(slider->GetMidiNrpn(), 300);
  EXPECT_EQ(controller.GetValueText(), "99");
  EXPECT_EQ(nrpn.GetEnumList(), "range 0,16383");
  // The controller as a list feature follows the control and sets it.
  feature_info f;
  ASSERT_TRUE(controller.GetFeatureInfo(0, f));
  // The cast succeeds only for this exact value type and metadata, so it also pins the controller
  // feature as a short with an enum list.
  auto* id = dynamic_cast<variable_base<short, MetaData_enum>*>(f.variable);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->GetValue(), 99);
  id->SetValue(7);
  EXPECT_EQ(slider->GetMidiControllerId(), 7);

  // A second slider is deleted so that the cells above keep theirs. The orphan cell is bound first
  // and loses its target on Delete().
  auto* gone = c.Add<Ctl_Slider>("Slider");
  ParamMsgMap orphan(gone, ParamMsgMap::kName);
  gone->Delete();
  EXPECT_EQ(orphan.Target(), nullptr);
  EXPECT_TRUE(orphan.GetValueText().IsEmpty());
  orphan.SetValueText(CString("x"));  // nothing to do, no crash
}

// The DSP half of a meter as the meter control sees it.
class ug_meter_double : public ug_base, public MeterDisplaySource {
 public:
  ug_base* Create() override { return new ug_meter_double; }
  // Relaxed order is enough because the float is the whole message: no other data has to become
  // visible along with it.
  float GetDisplayValue() const override { return value.load(std::memory_order_relaxed); }
  std::atomic<float> value{0.0f};
};

// DC is entry 0 and AC RMS entry 1, the values the volt meter readings below put in Mode.
const pin_registration kModePin[] = {{u"Mode", 3, 0, u"0", u"DC,AC RMS", 0}};

// Registers a control type T whose DSP half is the double above, so a test can set what the meter
// reads. Returning the id lets a caller initialise a function-local static with it, which
// registers the type once even if the test runs repeatedly. The pin pointer and pin count must
// agree: kModePin with 1, or null with 0.
template <class T>
const char* RegisterMeter(const char* id, bool with_mode) {
  GetModuleRegistry().RegisterStatic({0, id, 0, 0,
                                      [](Module_Info* t) -> CDocOb* { return new T(t); },
                                      [](Module_Info*) -> ug_base* { return new ug_meter_double; },
                                      0x1180, with_mode ? kModePin : nullptr, with_mode ? 1 : 0});
  return id;
}

TEST(MeterControls, CopyWhatTheirDspHalfPublishesOnRefresh) {
  static const char* peak_id = RegisterMeter<Ctl_PeakMeter>("Test Peak Meter", false);
  static const char* volts_id = RegisterMeter<Ctl_VoltMeter>("Test Volt Meter", true);
  Controls c;
  auto* peak = c.Add<Ctl_PeakMeter>(peak_id);
  auto* volts = c.Add<Ctl_VoltMeter>(volts_id);
  peak->Refresh();  // no DSP half yet: nothing changes
  EXPECT_FLOAT_EQ(peak->GetNormalised(), 0.0f);

  ASSERT_NE(peak->BuildDSP(), nullptr);
  ASSERT_NE(volts->BuildDSP(), nullptr);
  auto* peak_dsp = dynamic_cast<ug_meter_double*>(peak->GetDspObject());
  auto* volts_dsp = dynamic_cast<ug_meter_double*>(volts->GetDspObject());
  peak_dsp->value = 50.0f;
  peak->Refresh();
  EXPECT_FLOAT_EQ(peak->GetNormalised(), 0.5f);
  EXPECT_TRUE(peak->IsOutput());

  // In mode 0 the reading is ten times the published value, with fewer decimals as it grows: 4.25
  // shows 42.50 and 15 shows 150.0. In mode 1, 0.04 shows 2.00, which fits its square root, 0.2,
  // times ten.
  struct {
    const char* mode;
    float twin;
    const char* shown;
  } readings[] = {{"1", 0.04f, "2.00"},
                  {"0", 0.05f, "0.500"},
                  {"0", 4.25f, "42.50"},
                  {"0", 15.0f, "150.0"},
                  {"0", -0.2f, "-2.000"}};
  for (auto r : readings) {
    SetPlug(volts, "Mode", r.mode);
    volts_dsp->value = r.twin;
    volts->Refresh();
    EXPECT_EQ(volts->GetReadoutText(-1), r.shown) << r.twin;
  }
  for (CControl* m : {static_cast<CControl*>(peak), static_cast<CControl*>(volts)}) {
    // No graph adopts these DSP halves, so the test frees them. The pointer is fetched before
    // DetachDSP and the object dies after it, at the end of the loop body, so the control is never
    // left pointing at a freed object.
    std::unique_ptr<ug_base> dsp(m->GetDspObject());
    m->DetachDSP();
  }
}

TEST(MeterControls, LevelOutScalesThePublishedLevel) {
  static const char* id = RegisterMeter<ui_param_float_out>("Test Level Out", false);
  // At level 1, scales 0 and 1 agree; the quiet 1e-9 tells them apart, as scale 1 gives -150 where
  // ten times the level would be almost 0. Scale 2 differs from scale 1 in the unscaled output,
  // 1.7 against 1.
  struct Case {
    short scale;
    float level, scaled, unscaled;
  } cases[] = {{0, 1.0f, 10.0f, 1.0f},    {1, 1.0f, 10.0f, 1.0f},    {2, 1.0f, 10.0f, 1.7f},
               {1, 1e-9f, -150.0f, 0.0f}, {2, 1e-9f, -150.0f, 0.0f}, {0, 0.25f, 2.5f, 0.25f}};
  for (const Case& k : cases) {
    SCOPED_TRACE("scale " + std::to_string(k.scale) + " level " + std::to_string(k.level));
    Controls c;
    auto* out = c.Add<ui_param_float_out>(id);
    ASSERT_EQ(out->PlugCount(), 7);  // a plug per feature
    // Refresh works out both outputs from this scale and the published level, so both are set
    // before it runs.
    out->scale_.SetValue(k.scale);
    ASSERT_NE(out->BuildDSP(), nullptr);
    dynamic_cast<ug_meter_double*>(out->GetDspObject())->value = k.level;
    out->Refresh();
    EXPECT_NEAR(out->scaled_.Value(), k.scaled, 1e-4f);
    EXPECT_NEAR(out->unscaled_.Value(), k.unscaled, 1e-4f);
    std::unique_ptr<ug_base> dsp(out->GetDspObject());
    out->DetachDSP();
  }
}

}  // namespace
