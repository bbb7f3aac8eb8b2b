// The plug-in's string table: texts found by a numeric string id, as the
// module registry and the plug descriptors ask for them. Only ids that have
// a text are present; the table is constant and safe from any thread.
#pragma once

#include <string>

// Copies the text of string `id` into `text`, cut to at most `max_chars`
// characters, and answers true; answers false (and leaves `text` empty)
// when the table has no string with that id.
bool LoadStringResource(unsigned id, std::string& text, size_t max_chars = 99);
