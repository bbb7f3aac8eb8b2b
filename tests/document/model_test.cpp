// Building trees in code: container plugs pairing across container edges,
// connection rules, spare plugs, iterators and program switching.
#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "document/control.h"
#include "document/iterators.h"
#include "document/line.h"
#include "document/plug_family.h"
#include "engine/conversion.h"
#include "engine/enum_list.h"
#include "registry/module_registry.h"

namespace {

template <class T = CUG>
T* Make(const char* id) {
  doctest::RegisterTestTypes();
  return DYNAMIC_DOWNCAST(T, GetModuleRegistry().CreateDocObject(id));
}

// Root container with an oscillator, a sub-container holding an I/O module
// and a filter, and a filter beside it.
struct Patch {
  Patch() {
    doctest::RegisterTestTypes();
    root = std::make_unique<CContainer>(GetModuleRegistry().FindModule("Container"));
    root->SetDocument(&doc);
    osc = Make("Test Osc");
    root->AddChildNotify(osc);
    sub = Make<CContainer>("Test Sub");
    root->AddChildNotify(sub);
    io = Make("Test IO");
    sub->AddChildNotify(io);
    inner = Make("Test Filter");
    sub->AddChildNotify(inner);
    outer = Make("Test Filter");
    root->AddChildNotify(outer);
    root->Init(false);
  }
  doctest::DocumentDouble doc;
  std::unique_ptr<CContainer> root;
  CUG *osc, *io, *inner, *outer;
  CContainer* sub;
};

TEST(ContainerPlugs, PairAcrossTheContainerEdgeWhenFirstWired) {
  Patch p;
  auto* spare = DYNAMIC_DOWNCAST(CPlugIO2, p.sub->FindPlug("Spare"));
  ASSERT_TRUE(spare);
  CLine2* wire = p.osc->FindPlug("Audio Out")->ConnectTo(spare);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->GetFrom(), p.osc->FindPlug("Audio Out"));
  EXPECT_EQ(wire->GetContainer(), p.root.get());

  // The container plug is an audio input named after the oscillator's
  // output; inside, the I/O module got a matching output.
  EXPECT_EQ(spare->GetDirection(), DR_IN);
  EXPECT_EQ(spare->GetDataType(), DT_FSAMPLE);
  EXPECT_EQ(spare->GetName(), "Audio Out");
  auto* partner = DYNAMIC_DOWNCAST(CPlugIO2, spare->GetPartner());
  ASSERT_TRUE(partner);
  EXPECT_EQ(partner->GetOwner(), p.io);
  EXPECT_EQ(partner->GetPartner(), spare);
  EXPECT_EQ(partner->GetDirection(), DR_OUT);
  EXPECT_EQ(partner->GetName(), "Audio Out");
  // Fresh spares on both sides.
  EXPECT_EQ(p.sub->PlugCount(), 2);
  EXPECT_EQ(p.io->PlugCount(), 2);
  EXPECT_EQ(p.sub->FindIOFeaturePlug()->GetName(), "Spare");
  EXPECT_EQ(p.io->FindIOFeaturePlug()->GetName(), "Spare");

  // Inside, the partner feeds the filter; the chain resolves to it.
  ASSERT_TRUE(partner->ConnectTo(p.inner->FindPlug("Signal")));
  EXPECT_EQ(spare->ResolvePlug(), p.inner->FindPlug("Signal"));
  // Wiring the partner again makes no more spares.
  EXPECT_EQ(p.io->PlugCount(), 2);
}

TEST(ContainerPlugs, AnOuterInputMakesTheInnerPartnerTakeItsValue) {
  Patch p;
  CPlug2* spare = p.sub->FindPlug("Spare");
  CPlug2* cutoff = p.outer->FindPlug("Cutoff");
  cutoff->SetValueText("7.5");
  ASSERT_TRUE(spare->ConnectTo(cutoff));
  EXPECT_EQ(spare->GetDirection(), DR_OUT);
  ASSERT_TRUE(spare->GetPartner());
  EXPECT_EQ(spare->GetPartner()->GetDirection(), DR_IN);
  EXPECT_EQ(spare->GetPartner()->GetValueText(), "7.5");
  EXPECT_EQ(spare->GetName(), "Cutoff");
}

TEST(Wires, EndsAreOrderedAndTheRulesGiveTheirMessages) {
  Patch p;
  MessageCapture messages;
  CPlug2* out = p.osc->FindPlug("Audio Out");
  CPlug2* signal = p.outer->FindPlug("Signal");
  CPlug2* cutoff = p.outer->FindPlug("Cutoff");
  // Input first gives the same ends as output first.
  CLine2* wire = signal->ConnectTo(out);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->GetFrom(), out);
  EXPECT_EQ(wire->GetTo(), signal);
  EXPECT_TRUE(p.doc.modified);

  EXPECT_FALSE(out->ConnectTo(p.outer->FindPlug("Out")));
  EXPECT_FALSE(out->ConnectTo(cutoff));  // audio to float
  EXPECT_FALSE(out->ConnectTo(signal));
  EXPECT_EQ(
      messages.messages,
      (std::vector<std::string>{
          "Can't connect. An output must go to an input (plugs on the left = Inputs, right = "
          "Outputs",
          "Can't connect different plug types (eg you can't connect a voltage p_to a filename)",
          "These two plugs are already connected"}));

  // A second wire into a float input is refused from either side; a second
  // wire into an audio input is allowed.
  CUG* lfo = Make("Test Osc");
  p.root->AddChildNotify(lfo);
  CPlug2* pitch = p.osc->FindPlug("Pitch");
  CUG* knob = Make("Test Knob");
  p.root->AddChildNotify(knob);
  CUG* knob2 = Make("Test Knob");
  p.root->AddChildNotify(knob2);
  ASSERT_TRUE(knob->FindPlug("Value Out")->ConnectTo(pitch));
  CString reason;
  EXPECT_FALSE(pitch->CanConnect(knob2->FindPlug("Value Out"), reason));
  EXPECT_EQ(reason, "This type of plug accepts only one output");
  EXPECT_FALSE(knob2->FindPlug("Value Out")->CanConnect(pitch, reason));
  EXPECT_EQ(reason, "This type of plug accepts only one input");
  EXPECT_TRUE(lfo->FindPlug("Audio Out")->ConnectTo(signal));
  EXPECT_EQ(signal->WireCount(), 2);
  EXPECT_EQ(signal->CountLiveConnections(), 2);
}

TEST(Wires, EnumListsMustAgree) {
  doctest::RegisterTestTypes();
  Patch p;
  CUG* a = Make("Test Enum");
  CUG* b = Make("Test Enum");
  p.root->AddChildNotify(a);
  p.root->AddChildNotify(b);
  CPlug2* out = a->FindPlug("Mode Out");
  ASSERT_TRUE(out->ConnectTo(b->FindPlug("Mode")));
  EXPECT_TRUE(EnumListsEqual("Off,On", "A,B"));
  EXPECT_FALSE(EnumListsEqual("Off,On", "Off=0,On=2"));
  EXPECT_TRUE(EnumListsEqual("range 0,1", "No,Yes"));
}

TEST(Wires, AutoDuplicatingSpareGrowsAndShrinks) {
  Patch p;
  CPlug2* spare = p.outer->FindPlug("Spare In");
  ASSERT_TRUE(spare);
  CLine2* wire = p.osc->FindPlug("Audio Out")->ConnectTo(spare);
  ASSERT_TRUE(wire);
  EXPECT_EQ(p.outer->PlugCount(), 5);
  EXPECT_EQ(spare->GetName(), "Audio Out");
  EXPECT_EQ(p.outer->ResolveAutoText("{AUTO}"), "Audio Out");
  // Deleting the module's only wire to the spare lets the module drop it.
  wire->Delete();
  EXPECT_EQ(p.outer->PlugCount(), 4);
  EXPECT_EQ(p.outer->ResolveAutoText("{AUTO}"), "<none>");
  EXPECT_EQ(p.root->Children().size(), 3u);
}

TEST(Wires, DeletingAModuleRemovesItsWires) {
  Patch p;
  ASSERT_TRUE(p.osc->FindPlug("Audio Out")->ConnectTo(p.outer->FindPlug("Signal")));
  EXPECT_EQ(p.root->Children().size(), 4u);
  p.osc->Delete();
  EXPECT_EQ(p.root->Children().size(), 2u);
  EXPECT_EQ(p.outer->FindPlug("Signal")->WireCount(), 0);
}

TEST(Modules, PlugsKeepPinOrderAndDisablingFollowsContainers) {
  Patch p;
  // Equal pin indexes keep insertion order; a larger index goes last.
  auto* a = new CPlug2(nullptr, 1, "a");
  auto* b = new CPlug2(nullptr, 9, "b");
  p.outer->InsertPlug(a);
  p.outer->InsertPlug(b);
  EXPECT_EQ(p.outer->GetPlug(2), a);
  EXPECT_EQ(p.outer->GetPlug(p.outer->PlugCount() - 1), b);
  EXPECT_EQ(p.outer->GetPlug(99), nullptr);
  EXPECT_EQ(p.outer->GetPlug(-1), nullptr);

  EXPECT_FALSE(p.inner->IsDisabled());
  p.sub->ToggleDisabled();
  EXPECT_TRUE(p.inner->IsDisabled());
  EXPECT_EQ(p.inner->BuildDSP(), nullptr);
}

TEST(DocumentObjects, HelpPropertiesAndSelection) {
  EXPECT_EQ(CDocOb::HelpPageName("8 Stage Env"), "mdl_8_Stage_Env.htm");
  EXPECT_EQ(CDocOb::HelpPageName("A>B"), "mdl_A_B.htm");
  Patch p;
  EXPECT_EQ(p.osc->PropertiesTitle(), "Test Osc");
  p.osc->SetTitle("Lead");
  EXPECT_EQ(p.osc->PropertiesTitle(), "Test Osc 'Lead'");

  struct Counter : Notifiable {
    void OnNotify(Notifier*, int code, void*) override { codes.push_back(code); }
    std::vector<int> codes;
  } seen;
  p.osc->AddListener(&seen);
  p.outer->SetSelected(true, false);
  p.osc->SetSelected(true, true);   // deselects the others first
  p.osc->SetSelected(true, false);  // unchanged: no notification
  EXPECT_EQ(seen.codes, std::vector<int>{9});
  EXPECT_FALSE(p.outer->IsSelected());
  p.osc->RemoveListener(&seen);
}

TEST(Iterators, EnumLists) {
  it_enum_list range("range 0,127");
  EXPECT_EQ(range.GetCount(), 128);
  int n = 0;
  for (range.First(); !range.IsDone(); range.Next(), ++n) {
    EXPECT_EQ(range.CurrentItem()->value, n);
    EXPECT_EQ(range.CurrentItem()->text.str(), std::to_string(n));
  }
  EXPECT_EQ(n, 128);

  it_enum_list list("Off,On,Auto=5,Next ");
  std::vector<std::pair<int, std::string>> got;
  for (list.First(); !list.IsDone(); list.Next())
    got.emplace_back(list.CurrentItem()->value, list.CurrentItem()->text.str());
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                     {0, "Off"}, {1, "On"}, {5, "Auto"}, {6, "Next"}}));
  EXPECT_EQ(ValidateEnumValue("Sine=2,Saw=4", 3), 2);
  EXPECT_EQ(ValidateEnumValue("Sine=2,Saw=4", 4), 4);
  EXPECT_EQ(ValidateEnumValue("", 4), 0);
  EXPECT_TRUE(EnumListContains("range -5,5", -5));
  EXPECT_FALSE(EnumListContains("range -5,5", 6));
  // Extreme ranges end without overflowing.
  EXPECT_TRUE(EnumListContains("range 2147483640,99999999999", 2147483647));
}

TEST(Iterators, TreeWalkSkipsInsideContainersThatKeepTheirOwnPrograms) {
  Patch p;
  auto walk = [&] {
    std::vector<CDocOb*> seen;
    it_imbedded_doc_ob_recursive it(p.root.get());
    for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
    return seen;
  };
  // List order: outer, sub (io, inner nested after it), osc.
  EXPECT_EQ(walk(), (std::vector<CDocOb*>{p.outer, p.sub, p.inner, p.io, p.osc}));
  p.sub->SetIgnoreProgramChange(true);
  EXPECT_EQ(walk(), (std::vector<CDocOb*>{p.outer, p.sub, p.osc}));

  CContainer empty;
  it_imbedded_doc_ob_recursive none(&empty);
  none.First();
  EXPECT_TRUE(none.IsDone());
  it_doc_ob children(p.sub);
  children.First();
  EXPECT_EQ(children.CurrentItem(), p.inner);
}

TEST(Programs, SwitchingChangesTheControlsValues) {
  Patch p;
  auto* knob = Make<CControl>("Test Knob");
  ASSERT_TRUE(knob);
  p.root->AddChildNotify(knob);
  struct Values : Notifiable {
    void OnNotify(Notifier*, int code, void* data) override {
      if (code == 31) datas.push_back(reinterpret_cast<intptr_t>(data));
    }
    std::vector<intptr_t> datas;
  } seen;
  knob->generic_parameter::AddListener(&seen);

  EXPECT_EQ(knob->GetEffectivePatchCount(), 128);
  knob->SetPatchValue(5, 2.5);  // not the current program: silent
  EXPECT_TRUE(seen.datas.empty());
  knob->SetPatchValue(-1, 1.25);  // program 0
  EXPECT_EQ(seen.datas, std::vector<intptr_t>{0});
  p.root->SetProgram(5);
  EXPECT_EQ(p.root->GetCurrentPatch(), 5);
  EXPECT_EQ(knob->GetValueText(), "2.50");
  EXPECT_EQ(seen.datas, (std::vector<intptr_t>{0, 1}));
  // Program numbers outside 0..127 change nothing.
  for (int bad : {-1, 128, 1000}) p.root->SetProgram(bad);
  EXPECT_EQ(p.root->GetCurrentPatch(), 5);
  knob->SetPatchValue(128, 9.0);
  knob->SetPatchValueText(-7, "9");
  knob->CopyPatchValue(300, 0, 5);
  EXPECT_DOUBLE_EQ(knob->GetPatchValue(5), 2.5);

  // Readouts round to a float first.
  for (auto [v, text] :
       {std::pair{0.12345, "0.123"}, {12.345, "12.35"}, {123.45, "123.4"}, {99.995, "100.00"}}) {
    knob->SetPatchValue(5, v);
    EXPECT_EQ(knob->GetReadoutText(5), text) << v;
  }
  // Copying clamps the destination range.
  knob->CopyPatchValue(5, 120, 200);
  EXPECT_DOUBLE_EQ(knob->GetPatchValue(127), knob->GetPatchValue(5));

  // Program names and copies.
  p.root->SetCurrentProgramName("Bass");
  p.root->CopyProgram(5, 7);
  EXPECT_EQ(p.root->GetProgramName(6), "(Copy 2) Bass");
  EXPECT_DOUBLE_EQ(knob->GetPatchValue(7), knob->GetPatchValue(5));

  // With "Ignore Program Change" set the control keeps one value.
  knob->FindPlug("Ignore Program Change")->SetValueText("1");
  EXPECT_EQ(knob->GetEffectivePatchCount(), 1);
  EXPECT_EQ(knob->GetCurrentPatch(), 0);
  EXPECT_DOUBLE_EQ(knob->GetPatchValue(5), 1.25);
  knob->generic_parameter::RemoveListener(&seen);
}

TEST(Programs, ProgramCommandsAndPatchSelectReach) {
  Patch p;
  // A container takes the program list's commands (its program strip's
  // menu sends them) and ignores every other command.
  p.root->OnCommand(kCmdProgramFirst + 3);
  EXPECT_EQ(p.root->GetCurrentPatch(), 3);
  p.root->OnCommand(kCmdProgramFirst + 128);  // past the programs: nothing
  p.root->OnCommand(kCmdDisable);
  EXPECT_EQ(p.root->GetCurrentPatch(), 3);
  p.osc->OnCommand(kCmdProgramLast);  // no "Program" plug: nothing
  p.sub->CUG::OnCommand(kCmdProgramFirst + 9);
  EXPECT_EQ(p.root->GetCurrentPatch(), 9);
  EXPECT_EQ(p.sub->GetCurrentPatch(), 9);  // follows its outer container
  EXPECT_FALSE(p.sub->ProgramsReachPatchSelect());
}

}  // namespace
