#include "core/host/TerminalLines.hpp"

#include <algorithm>
#include <ostream>

#include "core/host/TerminalField.hpp"
#include "core/text/RelayText.hpp"
#include "core/text/UnicodeText.hpp"

namespace aidra {
namespace {

// One user-perceived character and the columns a terminal gives it. Counting every scalar of
// a cluster can only overestimate: a field may end a little early, never spill onto a new row.
struct Glyph {
    std::string text;
    int columns = 0;
    bool space = false;
};

std::vector<Glyph> glyphsOf(std::string_view text) {
    const auto bounds = unicodeText::characterBoundaries(text);
    std::vector<Glyph> glyphs;
    glyphs.reserve(bounds.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        Glyph g{std::string(text.substr(bounds[i], bounds[i + 1] - bounds[i]))};
        const auto scalars = unicodeText::decode(g.text);
        for (char32_t c : scalars) g.columns += unicodeText::terminalColumns(c);
        g.space = !scalars.empty() && unicodeText::isHorizontalSpace(scalars.front());
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// Glyph indexes where ICU allows a line break, after the first and up to the end.
std::vector<std::size_t> breaksOf(std::string_view text) {
    const auto bounds = unicodeText::characterBoundaries(text);
    std::vector<std::size_t> breaks;
    for (std::size_t at : unicodeText::lineBreaks(text)) {
        const auto glyph = std::lower_bound(bounds.begin(), bounds.end(), at);
        if (glyph != bounds.end() && *glyph == at && glyph != bounds.begin())
            breaks.push_back(static_cast<std::size_t>(glyph - bounds.begin()));
    }
    return breaks;
}

// A tab's width depends on where it stands: in a field it is a space.
std::string spaced(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// One line laid out on rows of `width` columns, following where the terminal's cursor is.
class Layout {
public:
    explicit Layout(int width) : width_(std::max(width, 1)) {}

    const std::string& text() const { return text_; }

    void own(std::string_view text) {
        for (const auto& g : glyphsOf(text)) put(g);
    }

    void cut(std::string_view field) {
        const auto glyphs = glyphsOf(field);
        int total = 0;
        for (const auto& g : glyphs) total += g.columns;
        if (total <= room()) {
            for (const auto& g : glyphs) put(g);
            return;
        }
        // The row's last column is the ellipsis; a row already full gets the ellipsis alone,
        // which is ours and may start the next row.
        int left = room() - 1;
        for (const auto& g : glyphs) {
            if (left < 0 || g.columns > left) break;
            left -= g.columns;
            put(g);
        }
        put(ellipsis());
    }

    void wrapped(std::string_view field) {
        // The line's text before the field, from the row where the writer last broke it.
        const std::string prefix = text_.substr(text_.rfind('\n') + 1);
        const int start = at_;
        // Too little room after the prefix to carry anything readable: one row, cut.
        if (width_ - start < 2) return cut(field);
        const auto glyphs = glyphsOf(field);
        const auto breaks = breaksOf(field);
        std::vector<int> before(glyphs.size() + 1, 0);  // the columns of the glyphs before each
        for (std::size_t i = 0; i < glyphs.size(); ++i) before[i + 1] = before[i] + glyphs[i].columns;
        const auto columns = [&](std::size_t from, std::size_t to, bool trailingSpaces) {
            if (!trailingSpaces)
                while (to > from && glyphs[to - 1].space) --to;
            return before[to] - before[from];
        };
        std::size_t pos = 0;
        auto next = breaks.begin();  // the first break after pos
        while (pos < glyphs.size()) {
            while (next != breaks.end() && *next <= pos) ++next;
            // The longest run up to a break that fits the row, its trailing spaces aside...
            std::size_t end = pos;
            for (auto b = next; b != breaks.end() && columns(pos, *b, false) <= room(); ++b) end = *b;
            // ... or, for a word longer than the row, as much of it as fits.
            if (end == pos)
                while (end < glyphs.size() && columns(pos, end + 1, true) <= room()) ++end;
            if (end == pos) {  // a character wider than a whole row: left out
                ++pos;
                continue;
            }
            std::size_t shown = end;
            if (end < glyphs.size() || columns(pos, end, true) > room())
                while (shown > pos && glyphs[shown - 1].space) --shown;
            for (std::size_t i = pos; i < shown; ++i) put(glyphs[i]);
            pos = end;
            while (pos < glyphs.size() && glyphs[pos].space) ++pos;  // the spaces at the break
            if (pos < glyphs.size()) newRow(prefix, start);
        }
    }

private:
    static const Glyph& ellipsis() {
        static const Glyph g{"\u2026", 1, false};
        return g;
    }

    int room() const { return width_ - at_; }

    // The terminal moves to the next row before a character that does not fit the current one.
    void put(const Glyph& g) {
        if (g.columns > 0 && at_ + g.columns > width_) at_ = 0;
        at_ = std::min(width_, at_ + g.columns);
        text_ += g.text;
    }

    // The prefix was written from a row's start and ended at `at`: it does again.
    void newRow(const std::string& prefix, int at) {
        text_ += '\n';
        text_ += prefix;
        at_ = at;
    }

    const int width_;
    int at_ = 0;        // the columns used on the current row
    std::string text_;  // the line laid out so far
};

}  // namespace

void writeTerminalLines(std::ostream& out, const std::vector<std::string>& lines, int columns) {
    for (const auto& line : lines) {
        Layout layout(columns);
        for (const auto& part : TerminalField::parts(line)) {
            const std::string text = RelayText::terminalText(part.text);
            switch (part.kind) {
                case TerminalField::Kind::own:
                    layout.own(text);
                    break;
                case TerminalField::Kind::cut:
                    layout.cut(spaced(text));
                    break;
                case TerminalField::Kind::wrapped:
                    layout.wrapped(spaced(text));
                    break;
            }
        }
        out << layout.text() << '\n';
    }
    out.flush();
}

}  // namespace aidra
