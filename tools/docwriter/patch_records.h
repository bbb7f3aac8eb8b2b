// Records of the patch memory: a container's CPatchManager and the patch
// parameters inside it, written the way each format version stored them.
//
//   docwriter::PatchManagerRecord m;
//   m.program = 2;
//   m.names = {{0, "Init"}};
//   m.parameters.push_back(docwriter::FloatParameter(0, "Cutoff", {0.5f}));
//   docwriter::PatchManager(w, m);  // an object of class "CPatchManager"
//
// The fields that a version did not store are simply not written; the
// record functions branch on the writer's Version().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/docwriter/archive_writer.h"

namespace docwriter {

// Document type ids of patch parameters.
inline constexpr std::int32_t kEnumParameter = 0;
inline constexpr std::int32_t kTextParameter = 1;
inline constexpr std::int32_t kFloatParameter = 6;

struct PatchParameterRecord {
  std::int32_t type_id = kFloatParameter;
  std::int32_t handle = 0;
  ObjectRef plug;  // index 0 writes a null reference
  // When set, writes the plug in place of `plug` (DocTree: a plug of the
  // tree whose first appearance is here).
  ArchiveWriter::Record plug_record;
  int tree_plug = -1;  // DocTree: that plug's index (-1: `plug` is used)
  std::string name;
  bool ignore_program_change = false;
  std::int32_t controller_id = -1;
  bool hidden_from_host = false;
  // The values of the type: one of these is written (by type_id), with its
  // size as the count.
  std::vector<std::int16_t> enum_values;
  std::vector<std::string> texts;
  std::vector<float> floats;
};

PatchParameterRecord FloatParameter(std::int32_t handle, std::string name,
                                    std::vector<float> values);
PatchParameterRecord EnumParameter(std::int32_t handle, std::string name,
                                   std::vector<std::int16_t> values);
PatchParameterRecord TextParameter(std::int32_t handle, std::string name,
                                   std::vector<std::string> values);

struct PatchManagerRecord {
  std::int32_t program = 0;
  std::vector<std::pair<std::int32_t, std::string>> names;
  std::vector<PatchParameterRecord> parameters;
};

// The record of one patch parameter (what PatchParameter_base::Serialize
// reads; the type id in front of it belongs to the manager's list).
void PatchParameterBody(ArchiveWriter& w, const PatchParameterRecord& r);
// The list entry: the type id, then the record.
void PatchParameterEntry(ArchiveWriter& w, const PatchParameterRecord& r);
// The manager's record: program, names and, by version, the parameter
// list (95311..95320: a count, then the entries; from 95321: the entries,
// then -1; below 95311: none).
void PatchManagerBody(ArchiveWriter& w, const PatchManagerRecord& r);
// A new "CPatchManager" object (schema 1) with its record.
ObjectRef PatchManager(ArchiveWriter& w, const PatchManagerRecord& r);

}  // namespace docwriter
