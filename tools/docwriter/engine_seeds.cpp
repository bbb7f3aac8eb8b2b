// The engine-build seeds; see engine_seeds.h.
#include "tools/docwriter/engine_seeds.h"

#include "engine/interface_object.h"
#include "tools/docwriter/patch_records.h"
#include "tools/docwriter/typed_modules.h"

namespace docwriter {

// Builds small documents in code, each a patch in a fresh SeedFrame, and returns their bytes in a
// map keyed by seed name. A seed adds modules, joins them by the plug indices it got back, runs
// its result into the frame's out plug and takes f.Bytes() last, when the tree is finished.
// AddSeedVoice serves two of the seeds and works at either level, since it is told its container
// and end plugs. EngineBuildInput turns a tree into archive bytes at format 95710 behind one zero
// byte.
std::vector<uint8_t> EngineBuildInput(const DocTree& t, int root) {
  std::vector<uint8_t> bytes = t.Write(root, 95710);
  bytes.insert(bytes.begin(), 0);
  return bytes;
}

// Chains oscillator, filter and amplifier from `midi` to `out`, with the envelope on the
// amplifier's second plug. The numbers in brackets are positions in the list AddTypedModule
// returned, so cv[4] is its fifth plug. In a sub-container both ends must be the inner plugs.
void AddSeedVoice(DocTree& t, int c, int midi, int out) {
  const auto cv = AddTypedModule(t, c, "Midi to CV", "Keys");
  const auto osc = AddTypedModule(t, c, "Oscillator", "Osc", {{2, "2"}});
  const auto env = AddTypedModule(t, c, "ADSR", "Env");
  const auto filter = AddTypedModule(t, c, "SV Filter", "Filter");
  const auto vca = AddTypedModule(t, c, "VCA", "Amp");
  t.AddWire(c, midi, cv[0]);
  t.AddWire(c, cv[4], osc[0]);
  t.AddWire(c, cv[3], env[0]);
  t.AddWire(c, osc[3], filter[0]);
  t.AddWire(c, filter[3], vca[0]);
  t.AddWire(c, env[6], vca[1]);
  t.AddWire(c, vca[2], out);
}

std::map<std::string, std::vector<uint8_t>> EngineBuildSeeds() {
  std::map<std::string, std::vector<uint8_t>> seeds;
  {
    SeedFrame f;
    AddSeedVoice(f.t, f.synth, f.midi_in, f.out);
    seeds["voice"] = f.Bytes();
  }
  {
    // A voice in a sub-container fed through container plugs.
    SeedFrame f("1");
    const int sub = f.t.AddContainer(f.synth, "Container", "Voice");
    const int sub_io = f.t.AddModule(sub, "IO Mod", "Sub IO");
    // Two mirrored pairs made by hand, as AddPort would make them: MIDI is 0 outside and 1 inside,
    // Audio 1 outside and 0 inside.
    const int in = f.t.AddIOPlug(sub, "MIDI", 0, 2);
    const int in_inner = f.t.AddIOPlug(sub_io, "MIDI", 1, 2);
    f.t.Pair(in, in_inner);
    const int o = f.t.AddIOPlug(sub, "Audio", 1, 5);
    const int o_inner = f.t.AddIOPlug(sub_io, "Audio", 0, 5);
    f.t.Pair(o, o_inner);
    f.t.AddPlug(sub, 1, "6");
    // Wires stay within one level: the voice joins the inner plugs in `sub`, the two wires below
    // join the outer plugs in the synth, and Pair() ties the levels together.
    AddSeedVoice(f.t, sub, in_inner, o_inner);
    f.t.AddWire(f.synth, f.midi_in, in);
    f.t.AddWire(f.synth, o, f.out);
    seeds["sub_container"] = f.Bytes();
  }
  {
    // Programs, a patch parameter and the MIDI automator.
    SeedFrame f;
    const int select = f.t.AddModule(f.synth, "Patch Select", "Programs", "Ctl_PatchSel");
    f.t.AddPlug(select, 0, "-1");
    const int select_midi = f.t.AddPlug(select, 1, "");
    f.t.AddPlug(select, 2, "");
    // Above format 95269 these names are written only with the patch memory, which the
    // AddPatchParameter call below turns on.
    f.t.Module(f.synth).program_names = {"One", "Two"};
    f.t.AddWire(f.synth, f.midi_in, select_midi);
    const int m = f.t.AddModule(f.synth, "PatchMemFloatIn", "Level", "ui_param_float_in2");
    f.t.AddPinFeaturePlug(m, 0, "Name", DR_IN, DT_TEXT, "Level");
    const int value = f.t.AddPinFeaturePlug(m, 1, "Value", DR_IN, DT_FLOAT, "5");
    f.t.AddPinFeaturePlug(m, 2, "Animation Position", DR_IN, DT_FLOAT, "0");
    f.t.AddPinFeaturePlug(m, 3, "Min Value", DR_IN, DT_FLOAT, "0");
    f.t.AddPinFeaturePlug(m, 4, "Max Value", DR_IN, DT_FLOAT, "10");
    const int knob = f.t.AddPlug(m, 5, "");
    // The parameter refers to the plug of pin 1 by its tree index, and its two values, 5 and 8,
    // stand beside the two program names.
    f.t.AddPatchParameter(f.synth, value, FloatParameter(0, "Level", {5.0f, 8.0f}));
    const auto volts = AddTypedModule(f.t, f.synth, "FloatToVolts", "Level V");
    f.t.AddWire(f.synth, knob, volts[1]);
    const auto automator =
        AddTypedModule(f.t, f.synth, "MIDI Automator", "Automator", {}, "CMidiAutomator");
    f.t.AddWire(f.synth, f.midi_in, automator[1]);  // MIDI In
    const auto osc = AddTypedModule(f.t, f.synth, "Oscillator", "Osc");
    const auto vca = AddTypedModule(f.t, f.synth, "VCA", "Amp");
    f.t.AddWire(f.synth, osc[3], vca[0]);
    f.t.AddWire(f.synth, volts[2], vca[1]);
    f.t.AddWire(f.synth, vca[2], f.out);
    seeds["programs"] = f.Bytes();
  }
  {
    // Keys -> phase-distortion oscillator -> delays, filters, a loop
    // through a feedback delay, a multistage envelope on the level.
    SeedFrame f;
    DocTree& t = f.t;
    const int c = f.synth;
    const auto cv = AddTypedModule(t, c, "Midi to CV", "Keys");
    const auto pd = AddTypedModule(t, c, "Phase Dist Osc", "PD", {{3, "1"}, {4, "5"}});
    const auto delay = AddTypedModule(t, c, "Delay", "Delay", {{3, "0.01"}, {4, "1"}});
    const auto delay2 = AddTypedModule(t, c, "Delay2", "Delay2", {{3, "0.02"}, {5, "3"}});
    const auto adder = AddTypedModule(t, c, "MIDI Adder(obsolete)", "Old Delay", {{3, "0.005"}});
    const auto moog = AddTypedModule(t, c, "Moog Filter", "Moog", {{2, "7"}});
    const auto ap = AddTypedModule(t, c, "All Pass", "Phase");
    const auto eq = AddTypedModule(t, c, "Parametric EQ", "EQ", {{5, "1"}});
    const auto fb = AddTypedModule(t, c, "Feedback Delay", "Loop", {}, "CFeedbackDelay");
    const auto env = AddTypedModule(t, c, "Multistage Env", "Env", {}, "Ctl_Env_Edit");
    // AddTypedModule returns plugs, so the module is found through one of them. The reference must
    // not be used once another module is added, since that may move the vector; the VCA is added
    // after its last use.
    DocModule& env_module = t.Module(t.Plug(env[0]).module);
    // Without this the default DT_DOUBLE would make Control write the empty list of doubles and
    // leave the text out.
    env_module.value_type = DT_TEXT;  // the envelope text per program
    env_module.texts = {"(0.01,1.0)S(0.2,0.6)(0.5,0.0)"};
    const auto vca = AddTypedModule(t, c, "VCA", "Amp");
    t.AddWire(c, f.midi_in, cv[0]);
    t.AddWire(c, cv[4], pd[0]);
    t.AddWire(c, cv[3], env[0]);
    t.AddWire(c, pd[2], delay[0]);
    t.AddWire(c, delay[2], delay2[0]);
    t.AddWire(c, delay2[2], adder[0]);
    t.AddWire(c, adder[2], moog[0]);
    t.AddWire(c, moog[3], ap[0]);
    t.AddWire(c, ap[3], eq[0]);
    t.AddWire(c, eq[3], fb[0]);
    // Closes the loop delay, delay2, adder, moog, ap, eq, fb, delay, so delay[0] now has two
    // incoming wires, from pd[2] and fb[1].
    t.AddWire(c, fb[1], delay[0]);  // back into the first delay
    t.AddWire(c, eq[3], vca[0]);
    t.AddWire(c, env[2], vca[1]);
    t.AddWire(c, vca[2], f.out);
    seeds["sound_modules"] = f.Bytes();
  }
  {
    // An oscillator through both wave shapers (curve texts in the patch
    // memory) into the analyser; GenProg compares it with itself.
    SeedFrame f;
    DocTree& t = f.t;
    const int c = f.synth;
    const auto osc = AddTypedModule(t, c, "Oscillator", "Osc");
    const auto shape = [&](const char* type, const char* cls, int handle, const char* text) {
      const int m = t.AddModule(c, type, type, cls);
      const int in = t.AddPlug(m, 0, "0");
      const int out = t.AddPlug(m, 1, "");
      t.AddPlug(m, 2, "0");
      const int text_plug = t.AddPinFeaturePlug(m, 3, "shape", DR_IN, DT_TEXT, text);
      // The same text is given twice, as the plug's value and as the parameter's only value, and
      // the handle differs between the two shapers (1 and 2).
      t.AddPatchParameter(c, text_plug, TextParameter(handle, type, {text}));
      return std::pair{in, out};
    };
    const auto points = shape("WaveShaper", "Ctl_WaveShape", 1, "(-5,5)(0,2)(5,-5)");
    const auto formula = shape("WaveShaper2", "Ctl_WaveShape2", 2, "x * x / 5");
    const auto fft = AddTypedModule(t, c, "Freq Analyser", "FFT", {}, "Ctl_FreqAn");
    const auto resp = AddTypedModule(t, c, "Freq Response Test", "Resp", {}, "Ctl_FreqResp");
    const auto gp = AddTypedModule(t, c, "GenProg", "GP", {}, "Ctl_GenProg");
    AddTypedModule(t, c, "GenProg Trigger", "Trigger");
    t.AddWire(c, osc[3], points.first);
    t.AddWire(c, points.second, formula.first);
    t.AddWire(c, formula.second, fft[0]);
    t.AddWire(c, formula.second, resp[0]);
    t.AddWire(c, osc[3], gp[0]);
    t.AddWire(c, osc[3], gp[1]);
    t.AddWire(c, formula.second, f.out);
    seeds["analysis_modules"] = f.Bytes();
  }
  return seeds;
}

}  // namespace docwriter
