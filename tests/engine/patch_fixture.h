// Test doubles for the patch memory: plugs with their bound variables, a
// module, the owning container, panel controls that keep a value per
// program, and a DSP-side recorder of GUI-to-DSP messages.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_master.h"
#include "engine/queues/dsp_msg_target.h"
#include "engine/queues/msg_queue.h"
#include "params/patch_manager.h"

namespace ptest {

struct Module : PatchModule {
  CString title = "Module";
  // Stays 0 until a test assigns one; messages are routed to a module by this handle.
  uint32_t handle = 0;
  CString GetTitle() override { return title; }
  uint32_t GetModuleHandle() override { return handle; }
};

// The variable lives inside the plug, so the pointer from GetBoundVariable is valid only as long
// as the plug. The module is borrowed. The type code passed in has to match T, such as
// datatype::kFloat for float, and the default text is only reported, not written to the variable.
template <class T, class M>
struct Plug : PatchPlug {
  variable<T, M> var;
  int type;
  CString def;
  Module* module;
  Plug(int t, CString d, Module* m) : type(t), def(std::move(d)), module(m) {}
  generic_feature* GetBoundVariable() override { return &var; }
  int GetDataType() override { return type; }
  CString GetDefault() override { return def; }
  PatchModule* GetPatchModule() override { return module; }
};

// A panel control: a generic parameter with a value text per program.
struct Control : generic_parameter, ProgramValueHolder {
  CString name;
  int id;
  std::array<CString, 128> texts;
  // Borrowed from the test: it must outlive the control and hold a program from 0 to 127, because
  // it indexes texts without a check.
  int* current;
  bool output = false;  // a reading (a meter)
  Control(CString n, int i, int* cur) : name(std::move(n)), id(i), current(cur) {}
  bool IsOutput() override { return output; }
  CString GetReadoutText(int program) override {
    // A negative program means the current one: with *current at 3, program -1 reads texts[3],
    // while program 5 reads texts[5] whatever is current.
    return texts[static_cast<std::size_t>(program < 0 ? *current : program)];
  }
  void SetPatchValueText(int program, const CString& t) override {
    texts[static_cast<std::size_t>(program < 0 ? *current : program)] = t;
  }
  CString GetUnitLabel() override { return ""; }
  bool UsesPatchMemory() override { return true; }
  bool IsMidiAutomatable() override { return true; }
  bool IsEditable() override { return true; }
  // Goes through program -1, so the value shown follows *current without any copying on a program
  // change.
  CString GetValueText() override { return GetReadoutText(-1); }
  void SetValueText(const CString& t) override { SetPatchValueText(-1, t); }
  CString GetName() override { return name; }
  void SetName(const CString& n) override { name = n; }
  int GetDataType() override { return datatype::kText; }
  CString GetEnumList() override { return ""; }
  CString GetLabel() override { return ""; }
  CString GetFileExtension() override { return ""; }
  bool IsFileName() override { return false; }
  int GetPersistentId() override { return id; }
};

struct Owner : PatchMemoryOwner {
  // Null stands for no running engine; a test sets it before building the DSP side.
  MvAudioMaster* master = nullptr;
  std::vector<generic_parameter*> params;
  std::vector<std::string> messages;
  MvAudioMaster* GetRunningAudioMaster() override { return master; }
  // Returned in the order the test filled it in; no sorting happens here.
  std::vector<generic_parameter*> GetSortedParameters() override { return params; }
  void ShowMessage(const CString& text) override { messages.push_back(text.str()); }
};

// Records every message a DSP-side target receives.
struct Recorder : dsp_msg_target {
  struct Message {
    uint32_t id;
    std::vector<uint8_t> payload;
  };
  std::vector<Message> messages;
  void OnMessage(uint32_t id, ui_msg_stream* s) override {
    Message m{id, {}};
    // The id has already been taken off the stream, so what remains is the payload. The buffer
    // must be sized before Read, which fills raw memory.
    m.payload.resize(s->Remaining());
    s->Read(m.payload.data(), m.payload.size());
    messages.push_back(std::move(m));
  }
};

}  // namespace ptest
