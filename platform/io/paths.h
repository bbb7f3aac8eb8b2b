// Path pieces and file checks. Paths inside the program use "/"; the piece
// functions also treat "\" as a separator, so names that still carry one
// split the same way. Pure functions of the text, except FileExists.
#pragma once

#include <string>
#include <string_view>

// False for an empty name; else whether it names a file (not a folder)
// that opens for reading.
bool FileExists(std::string_view name);

// The path without its extension. A dot inside a folder name, or a dot
// that starts the name of a hidden file, is no extension: the whole path.
std::string StripExtension(std::string_view path);

// The part after the last separator (the whole path when it has none).
std::string FileNameFromPath(std::string_view path);

// The extension in lower case, without the dot; empty when there is none.
std::string GetFileExtension(std::string_view path);

// Whether the path steps up a folder: a ".." part anywhere.
bool HasParentStep(std::string_view path);

// A name from a document or chunk made fit for a file the program creates:
// '\' read as '/', then only the final part is kept. Empty (refused) when
// the name is empty, absolute ("/x", "C:x"), steps up ("..") anywhere, or
// holds control characters.
std::string WritableFileName(std::string_view name);

// folder + "/" + name, with exactly one separator between the two. An
// empty folder gives the name alone.
std::string CombinePath(std::string_view folder, std::string_view name);

// extension = GetFileExtension(path); title = the file name without its
// extension; folder = what precedes the title, with its final separator.
void SplitPath(std::string_view path, std::string& title, std::string& folder,
               std::string& extension);
