// Matching log lines whose numbers vary: a shape where '#' stands for one
// digit and '*' for any run of characters (possibly empty); every other
// character stands for itself. (std::regex draws false warnings from g++ 12
// in the sanitizer build.)
#pragma once

#include <cctype>
#include <string_view>

namespace kvtest {

inline bool MatchesShape(std::string_view text, std::string_view shape)
{
    if (shape.empty()) return text.empty();
    if (shape[0] == '*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (MatchesShape(text.substr(skip), shape.substr(1))) return true;
        }
        return false;
    }
    if (text.empty()) return false;
    const bool same = shape[0] == '#' ? std::isdigit(static_cast<unsigned char>(text[0])) != 0 : shape[0] == text[0];
    return same && MatchesShape(text.substr(1), shape.substr(1));
}

}  // namespace kvtest
