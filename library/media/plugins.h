// Image plug-ins: shared libraries named "*.spi" (any case) beside the
// runtime that read picture formats the runtime does not know. A plug-in is a
// library built for this system (a library built for another system is
// skipped and named in loadErrors()) exporting, with C linkage:
//
//   int GetPluginInfo(int number, char* buffer, int size);
//       number 0: the version, "00IN"; 2: its file patterns ("*.xyz;*.abc")
//   int IsSupported(const char* name, const void* bytes);   // bytes in memory
//   int GetPicture(const char* bytes, long size, unsigned flag,
//                  void** info, void** bits, void* progress, long data);
//       flag 1: the bytes are in memory; on success (0) *info is a bitmap
//       header with its colour table and *bits its rows from the bottom,
//       both from malloc (the runtime frees them).
#pragma once
#include <string>
#include <vector>

#include "library/media/picture_file.h"

namespace pola::media {

// Loads the plug-ins of the folder (once per folder; the runtime's folder).
void loadPlugins(const std::string& folder);
// Their file patterns in load order, each as the plug-in wrote it.
std::vector<std::string> pluginPatterns();
// Why libraries of the folder were not kept (one line each).
const std::vector<std::string>& pluginLoadErrors();
// Whether a plug-in lists the extension (".xyz", any case).
bool pluginListsExtension(const std::string& extension);
// The first plug-in that takes the bytes decodes them; false when none does
// or its decoding fails.
bool decodeWithPlugins(Bytes bytes, DecodedPicture& out);

}  // namespace pola::media
