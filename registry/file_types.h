// The file types the plug-in knows (extension, file-dialog description,
// default folder) and the data folder: a folder beside the plug-in library
// named after it. Every file type's default folder is the data folder.
#pragma once

#include <cstddef>
#include <string>

struct file_type_entry {
  std::string extension;  // without the dot
  std::string description;
  std::string default_folder;
};

constexpr size_t kFileTypeCount = 12;

// The data folder of the library at `library_path`: its folder, then its
// file name less the extension, then '/'. "/p/synth.old.so" gives
// "/p/synth.old/".
std::string DataFolderForLibrary(const std::string& library_path);

// The data folder of this library, computed once per process.
const std::string& GetDataFolder();
