// Prints the reading frames of a file, one a line with the reason its words stand together and
// the head word in brackets, so a person can read the phrasing of a real document; or the word
// classes the lexicon tagger gives; or how often that tagger agrees with an outside one.
//
//   nivlet-frames <file>                 frames (Markdown, plain text, PDF or DOCX)
//   nivlet-frames --tags <file>          each word with its class and name type
//   nivlet-frames --agreement [file…]    agreement with Lingua::EN::Tagger over the files'
//                                        sentences (default: the Python documentation sources)

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "FileText.h"
#include "TaggerAgreement.h"
#include "import/Importer.h"
#include "model/PlainTextImporter.h"
#include "platform/Text.h"
#include "reading/LexiconTagger.h"
#include "reading/ReadingFrames.h"
#include "support/CorpusFiles.h"

using namespace nivlet;

namespace {

constexpr const char* usage =
    "usage: nivlet-frames FILE               the reading frames of FILE (Markdown, plain text, PDF or DOCX)\n"
    "       nivlet-frames --tags FILE        each word of FILE with its class and name type\n"
    "       nivlet-frames --agreement [FILE...]\n"
    "                                        how often the lexicon tagger agrees with Lingua::EN::Tagger\n"
    "                                        over the files' sentences (default: the Python documentation)\n";

constexpr std::int64_t agreementSentences = 4000;  // the sample the outside tagger reads, spread over the files

void printFrames(const ReadingPlan& plan) {
    const auto frames = ReadingFrames::frames(plan);
    std::int64_t block = -1;
    for (const ReadingFrame& f : frames) {
        const auto& first = plan.tokens[f.tokens.lower];
        if (first.block != block) {
            block = first.block;
            const std::string pin = plan.pin(first);
            std::printf("\n%s%s%s\n", plan.document.blocks[block].id.c_str(), pin.empty() ? "" : " · pinned ", pin.c_str());
        }
        std::string words;
        for (auto t = f.tokens.lower; t < f.tokens.upper; ++t) {
            if (t > f.tokens.lower) words += ' ';
            words += t == f.head ? "[" + plan.tokens[t].text + "]" : plan.tokens[t].text;
        }
        std::printf("  %-8s %s%s\n", std::string(rawValue(f.reason)).c_str(), words.c_str(),
                    plan.isPinnedLabel(f) ? "  (label)" : "");
    }
}

const char* className(LexicalClass c) {
    static const char* names[] = {"noun",   "verb",        "adjective",  "adverb",      "pronoun",      "determiner",
                                  "particle", "preposition", "number", "conjunction", "interjection", "other"};
    return names[static_cast<int>(c)];
}

void printTags(const Document& document) {
    LexiconTagger tagger;
    Text::WordTokenizer words;
    for (const Block& block : document.blocks) {
        const icu::UnicodeString text = Text::toUTF16(block.text());
        const std::u16string_view view(text.getBuffer(), static_cast<std::size_t>(text.length()));
        tagger.setText(view);
        for (const auto& r : words.tokens(view.data(), static_cast<std::int32_t>(view.size()))) {
            const auto kind = tagger.lexicalClass(r.location);
            const auto name = tagger.nameType(r.location);
            static const char* names[] = {"person", "place", "organisation"};
            std::printf("%s\t%s%s%s\n", Text::toUTF8(text.tempSubString(r.location, r.length)).c_str(),
                        kind ? className(*kind) : "-", name ? "\t" : "", name ? names[static_cast<int>(*name)] : "");
        }
    }
}

int agreement(std::vector<std::filesystem::path> files) {
    if (files.empty()) files = test::pythonDocumentationSources();
    if (files.empty()) {
        std::fprintf(stderr, "nivlet-frames: no files (install python3-doc for the default)\n");
        return 2;
    }
    std::vector<std::string> all;
    for (const auto& file : files) {
        const ReadingPlan plan(Document(UUID(), file.stem().string(), Source(Source::Kind::file), 0,
                                        PlainTextImporter::blocks(tools::fileText(file))));
        for (const auto& s : plan.sentences)
            if (s.tokens.count() >= 4 && !plan.document.blocks[s.block].isHeading()) all.push_back(s.text);
    }
    std::vector<std::string> sample;
    const std::size_t every = std::max<std::size_t>(all.size() / agreementSentences, 1);
    for (std::size_t i = 0; i < all.size() && sample.size() < agreementSentences; i += every) sample.push_back(all[i]);
    std::printf("%zu files, %zu sentences of four words or more, every %zu-th taken\n", files.size(), all.size(), every);
    std::fputs(tool::report(tool::compareWithLingua(sample)).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::Tool tool("nivlet-frames", usage);
    return tool.run([&] {
        tools::Arguments in(argc, argv);
        const bool agrees = in.flag("--agreement");
        const bool tags = !agrees && in.flag("--tags");
        const std::vector<std::string> files = in.rest();
        if (!agrees && files.size() != 1) throw tools::UsageFault{"give one file"};
        try {
            if (agrees) return agreement(std::vector<std::filesystem::path>(files.begin(), files.end()));
            const Document document = Importer::loadDocument(std::filesystem::path(files[0]));
            if (tags)
                printTags(document);
            else
                printFrames(ReadingPlan(document));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nivlet-frames: %s\n", tools::shown(e.what()).c_str());
            return 1;
        }
    });
}
