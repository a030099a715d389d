#include "reading/PorterStemmer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nivlet {
namespace {

constexpr std::size_t minimumLength = 3;
constexpr std::size_t maximumLength = 64;

bool stemmable(std::string_view word) {
    if (word.size() < minimumLength || word.size() > maximumLength) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// One word being stemmed. b[0..k] is the current stem; j ends the stem in front of the suffix
// last matched, and the measure and the vowel test look at b[0..j]. Replacements never make the
// word longer than it came in, so the buffer of the gate's largest word is enough.
class Stemming {
public:
    explicit Stemming(std::string_view word) : k_(static_cast<int>(word.size()) - 1) {
        std::memcpy(b_.data(), word.data(), word.size());
    }

    std::string run() {
        step1ab();
        if (k_ > 0) {
            step1c();
            step2();
            step3();
            step4();
            step5();
        }
        return std::string(b_.data(), static_cast<std::size_t>(k_ + 1));
    }

private:
    std::array<char, maximumLength> b_{};
    int k_;
    int j_ = 0;

    static bool isVowelLetter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

    // Digits are consonants. y is a consonant at the start of the word and after a vowel, a
    // vowel after a consonant; a run of y alternates from the letter in front of it.
    bool consonant(int i) const {
        int first = i;
        while (first > 0 && b_[first] == 'y') --first;
        const bool firstIsConsonant = b_[first] == 'y' || !isVowelLetter(b_[first]);
        return ((i - first) % 2 == 0) == firstIsConsonant;
    }

    // m: the number of vowel-consonant sequences in b[0..j].
    int measure() const {
        int n = 0;
        int i = 0;
        while (i <= j_ && consonant(i)) ++i;
        while (i <= j_) {
            while (i <= j_ && !consonant(i)) ++i;
            if (i > j_) break;
            ++n;
            while (i <= j_ && consonant(i)) ++i;
        }
        return n;
    }

    bool vowelInStem() const {
        for (int i = 0; i <= j_; ++i)
            if (!consonant(i)) return true;
        return false;
    }

    bool doubleConsonant(int i) const { return i >= 1 && b_[i] == b_[i - 1] && consonant(i); }

    // Consonant-vowel-consonant ending at i, the last consonant not w, x or y.
    bool cvc(int i) const {
        if (i < 2 || !consonant(i) || consonant(i - 1) || !consonant(i - 2)) return false;
        return b_[i] != 'w' && b_[i] != 'x' && b_[i] != 'y';
    }

    // Whether b[0..k] ends with the suffix; sets j in front of it when it does.
    bool ends(std::string_view suffix) {
        const int length = static_cast<int>(suffix.size());
        if (length > k_ + 1) return false;
        if (std::string_view(b_.data() + k_ + 1 - length, suffix.size()) != suffix) return false;
        j_ = k_ - length;
        return true;
    }

    // Replaces b[j+1..k] with the text.
    void setTo(std::string_view text) {
        std::memcpy(b_.data() + j_ + 1, text.data(), text.size());
        k_ = j_ + static_cast<int>(text.size());
    }

    void replaceIfMeasured(std::string_view text) {
        if (measure() > 0) setTo(text);
    }

    // A rule list of one step: the first suffix the word ends with decides the step.
    struct Rule {
        std::string_view suffix;
        std::string_view replacement;
    };
    template <std::size_t N>
    void applyFirst(const std::array<Rule, N>& rules) {
        for (const Rule& rule : rules) {
            if (!ends(rule.suffix)) continue;
            replaceIfMeasured(rule.replacement);
            return;
        }
    }

    // Plurals and -ed or -ing.
    void step1ab() {
        if (b_[k_] == 's') {
            if (ends("sses"))
                k_ -= 2;
            else if (ends("ies"))
                setTo("i");
            else if (b_[k_ - 1] != 's')
                --k_;
        }
        if (ends("eed")) {
            if (measure() > 0) --k_;
        } else if ((ends("ed") || ends("ing")) && vowelInStem()) {
            k_ = j_;
            if (ends("at"))
                setTo("ate");
            else if (ends("bl"))
                setTo("ble");
            else if (ends("iz"))
                setTo("ize");
            else if (doubleConsonant(k_)) {
                --k_;
                const char c = b_[k_];
                if (c == 'l' || c == 's' || c == 'z') ++k_;
            } else if (measure() == 1 && cvc(k_)) {
                setTo("e");
            }
        }
    }

    // Terminal y to i when another vowel is in the stem.
    void step1c() {
        if (ends("y") && vowelInStem()) b_[k_] = 'i';
    }

    // Double suffixes to single ones, chosen by the second-to-last letter.
    void step2() {
        switch (b_[k_ - 1]) {
        case 'a': applyFirst(std::array<Rule, 2>{{{"ational", "ate"}, {"tional", "tion"}}}); break;
        case 'c': applyFirst(std::array<Rule, 2>{{{"enci", "ence"}, {"anci", "ance"}}}); break;
        case 'e': applyFirst(std::array<Rule, 1>{{{"izer", "ize"}}}); break;
        case 'l':
            applyFirst(std::array<Rule, 5>{{{"bli", "ble"}, {"alli", "al"}, {"entli", "ent"}, {"eli", "e"}, {"ousli", "ous"}}});
            break;
        case 'o': applyFirst(std::array<Rule, 3>{{{"ization", "ize"}, {"ation", "ate"}, {"ator", "ate"}}}); break;
        case 's':
            applyFirst(std::array<Rule, 4>{{{"alism", "al"}, {"iveness", "ive"}, {"fulness", "ful"}, {"ousness", "ous"}}});
            break;
        case 't': applyFirst(std::array<Rule, 3>{{{"aliti", "al"}, {"iviti", "ive"}, {"biliti", "ble"}}}); break;
        case 'g': applyFirst(std::array<Rule, 1>{{{"logi", "log"}}}); break;
        default: break;
        }
    }

    // -ic-, -full, -ness and the like, chosen by the last letter.
    void step3() {
        switch (b_[k_]) {
        case 'e': applyFirst(std::array<Rule, 3>{{{"icate", "ic"}, {"ative", ""}, {"alize", "al"}}}); break;
        case 'i': applyFirst(std::array<Rule, 1>{{{"iciti", "ic"}}}); break;
        case 'l': applyFirst(std::array<Rule, 2>{{{"ical", "ic"}, {"ful", ""}}}); break;
        case 's': applyFirst(std::array<Rule, 1>{{{"ness", ""}}}); break;
        default: break;
        }
    }

    // Whether the word ends with one of the suffixes, trying them in order.
    bool endsWithAny(std::initializer_list<std::string_view> suffixes) {
        return std::any_of(suffixes.begin(), suffixes.end(), [this](std::string_view s) { return ends(s); });
    }

    // -ant, -ence and the like in context m > 1, chosen by the second-to-last letter.
    void step4() {
        bool found = false;
        switch (b_[k_ - 1]) {
        case 'a': found = ends("al"); break;
        case 'c': found = endsWithAny({"ance", "ence"}); break;
        case 'e': found = ends("er"); break;
        case 'i': found = ends("ic"); break;
        case 'l': found = endsWithAny({"able", "ible"}); break;
        case 'n': found = endsWithAny({"ant", "ement", "ment", "ent"}); break;
        case 'o': found = (ends("ion") && j_ >= 0 && (b_[j_] == 's' || b_[j_] == 't')) || ends("ou"); break;
        case 's': found = ends("ism"); break;
        case 't': found = endsWithAny({"ate", "iti"}); break;
        case 'u': found = ends("ous"); break;
        case 'v': found = ends("ive"); break;
        case 'z': found = ends("ize"); break;
        default: break;
        }
        if (found && measure() > 1) k_ = j_;
    }

    // A final -e, and -ll to -l, when the measure allows.
    void step5() {
        j_ = k_;
        if (b_[k_] == 'e') {
            const int m = measure();
            if (m > 1 || (m == 1 && !cvc(k_ - 1))) --k_;
        }
        if (b_[k_] == 'l' && doubleConsonant(k_) && measure() > 1) --k_;
    }
};

}  // namespace

std::string PorterStemmer::stem(std::string_view word) {
    if (!stemmable(word)) return std::string(word);
    return Stemming(word).run();
}

}  // namespace nivlet
