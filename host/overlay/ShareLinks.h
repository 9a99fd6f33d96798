#pragma once

#include <optional>
#include <string>
#include <string_view>

// The web pages that take a share on each network, and the parts of a share text.
class ShareLinks {
  public:
    // A share text as the game passes it: its words, with the link to the game's page written
    // directly after them.
    struct Parts {
        std::string words;  // trailing ideographic spaces (U+3000) and blanks trimmed off
        std::string link;   // from the last "http://" or "https://" to the end; may be empty
    };
    static Parts split(std::string_view text);

    // Percent-encoding for a query value: every byte but the unreserved ASCII letters, digits
    // and "-._~" as %XX, so UTF-8 texts, spaces, quotes and '&' travel as they are.
    static std::string encode(std::string_view text);

    // The network's web share page carrying the text: Twitter and LINE get the words and the
    // link, Facebook the link only (the game passes it nothing else). Nothing for a network
    // it does not know or a Facebook share without a link.
    static std::optional<std::string> sharePage(std::string_view network, std::string_view text);
};
