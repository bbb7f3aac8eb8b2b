// Writes the demo patch: a polyphonic synth voice (MIDI to CV, oscillator,
// state-variable filter with its own envelope, ADSR, VCA) inside the
// plug-in container, MIDI in from the host and the voice out on two host
// channels. A "Patch Select" gives the host the programs; four patch
// parameters ("Attack", "Release", "Brightness", "Resonance") keep one value
// per program and are the exported parameters. The panel (one row below
// the program strip, on an 8-pixel grid): the oscillator's waveform
// "List Entry", the knobs of the envelope and the filter (a knob image per
// exported parameter, driving its animation position, with a caption above
// and its value and unit below), and a "Peak Meter" on the output, each
// section in a titled "Panel Group", drawn with the default skin the
// document carries.
//   make_demo OUTPUT.doc
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/interface_object.h"
#include "platform/gfx/device_context.h"
#include "registry/module_registry.h"
#include "tools/docwriter/document_header.h"
#include "tools/docwriter/document_records.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/skin_folder.h"
#include "tools/docwriter/typed_modules.h"

namespace {

using docwriter::DocModule;
using docwriter::DocTree;

std::vector<int> AddModule(DocTree& t, int container, const std::string& id,
                           const std::string& title, const std::map<int, std::string>& values = {},
                           const std::string& cls = "CUG") {
  try {
    return docwriter::AddTypedModule(t, container, id, title, values, cls);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    std::exit(1);
  }
}

// The programs and, per patch parameter, its value in each of them.
const std::vector<std::string> kPrograms = {"Init Saw", "Soft Pad", "Pluck", "Bright Lead"};

struct Knob {
  const char* name;
  float max;
  std::vector<float> values;  // one per program
};

// A "PatchMemFloatIn" named `knob.name` in `container`, its patch parameter
// `handle` and a "FloatToVolts" after it; returns the volts output plug
// (and the module's "Animation Position" plug in `position`, its "Value"
// plug in `value_plug`).
int AddKnob(DocTree& t, int container, int handle, const Knob& knob, int* position,
            int* value_plug) {
  const int m = t.AddModule(container, "PatchMemFloatIn", knob.name, "ui_param_float_in2");
  t.AddPinFeaturePlug(m, 0, "Name", DR_IN, DT_TEXT, knob.name);
  const int value =
      t.AddPinFeaturePlug(m, 1, "Value", DR_IN, DT_FLOAT, std::to_string(knob.values[0]));
  // The knob starts where the first program puts it.
  *position = t.AddPinFeaturePlug(m, 2, "Animation Position", DR_IN, DT_FLOAT,
                                  std::to_string(knob.values[0] / knob.max));
  t.AddPinFeaturePlug(m, 3, "Min Value", DR_IN, DT_FLOAT, "0");
  t.AddPinFeaturePlug(m, 4, "Max Value", DR_IN, DT_FLOAT, std::to_string(knob.max));
  const int out = t.AddPlug(m, 5, "");
  *value_plug = value;
  t.AddPatchParameter(container, value, docwriter::FloatParameter(handle, knob.name, knob.values));
  const auto volts = AddModule(t, container, "FloatToVolts", std::string(knob.name) + " V");
  t.AddWire(container, out, volts[1]);  // Float In
  return volts[2];                      // Volts Out
}

int LastChild(DocTree& t, int container) { return t.Module(container).children.back().second; }

// A panel group titled `title` at `rect`.
void AddGroup(DocTree& t, int container, const char* title, docwriter::DocRect rect) {
  t.Module(t.AddModule(container, "Panel Group", title, "CPanelBox2")).panel = rect;
}

// A knob image on the panel at `rect`, driving the animation position
// (0..1) plug `position` of a patch-parameter module. Its own plug stores
// the same position (the relay writes it through when the patch loads).
void AddKnobImage(DocTree& t, int container, int position, const char* name,
                  docwriter::DocRect rect) {
  const std::string start = t.Plug(position).value;
  const int image =
      t.AddModule(container, "Image", std::string(name) + " Knob", "control_ob_bitmap");
  t.Module(image).panel = rect;
  struct Feature {
    const char* name;
    int data_type;
    const char* extra;
    bool relay;
  };
  const Feature features[] = {{"Animation Position", 6, "", true},
                              {"Filename", 1, "bmp", false},
                              {"Mouse Down", 4, "", false},
                              {"Frame Count", 8, "", true}};
  int relay = -1;
  for (int i = 0; i < 4; ++i) {
    const int p = t.AddPlug(image, -1, i == 0 ? start : i == 1 ? "knob_med" : "", "CPlugFeature3");
    auto& plug = t.Plug(p);
    plug.name = features[i].name;
    plug.direction = features[i].relay ? DR_OUT : DR_IN;
    plug.data_type = features[i].data_type;
    plug.feature_index = i;
    plug.extra = features[i].extra;
    plug.relay = features[i].relay;
    if (i == 0) relay = p;
  }
  t.AddWire(container, relay, position);
}

// The panel's grid: margins, the program strip above, the row of groups.
constexpr int kMargin = 8;
constexpr int kStripHeight = 32;
constexpr int kGroupHeight = 128;
constexpr int kKnobCell = 72;  // wide enough for "Brightness" in the caption font
constexpr int kKnobSide = 32;  // the skin's "knob_med"
constexpr int kLabelHeight = 20;
constexpr int kCaptionTop = kMargin + 20;
constexpr int kKnobTop = kCaptionTop + kLabelHeight + 4;
constexpr int kValueTop = kKnobTop + kKnobSide + 4;
constexpr int kMeterWidth = 12;
constexpr int kMeterTop = kMargin + 16;
constexpr int kMeterHeight = 108;  // its title above the skin's 90-pixel bar graph

// A titled group of the panel's row.
struct Section {
  const char* title;
  int left;
  int width;
  int right() const { return left + width; }
};

// Text styles of "Text Entry2", as the skin's font categories: "User 1"
// (centred), "User 2" (right-aligned) and "User 3" (left-aligned).
constexpr int kStyleCaption = 4;
constexpr int kStyleValue = 5;
constexpr int kStyleUnit = 6;
constexpr int kValueDecimals = 2;

// A feature plug of the class `cls` on `module`.
int AddFeature(DocTree& t, int module, const char* cls, int feature, const char* name,
               int direction, int data_type, const std::string& value, bool relay = false,
               const char* extra = "") {
  const int p = t.AddPlug(module, -1, value, cls);
  auto& plug = t.Plug(p);
  plug.name = name;
  plug.direction = direction;
  plug.data_type = data_type;
  plug.feature_index = feature;
  plug.extra = extra;
  plug.relay = relay;
  return p;
}

// A read-only "Text Entry2" at `rect` in the text style `style`, showing
// `text`; with `shown` >= 0 its text follows that text plug (`text` is then
// the plug's text when the document starts: a relay writes its own through
// when the patch loads).
int AddLabel(DocTree& t, int container, const std::string& title, docwriter::DocRect rect,
             int style, const std::string& text, int shown = -1) {
  const int label = t.AddModule(container, "Text Entry2", title, "control_ob_text");
  t.Module(label).panel = rect;
  const int text_plug = AddFeature(t, label, "CPlugFeature3", 0, "Text",
                                   shown >= 0 ? DR_OUT : DR_IN, DT_TEXT, text, shown >= 0);
  AddFeature(t, label, "CPlugFeature3", 1, "Style", DR_IN, DT_ENUM, std::to_string(style), false,
             "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3");
  AddFeature(t, label, "CPlugFeature3", 2, "Mode", DR_IN, DT_ENUM, "1", false, "Normal,Read-Only");
  if (shown >= 0) t.AddWire(container, text_plug, shown);
  return label;
}

// A knob centred on `centre` with its caption above it and, below it, the
// value of the patch parameter's "Value" plug `value` (a "Text To Float"
// writes it with two decimals, at every change) and its unit.
void AddKnobWithLabels(DocTree& t, int container, int position, int value, const char* name,
                       const char* unit, int centre) {
  const int half = kKnobCell / 2;
  AddLabel(t, container, std::string(name) + " Caption",
           {centre - half, kCaptionTop, centre + half, kCaptionTop + kLabelHeight}, kStyleCaption,
           name);
  AddKnobImage(t, container, position, name,
               {centre - kKnobSide / 2, kKnobTop, centre + kKnobSide / 2, kKnobTop + kKnobSide});
  const int format =
      t.AddModule(container, "Text To Float", std::string(name) + " Format", "ui_text_to_float");

  // The value and its text as they were last written, for the value the
  // document starts with.
  const std::string start_value = t.Plug(value).value;
  const int number =
      AddFeature(t, format, "CPlugFeature", 0, "Value", DR_OUT, DT_FLOAT, start_value, true);
  const std::string start = FormatFloat(std::stod(start_value), kValueDecimals);
  const int text = AddFeature(t, format, "CPlugFeature", 1, "Text", DR_IN, DT_TEXT, start);
  AddFeature(t, format, "CPlugFeature", 2, "Decimal Places", DR_IN, DT_ENUM,
             std::to_string(kValueDecimals));
  t.AddWire(container, number, value);
  // The number ends a little right of the centre, the unit follows it.
  const int split = centre + 6;
  AddLabel(t, container, std::string(name) + " Value",
           {centre - half, kValueTop, split, kValueTop + kLabelHeight}, kStyleValue, start, text);
  AddLabel(t, container, std::string(name) + " Unit",
           {split - 3, kValueTop, centre + half, kValueTop + kLabelHeight}, kStyleUnit, unit);
}

// The index of the first pin of `id` that is an audio input, or -1.
int AudioInputPin(const std::string& id) {
  Module_Info* type = GetModuleRegistry().FindModule(id);
  if (type == nullptr) return -1;
  int k = 0;
  for (const InterfaceObject& pin : type->GetPins()) {
    if (pin.GetFlags() & (IO_AUTODUPLICATE | IO_BARE)) continue;
    if (pin.GetDirection() == DR_IN && pin.GetDataType() == DT_FSAMPLE) return k;
    ++k;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUTPUT.doc\n");
    return 2;
  }
  DocTree t;
  const int root = t.AddContainer(-1, "Container", "Root");
  const int synth = t.AddContainer(root, "Container", "Demo Synth");
  const int io = t.AddModule(synth, "IO Mod", "IO");
  // Container plugs: MIDI in, two audio outputs.
  const int midi_inner = t.AddPort(synth, io, "MIDI In", 0, 2);
  const int outs[2] = {t.AddPort(synth, io, "Left", 1, 5), t.AddPort(synth, io, "Right", 1, 5)};
  t.AddPlug(synth, 1, "8");  // polyphony

  // Programs: the container holds a "Patch Select" and keeps their names.
  const int select = t.AddModule(synth, "Patch Select", "Programs", "Ctl_PatchSel");
  t.AddPlug(select, 0, "-1");  // "Channel": all
  t.AddPlug(select, 1, "");    // "MIDI In"
  t.AddPlug(select, 2, "");    // "MIDI Out"
  t.Module(synth).program_names = kPrograms;

  const auto cv = AddModule(t, synth, "Midi to CV", "Keys");
  const auto osc = AddModule(t, synth, "Oscillator", "Osc", {{2, "2"}});  // saw
  // Amplitude: Overall Level 6.5 V keeps a chord of all eight voices below
  // full scale in every program.
  const auto env = AddModule(t, synth, "ADSR", "Env", {{2, "4"}, {3, "6"}, {5, "6.5"}});
  // The filter's pitch: "Brightness" plus an envelope of up to 3 V (the two
  // sources meet at the pitch input, which adds them).
  const auto filter_env = AddModule(t, synth, "ADSR", "Filter Env",
                                    {{1, "1"}, {2, "5.5"}, {3, "5"}, {4, "5"}, {5, "3"}});
  const auto filter = AddModule(t, synth, "SV Filter", "Filter");
  const auto vca = AddModule(t, synth, "VCA", "Amp");

  int knob_positions[4];
  int knob_values[4];
  const int attack = AddKnob(t, synth, 0, {"Attack", 10.0f, {1.5f, 6.5f, 0.0f, 1.0f}},
                             &knob_positions[0], &knob_values[0]);
  const int release = AddKnob(t, synth, 1, {"Release", 10.0f, {4.5f, 6.5f, 3.5f, 4.0f}},
                              &knob_positions[1], &knob_values[1]);
  const int brightness = AddKnob(t, synth, 2, {"Brightness", 10.0f, {6.0f, 5.0f, 4.5f, 7.0f}},
                                 &knob_positions[2], &knob_values[2]);
  const int resonance = AddKnob(t, synth, 3, {"Resonance", 8.0f, {3.0f, 2.0f, 5.0f, 6.0f}},
                                &knob_positions[3], &knob_values[3]);

  t.AddWire(synth, midi_inner, cv[0]);         // MIDI In
  t.AddWire(synth, cv[4], osc[0]);             // Pitch
  t.AddWire(synth, cv[3], env[0]);             // Gate
  t.AddWire(synth, cv[3], filter_env[0]);      // Gate
  t.AddWire(synth, attack, env[1]);            // Attack
  t.AddWire(synth, release, env[4]);           // Release
  t.AddWire(synth, brightness, filter[1]);     // Pitch
  t.AddWire(synth, filter_env[6], filter[1]);  // Envelope -> Pitch
  t.AddWire(synth, resonance, filter[2]);      // Resonance
  t.AddWire(synth, osc[3], filter[0]);         // Audio Out -> Signal
  t.AddWire(synth, filter[3], vca[0]);         // Low Pass -> Signal
  t.AddWire(synth, env[6], vca[1]);            // Envelope -> Volume
  t.AddWire(synth, vca[2], outs[0]);
  t.AddWire(synth, vca[2], outs[1]);

  // The panel, one row on an 8-pixel grid: the oscillator's waveform list,
  // the envelope's and the filter's knobs (each with its caption above and
  // its value and unit below) and the output meter, each section in a
  // titled group.
  const Section oscillator{"Oscillator", kMargin, 128};
  const Section envelope{"Envelope", oscillator.right() + kMargin, 2 * kKnobCell + 2 * kMargin};
  const Section tone{"Filter", envelope.right() + kMargin, envelope.width};
  const Section level{"Level", tone.right() + kMargin, 80};
  for (const Section* section : {&oscillator, &envelope, &tone, &level})
    AddGroup(t, synth, section->title,
             {section->left, kMargin, section->right(), kMargin + kGroupHeight});
  const char* knob_names[] = {"Attack", "Release", "Brightness", "Resonance"};
  for (int i = 0; i < 4; ++i) {
    const Section& section = i < 2 ? envelope : tone;
    const int centre = section.left + kMargin + kKnobCell / 2 + kKnobCell * (i % 2);
    AddKnobWithLabels(t, synth, knob_positions[i], knob_values[i], knob_names[i], "V", centre);
  }
  // "Choice" (plug 6) picks the oscillator's "Waveform" (pin 2): the same
  // ramp in every program. Its title shows above its box.
  const auto wave = AddModule(t, synth, "List Entry", "Waveform", {}, "Ctl_Combo");
  DocModule& wave_module = t.Module(LastChild(t, synth));
  wave_module.value_type = DT_ENUM;
  wave_module.ints.assign(kPrograms.size(), 2);
  wave_module.panel = {oscillator.left + 14, kKnobTop + 8, oscillator.right() - 14, kKnobTop + 32};
  t.AddWire(synth, wave[6], osc[2]);
  // The meter reads the voice's level once its type describes an input.
  const auto meter = AddModule(t, synth, "Peak Meter", "VU", {}, "Ctl_PeakMeter");
  DocModule& meter_module = t.Module(LastChild(t, synth));
  const int meter_left = level.left + (level.width - kMeterWidth) / 2;
  meter_module.panel = {meter_left, kMeterTop, meter_left + kMeterWidth, kMeterTop + kMeterHeight};
  meter_module.doubles = {0.0};
  if (const int in = AudioInputPin("Peak Meter"); in >= 0 && static_cast<size_t>(in) < meter.size())
    t.AddWire(synth, vca[2], meter[static_cast<size_t>(in)]);

  docwriter::DocHeader header;
  header.unique_id = "MvDm";
  header.flags = 1 | 2;  // synth, stereo outputs
  header.vendor = "Tarnwick";
  header.program_count = static_cast<int32_t>(kPrograms.size());
  header.panel_width = level.right() + kMargin;
  // Below the program strip (a 24-pixel row, 4-pixel margins).
  header.panel_height = kStripHeight + kMargin + kGroupHeight + kMargin;
  // The panel's look: the default skin the project ships.
  docwriter::SkinRecord skin;
  try {
    skin = docwriter::ReadSkinFolder(docwriter::DefaultSkinFolder(), "default");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    return 1;
  }
  gfx::ReleaseFontCaches();  // the font list is no longer needed
  header.skins_word = 1;
  header.skins = [&skin](docwriter::ArchiveWriter& w) { docwriter::SkinsBlock(w, {skin}); };
  const std::vector<uint8_t> bytes = docwriter::WriteDocument(t, root, header, 95710);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 0 : 1;
}
