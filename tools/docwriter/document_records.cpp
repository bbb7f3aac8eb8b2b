// DocTree: writes containers, modules, plugs and wires as the document
// model's loaders read them, branching on the format version.
#include "tools/docwriter/document_records.h"

#include <map>

#include "platform/mfc/object.h"

namespace docwriter {

// Holds a document tree as flat vectors of modules, plugs and wires that name each other by index,
// and serializes it by a depth-first walk from a root container. Indices stay valid as the tree
// grows, but references from Module() and Plug() may dangle after the next append. TreeWriter
// writes an object in full where it is first reached and as a back reference later, so the cycles
// between plugs and wires end. The format version selects the record layouts, and the order of the
// Add calls settles the order of children.
int DocTree::AddContainer(int parent, const std::string& type_id, const std::string& title) {
  const int i = parent < 0 ? static_cast<int>(modules_.size())
                           : AddModule(parent, type_id, title, "CContainer");
  if (parent < 0) {
    DocModule m;
    m.cls = "CContainer";
    m.type_id = type_id;
    m.title = title;
    modules_.push_back(m);
  }
  return i;
}

// A negative container leaves the module in no child list, which is how AddGroupChild starts. The
// flag in a child entry is false for a module and true for a wire.
int DocTree::AddModule(int container, const std::string& type_id, const std::string& title,
                       const std::string& cls) {
  DocModule m;
  m.cls = cls;
  m.type_id = type_id;
  m.title = title;
  m.container = container;
  const int i = static_cast<int>(modules_.size());
  modules_.push_back(m);
  if (container >= 0) Module(container).children.emplace_back(false, i);
  return i;
}

int DocTree::AddPlug(int module, int pin_index, const std::string& value, const std::string& cls) {
  DocPlug p;
  p.cls = cls;
  p.pin_index = pin_index;
  p.value = value;
  p.module = module;
  const int i = static_cast<int>(plugs_.size());
  plugs_.push_back(p);
  Module(module).plugs.push_back(i);
  return i;
}

int DocTree::AddIOPlug(int module, const std::string& name, int direction, int data_type) {
  const int i = AddPlug(module, 0, "", "CPlugIO2");
  Plug(i).name = name;
  Plug(i).direction = direction;
  Plug(i).data_type = data_type;
  return i;
}

int DocTree::AddPort(int container, int io, const std::string& name, int direction, int data_type) {
  const int outer = AddIOPlug(container, name, direction, data_type);
  const int inner = AddIOPlug(io, name, direction == 0 ? 1 : 0, data_type);
  Pair(outer, inner);
  return inner;
}

int DocTree::AddPinFeaturePlug(int module, int pin_index, const std::string& name, int direction,
                               int data_type, const std::string& value) {
  const int i = AddPlug(module, pin_index, value, "CPlugFeature4");
  Plug(i).name = name;
  Plug(i).direction = direction;
  Plug(i).data_type = data_type;
  return i;
}

void DocTree::AddPatchParameter(int container, int plug, PatchParameterRecord record) {
  DocModule& c = Module(container);
  c.patch_memory = true;
  record.tree_plug = plug;
  c.patch_parameters.push_back(std::move(record));
}

// Adding with -1 keeps the child out of the container's list, so it is reached through the group's
// list instead. The group's container is then copied in, because DocOb writes it below format 59.
int DocTree::AddGroupChild(int group, const std::string& type_id, const std::string& title,
                           const std::string& cls) {
  const int i = AddModule(-1, type_id, title, cls);
  Module(i).container = Module(group).container;
  Module(group).group_children.push_back(i);
  return i;
}

void DocTree::Pair(int a, int b) {
  Plug(a).partner = b;
  Plug(b).partner = a;
}

// Registers the wire in three places: the container's children and both plugs. Above version 35
// the walk may reach it by any of them, and the first to do so writes it in full.
int DocTree::AddWire(int container, int from, int to) {
  const int i = static_cast<int>(wires_.size());
  wires_.push_back(DocWire{from, to, container});
  Module(container).children.emplace_back(true, i);
  Plug(from).wires.push_back(i);
  Plug(to).wires.push_back(i);
  return i;
}

class TreeWriter {
 public:
  TreeWriter(const DocTree& t, ArchiveWriter& w) : t_(t), w_(w), v_(w.Version()) {}

  void ModuleRef(int i) {
    if (auto it = modules_.find(i); it != modules_.end()) {
      w_.Ref(it->second);
      return;
    }
    const DocModule& m = t_.modules_[static_cast<size_t>(i)];
    const uint16_t schema = m.cls == "CContainer" ? 95 : 1;
    // The reference is stored before the body is written because the body can lead back here: at
    // versions 37 to 58 a child's DocOb writes this container while it is still open. Without the
    // entry the recursion would not end.
    modules_[i] = w_.BeginObject(m.cls, schema);
    const std::string& c = m.cls;
    if (c == "CContainer") Container(m);
    // Before format 50 a "Patch Select" was stored as a control.
    else if (IsControlClass(c) || (c == "Ctl_PatchSel" && v_ < 50))
      Control(m);
    else if (c == "CDrumSeq" || c == "CStepSeq2")
      Sequencer(m);
    else if (c == "CUG2" || c == "Ctl_SelfDrawing2" || c == "Ctl_Keyboard2" ||
             ((c == "Ctl_WaveShape" || c == "Ctl_WaveShape2") && v_ >= 95271)) {
      Module(m);
      Rect(m.panel);
    } else if (c == "CPanelBox") {
      // A legacy graphic object: the window record, then the title.
      if (v_ >= 8) w_.Int32(0);
      w_.Null();
      Rect(m.panel);
      w_.String(m.title);
    } else if (c == "CPanelBox2") {
      if (v_ > 40) DocOb(m.type_id, m.old_number, m.container);
      w_.String(m.title);
      Rect(m.panel);
    } else if (c == "CPortal") {
      DocOb(m.type_id, m.old_number, m.container);
      w_.String(m.title);
      Rect(m.panel);
      if (v_ >= 68) w_.Int32(m.scroll_bars);
    } else if (c.rfind("control_ob", 0) == 0 || c == "control_group_ob" || c == "CTabBox") {
      PanelOnly(m);
    } else if (m.cls == "CPlugin" || m.cls == "CPlugin2") {
      Module(m);
      w_.String(m.module_id);
      if (m.cls == "CPlugin2") Rect(m.panel);
    } else {
      // Also the fallback for a class name that no branch above knows: it gets a plain module
      // record, not an error.
      Module(m);
    }
    if (m.tail) m.tail(w_);
  }

  static bool IsControlClass(const std::string& c) {
    if (c == "CControl" || c == "Ctl_Slider" || c == "Ctl_Combo" || c == "Ctl_Text" ||
        c == "Ctl_LED" || c == "Ctl_PeakMeter" || c == "Ctl_VoltMeter" || c == "Ctl_PushButton" ||
        c == "Ctl_SelfDrawing" || c == "ui_control2" || c == "ui_param_float_out" ||
        c == "Ctl_Env_Edit" || c == "Ctl_FreqAn" || c == "Ctl_FreqResp" || c == "Ctl_GenProg" ||
        c == "Cosc_sf" || c == "Ctl_SamplePlay2" || c == "Ctl_Soundfont_base")
      return true;
    // Any other control class of the program (the console, ...), the
    // sequencers aside (their record follows the control's).
    if (c == "CPattSeq" || c == "CDrumSeq" || c == "CStepSeq2") return false;
    const CRuntimeClass* control = CRuntimeClass::FromName("CControl");
    const CRuntimeClass* cls = CRuntimeClass::FromName(c.c_str());
    return control != nullptr && cls != nullptr && cls->IsDerivedFrom(control);
  }

  // The classes whose whole record is a module's (no fields of their own).
  static bool IsPlainModuleClass(const std::string& c) {
    return c == "CUG" || c == "CSwitch" || c == "CFeedbackDelay" || c == "CMidiAutomator" ||
           c == "CControlPlugs" || c == "Ctl_PatchSel";
  }

  static bool Writes(const std::string& c) {
    return IsControlClass(c) || IsPlainModuleClass(c) || c == "CDrumSeq" || c == "CStepSeq2" ||
           c == "CUG2" || c == "Ctl_SelfDrawing2" || c == "Ctl_Keyboard2" || c == "Ctl_WaveShape" ||
           c == "Ctl_WaveShape2" || c == "CPanelBox2" || c == "CPortal" || c == "CTabBox" ||
           c == "control_group_ob" || c.rfind("control_ob", 0) == 0 || c == "CPlugin" ||
           c == "CPlugin2" || c == "CContainer";
  }

 private:
  void Rect(const DocRect& r) { w_.Rect(r.left, r.top, r.right, r.bottom); }

  void ContainerOf(int container) {
    if (container < 0)
      w_.Null();
    else
      ModuleRef(container);
  }

  // The version decides how an object is identified: 8 to 58 give the old number and the
  // container, 59 to 78 the old number alone, 79 and up the type id alone.
  void DocOb(const std::string& type_id, int old_number, int container) {
    if (v_ > 7) {
      if (v_ >= 79)
        w_.String(type_id);
      else
        w_.Int32(old_number);
    }
    if (v_ < 59) ContainerOf(container);
  }

  void Module(const DocModule& m) {
    if (v_ > 36) DocOb(m.type_id, m.old_number, m.container);
    w_.Count(static_cast<uint32_t>(m.plugs.size()));
    // A plug record pulls in its wires, and they pull in the plugs at their far ends, so above
    // version 35 the first module can contain the plug records of a whole connected net. Modules
    // written later then hold references to them.
    for (int p : m.plugs) PlugRef(p);
    w_.String(m.title);
    if (v_ <= 7) w_.Int32(m.old_number);
    w_.Int16(m.disabled ? 1 : 0);
    if (v_ > 36) Rect(m.structure);
  }

  void PanelOnly(const DocModule& m) {
    Module(m);
    ModuleOrNull(m.linked);
    Rect(m.panel);
    // The class decides the tail: a group lists its children up to a null, a tab box its object
    // and page pairs up to a null, control_ob_base has none, and the rest write their words with
    // no count, ended by -1.
    if (m.cls == "control_group_ob") {
      for (int child : m.group_children) ModuleRef(child);
      w_.Null();
    } else if (m.cls == "CTabBox") {
      Rect(m.panel);
      for (const auto& [object, page] : m.pages) {
        ModuleOrNull(object);
        w_.Int32(page);
      }
      w_.Null();
    } else if (m.cls != "control_ob_base") {
      for (const std::vector<int32_t>& r : m.widget_records)
        for (int32_t word : r) w_.Int32(word);
      w_.Int32(-1);
    }
  }

  void ModuleOrNull(int i) {
    if (i < 0)
      w_.Null();
    else
      ModuleRef(i);
  }

  void Control(const DocModule& m) {
    Module(m);
    if (v_ > 83) w_.Int32(m.extra_value);
    if (v_ > 18) {
      // value_type selects one of the three lists and the other two are ignored. With DT_TEXT and
      // one text, for instance, the count is 1 and `doubles` is not written even if it is filled.
      if (m.value_type == DT_ENUM) {
        w_.Int32(static_cast<int32_t>(m.ints.size()));
        for (int32_t v : m.ints) w_.Int32(v);
      } else if (m.value_type == DT_TEXT) {
        w_.Int32(static_cast<int32_t>(m.texts.size()));
        w_.StringArray(m.texts);
      } else if (m.value_type == DT_DOUBLE) {
        w_.Int32(static_cast<int32_t>(m.doubles.size()));
        for (double v : m.doubles) w_.Double(v);
      } else {
        w_.Int32(0);
      }
    }
    Rect(m.panel);
    if (v_ >= 61) w_.String(m.hint);
  }

  void Sequencer(const DocModule& m) {
    Control(m);
    const SequencerRecord& r = m.sequencer;
    if (v_ < 18) Rect(m.panel);
    w_.Int32(0);
    w_.Float(r.tempo);
    w_.Int32(r.song_mode ? 1 : 0);
    w_.Int32(static_cast<int32_t>(r.song.size()));
    for (int32_t e : r.song) w_.Int32(e);
    if (v_ >= 25) w_.Int32(r.current_pattern);
    // Exactly 32 patterns go out whatever the vectors hold: missing ones are written as a zero
    // count, and those past 32 are dropped.
    for (size_t p = 0; p < 32; ++p) {
      if (m.cls == "CDrumSeq") {
        const auto& masks = p < r.masks.size() ? r.masks[p] : std::vector<uint32_t>{};
        w_.Int32(static_cast<int32_t>(masks.size()));
        for (uint32_t mask : masks) w_.Int32(static_cast<int32_t>(mask));
      } else {
        const auto& steps = p < r.steps.size() ? r.steps[p] : std::vector<SequencerRecord::Step>{};
        w_.Int32(static_cast<int32_t>(steps.size()));
        for (const auto& s : steps) {
          w_.Int32(s.note);
          w_.Int32(s.velocity);
          w_.Int32(s.modulation);
          w_.Int32(s.reserved);
          // The step size varies: version 20 writes four words, version 14 a fifth that is zero,
          // and 23 and later a fifth for the slide.
          if (v_ >= 23) w_.Int32(s.slide ? 1 : 0);
          if (v_ == 14) w_.Int32(0);
        }
      }
    }
  }

  void Child(const std::pair<bool, int>& c) {
    if (c.first)
      WireRef(c.second);
    else
      ModuleRef(c.second);
  }

  void Container(const DocModule& m) {
    Module(m);
    if (v_ <= 9) {
      w_.Count(static_cast<uint32_t>(m.children.size()));
      for (const auto& c : m.children) Child(c);
    } else {
      // Above 95269 a slot for the patch memory comes before the children; it is written as null
      // when there is none, so the slot is still filled.
      if (v_ > 95269) {
        if (m.patch_memory)
          PatchMemory(m);
        else
          w_.Null();
      }
      // The child list has three shapes: a Count up to version 9, an Int32 count for 10 to 95320,
      // and from 95321 no count but a closing null.
      if (v_ < 95321) w_.Int32(static_cast<int32_t>(m.children.size()));
      for (const auto& c : m.children) Child(c);
      if (v_ >= 95321) w_.Null();
    }
    if (v_ > 94950) Rect(m.panel);
    Rect(m.panel_window);
    Rect(m.structure_window);
    if (v_ > 27) {
      w_.Point(m.panel_offset[0], m.panel_offset[1]);
      w_.Point(m.structure_offset[0], m.structure_offset[1]);
    }
    if (v_ > 8) w_.Int32(m.open_views);
    if (v_ > 47) w_.String(m.skin);
    // Program names have two homes: here for versions 50 to 95269, and in the patch memory above
    // that. At 95710 with patch_memory false the names are not written at all.
    if (v_ > 49 && v_ < 95270) {
      w_.StringArray(m.program_names);
      w_.Int32(m.current_program);
    }
    if (v_ > 94950) w_.Bool(m.spare_pins_hidden);
  }

  void PatchMemory(const DocModule& m) {
    PatchManagerRecord r;
    r.program = m.current_program;
    for (size_t i = 0; i < m.program_names.size(); ++i)
      r.names.emplace_back(static_cast<int32_t>(i), m.program_names[i]);
    r.parameters = m.patch_parameters;
    // Works on the copies in r, as the tree is const. The callback writes to w_ through PlugRef,
    // not to its argument, so the plug shares the back references of the rest of the walk. A
    // parameter with a negative tree_plug keeps the plug_record it came with.
    for (PatchParameterRecord& p : r.parameters)
      if (p.tree_plug >= 0) p.plug_record = [this, i = p.tree_plug](ArchiveWriter&) { PlugRef(i); };
    PatchManager(w_, r);
  }

  void PlugRef(int i) {
    if (i < 0) {
      w_.Null();
      return;
    }
    if (auto it = plugs_.find(i); it != plugs_.end()) {
      w_.Ref(it->second);
      return;
    }
    const DocPlug& p = t_.plugs_[static_cast<size_t>(i)];
    plugs_[i] = w_.BeginObject(p.cls, p.cls == "CPlug2" ? 2 : 1);
    w_.Int16(static_cast<int16_t>(p.pin_index));
    w_.String(p.value);
    if (v_ > 35) {
      w_.Count(static_cast<uint32_t>(p.wires.size()));
      // Take plugs 0 and 1 joined by wire 0: plug 0 opens wire 0, whose `from` is a reference to
      // plug 0 and whose `to` opens plug 1, whose own list refers back to wire 0.
      for (int wire : p.wires) WireRef(wire);
    }
    const std::string& c = p.cls;
    if (c == "CPlugNameable" || c == "CPlugIO2" || c == "CPlugControled") w_.String(p.name);
    if (c == "CPlugIO2") {
      w_.Word(static_cast<uint16_t>(p.direction));
      PlugRef(p.partner);
      if (v_ > 94961) w_.Word(static_cast<uint16_t>(p.data_type));
    } else if (c.rfind("CPlugFeature", 0) == 0) {
      w_.Int32(p.direction).Int32(p.data_type).Int32(p.feature_index);
      w_.String(p.name).String(p.extra);
      if (v_ >= 95162) w_.Int32(p.feature_flags);
      if (c == "CPlugFeature3") w_.Bool(p.relay);
    } else if (c == "CPlugControled") {
      w_.Int32(p.direction).Int32(p.data_type);
      w_.String(p.extra);
    }
  }

  void WireRef(int i) {
    if (auto it = wires_.find(i); it != wires_.end()) {
      w_.Ref(it->second);
      return;
    }
    const DocWire& wire = t_.wires_[static_cast<size_t>(i)];
    // Up to version 35 plugs list no wires, so a wire is reached only through its container's
    // children, and it brings in the plugs not written yet.
    if (v_ <= 35) {
      // A legacy window-based wire.
      wires_[i] = w_.BeginObject("CLine", 1);
      if (v_ >= 8) w_.Int32(0);
      w_.Null();
      w_.Rect(0, 0, 0, 0);
    } else {
      wires_[i] = w_.BeginObject("CLine2", 1);
      if (v_ > 36) DocOb("Line", 42, wire.container);
    }
    PlugRef(wire.from);
    PlugRef(wire.to);
  }

  const DocTree& t_;
  ArchiveWriter& w_;
  int v_;
  std::map<int, ObjectRef> modules_, plugs_, wires_;
};

bool DocTree::WritesRecordOf(const std::string& cls) { return TreeWriter::Writes(cls); }

void DocTree::WriteContainerRef(ArchiveWriter& w, int root) const {
  // The maps of back references live for one call, so a second tree written into the same archive
  // cannot refer to objects of the first.
  TreeWriter writer(*this, w);
  writer.ModuleRef(root);
}

std::vector<uint8_t> DocTree::Write(int root, int version) const {
  ArchiveWriter w(version);
  WriteContainerRef(w, root);
  return w.Take();
}

}  // namespace docwriter
