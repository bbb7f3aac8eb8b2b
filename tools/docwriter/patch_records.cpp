// Patch-memory records (see patch_records.h).
#include "tools/docwriter/patch_records.h"

namespace docwriter {

// Fills only the vector that the type id selects in Values, as do the two makers below; the
// remaining fields keep the record's defaults for the caller to change.
PatchParameterRecord FloatParameter(std::int32_t handle, std::string name,
                                    std::vector<float> values) {
  PatchParameterRecord r;
  r.type_id = kFloatParameter;
  r.handle = handle;
  r.name = std::move(name);
  r.floats = std::move(values);
  return r;
}

PatchParameterRecord EnumParameter(std::int32_t handle, std::string name,
                                   std::vector<std::int16_t> values) {
  PatchParameterRecord r;
  r.type_id = kEnumParameter;
  r.handle = handle;
  r.name = std::move(name);
  r.enum_values = std::move(values);
  return r;
}

PatchParameterRecord TextParameter(std::int32_t handle, std::string name,
                                   std::vector<std::string> values) {
  PatchParameterRecord r;
  r.type_id = kTextParameter;
  r.handle = handle;
  r.name = std::move(name);
  r.texts = std::move(values);
  return r;
}

namespace {
// Type ids other than enum and text take the default branch and are written as floats. The count
// comes from the selected vector, so an empty one writes 0 and no values.
void Values(ArchiveWriter& w, const PatchParameterRecord& r) {
  switch (r.type_id) {
    case kEnumParameter:
      w.Int32(static_cast<std::int32_t>(r.enum_values.size()));
      for (std::int16_t v : r.enum_values) w.Int16(v);
      break;
    case kTextParameter:
      w.Int32(static_cast<std::int32_t>(r.texts.size()));
      for (const std::string& v : r.texts) w.String(v);
      break;
    default:
      w.Int32(static_cast<std::int32_t>(r.floats.size()));
      for (float v : r.floats) w.Float(v);
      break;
  }
}
}  // namespace

// The thresholds add fields as the version rises: 95400 writes the plug and the name but neither
// the program-change flag nor the controller id, while 95401 writes those too.
void PatchParameterBody(ArchiveWriter& w, const PatchParameterRecord& r) {
  const int v = w.Version();
  w.Int32(r.handle);
  if (v > 95310) {
    // A plug_record takes precedence over `plug`, whatever index that holds.
    if (r.plug_record)
      r.plug_record(w);
    else if (r.plug.index == 0)
      w.Null();
    else
      w.Ref(r.plug);
  }
  if (v > 95390) w.String(r.name);
  if (v > 95400) w.Bool(r.ignore_program_change).Int32(r.controller_id);
  if (v > 95600) w.Bool(r.hidden_from_host);
  // In a list the type id stands twice: once from PatchParameterEntry and once here, where it
  // tells which kind of values follows.
  w.Int32(r.type_id);
  Values(w, r);
}

void PatchParameterEntry(ArchiveWriter& w, const PatchParameterRecord& r) {
  w.Int32(r.type_id);
  PatchParameterBody(w, r);
}

void PatchManagerBody(ArchiveWriter& w, const PatchManagerRecord& r) {
  const int v = w.Version();
  w.Int32(r.program);
  w.Int32(static_cast<std::int32_t>(r.names.size()));
  for (const auto& [number, name] : r.names) w.Int32(number).String(name);
  // Older versions end after the names; parameters in the record are dropped without an error.
  if (v < 95311) return;
  if (v <= 95320) w.Int32(static_cast<std::int32_t>(r.parameters.size()));
  for (const PatchParameterRecord& p : r.parameters) PatchParameterEntry(w, p);
  // The -1 stands where the next entry's type id would be, so no parameter may use -1 as its type
  // id.
  if (v >= 95321) w.Int32(-1);
}

ObjectRef PatchManager(ArchiveWriter& w, const PatchManagerRecord& r) {
  return w.Object("CPatchManager", 1, [&](ArchiveWriter&) { PatchManagerBody(w, r); });
}

}  // namespace docwriter
