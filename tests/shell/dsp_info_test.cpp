// What the running engine tells about a patch's modules: the structure
// view's debugging title (execution order, voice, polyphony) reaches the
// module's observers while its title stays, and the modules of one engine
// share the named integer tables they ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/container.h"
#include "engine/lookup_tables.h"
#include "engine/ug_base.h"
#include "params/notifier.h"
#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {

// The texts a module's observers get as title changes.
class TitleWatch : public Notifiable {
 public:
  void OnNotify(Notifier*, int code, void* data) override {
    if (code == notify::kTitleChanged && data != nullptr)
      texts.push_back(static_cast<CString*>(data)->str());
  }
  std::vector<std::string> texts;
};

CUG* Titled(CContainer* c, const char* title) {
  for (CUG* m : c->Modules())
    if (m->GetTitle() == title) return m;
  return nullptr;
}

TEST(DspInfo, TheRunningOrderVoiceAndPolyphonyDecorateTheTitleForItsObservers) {
  mvtest::InProcessEffect fx(mvtest::PassThroughDocument(1, 2));
  ASSERT_NE(fx.effect(), nullptr);
  CContainer* synth = fx.effect()->App().GetPluginContainer();
  CUG* first = Titled(synth, "VCA 0.0");
  CUG* second = Titled(synth, "VCA 0.1");
  ASSERT_TRUE(first && second);
  TitleWatch watch_first, watch_second;
  first->AddListener(&watch_first);
  second->AddListener(&watch_second);
  struct Unwatch {
    CUG* module;
    TitleWatch* watch;
    ~Unwatch() { module->RemoveListener(watch); }
  } unwatch_first{first, &watch_first}, unwatch_second{second, &watch_second};

  synth->ShowDspInfo();  // no engine: nothing to show
  EXPECT_TRUE(watch_first.texts.empty());

  fx.Start(44100.0f, 512);
  ug_base* a = first->GetDspObject();
  ug_base* b = second->GetDspObject();
  ASSERT_TRUE(a && b);
  ASSERT_GE(a->SortOrder(), 0);  // sorted when the graph was built
  ASSERT_GE(b->SortOrder(), 0);
  a->SetVoiceNumber(-1);  // no voice: no "v" part
  b->SetPolyphonic(true);
  b->SetVoiceNumber(2);
  synth->ShowDspInfo();
  EXPECT_EQ(watch_first.texts,
            std::vector<std::string>{std::to_string(a->SortOrder()) + "VCA 0.0"});
  ASSERT_EQ(watch_second.texts.size(), 1u);
  EXPECT_EQ(watch_second.texts[0], std::to_string(b->SortOrder()) + "v2 VCA 0.1+");
  b->SetFlag(UGF_STAR_LABEL);
  b->SetSortOrder(-1);
  EXPECT_EQ(second->DspInfoText(), "?v2 VCA 0.1*");
  EXPECT_EQ(second->GetTitle(), "VCA 0.1");  // the title itself stays

  // One integer table per name and engine, apart from the float one; a new
  // key asks for a refill.
  ULookup_Integer* table = a->CreateSharedLookupInteger("test increments", 44100);
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->initialised);
  table->SetSize(4);
  table->initialised = true;
  EXPECT_EQ(b->CreateSharedLookupInteger("test increments", 44100), table);
  EXPECT_TRUE(table->initialised);
  EXPECT_NE(static_cast<void*>(a->CreateSharedLookup("test increments", 44100)),
            static_cast<void*>(table));
  EXPECT_EQ(b->CreateSharedLookupInteger("test increments", 48000), table);
  EXPECT_FALSE(table->initialised);
}

}  // namespace
