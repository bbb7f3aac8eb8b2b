// What a DSP object asks of its document module about its plugs while it
// opens: the list text a plug resolves to.
#include "document/plug.h"
#include "document/ug.h"

std::string CUG::GetPlugEnumList(int dsp_plug_index) {
  for (CPlug2* p : plugs_)
    if (GetUPlugIndex(p) == dsp_plug_index) return p->GetEnumList().str();
  return {};
}
