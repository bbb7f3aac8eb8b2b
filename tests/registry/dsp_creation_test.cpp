// The engine creates the modules it inserts by type id through the hook the
// registry installs while the library loads; names that are no module type
// come from the engine's own table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dsp_factory.h"
#include "engine/ug_container.h"
#include "modules/control/math_logic/ug_adder.h"
#include "modules/control/midi/ug_midi_device.h"
#include "modules/control/switches/ug_pan.h"
#include "modules/sources/io/ug_voice_combiner.h"
#include "registry/module_registry.h"

namespace {

class engine_helper : public ug_base {
 public:
  ug_base* Create() override { return new engine_helper(); }
};

ug_base* MakeHelper() { return new engine_helper(); }

template <class T>
bool Creates(const std::string& name) {
  std::unique_ptr<ug_base> object(CreateDspObjectByName(name));
  return dynamic_cast<T*>(object.get()) != nullptr;
}

TEST(DspCreation, InsertedModulesComeFromTheirModuleTypes) {
  GetModuleRegistry();
  EXPECT_TRUE(Creates<ug_adder>("Float Adder"));
  EXPECT_TRUE(Creates<ug_adder_midi>("MIDI Adder2"));
  EXPECT_TRUE(Creates<ug_voice_monitor>("VoiceMonitor"));
  EXPECT_TRUE(Creates<ug_container>("Container"));
  EXPECT_TRUE(Creates<ug_io_mod>("IO Mod"));
}

TEST(DspCreation, TheEngineTableServesNamesThatAreNoModuleType) {
  RegisterDspFactory("test engine helper", &MakeHelper);
  EXPECT_TRUE(Creates<engine_helper>("test engine helper"));
  // A module type of the same name wins over the table.
  RegisterDspFactory("Pan", &MakeHelper);
  EXPECT_TRUE(Creates<ug_pan>("Pan"));
  EXPECT_FALSE(Creates<ug_cross_fade>("Pan"));
}

TEST(DspCreation, NamesWithoutADspObjectCreateNothing) {
  // No DSP half, no such type, the empty id, and the document-only "BI<n>"
  // form: the engine names types by their exact ids.
  for (const char* name : {"Panel Group", "Group", "No Such Type", "", "BI2", "float adder"}) {
    std::unique_ptr<ug_base> object(CreateDspObjectByName(name));
    EXPECT_EQ(object, nullptr) << name;
  }
  std::unique_ptr<ug_base> adsr(CreateDspObjectOfType("ADSR"));
  EXPECT_NE(adsr, nullptr);
  EXPECT_EQ(CreateDspObjectOfType("BI2"), nullptr);
}

}  // namespace
