// A test add-on on the newer entries, written against the interface header
// alone. Two module types ("make module probe 0" and "... 1"); each: "Out"
// = "In" x gain, where a MIDI note-on sets the gain to velocity / 10 at its
// sample and is sent back out on "MIDI Out" at that sample. Its `main`
// makes nothing: the host must use makeModule. Data from the GUI
// (MOD_GUI_DATA) goes back to the GUI with the id word plus one. Its GUI
// part (kind 2) asks on GUI_OPEN for a 120 x 40 area and GUI flags 3,
// answers GUI_DSP_DATA by asking for a (byte count) x (id word) area and
// GUI_PIN_CHANGED by asking for a (pin index) x 7 area. On its drawing
// area it reports through the size too: opened (width x height), painted
// (width x height + 1000), pressed (capture, then x x y), moved (whether it
// holds the capture x the mouse flags), released (capture let go). It
// paints with the paint's cairo context: the area dark blue, a yellow bar
// over its left half with a 4-pixel margin, and a white frame around the
// whole area; then it leaves its context in a state of its own (a pending
// path, a saved state, another colour) that must not reach the host.
#include <cairo.h>

#include <cstring>
#include <string>

#include "mv_sdk/mv_module_interface.h"

namespace {

enum Pin { kIn = 0, kMidiIn, kOut, kMidiOut, kPinCount };

struct Module2 {
  ModuleStruct2 s{};
  MvHostCallbackFn host = nullptr;
  float* in = nullptr;
  float* out = nullptr;
  float gain = 1.0f;
  int index = 0;
};

const char* const kIds[] = {"make module probe 0", "make module probe 1"};

intptr_t Dispatcher(ModuleStruct* structure, int32_t opcode, int32_t index, intptr_t value,
                    void* pointer, float) {
  auto* m = static_cast<Module2*>(reinterpret_cast<ModuleStruct2*>(structure)->object);
  switch (opcode) {
    case MOD_CLOSE:
      delete m;
      return 1;
    case MOD_GUI_DATA:
      m->host(structure, HOST_SEND_TO_GUI, index, value + 1, pointer, 0.0f);
      return 0;
    case MOD_GET_MODULE_PROPERTIES: {
      auto* p = static_cast<ModuleProperties*>(pointer);
      p->name = "Make Module Probe";
      p->id = kIds[m->index];
      return 1;
    }
    case MOD_GET_PIN_PROPERTIES: {
      auto* p = static_cast<PinProperties*>(pointer);
      static const char* const names[kPinCount] = {"In", "MIDI In", "Out", "MIDI Out"};
      if (index < 0 || index >= kPinCount) return 0;
      p->name = names[index];
      p->direction = index < kOut ? MV_DR_IN : MV_DR_OUT;
      p->datatype = index == kIn || index == kOut ? MV_DT_AUDIO : MV_DT_MIDI;
      p->variable_address = index == kIn    ? static_cast<void*>(&m->in)
                            : index == kOut ? &m->out
                                            : nullptr;
      p->default_value = "0";
      return 1;
    }
    default:
      return 0;
  }
}

void SubProcess(void* object, int32_t offset, int32_t frames) {
  auto* m = static_cast<Module2*>(object);
  for (int i = offset; i < offset + frames; ++i) m->out[i] = m->in[i] * m->gain;
}

void Event(void* object, MvEventLinked* e) {
  auto* m = static_cast<Module2*>(object);
  if (e->record.event_type != mvsdk::UET_MIDI) return;
  const int32_t message = e->record.parm1;
  if ((message & 0xF0) == 0x90) m->gain = static_cast<float>((message >> 16) & 0xFF) / 10.0f;
  m->host(&reinterpret_cast<ModuleStruct&>(m->s), HOST_SEND_MIDI, kMidiOut, message,
          reinterpret_cast<void*>(static_cast<uintptr_t>(e->record.time_stamp)), 0.0f);
}

struct GuiPart {
  ModuleGuiStruct s{};
  MvHostCallbackFn host = nullptr;
};

intptr_t GuiDispatcher(ModuleStruct* structure, int32_t opcode, int32_t index, intptr_t value,
                       void* pointer, float opt) {
  auto* gui = reinterpret_cast<GuiPart*>(structure);  // s is the first member
  ModuleStruct* self = structure;
  // Area calls carry the draw record (width, height, area handle) and the
  // mouse flags in the float option.
  int32_t words[3] = {};
  if (pointer != nullptr && ((opcode >= 2 && opcode <= 5) || opcode == 8))
    std::memcpy(words, pointer, sizeof words);
  uint32_t flags = 0;
  std::memcpy(&flags, &opt, sizeof flags);
  switch (opcode) {
    case 0:                                        // GUI_OPEN
      gui->host(self, 3, 120, 40, nullptr, 0.0f);  // GUIHOST_SET_SIZE
      gui->host(self, 13, 3, 0, nullptr, 0.0f);    // GUIHOST_SET_FLAGS
      return 0;
    case 1:  // GUI_CLOSE
      delete gui;
      return 0;
    case 6:  // GUI_DSP_DATA
      gui->host(self, 3, index, value, nullptr, 0.0f);
      return 0;
    case 7:  // GUI_PIN_CHANGED
      gui->host(self, 3, index, 7, nullptr, 0.0f);
      return 0;
    case 8:  // GUI_AREA_OPEN: the record's size
      gui->host(self, 3, words[0], words[1], nullptr, 0.0f);
      return 0;
    case 2: {  // GUI_PAINT: the same, the height plus 1000; then it draws
      gui->host(self, 3, words[0], words[1] + 1000, nullptr, 0.0f);
      auto* cr = reinterpret_cast<cairo_t*>(
          gui->host(self, kGuiHostGetDrawContext, index, 0, nullptr, 0.0f));
      if (cr == nullptr) return 0;
      cairo_set_source_rgb(cr, 0.0, 0.0, 0.5);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 1.0, 1.0, 0.0);
      cairo_rectangle(cr, 4, 4, words[0] / 2 - 4, words[1] - 8);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
      cairo_set_line_width(cr, 1.0);
      cairo_rectangle(cr, 0.5, 0.5, words[0] - 1, words[1] - 1);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
      cairo_rectangle(cr, 0, 0, 1000, 1000);
      return 0;
    }
    case 3:  // GUI_LBUTTONDOWN: capture, and the point
      gui->host(self, 18, 0, 0, pointer, 0.0f);
      gui->host(self, 3, index, value, nullptr, 0.0f);
      return 0;
    case 5:  // GUI_MOUSEMOVE: whether it holds the capture, and the flags
      gui->host(self, 3, static_cast<int32_t>(gui->host(self, 20, 0, 0, pointer, 0.0f)), flags,
                nullptr, 0.0f);
      return 0;
    case 4:  // GUI_LBUTTONUP
      gui->host(self, 19, 0, 0, nullptr, 0.0f);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t kind,
                                                                   MvHostCallbackFn host,
                                                                   void* host_object) {
  if (index < 0 || index > 1) return nullptr;
  if (kind == kMakeGuiPart) {
    auto* gui = new GuiPart;
    gui->host = host;
    gui->s.magic = kGuiModuleMagic;
    gui->s.dispatcher = &GuiDispatcher;
    gui->s.host_object = host_object;
    return &gui->s;
  }
  if (kind != kMakeDspPart) return nullptr;
  auto* m = new Module2;
  m->index = index;
  m->host = host;
  m->s.magic = kModuleMagic;
  m->s.host_object = host_object;
  m->s.object = m;
  m->s.dispatcher = &Dispatcher;
  m->s.sub_process = &SubProcess;
  m->s.event = &Event;
  return &m->s;
}

extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index,
                                                                              ModuleProperties* p) {
  if (index < 0 || index > 1) return 0;
  p->name = "Make Module Probe";
  p->id = kIds[index];
  return 1;
}

extern "C" __attribute__((visibility("default")))
ModuleStruct* probe_main(MvHostCallbackFn) __asm__("main");
ModuleStruct* probe_main(MvHostCallbackFn) { return nullptr; }
