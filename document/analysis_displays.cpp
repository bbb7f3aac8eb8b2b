// The analysis modules' document halves: memory for their twins, and the
// GenProg population.
#include "document/analysis_displays.h"

#include "document/iterators.h"
#include "document/plug.h"
#include "modules/control/ug_freq_anal.h"
#include "modules/control/ug_genprog.h"
#include "modules/control/ug_test_modules.h"
#include "params/generic_parameter.h"
#include "platform/win/message_sink.h"

// Lends engine modules display memory that belongs to their document objects. Each BuildDSP lets
// the base class build the engine twin, then gives it bare pointers into the document object's
// members, so those members must stay in place while the twin uses them. Ctl_GenProg also looks up
// the module wired to its "Clone" plug and prepares a population of values for that module's
// parameters.
IMPLEMENT_SERIAL(Ctl_FreqAn, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_FreqResp, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_GenProg, Ctl_SelfDrawing, 1)

static_assert(Ctl_FreqAn::kLinearSize == ug_freq_anal::kFrame);
// The twin receives pointers without lengths, so the sizes on both sides have to agree at compile
// time.
static_assert(Ctl_FreqAn::kLogPoints == ug_freq_anal::kLogPoints);
static_assert(Ctl_GenProg::kFrames == ug_genprog::kFrames);
static_assert(Ctl_GenProg::kBands == ug_genprog::kBands);

// ---- Ctl_FreqAn

Ctl_FreqAn::Ctl_FreqAn() {
  linear_.fill(kNoLevel);
  log_.fill(kNoLevel);
}

Ctl_FreqAn::Ctl_FreqAn(Module_Info* type) : Ctl_SelfDrawing(type) {
  linear_.fill(kNoLevel);
  log_.fill(kNoLevel);
}

ug_base* Ctl_FreqAn::BuildDSP() {
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  // The cast also yields null for a null twin, which is then returned as it is.
  if (auto* analyser = dynamic_cast<ug_freq_anal*>(dsp))
    analyser->SetDisplays(linear_.data(), log_.data());
  return dsp;
}

// ---- Ctl_FreqResp

ug_base* Ctl_FreqResp::BuildDSP() {
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  if (auto* test = dynamic_cast<UFreqResp*>(dsp)) test->curve_table = table_.front().data();
  return dsp;
}

// ---- Ctl_GenProg

Ctl_GenProg::Ctl_GenProg() = default;
Ctl_GenProg::Ctl_GenProg(Module_Info* type) : Ctl_SelfDrawing(type) {}
Ctl_GenProg::~Ctl_GenProg() = default;

ug_base* Ctl_GenProg::BuildDSP() {
  // State from an earlier build is cleared first, so an early return leaves synth_ null.
  stop_ = false;
  synth_ = nullptr;
  if (IsDisabled()) return nullptr;
  CPlug2* clone = FindPlug(CString("Clone"));
  CPlug2* far_end = clone != nullptr ? clone->GetConnectedPlug() : nullptr;
  if (far_end == nullptr || far_end->GetOwner() == nullptr) {
    ShowUserMessage(kNoSynthMessage);
    return nullptr;
  }
  synth_ = far_end->GetOwner();
  ug_base* dsp = Ctl_SelfDrawing::BuildDSP();
  if (auto* genprog = dynamic_cast<ug_genprog*>(dsp))
    genprog->SetMaps(working_.data(), original_.data());
  CPlug2* mode = FindPlug(CString("Mode"));
  // A missing "Mode" plug counts as any value but "1". PreparePopulation dereferences synth_, so
  // it has to come after the assignment above.
  if (mode == nullptr || mode->GetValueText() != "1") PreparePopulation();
  return dsp;
}

void Ctl_GenProg::ClearPopulation() {
  values_.clear();
  parameters_.clear();
  order_.clear();
  fitness_.clear();
}

void Ctl_GenProg::PreparePopulation() {
  ClearPopulation();
  std::unique_ptr<ParameterIterator> it = synth_->CreateParameterIterator();
  for (it->First(); !it->IsDone(); it->Next()) {
    generic_parameter* p = it->CurrentItem();
    if (p == nullptr || !p->UsesPatchMemory()) continue;
    parameters_.push_back(p);
    // Pushed in step with parameters_, so an index means the same parameter in both. A null array
    // keeps its place, hence the checks below.
    values_.emplace_back(p->CreateGpArray(kPopulation));
  }
  order_.resize(kPopulation);
  for (int i = 0; i < kPopulation; ++i) order_[static_cast<size_t>(i)] = i;
  fitness_.assign(kPopulation, kUntested);
  for (auto& values : values_)
    if (values) values->Randomise();
  evaluations_ = 0;
  current_ = 0;
  // The first member of the population, index 0, becomes the parameters' live values.
  for (auto& values : values_)
    if (values) values->ApplyToParameter(current_);
}

void Ctl_GenProg::OnLButtonDown(void* /*area*/, unsigned /*flags*/, int x, int y) {
  // The area left of 90 picks a band by height: y 50 gives kBands / 2. To the right, a click down
  // to y 90 steps through display modes 0 to 3, and one below that asks for a stop.
  if (x <= 90)
    selected_band_ = y * kBands / 100;
  else if (y <= 90)
    display_mode_ = (display_mode_ + 1) % 4;
  else
    stop_ = true;
  Redraw();
}
