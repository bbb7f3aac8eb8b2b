// Execution order: every module gets a sort order above those of all modules
// it feeds (sinks 0); modules that run early (note sources) get 200 more. The
// active list runs in descending order, so every module runs after the
// modules that feed it. Computed once per build; a feedback path raises
// MvException code 1 naming two modules on it (a module wired to itself is
// named twice). The DSP container collects its modules (inner containers
// included) and calls this.
#pragma once

#include <vector>

class ug_base;

// Only output plugs (downstream) are followed; parameter and container I/O
// plugs take no part.
void CalcSortOrder(const std::vector<ug_base*>& modules);
