// Fixed-length texts of the records.
//
// A FixedText<N> always holds exactly N characters: a shorter value is padded
// on the right with blanks, a longer one is cut. Texts in the shared state are
// Latin-1 byte strings (one byte per character, as the files store them);
// convert at the Qt boundary with Q and S of core/qt/text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Removes leading and trailing blanks (space characters only).
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

template <std::size_t N>
class FixedText {
public:
    FixedText() : s_(N, ' ') {}
    FixedText(std::string_view v) { assign(v); }  // NOLINT: implicit like the classic assignment
    FixedText& operator=(std::string_view v)
    {
        assign(v);
        return *this;
    }
    void assign(std::string_view v)
    {
        s_.assign(v.substr(0, N));
        s_.resize(N, ' ');
    }
    const std::string& str() const { return s_; }
    std::string trimmed() const { return Trim(s_); }
    operator std::string_view() const { return s_; }  // NOLINT
    static constexpr std::size_t size() { return N; }
    bool operator==(const FixedText&) const = default;

private:
    std::string s_;
};

}  // namespace kv
