// The document model's records for the docwriter: a small description of a
// container tree (modules, plugs, wires, sub-containers, controls, program
// names) written the way the loaders read it at any format version.
//
//   docwriter::DocTree t;
//   int root = t.AddContainer(-1, "Container", "Root");
//   int osc = t.AddModule(root, "Osc", "Osc 1");
//   int out = t.AddPlug(osc, 0, "0");
//   ...
//   t.AddWire(root, out, in);
//   std::vector<uint8_t> bytes = t.Write(root, 95710);
//
// Children are written in the order they were added. Wires at versions up
// to 35 are legacy CLine objects (plugs then list no wires).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface_object.h"
#include "tools/docwriter/archive_writer.h"
#include "tools/docwriter/patch_records.h"

namespace docwriter {

struct DocRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DocPlug {
  std::string cls =
      "CPlug2";  // CPlug2, CPlugNameable, CPlugIO2, CPlugFeature[234], CPlugControled, CPlugGui
  int pin_index = 0;
  std::string value;
  std::string name;   // named classes
  int direction = 0;  // CPlugIO2, feature and controlled plugs
  int data_type = 5;
  int partner = -1;        // CPlugIO2: another plug's index
  int feature_index = -1;  // feature plugs
  std::string extra;       // feature and controlled plugs
  int feature_flags = 0;
  bool relay = false;  // CPlugFeature3
  int module = -1;
  std::vector<int> wires;  // filled by AddWire, in wiring order
};

struct DocWire {
  int from = -1, to = -1;
  int container = -1;
};

// The records of "Drum Sequencer" (CDrumSeq) and "Step Sequencer"
// (CStepSeq2), written after their control record.
struct SequencerRecord {
  float tempo = 120.0f;
  bool song_mode = false;
  std::vector<int32_t> song{1};
  int32_t current_pattern = 1;  // format 25 and later
  struct Step {
    int32_t note = 48, velocity = 100, modulation = 0, reserved = 1;
    bool slide = false;  // format 23 and later
  };
  // 32 patterns each: the drum sequencer's step masks, or the step
  // sequencer's steps.
  std::vector<std::vector<uint32_t>> masks = std::vector<std::vector<uint32_t>>(32);
  std::vector<std::vector<Step>> steps = std::vector<std::vector<Step>>(32);
};

struct DocModule {
  // CUG (and classes with its record), CUG2, CControl and the Ctl_* value
  // controls (Ctl_Env_Edit, and the SoundFont controls Cosc_sf and
  // Ctl_SamplePlay2 with value type 1, among them), CContainer,
  // CMidiAutomator, Ctl_PatchSel, Ctl_SelfDrawing2, Ctl_WaveShape and
  // Ctl_WaveShape2 (their panel rectangle from 95271), CPanelBox, CPanelBox2,
  // CPortal, control_ob_base, control_ob*, control_group_ob, CTabBox,
  // CFeedbackDelay, CDrumSeq, CStepSeq2, CPlugin.
  std::string cls = "CUG";
  std::string type_id;
  int old_number = -1;  // written by versions 8..78 and up to 7
  std::string title;
  bool disabled = false;
  DocRect structure{0, 0, 20, 20};
  DocRect panel{0, 0, 0, 0};  // CUG2, CControl, CContainer and CPlugin2
  std::vector<int> plugs;
  int container = -1;
  // Container.
  std::vector<std::pair<bool, int>> children;  // (is wire, index), archive order
  DocRect panel_window{30, 30, 530, 330};
  DocRect structure_window{0, 0, 500, 400};
  int32_t panel_offset[2] = {0, 0};
  int32_t structure_offset[2] = {0, 0};
  int32_t open_views = 0;
  std::string skin = "default";
  std::vector<std::string> program_names;  // versions 50..95269, and the patch memory
  bool patch_memory = false;               // versions above 95269: a patch memory record
  std::vector<PatchParameterRecord> patch_parameters;  // its patch parameters
                                                       // (current program and names, no parameters)
  int32_t current_program = 0;
  bool spare_pins_hidden = false;
  // Control.
  int value_type = DT_DOUBLE;  // DT_ENUM, DT_TEXT or DT_DOUBLE
  int32_t extra_value = 0;
  std::vector<double> doubles;
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  std::string hint;
  // Sequencers.
  SequencerRecord sequencer;
  // Panel-only modules (control_ob_base and its kin): the linked object
  // (a module index, -1 null), the authoring tool's four-word records
  // (control_ob), the owned children (control_group_ob), the pages
  // (CTabBox: module index and page), the scroll-bars mode (CPortal).
  int linked = -1;
  std::vector<std::vector<int32_t>> widget_records;
  std::vector<int> group_children;
  std::vector<std::pair<int, int32_t>> pages;
  int32_t scroll_bars = 0;
  // Add-on module (CPlugin): the add-on's unique id.
  std::string module_id;
  // Written after the module's own record (the hosted plug-in's record).
  ArchiveWriter::Record tail;
};

class DocTree {
 public:
  int AddContainer(int parent, const std::string& type_id, const std::string& title);
  int AddModule(int container, const std::string& type_id, const std::string& title,
                const std::string& cls = "CUG");
  // A plug of `module`; returns its index. The record's class is `cls`.
  int AddPlug(int module, int pin_index, const std::string& value,
              const std::string& cls = "CPlug2");
  int AddIOPlug(int module, const std::string& name, int direction, int data_type);
  // A container plug of `container` and its partner on the container's I/O
  // module `io` (the opposite direction), paired; returns the inner plug.
  int AddPort(int container, int io, const std::string& name, int direction, int data_type);
  // A GUI plug made from pin `pin_index` (a CPlugFeature4 record).
  int AddPinFeaturePlug(int module, int pin_index, const std::string& name, int direction,
                        int data_type, const std::string& value = "");
  // A patch parameter in `container`'s patch memory (which it turns on)
  // that keeps the programs of tree plug `plug`.
  void AddPatchParameter(int container, int plug, PatchParameterRecord record);
  // A panel-only module owned by `group` (a control_group_ob) rather than
  // by a container.
  int AddGroupChild(int group, const std::string& type_id, const std::string& title,
                    const std::string& cls);
  void Pair(int a, int b);
  int AddWire(int container, int from, int to);

  // Whether the writer knows the record of document class `cls`.
  static bool WritesRecordOf(const std::string& cls);

  DocModule& Module(int i) { return modules_.at(static_cast<size_t>(i)); }
  DocPlug& Plug(int i) { return plugs_.at(static_cast<size_t>(i)); }

  // The archive bytes of the tree below `root`: one object reference to the
  // root container, nothing before or after it.
  std::vector<uint8_t> Write(int root, int version) const;
  // The same into an existing writer (its version is used).
  void WriteContainerRef(ArchiveWriter& w, int root) const;

 private:
  friend class TreeWriter;
  std::vector<DocModule> modules_;
  std::vector<DocPlug> plugs_;
  std::vector<DocWire> wires_;
};

}  // namespace docwriter
