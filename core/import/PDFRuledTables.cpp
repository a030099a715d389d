// Tables drawn as grids of rules: the rules' rows and columns make the cells, whatever the space
// between the rows, and the text layer gives each cell's text.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "import/PDFPageReader.h"

namespace nivlet::PDFPageReader {

namespace {

// One rule: across the page at `at` (a y) from x `from` to `to`, or down it at an x.
struct Rule {
    double at, from, to;
};

constexpr double touch = 2;                 // points between rules that meet
constexpr double sameLine = 1.5;            // points between rules taken for one line of the grid
constexpr std::size_t maxGridRules = 1000;  // per direction: more is a drawing, not a table

bool meet(const Rule& across, const Rule& down) {
    return down.at >= across.from - touch && down.at <= across.to + touch && across.at >= down.from - touch &&
           across.at <= down.to + touch;
}

bool continues(const Rule& a, const Rule& b) {
    return std::abs(a.at - b.at) <= sameLine && a.from <= b.to + touch && b.from <= a.to + touch;
}

struct Groups {
    std::vector<std::size_t> parent;
    explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
    std::size_t root(std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) { parent[root(a)] = root(b); }
};

// The positions of a grid's lines: rules within `sameLine` of each other are one line.
std::vector<double> lines(const std::vector<const Rule*>& rules) {
    std::vector<double> at;
    for (const Rule* r : rules) at.push_back(r->at);
    std::sort(at.begin(), at.end());
    std::vector<double> out;
    for (double x : at)
        if (out.empty() || x - out.back() > sameLine) out.push_back(x);
    return out;
}

// The grid of one group of rules as a table, or nothing when it is no grid of at least two rows
// and two columns with text in them. A cell that spans columns is read whole into the first.
std::optional<PDFTable> grid(const std::vector<const Rule*>& across, const std::vector<const Rule*>& down, TextProbe& probe) {
    const std::vector<double> ys = lines(across), xs = lines(down);
    if (ys.size() < 3 || xs.size() < 3) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const double middle = (ys[k] + ys[k + 1]) / 2;
        std::vector<std::size_t> bounds;  // the column lines that cross this row
        for (std::size_t c = 0; c < xs.size(); ++c)
            if (std::any_of(down.begin(), down.end(), [&](const Rule* r) {
                    return std::abs(r->at - xs[c]) <= sameLine && r->from <= middle && middle <= r->to;
                }))
                bounds.push_back(c);
        std::vector<std::string> row(xs.size() - 1);
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const double x0 = xs[bounds[b]], x1 = xs[bounds[b + 1]];
            PDFRect cell{x0 + 1, ys[k] + 1, std::max(1.0, x1 - x0 - 2), std::max(1.0, ys[k + 1] - ys[k] - 2)};
            row[bounds[b]] = cellText(probe.textIn(cell).value_or(""));
        }
        if (std::any_of(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); })) rows.push_back(std::move(row));
    }
    // Columns that hold nothing in any row (the lines of a cell spanning others) go.
    for (std::size_t c = xs.size() - 1; c-- > 0;)
        if (std::all_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& row) { return row[c].empty(); }))
            for (auto& row : rows) row.erase(row.begin() + std::ptrdiff_t(c));
    const std::size_t filled = std::count_if(rows.begin(), rows.end(), [](const std::vector<std::string>& row) {
        return std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }) > 1;
    });
    if (rows.size() < 2 || filled < 2) return std::nullopt;
    return PDFTable{{xs.front(), ys.front(), xs.back() - xs.front(), ys.back() - ys.front()}, std::move(rows)};
}

bool inside(const Piece& p, const PDFRect& f) {
    return p.frame.midX() >= f.minX() && p.frame.midX() <= f.maxX() && p.frame.midY() >= f.minY() && p.frame.midY() <= f.maxY();
}

// Whether a grid's cells hold the text within it: a line of text whose letters run over one of
// its column rules (a grid drawn behind a slide's text, squared paper) is no cell's text, and a
// grid under such lines is a drawing. A line of the text layer may span cells whose texts stand
// close (a tight table), so a rule inside a line counts only where a letter stands on it; a
// word or two spilling over a rule is let pass.
bool holdsText(const std::vector<const Rule*>& down, const std::vector<Piece>& pieces, TextProbe& probe) {
    if (down.empty()) return false;
    PDFRect frame = PDFRect::null();
    for (const Rule* r : down) frame = frame.unionWith({r->at, r->from, 0.01, r->to - r->from});
    std::size_t within = 0;
    std::vector<std::pair<const Piece*, double>> crossings;  // a line and the first rule inside it
    for (const Piece& p : pieces) {
        if (!inside(p, frame)) continue;
        ++within;
        const double margin = 0.5 * std::max(1.0, dominantSize(p.sizes));
        for (const Rule* r : down)
            if (r->at > p.frame.minX() + margin && r->at < p.frame.maxX() - margin && r->from <= p.frame.midY() && p.frame.midY() <= r->to) {
                crossings.emplace_back(&p, r->at);
                break;
            }
    }
    const std::size_t enough = std::max<std::size_t>(2, (within + 4) / 5);
    std::size_t across = 0;
    for (std::size_t k = 0; k < crossings.size() && across < enough && across + (crossings.size() - k) >= enough; ++k) {
        const auto& [p, x] = crossings[k];
        const double reach = 0.4 * std::max(1.0, dominantSize(p->sizes));
        const std::optional<std::string> onRule =
            probe.textIn({x - reach, p->frame.minY() + 0.3 * p->frame.height, 2 * reach, 0.4 * p->frame.height});
        if (onRule && onRule->find_first_not_of(" \t\n") != std::string::npos) ++across;
    }
    return across < enough;
}

}  // namespace

std::vector<PDFTable> ruledTables(const std::vector<PDFRect>& rules, std::vector<Piece>& pieces, TextProbe& probe) {
    std::vector<Rule> across, down;
    for (const PDFRect& r : rules) {
        if (r.width >= 4 && r.width >= 3 * r.height) across.push_back({r.midY(), r.minX(), r.maxX()});
        else if (r.height >= 4 && r.height >= 3 * r.width) down.push_back({r.midX(), r.minY(), r.maxY()});
    }
    if (across.size() < 3 || down.size() < 2 || across.size() > maxGridRules || down.size() > maxGridRules) return {};

    // Rules that meet or continue each other belong to one grid.
    const std::size_t a = across.size();
    Groups groups(a + down.size());
    for (std::size_t i = 0; i < a; ++i) {
        for (std::size_t j = 0; j < down.size(); ++j)
            if (meet(across[i], down[j])) groups.join(i, a + j);
        for (std::size_t j = i + 1; j < a; ++j)
            if (continues(across[i], across[j])) groups.join(i, j);
    }
    for (std::size_t i = 0; i < down.size(); ++i)
        for (std::size_t j = i + 1; j < down.size(); ++j)
            if (continues(down[i], down[j])) groups.join(a + i, a + j);

    std::vector<std::size_t> roots;  // in the order of their first rule
    std::vector<std::pair<std::vector<const Rule*>, std::vector<const Rule*>>> members(a + down.size());
    for (std::size_t k = 0; k < a + down.size(); ++k) {
        const std::size_t root = groups.root(k);
        auto& [groupAcross, groupDown] = members[root];
        if (groupAcross.empty() && groupDown.empty()) roots.push_back(root);
        if (k < a) groupAcross.push_back(&across[k]);
        else groupDown.push_back(&down[k - a]);
    }
    std::vector<PDFTable> found;
    for (std::size_t root : roots) {
        const auto& [groupAcross, groupDown] = members[root];
        if (!holdsText(groupDown, pieces, probe)) continue;
        if (std::optional<PDFTable> table = grid(groupAcross, groupDown, probe)) {
            const PDFRect f = table->frame;
            std::erase_if(pieces, [&](const Piece& p) { return inside(p, f); });
            found.push_back(std::move(*table));
        }
    }
    return found;
}

}  // namespace nivlet::PDFPageReader
