// Sound-card endpoints; see ug_soundcard.h.
#include "modules/sources/io/ug_soundcard.h"

#include <string>

#include "engine/interface_object.h"

void ug_soundcard_in::DescribePlugs(InterfaceObjectArray& list) {
  for (int i = 0; i < kChannels; ++i) {
    // Names count from 1 but the array from 0, so i = 0 gives plug "1", bound to outputs_[0].
    const std::string name = std::to_string(i + 1);
    list.emplace_back(nullptr, 0, name.c_str(), DR_OUT, DT_FSAMPLE, "", "", 0, "", &outputs_[i]);
  }
}

void ug_soundcard_out::DescribePlugs(InterfaceObjectArray& list) {
  for (int i = 0; i < kChannels; ++i) {
    const std::string name = std::to_string(i + 1);
    // The last pass, i = 11, binds plug "12" to inputs_[11]; unlike the outputs above, each input
    // carries IO_NO_VOICE.
    list.emplace_back(nullptr, 0, name.c_str(), DR_IN, DT_FSAMPLE, "", "", IO_NO_VOICE, "",
                      &inputs_[i]);
  }
}
