#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Value.h"

namespace assetpack {

// The story scripts and catalogs, written as text so that writers can edit them:
//
//   # a comment
//   [event/_event_00.plist]        a new file; its path in the pack
//   bg: story_bg_00.jpg            a top-level key (a script's stage)
//   fontcolor_r: 73                keys named fontcolor_* hold integers, the rest text
//   step                           a new step of the script's "scenario" array
//   text: 第一行\n第二行           values are kept as written (backslash-n stays two characters)
//   l_look:                        a key with nothing after the colon is present but empty
//
//   [area.plist]
//   record                         a new dictionary of a catalog (the file's root is an array)
//   name: ...
//
// A file holds either steps (with top-level keys) or records (without), not both.
struct ContentFile {
    // Pack path → the root value of the property list to write.
    std::map<std::string, engine::Value> files;
};

// Nothing, with `error` naming the line, when the text does not follow the layout above.
std::optional<ContentFile> parseContent(std::string_view text, const std::string& what,
                                        std::string& error);
std::optional<ContentFile> loadContent(const std::string& path, std::string& error);

}  // namespace assetpack
