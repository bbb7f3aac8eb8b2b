// Modules written with every fixed plug their registered type describes,
// in pin order, as the editor saves them (the engine refuses modules that
// lack one). Uses the module registry of the calling program.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/docwriter/document_records.h"

namespace docwriter {

// Adds module type `id` to `container` with one plug per fixed pin, at the
// pin's default value unless `values` (by pin index) names another; returns
// the plug indexes in pin order. Panel-only pins are written as plain plugs,
// so this suits types without them. The record's class is `cls`; empty
// stands for the type's own document class (DocumentClassOf), which a
// module needs to show on the panel (a "Step Sequencer" written as a plain
// "CUG" plays but has no panel). Throws std::invalid_argument for an
// unknown type.
std::vector<int> AddTypedModule(DocTree& t, int container, const std::string& id,
                                const std::string& title,
                                const std::map<int, std::string>& values = {},
                                const std::string& cls = "");

// The class of the document object the registry makes for module type
// `id` ("CStepSeq2" for "Step Sequencer"), when the document writer can
// write that class's record; "CUG" otherwise. Throws std::invalid_argument
// for an unknown type.
std::string DocumentClassOf(const std::string& id);

// An add-on module (a CPlugin record naming the add-on's unique id `id`;
// CPlugin2, with the module's panel rectangle, for a makeModule type),
// with one plug per pin of the registered add-on type, as AddTypedModule.
// The add-on must be registered in the calling program (Module_Registry::
// ScanFile). Throws std::invalid_argument for an unknown type.
std::vector<int> AddAddonModule(DocTree& t, int container, const std::string& id,
                                const std::string& title,
                                const std::map<int, std::string>& values = {});

}  // namespace docwriter
